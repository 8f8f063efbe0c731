/*
 * Reads a file the user named, whole, and keeps every warning on one line on standard error. A
 * file that cannot be opened or read is reported as an InputError with an empty place, so the
 * message reads "FILE: cannot open: …".
 */
#include "host/zelldev/input_error.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

namespace zelldev {

std::string readInputFile(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               &std::fclose);
    if (!file) throw InputError(path, "", std::string("cannot open: ") + std::strerror(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, n);
        // A read shorter than the buffer means end of file or an error; ferror below tells the two
        // apart.
        if (n < sizeof buffer) break;
    }
    // A directory opens but does not read.
    if (std::ferror(file.get()))
        throw InputError(path, "", std::string("cannot read: ") + std::strerror(errno));
    return text;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    return text;
}

void warn(const std::string& text) { std::cerr << "zelldev: warning: " << oneLine(text) << "\n"; }

}  // namespace zelldev
