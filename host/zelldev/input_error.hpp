// A fault in something the user gave zelldev: a file, a name, a value.
#pragma once

#include <stdexcept>
#include <string>

namespace zelldev {

// Reads as one line: "FILE: PLACE: what was expected". The place is a line
// number, a JSON pointer or whatever else finds the fault in that file.
class InputError : public std::runtime_error {
public:
    InputError(const std::string& file, const std::string& place, const std::string& problem)
        : std::runtime_error(file + ": " + (place.empty() ? "" : place + ": ") + problem) {}
};

}  // namespace zelldev

namespace zelldev {

// The whole of a file the user named; throws InputError if it cannot be read.
std::string readInputFile(const std::string& path);

}  // namespace zelldev
