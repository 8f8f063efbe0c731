#include "library/sample_loader.hpp"

#include <system_error>
#include <utility>

namespace zell {

SampleLoader::SampleLoader(Source source) : source_(std::move(source)) {}

SampleLoader::~SampleLoader() { stop(); }

void SampleLoader::start(const std::array<std::int32_t, kVoices>& first) {
    for (int k = 0; k < kVoices; ++k) {
        // Handed over before asked for, so a thread still running from an
        // earlier start finds nothing to do for this voice.
        loaded_[k].store(first[k]);
        requested_[k].store(first[k]);
        slots_[k].publish(source_(first[k]));
    }

    stop();
    stop_.store(false);
    try {
        thread_ = std::thread(&SampleLoader::run, this);
    } catch (const std::system_error& error) {
        // Same error number, in the words the host is told to expect.
        throw std::system_error(error.code().value(), std::system_category(),
                                "thread constructor failed");
    }
}

void SampleLoader::stop() {
    stop_.store(true);
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void SampleLoader::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_.load()) {
        // Woken (by start or stop), timed out or spuriously woken: all three
        // just look again.
        wake_.wait_for(lock, kWaitPeriod);
        for (int k = 0; k < kVoices; ++k) {
            if (stop_.load()) break;
            // Decoding, the hand-over and freeing old buffers all run
            // without the loader's mutex.
            std::int32_t index;
            const bool asked = pending(k, index);
            lock.unlock();
            if (asked) {
                handOver(k, index, source_(index));
            } else {
                releaseUnused(k);
            }
            lock.lock();
        }
    }
}

}  // namespace zell
