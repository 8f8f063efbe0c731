/*
 * Gives an output file a hidden temporary name beside its target, writes through its descriptor
 * and renames it over the target on commit. A single global path buffer names the pending
 * temporary so a SIGINT, SIGTERM or SIGHUP handler can unlink it; the constructor fills it, and
 * commit and the destructor clear it.
 */
#include "host/zelldev/output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace zelldev {

namespace {

// The one pending file a signal must remove. A plain array: the handler may
// only make async-signal-safe calls.
char gPendingPath[4096];

extern "C" void removePendingAndDie(int signal) {
    if (gPendingPath[0] != '\0') unlink(gPendingPath);
    std::signal(signal, SIG_DFL);
    // With the default action restored, re-raising ends the process as that signal would have, so
    // the caller sees the usual signal status.
    std::raise(signal);
}

void watchSignals() {
    static const bool installed = [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, &removePendingAndDie);
        return true;
    }();
    (void)installed;
}

// mkstemp makes a private file; the output gets the usual permissions.
mode_t outputMode() {
    const mode_t mask = umask(0);
    umask(mask);
    // The umask can only be read by setting it, so the old mask goes straight back; a mask of 022
    // gives 0644.
    return 0666 & ~mask;
}

std::runtime_error failure(const std::string& file, const char* what) {
    return std::runtime_error(file + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

PendingFile::PendingFile(const std::string& target) : target_(target) {
    const std::filesystem::path path(target);
    if (path.filename().empty()) throw std::runtime_error(target + ": expected a file name");
    // Hidden and in the same folder, so the rename never crosses file systems.
    temporary_ = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    // The copy below adds a terminating zero, so the name must be shorter than the buffer.
    if (temporary_.size() >= sizeof gPendingPath)
        throw std::runtime_error(target + ": path too long");
    watchSignals();
    descriptor_ = mkstemp(temporary_.data());
    if (descriptor_ < 0) throw failure(target, "cannot create");
    fchmod(descriptor_, outputMode());
    std::memcpy(gPendingPath, temporary_.c_str(), temporary_.size() + 1);
}

PendingFile::~PendingFile() {
    if (descriptor_ >= 0) close(descriptor_);
    // A commit whose close or rename failed leaves committed_ false, so the temporary is still
    // removed; close is skipped because commit already set the descriptor to -1.
    if (!committed_) unlink(temporary_.c_str());
    gPendingPath[0] = '\0';
}

void PendingFile::write(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(descriptor_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so a write that makes no progress cannot loop
        // forever.
        if (n <= 0) throw failure(target_, "cannot write");
        done += static_cast<size_t>(n);
    }
}

void PendingFile::commit() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (close(descriptor) != 0) throw failure(target_, "cannot write");
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) throw failure(target_, "cannot write");
    committed_ = true;
    gPendingPath[0] = '\0';
}

}  // namespace zelldev
