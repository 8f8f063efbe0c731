// The sample loader: what the two sample voices play and ask for, and the
// thread that decodes what they ask for.
//
// The audio thread only takes the buffer a voice's next hit plays and
// stores the library index its FILE knob selects; it never waits, frees,
// allocates or calls the system. Everything else happens on the control
// thread (start, stop) and on the loader's own thread, which looks at the
// requests every kWaitPeriod: waking it from the audio thread would be a
// system call.
//
// Decoding is the source's business (the engine's decodes through the host).
// The thread's work is three public steps, pending, handOver and
// releaseUnused, so that a front end with a decoding thread of its own can
// serve the requests in its own way instead of starting this one.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "library/sample_slot.hpp"

namespace zell {

class SampleLoader {
public:
    static constexpr int kVoices = 2;  // SAMPLE 1, SAMPLE 2
    // How long the thread sleeps between looks at the requests: how soon a
    // FILE change is served, besides the decoding time.
    static constexpr std::chrono::milliseconds kWaitPeriod{10};

    // Turns a library index into a new buffer, never null (empty on any
    // failure). Called on the thread that calls start and on the loader's.
    using Source = std::function<SamplePtr(std::int32_t index)>;

    explicit SampleLoader(Source source);
    // Stops the thread (waiting for a decode in progress) before anything
    // is freed.
    ~SampleLoader();
    SampleLoader(const SampleLoader&) = delete;
    SampleLoader& operator=(const SampleLoader&) = delete;

    // ----------------------------------------------- control thread ----

    // Decodes each voice's first entry on the calling thread and hands it
    // over, then stops a thread still running from an earlier start and
    // starts a new one. Throws std::system_error "thread constructor
    // failed" if the thread cannot be made.
    void start(const std::array<std::int32_t, kVoices>& first);

    // Ends the thread and joins it, waiting for a decode in progress.
    void stop();

    // -------------------------------------------------- audio thread ----

    // The buffer voice k's next hit plays (empty before the first
    // hand-over).
    SamplePtr take(int voice) const { return slots_[voice].load(); }

    // Voice k's FILE knob selects entry `index`: only stored, and only when
    // it changed.
    void request(int voice, std::int32_t index) {
        if (index != requested_[voice].load()) requested_[voice].store(index);
    }

    // ------------------------------- whoever serves the requests ----

    // Whether voice k asks for an entry other than the one handed over
    // last; if so, which.
    bool pending(int voice, std::int32_t& index) const {
        index = requested_[voice].load();
        return index != loaded_[voice].load();
    }

    // Makes `buffer`, decoded from entry `index`, the one voice k's next hit
    // takes, and frees the buffers no one holds any more.
    void handOver(int voice, std::int32_t index, SamplePtr buffer) {
        slots_[voice].publish(std::move(buffer));
        loaded_[voice].store(index);
    }

    // Frees the buffers voice k's hits have let go of: never on the audio
    // thread, which would make a system call of it.
    void releaseUnused(int voice) { slots_[voice].releaseUnused(); }

private:
    void run();

    Source source_;
    SampleSlot slots_[kVoices];
    std::atomic<std::int32_t> requested_[kVoices] = {0, 0};  // by start and the audio thread
    std::atomic<std::int32_t> loaded_[kVoices] = {0, 0};     // handed over last
    std::thread thread_;
    std::mutex mutex_;  // held by the thread except while it decodes and hands over
    std::condition_variable wake_;
    std::atomic<bool> stop_{false};
};

}  // namespace zell
