// The one line zelldev says about each file it writes.
#pragma once

#include <cstdint>
#include <string>

namespace zelldev {

// A file written, and how loud it came out.
struct WrittenFile {
    std::string path;
    float peak;
    std::int64_t clipped;  // samples beyond full scale in a fixed-point file
    bool fixedPoint;
    bool decoded;  // peak measured on the file as a player decodes it
};

// "out.wav: peak -3.1 dBFS" on standard output (with what a fixed-point file
// clipped), and a warning for a peak above full scale.
void reportWritten(const WrittenFile& file);

}  // namespace zelldev
