// An output file that appears only when it is complete: written under a
// temporary name beside the target and renamed over it by `commit`. Until
// then the target is untouched; an error, an exception or Ctrl-C removes
// the temporary file, so no half-written output is ever left behind.
#pragma once

#include <string>

namespace zelldev {

class PendingFile {
public:
    // Creates the temporary file; throws std::runtime_error if it cannot.
    explicit PendingFile(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return temporary_; }  // write here
    int descriptor() const { return descriptor_; }          // open for writing

    // Writes all of `text` to the temporary file; throws if it cannot.
    void write(const std::string& text);
    // Closes the temporary file and renames it to the target.
    void commit();

private:
    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
};

}  // namespace zelldev
