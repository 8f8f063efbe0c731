/*
 * Finds the sound files a sample voice can be offered. isSoundFileName judges a name by its
 * extension, soundFilesIn lists a folder's matching files in byte order, and SampleChoices keeps
 * the bundle's list first, appending the user folder's files each time relist runs, once from the
 * constructor.
 */
#include "lv2/ui/sample_choices.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#include "library/sample_library.hpp"

namespace korravellin_lv2::ui {

namespace {

// The types the README promises, as libsndfile reads them.
constexpr const char* kSoundExtensions[] = {".wav", ".flac", ".aif", ".aiff", ".aifc", ".ogg", ".oga"};

}  // namespace

bool isSoundFileName(const std::string& name) {
    // The extension runs from the last dot, lowercased: "Kick.WAV" passes as .wav and "loop.tar"
    // fails.
    if (name.empty() || name.front() == '.') return false;
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(std::begin(kSoundExtensions), std::end(kSoundExtensions), extension) !=
           std::end(kSoundExtensions);
}

std::vector<std::string> soundFilesIn(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    // An empty folder name lists nothing; an unreadable folder yields an empty list instead of
    // throwing.
    if (folder.empty()) return names;
    std::error_code error;
    fs::directory_iterator entry(fs::path(folder), error);
    // An error while listing keeps what was listed before it.
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::string name = entry->path().filename().string();
        std::error_code kind;
        // Through links: a link to a file is offered, a folder named
        // like a sound file is not.
        if (isSoundFileName(name) && fs::is_regular_file(entry->path(), kind)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end(), zell::byteLess);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    // Sorted by bare name, then joined to the folder with a plain slash.
    for (const std::string& name : names) paths.push_back(folder + "/" + name);
    return paths;
}

SampleChoices::SampleChoices(std::vector<std::string> bundle, std::string userFolder,
                             std::vector<std::string> defaults)
    : bundle_(std::move(bundle)), userFolder_(std::move(userFolder)), defaults_(std::move(defaults)) {
    relist();
}

void SampleChoices::relist() {
    files_ = bundle_;
    // A user file is skipped only when its path string equals a bundle entry exactly.
    for (std::string& path : soundFilesIn(userFolder_))
        if (std::find(bundle_.begin(), bundle_.end(), path) == bundle_.end()) files_.push_back(std::move(path));
}

std::string SampleChoices::defaultFile(int voice) const {
    // A negative or out-of-range voice gets an empty string.
    return voice >= 0 && static_cast<std::size_t>(voice) < defaults_.size() ? defaults_[static_cast<std::size_t>(voice)]
                                                                          : std::string();
}

}  // namespace korravellin_lv2::ui
