/*
 * Rebuilds the plug-in's sample list from its two folders before loading. The constructor scans
 * the primary folder before the secondary, so the primary's files come first; scan sorts a
 * folder's .wav files by bytes, moves the primary's ride files to the front, and gives each a
 * shown name until 62 entries exist across both folders. What does not make it in, and the FLAC,
 * AIFF and Ogg files, are kept per folder for warnAboutUnlisted. agreesWith checks the result
 * against the real FILE knob, and the lookups find entries by file name or shown name, or an
 * unlisted file by name.
 */
#include "host/zelldev/kits/sample_list.hpp"

#include <algorithm>
#include <filesystem>
#include <map>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

namespace fs = std::filesystem;

constexpr size_t kListedEntries = 62;
constexpr size_t kShownNameBytes = 14;
constexpr size_t kNamesInAWarning = 3;

// Only ASCII letters change; every other byte, UTF-8 included, stays as it is.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string upperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// "a.flac, b.flac, c.flac and 4 more".
std::string someNames(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < std::min(names.size(), kNamesInAWarning); ++i)
        text += (i ? ", " : "") + validUtf8(names[i]);
    if (names.size() > kNamesInAWarning) text += " and " + std::to_string(names.size() - kNamesInAWarning) + " more";
    return text;
}

}  // namespace

std::string soundType(const std::string& file) {
    // Only the last extension counts, dot included: "a.wav.flac" is FLAC.
    const std::string extension = lowerAscii(fs::path(file).extension().string());
    if (extension == ".wav") return "WAV";
    if (extension == ".flac") return "FLAC";
    if (extension == ".aif" || extension == ".aiff") return "AIFF";
    if (extension == ".ogg" || extension == ".oga") return "Ogg";
    return "";
}

SampleFolders::SampleFolders(const std::string& primary, const std::string& secondary) {
    if (!primary.empty()) scan(primary, true);
    if (!secondary.empty()) scan(secondary, false);
}

void SampleFolders::scan(const std::string& folder, bool rideFirst) {
    Folder seen{folder, {}, {}, 0};
    std::vector<std::string> wavs;
    std::error_code error;
    // Every entry counts, whatever it is, as the plug-in counts them; an
    // unreadable folder lists nothing, as in the plug-in.
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string file = entry->path().filename().string();
        // size > 4 leaves out a file named just ".wav"; the lowercase test also takes "KICK.WAV".
        if (file.size() > 4 && lowerAscii(file).ends_with(".wav")) {
            wavs.push_back(file);
            continue;
        }
        const std::string type = soundType(file);
        if (type.empty() || type == "WAV") continue;
        seen.unlisted.push_back(file);
        unlisted_.push_back({file, folder, type});
    }
    // Plain byte order, then the primary folder's ride samples first.
    std::sort(wavs.begin(), wavs.end());
    // Sorted so warnings name files in byte order.
    std::sort(seen.unlisted.begin(), seen.unlisted.end());
    // stable_partition keeps byte order on both sides: "a.wav", "ride2.wav", "ride1.wav" end up
    // "ride1.wav", "ride2.wav", "a.wav". The "ride" test is case-sensitive, so "Ride.wav" is not
    // moved.
    if (rideFirst)
        std::stable_partition(wavs.begin(), wavs.end(),
                              [](const std::string& file) { return file.starts_with("ride"); });
    // Counts every .wav file in this folder, listed or not, for the warning.
    seen.wavFiles = static_cast<int>(wavs.size());
    for (const std::string& file : wavs) {
        // The limit counts entries from both folders, so once the primary fills all 62 every
        // secondary .wav file goes to beyond.
        if (entries_.size() >= kListedEntries) {
            seen.beyond.push_back(file);
            continue;
        }
        // Drops the last four bytes, capitalizes and cuts to 14 bytes: "HatClosed-Hardest.wav"
        // becomes "HATCLOSED-HARD". A cut by bytes can split a UTF-8 character.
        const std::string shown = upperAscii(file.substr(0, file.size() - 4)).substr(0, kShownNameBytes);
        entries_.push_back({file, folder + "/" + file, shown});
    }
    folders_.push_back(std::move(seen));
}

bool SampleFolders::agreesWith(const zell::KnobInfo& fileKnob) const {
    if (fileKnob.kind != zell::KnobKind::Choice || fileKnob.choices == nullptr) return false;
    // With no entries, the knob must offer just "NONE", in exactly that case; otherwise the counts
    // and every shown name must match byte for byte, in order.
    if (entries_.empty()) return fileKnob.choiceCount == 1 && std::string_view(fileKnob.choices[0]) == "NONE";
    if (fileKnob.choiceCount != static_cast<int>(entries_.size())) return false;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].shownAs != fileKnob.choices[i]) return false;
    return true;
}

void SampleFolders::warnAboutUnlisted() const {
    for (const Folder& folder : folders_) {
        const std::string name = validUtf8(folder.path);
        if (!folder.unlisted.empty()) {
            std::map<std::string, int> byType;
            for (const std::string& file : folder.unlisted) ++byType[soundType(file)];
            std::string counts;
            // std::map orders the types alphabetically: "2 FLAC and 1 Ogg".
            for (const auto& [type, count] : byType)
                counts += (counts.empty() ? "" : " and ") + std::to_string(count) + " " + type;
            const bool one = folder.unlisted.size() == 1;
            warn(name + ": " + counts + (one ? " file here is" : " files here are") + " not listed (" +
                 someNames(folder.unlisted) + "); the plug-in lists .wav files only (zelldev samples "
                 "convert makes WAV copies)");
        }
        // Only folders whose .wav files ran past the 62 get this second warning.
        if (!folder.beyond.empty())
            warn(name + ": " + counted(folder.wavFiles, ".wav file") + " here; the plug-in lists " +
                 std::to_string(kListedEntries) + " in all, so " + std::to_string(folder.beyond.size()) +
                 (folder.beyond.size() == 1 ? " is" : " are") + " left out (" + someNames(folder.beyond) + ")");
    }
}

std::vector<int> SampleFolders::byFileName(std::string_view name) const {
    std::vector<int> exact;
    std::vector<int> anyCase;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].file == name) exact.push_back(static_cast<int>(i));
        if (sameName(entries_[i].file, name)) anyCase.push_back(static_cast<int>(i));
    }
    // With "Kick.wav" and "kick.wav" both listed, "Kick.wav" finds one entry but "KICK.WAV" finds
    // both, so a caller can see the name is ambiguous.
    return exact.empty() ? anyCase : exact;
}

std::vector<int> SampleFolders::byShownName(std::string_view name) const {
    std::vector<int> found;
    for (size_t i = 0; i < entries_.size(); ++i)
        if (sameName(entries_[i].shownAs, name) || sameName(validUtf8(entries_[i].shownAs), name))
            found.push_back(static_cast<int>(i));
    return found;
}

const UnlistedFile* SampleFolders::unlisted(std::string_view name) const {
    for (const UnlistedFile& file : unlisted_)
        if (sameName(file.file, name) || sameName(fs::path(file.file).stem().string(), name)) return &file;
    return nullptr;
}

}  // namespace zelldev
