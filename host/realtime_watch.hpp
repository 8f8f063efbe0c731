// The real-time watch: counts what a thread does inside the calls a host
// makes on its audio thread (allocations, frees, mutex and condition-variable
// calls, system calls) and keeps the stack of the first of each kind.
//
// A thread marks an audio call with a Scope; only events on that thread and
// inside a scope are counted, so the engine's loader thread and the host's
// own work around the calls never disturb the tally. Allocations and frees
// are seen by interposing malloc and free in the executable (or through the
// sanitizer's allocator hooks, whose runtime owns malloc), mutex and
// condition-variable calls by interposing the pthread functions (not under
// ThreadSanitizer, which defines them), system calls by a seccomp filter on
// the watched thread that traps every call; the trap records it and then makes
// the call, so the watched code behaves exactly as it would unwatched.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zellhost::realtime {

enum Event : int { kAllocation = 0, kFree, kMutex, kConditionVariable, kSystemCall, kEventCount };

// Scope identifiers 1 .. kMaxCalls − 1 name the kind of audio call; 0 is
// "outside every call".
constexpr int kMaxCalls = 8;
constexpr int kStackDepth = 24;

const char* eventName(Event event);

// What this build can count; `why` says why not when it cannot.
struct Capability {
    bool available = false;
    std::string why;
};
Capability allocationCounting();
Capability lockCounting();

// Marks the calling thread as inside audio call `call` (1 .. kMaxCalls − 1).
class Scope {
public:
    explicit Scope(int call);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    int previous_;
};

struct Stack {
    int depth = 0;
    void* frames[kStackDepth] = {};
    long detail = 0;       // the system call number, for system calls
    bool trapped = false;  // taken in the trap handler, over a signal frame
};

struct Tally {
    std::int64_t count[kMaxCalls][kEventCount] = {};
    Stack first[kMaxCalls][kEventCount] = {};

    std::int64_t total(int call) const;
};

// Clears the counts and first stacks of every call.
void reset();
// The counts and stacks so far. Read it after the watched thread has handed
// back control (the hand-over orders the memory).
Tally snapshot();

// Installs on the calling thread the filter that traps its system calls and
// checks that a system call is indeed trapped. Returns an empty string on
// success, else why the system calls of this thread cannot be watched (no
// seccomp, as under user-mode emulation). Irreversible for the thread.
std::string watchSystemCalls();

// A stack as lines "function (object)" or "object+0xoffset", from the first
// frame outside the watch itself, at most `limit` lines.
std::vector<std::string> describe(const Stack& stack, int limit = 12);
// The name of a system call number on this architecture ("futex"), or its number.
std::string systemCallName(long number);

// A host's audio thread: runs one job at a time for the calling thread, so
// the seccomp filter (which binds one thread for good) watches every call
// made in every job.
class AudioThread {
public:
    AudioThread();
    ~AudioThread();
    AudioThread(const AudioThread&) = delete;
    AudioThread& operator=(const AudioThread&) = delete;

    // Runs `job` on the audio thread and waits for it to end.
    void run(const std::function<void()>& job);
    // watchSystemCalls() on the audio thread.
    std::string watchSystemCalls();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void()>* job_ = nullptr;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace zellhost::realtime
