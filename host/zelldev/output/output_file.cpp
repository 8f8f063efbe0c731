#include "host/zelldev/output/output_file.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace zelldev {

namespace {

// What a signal must remove: the pending files and the folders made for
// them. Changed only on the main thread with the signals blocked there, and
// the handler acts only on the main thread, so it never sees a list half
// changed; it makes async-signal-safe calls only.
struct Leftovers {
    std::vector<std::string> files;
    std::vector<std::string> folders;  // parents first
    pid_t mainThread = 0;
};

Leftovers gLeftovers;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeLeftoversAndExit(int signal) {
    if (static_cast<pid_t>(syscall(SYS_gettid)) != gLeftovers.mainThread) {
        // Another thread (the plug-in's loader) caught it: the main thread
        // handles it, once its list is whole.
        syscall(SYS_tgkill, getpid(), gLeftovers.mainThread, signal);
        return;
    }
    for (const std::string& file : gLeftovers.files) unlink(file.c_str());
    for (auto folder = gLeftovers.folders.rbegin(); folder != gLeftovers.folders.rend(); ++folder)
        rmdir(folder->c_str());
    _exit(128 + signal);
}

// Blocks the signals on this thread while the list changes.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : kSignals) sigaddset(&held, signal);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

void watchSignals() {
    static const bool installed = [] {
        gLeftovers.mainThread = static_cast<pid_t>(syscall(SYS_gettid));
        struct sigaction action {};
        action.sa_handler = &removeLeftoversAndExit;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals) sigaddset(&action.sa_mask, signal);
        for (int signal : kSignals) sigaction(signal, &action, nullptr);
        return true;
    }();
    (void)installed;
}

void forget(std::vector<std::string>& list, const std::string& item) {
    const SignalsHeld held;
    const auto found = std::find(list.begin(), list.end(), item);
    if (found != list.end()) list.erase(found);
}

// mkstemp makes a private file; the output gets the usual permissions.
mode_t outputMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

std::runtime_error failure(const std::string& file, const char* what) {
    return std::runtime_error(file + ": " + what + ": " + std::strerror(errno));
}

}  // namespace

PendingFile::PendingFile(const std::string& target) : target_(target) {
    const std::filesystem::path path(target);
    if (path.filename().empty()) throw std::runtime_error(target + ": expected a file name");
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        throw std::runtime_error(target + ": is a folder; expected a file name");
    // Hidden and in the same folder, so the rename never crosses file systems.
    temporary_ = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    watchSignals();
    {
        const SignalsHeld held;
        descriptor_ = mkstemp(temporary_.data());
        if (descriptor_ >= 0) gLeftovers.files.push_back(temporary_);
    }
    if (descriptor_ < 0) throw failure(target, "cannot create");
    fchmod(descriptor_, outputMode());
}

PendingFile::~PendingFile() {
    if (descriptor_ >= 0) ::close(descriptor_);
    if (committed_) return;
    unlink(temporary_.c_str());
    forget(gLeftovers.files, temporary_);
}

void PendingFile::write(const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(descriptor_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw failure(target_, "cannot write");
        done += static_cast<size_t>(n);
    }
}

void PendingFile::close() {
    if (descriptor_ < 0) return;
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0) throw failure(target_, "cannot write");
}

void PendingFile::rename() {
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) throw failure(target_, "cannot write");
    committed_ = true;
    forget(gLeftovers.files, temporary_);
}

void PendingFile::commit() {
    close();
    const SignalsHeld held;
    rename();
}

OutputSet::~OutputSet() {
    files_.clear();  // removes the temporary files
    if (committed_) return;
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder) {
        rmdir(folder->c_str());
        forget(gLeftovers.folders, *folder);
    }
}

void OutputSet::makeFolder(const std::string& path) {
    watchSignals();
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path full = fs::absolute(path, error).lexically_normal();
    if (!full.has_filename()) full = full.parent_path();  // "stems/"
    // The missing folders, outermost first, made (and removed) in that order.
    std::vector<fs::path> missing;
    for (fs::path folder = full; !fs::exists(folder, error); folder = folder.parent_path()) {
        missing.insert(missing.begin(), folder);
        if (folder == folder.parent_path()) break;
    }
    for (const fs::path& folder : missing) {
        const SignalsHeld held;
        if (mkdir(folder.c_str(), 0777) != 0) throw failure(path, "cannot make the folder");
        gLeftovers.folders.push_back(folder.string());
        folders_.push_back(folder.string());
    }
    if (!fs::is_directory(full, error)) throw std::runtime_error(path + ": not a folder");
}

PendingFile& OutputSet::add(const std::string& target) {
    files_.push_back(std::make_unique<PendingFile>(target));
    return *files_.back();
}

void OutputSet::commit() {
    for (const auto& file : files_) file->close();
    const SignalsHeld held;
    for (size_t i = 0; i < files_.size(); ++i) {
        try {
            files_[i]->rename();
        } catch (...) {
            // All or nothing: the files already in place go again.
            for (size_t k = 0; k < i; ++k) unlink(files_[k]->target().c_str());
            throw;
        }
    }
    committed_ = true;
    for (const std::string& folder : folders_) forget(gLeftovers.folders, folder);
}

}  // namespace zelldev
