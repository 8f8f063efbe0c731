#include "host/zelldev/render/loader_watch.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "host/plugin_host.hpp"

namespace zelldev {

namespace {

struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    int loads = 0;
    // Decoded blocks not yet handed back, and the file each came from.
    std::vector<float*> outstanding;
    // The thread that decodes outside the host's own calls (start decodes
    // on the caller's thread): the loader.
    std::thread::id hostThread = std::this_thread::get_id();
    bool loaderKnown = false;
    pid_t loaderTid = 0;
    pthread_t loaderThread{};
};

Watch& watch() {
    static Watch instance;
    return instance;
}

// The refused files by device and inode, whatever path names them. Filled
// before the plug-in's loader runs, read-only afterwards.
std::vector<std::pair<dev_t, ino_t>> gRefused;

bool refused(const char* path) {
    struct stat status {};
    if (gRefused.empty() || stat(path, &status) != 0) return false;
    return std::find(gRefused.begin(), gRefused.end(), std::make_pair(status.st_dev, status.st_ino)) !=
           gRefused.end();
}

void noteLoaded(Watch& w) {
    ++w.loads;
    w.changed.notify_all();
}

std::int32_t decodeAndNote(const char* path, float** samples, std::int32_t* channels,
                           std::int32_t* sampleRate) {
    float* decoded = nullptr;
    const std::int32_t frames =
        refused(path) ? 0 : zellhost::sndfileDecodeWav(path, &decoded, channels, sampleRate);
    if (decoded != nullptr) *samples = decoded;
    Watch& w = watch();
    const std::lock_guard<std::mutex> lock(w.mutex);
    if (std::this_thread::get_id() != w.hostThread) {
        w.loaderKnown = true;
        w.loaderTid = static_cast<pid_t>(syscall(SYS_gettid));
        w.loaderThread = pthread_self();
    }
    // A file that could not be decoded hands nothing back: it is done now.
    if (decoded == nullptr) noteLoaded(w);
    else w.outstanding.push_back(decoded);
    return frames;
}

void freeAndNote(float* samples) {
    zellhost::sndfileFreeDecoded(samples);
    Watch& w = watch();
    const std::lock_guard<std::mutex> lock(w.mutex);
    const auto found = std::find(w.outstanding.begin(), w.outstanding.end(), samples);
    if (found == w.outstanding.end()) return;
    noteLoaded(w);
    w.outstanding.erase(found);
}

// The scheduler's state letter for a thread of this process ('S': blocked
// in a wait, 'R': running or ready), or 0 if it cannot be read. Reads into
// a fixed buffer: the watcher must not take the allocator's lock, which the
// loader may need on its way back to its wait.
char threadState(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[512];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    // "tid (name) S …": the name may hold spaces and brackets, the state
    // follows the last ')'.
    const char* close = std::strrchr(text, ')');
    return close != nullptr && close[1] == ' ' ? close[2] : 0;
}

// The thread's processor time so far, or -1 if it cannot be read.
long long cpuNanoseconds(pthread_t thread) {
    clockid_t clock;
    timespec now{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &now) != 0) return -1;
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

const zell::HostServices& watchedServices() {
    static const zell::HostServices services = {nullptr, nullptr, nullptr, &decodeAndNote,
                                                &freeAndNote};
    watch();  // the calling thread is the host's
    return services;
}

void keepFromLoader(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        struct stat status {};
        if (stat(path.c_str(), &status) == 0) gRefused.emplace_back(status.st_dev, status.st_ino);
    }
}

int loadCount() {
    Watch& w = watch();
    const std::lock_guard<std::mutex> lock(w.mutex);
    return w.loads;
}

void waitForLoads(int target, const std::string& what, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto timedOut = [&] {
        return std::runtime_error("the plug-in did not load " + what + " within " +
                                  std::to_string(limit.count() / 1000) +
                                  " s; stopped rather than render without it");
    };
    Watch& w = watch();
    pid_t tid;
    pthread_t thread;
    {
        std::unique_lock<std::mutex> lock(w.mutex);
        const bool loaded =
            w.changed.wait_until(lock, deadline, [&] { return w.loads >= target; });
        if (!loaded) throw timedOut();
        if (!w.loaderKnown) return;  // decoded on this thread: nothing to hand over
        tid = w.loaderTid;
        thread = w.loaderThread;
    }
    // The decoded block is back; the slot is filled a moment later. The
    // loader is done once it is seen blocked twice, a little apart, without
    // having run in between (a thread merely waiting for a processor shows
    // 'R'; one that woke up briefly shows processor time).
    while (std::chrono::steady_clock::now() < deadline) {
        const char first = threadState(tid);
        const long long before = cpuNanoseconds(thread);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const char second = threadState(tid);
        const long long after = cpuNanoseconds(thread);
        if (first == 0 || second == 0)
            throw std::runtime_error("cannot follow the plug-in's sample loader in /proc/self/task");
        // Where the thread's processor clock cannot be read (both -1), the
        // two sightings of it blocked must do.
        if (first == 'S' && second == 'S' && before == after) return;
    }
    throw timedOut();
}

}  // namespace zelldev
