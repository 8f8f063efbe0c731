// Output files that appear only when they are complete: each is written
// under a temporary name beside its target and renamed over it at the end.
// Until then the target is untouched; an error, an exception, Ctrl-C
// (SIGINT), SIGTERM or SIGHUP removes the temporary files, and the folders
// made for them, so no half-written output is ever left behind. A signal
// then ends zelldev with status 128 + its number (130 for Ctrl-C).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zelldev {

class PendingFile {
public:
    // Creates the temporary file; throws std::runtime_error if it cannot,
    // or if the target is a folder.
    explicit PendingFile(const std::string& target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return temporary_; }  // write here
    const std::string& target() const { return target_; }
    int descriptor() const { return descriptor_; }          // open for writing

    // Writes all of `text` to the temporary file; throws if it cannot.
    void write(const std::string& text);
    // Closes the temporary file, which stays pending; throws if the last
    // writes fail.
    void close();
    // Closes the temporary file and renames it to the target.
    void commit();

private:
    friend class OutputSet;
    void rename();

    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
    bool committed_ = false;
};

// The files of one run, which appear together once all of them are
// complete, or not at all.
class OutputSet {
public:
    OutputSet() = default;
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Makes the folder and any missing parents, which are removed again
    // unless the set is committed; throws naming it if it cannot.
    void makeFolder(const std::string& path);
    // A new pending file for `target`.
    PendingFile& add(const std::string& target);
    // Closes every file and renames them all to their targets, holding
    // back interruptions until the last is in place.
    void commit();

private:
    std::vector<std::unique_ptr<PendingFile>> files_;
    std::vector<std::string> folders_;  // made here, parents first
    bool committed_ = false;
};

}  // namespace zelldev
