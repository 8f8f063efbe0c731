// A render as the bit-identity script compares it: interleaved stereo
// floats, raw, in the machine's byte order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// False, with a line on stderr, if the file cannot be written whole.
inline bool writeRawFloats(const std::string& path, const std::vector<float>& interleaved) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr ||
        std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), file) != interleaved.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace bench
