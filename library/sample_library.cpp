/*
 * Builds the process-wide sample library from up to two host directories. Each directory's files
 * whose names end in ".wav" in any case are sorted by bytes, with names starting "ride" optionally
 * moved first, then appended as a full path and an upper-cased, truncated display name.
 * fillSampleLibrary does this only once per process and adds an empty-path NONE entry when nothing
 * was found, so the FILE knobs always have at least one choice. The choice pointers are taken
 * last, from names that no longer change.
 */
#include "library/sample_library.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace zell {

namespace {

std::string lowerCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upperCased(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool isWavName(const std::string& fileName) {
    const std::string lower = lowerCased(fileName);
    // The name must be longer than the suffix: "a.WAV" is accepted, ".wav" alone is not.
    return lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".wav") == 0;
}

}  // namespace

SampleLibrary& sampleLibrary() {
    static SampleLibrary library;  // released by the exit handlers at unload
    return library;
}

void scanSampleDirectory(SampleLibrary& library, const std::string& directory, bool rideFirst) {
    namespace fs = std::filesystem;

    std::vector<std::string> fileNames;
    std::error_code error;
    fs::directory_iterator entry(fs::path(directory), error);
    // An unreadable directory contributes nothing; an error while listing
    // keeps what was listed before it. Entries are judged by name alone.
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::string fileName = entry->path().filename().string();
        if (isWavName(fileName)) fileNames.push_back(std::move(fileName));
    }

    std::sort(fileNames.begin(), fileNames.end(), byteLess);
    if (rideFirst) {
        // stable_partition keeps the byte order inside each group, and the match is case-sensitive
        // on the original name: "ride2.wav" comes before "crash.wav", but "Ride.wav" does not
        // move.
        std::stable_partition(fileNames.begin(), fileNames.end(), [](const std::string& name) {
            return name.compare(0, 4, "ride") == 0;
        });
    }

    for (const std::string& fileName : fileNames) {
        // The cap counts entries from both directories, so once the first directory yields 62
        // files, the second adds none.
        if (library.paths.size() >= kMaxLibraryEntries) return;
        std::string displayName = upperCased(fileName.substr(0, fileName.size() - 4));
        if (displayName.size() > kMaxDisplayNameBytes) displayName.resize(kMaxDisplayNameBytes);
        library.paths.push_back(directory + "/" + fileName);
        library.names.push_back(std::move(displayName));
    }
}

void fillSampleLibrary(const HostInit* init) {
    SampleLibrary& library = sampleLibrary();
    // The NONE placeholder also makes paths non-empty, so a later call never rescans.
    if (!library.paths.empty()) return;

    if (init != nullptr) {
        if (init->primarySampleDir != nullptr)
            scanSampleDirectory(library, init->primarySampleDir, true);
        if (init->secondarySampleDir != nullptr)
            scanSampleDirectory(library, init->secondarySampleDir, false);
    }
    if (library.names.empty()) {
        library.names.emplace_back("NONE");
        library.paths.emplace_back();
    }
    // This runs only after names stops growing, because a reallocation could move the strings that
    // these pointers point into.
    for (const std::string& name : library.names) library.choices.push_back(name.c_str());
}

}  // namespace zell
