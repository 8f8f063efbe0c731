// A fault in something the user gave zelldev: a file, a name, a value; and
// the warnings about what zelldev takes but does not do as written.
#pragma once

#include <stdexcept>
#include <string>

namespace zelldev {

// Reads as one line: "FILE: PLACE: what was expected", where the place is a
// JSON pointer or whatever else finds the fault in that file; or, for a
// fault at a line and column, "FILE:LINE:COLUMN: what was expected", as
// compilers say it, so editors and terminals can jump there.
class InputError : public std::runtime_error {
public:
    InputError(const std::string& file, const std::string& place, const std::string& problem)
        : std::runtime_error(file + ": " + (place.empty() ? "" : place + ": ") + problem) {}
    InputError(const std::string& file, int line, int column, const std::string& problem)
        : std::runtime_error(file + ":" + std::to_string(line) + ":" + std::to_string(column) +
                             ": " + problem) {}
};

// A mistake on the command line that only shows once the values are read:
// zelldev exits with status 2, as for any other usage error.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole of a file the user named; throws InputError if it cannot be read.
std::string readInputFile(const std::string& path);

// Every message is one line, whatever a library put into it.
std::string oneLine(std::string text);

// "zelldev: warning: TEXT" on standard error, as one line.
void warn(const std::string& text);

}  // namespace zelldev
