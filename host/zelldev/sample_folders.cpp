/*
 * Reports what the plug-in will list from its sample folders, and converts other sound files to
 * WAV. Files are told apart by extension only, lowercased, and counted per type. The warnings
 * share one budget of 62 listed entries between the primary and the secondary folder. Conversion
 * reads each FLAC, AIFF or Ogg file with libsndfile and writes a WAV through a PendingFile that is
 * committed only after every frame and the close have succeeded.
 */
#include "host/zelldev/sample_folders.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/zelldev/output_file.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

namespace fs = std::filesystem;

// Shared by both folders: the primary uses what it needs and the secondary gets the rest.
constexpr int kListedEntries = 62;

// "FLAC", "AIFF", "Ogg" for the types the plug-in skips, "WAV" for the one it
// lists, empty for anything else.
std::string soundType(const fs::path& file) {
    // Lowercased first, so "KICK.WAV" and "kick.Wav" count as WAV.
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".wav") return "WAV";
    if (extension == ".flac") return "FLAC";
    if (extension == ".aif" || extension == ".aiff") return "AIFF";
    if (extension == ".ogg" || extension == ".oga") return "Ogg";
    return "";
}

// Files in the folder by type; an unreadable folder counts nothing (the
// plug-in lists nothing from it either).
std::map<std::string, int> countTypes(const std::string& folder) {
    std::map<std::string, int> counts;
    std::error_code error;
    // The error_code form never throws; a failure while listing ends the loop and the folder
    // counts only what was read before it.
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string type = soundType(entry->path());
        if (!type.empty()) ++counts[type];
    }
    return counts;
}

// Warns about one folder; returns how many .wav files it holds.
int warnAbout(const std::string& folder, int room) {
    const std::map<std::string, int> counts = countTypes(folder);
    std::string unlisted;
    // The map orders types by name, so the message reads, say, "3 AIFF and 2 FLAC and 1 Ogg".
    for (const auto& [type, count] : counts) {
        if (type == "WAV") continue;
        unlisted += (unlisted.empty() ? "" : " and ") + std::to_string(count) + " " + type;
    }
    const std::string name = validUtf8(folder);
    if (!unlisted.empty())
        std::cerr << "zelldev: warning: " << name << ": " << unlisted
                  << " files here are not listed; the plug-in lists .wav files only (zelldev samples "
                     "convert makes WAV copies)\n";
    const auto wav = counts.find("WAV");
    const int wavCount = wav == counts.end() ? 0 : wav->second;
    if (wavCount > room)
        std::cerr << "zelldev: warning: " << name << ": " << wavCount << " .wav files here; the plug-in lists "
                  << kListedEntries << " in all, so " << wavCount - room << " are left out\n";
    return wavCount;
}

// Lets a unique_ptr close a libsndfile handle on every way out, including a throw.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

void convertFile(const fs::path& source, const fs::path& target) {
    const std::string sourceName = validUtf8(source.string());
    SF_INFO info{};
    const SndfilePtr in(sf_open(source.c_str(), SFM_READ, &info));
    if (!in) throw std::runtime_error(sourceName + ": cannot read: " + sf_strerror(nullptr));
    SF_INFO out{};
    out.samplerate = info.samplerate;
    out.channels = info.channels;
    // 8-bit and 16-bit PCM become 16-bit; every other subtype, floating point and compressed ones
    // included, becomes 24-bit.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    out.format = SF_FORMAT_WAV | (subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_S8 ||
                                          subtype == SF_FORMAT_PCM_U8
                                      ? SF_FORMAT_PCM_16
                                      : SF_FORMAT_PCM_24);
    PendingFile file(target.string());
    // SF_FALSE leaves the descriptor open after sf_close, so it stays with the PendingFile.
    SndfilePtr writer(sf_open_fd(file.descriptor(), SFM_WRITE, &out, SF_FALSE));
    if (!writer)
        throw std::runtime_error(validUtf8(target.string()) + ": cannot write: " + sf_strerror(nullptr));
    // With clipping on, float samples beyond full scale are clamped when written as integer PCM
    // instead of wrapping around.
    sf_command(writer.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // 4096 frames, interleaved, so the buffer holds 4096 × channels floats.
    std::vector<float> chunk(static_cast<size_t>(4096) * static_cast<size_t>(info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(in.get(), chunk.data(), 4096);
        // A count of zero or less ends the loop both at the end of the file and on a read error;
        // the check after the loop tells the two apart.
        if (got <= 0) break;
        if (sf_writef_float(writer.get(), chunk.data(), got) != got)
            throw std::runtime_error(validUtf8(target.string()) + ": cannot write: " +
                                     sf_strerror(writer.get()));
    }
    if (sf_error(in.get()) != SF_ERR_NO_ERROR)
        throw std::runtime_error(sourceName + ": cannot read: " + sf_strerror(in.get()));
    // Released first so the deleter does not close the handle a second time; a failing close means
    // the last data may not have been written.
    if (sf_close(writer.release()) != 0)
        throw std::runtime_error(validUtf8(target.string()) + ": cannot write");
    // Reached only when nothing above has thrown.
    file.commit();
}

}  // namespace

void warnAboutSampleFolders(const std::string& primary, const std::string& secondary) {
    int listed = 0;
    if (!primary.empty()) listed += warnAbout(primary, kListedEntries);
    // The secondary gets the entries the primary left; std::max keeps the room at 0 when the
    // primary holds more than 62, so every .wav file in the secondary is reported left out.
    if (!secondary.empty()) warnAbout(secondary, std::max(0, kListedEntries - listed));
}

// The error is checked only after the listing, so a folder that cannot be listed throws before
// anything is converted.
int convertSampleFolder(const std::string& from, const std::string& to) {
    std::vector<fs::path> sources;
    std::error_code error;
    for (fs::directory_iterator entry(from, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        const std::string type = soundType(entry->path());
        // .wav files are skipped, as are files of any type soundType does not name.
        if (!type.empty() && type != "WAV") sources.push_back(entry->path());
    }
    if (error) throw std::runtime_error(validUtf8(from) + ": cannot list: " + error.message());
    // Sorted by path, so files convert in the same order whatever order the directory lists them
    // in.
    std::sort(sources.begin(), sources.end());
    for (const fs::path& source : sources)
        convertFile(source, fs::path(to) / source.filename().replace_extension(".wav"));
    // Every source was converted, because any failure has already thrown.
    return static_cast<int>(sources.size());
}

}  // namespace zelldev
