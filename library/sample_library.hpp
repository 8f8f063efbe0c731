// The process-wide list of sample files found in the host's two directories.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/zell_api.hpp"

namespace zell {

struct SampleLibrary {
    // Declared so that release frees choices, then names, then paths.
    std::vector<std::string> paths;         // directory + "/" + file name; "" for NONE
    std::vector<std::string> names;         // display names, upper case, ≤ 14 bytes
    std::vector<const char*> choices;       // names[i].c_str(), the FILE knobs' choices

    std::int32_t count() const { return static_cast<std::int32_t>(paths.size()); }
};

constexpr std::size_t kMaxLibraryEntries = 62;
constexpr std::size_t kMaxDisplayNameBytes = 14;

// The order sample files are listed in: plain byte order, bytes compared as
// unsigned values, whatever the locale. Anything that lists files beside the
// library (the LV2 window) uses it, so both lists agree.
inline bool byteLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

// The one library of the process, created empty on first use.
SampleLibrary& sampleLibrary();

// Fills the library from the host's directories unless it is already filled.
void fillSampleLibrary(const HostInit* init);

// Appends the accepted WAV files of one directory, in listing order.
void scanSampleDirectory(SampleLibrary& library, const std::string& directory, bool rideFirst);

}  // namespace zell
