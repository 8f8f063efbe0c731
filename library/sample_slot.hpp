// The hand-over point between the loader thread and the audio thread.
//
// A sample slot is read by trigger on the audio thread and replaced by the
// loader. Its lock is held only for the copy or exchange of the pointer and
// its reference count, never while a buffer is decoded or freed: the buffer a
// slot gives up is returned to the caller and released outside the lock.
// (libstdc++'s std::atomic<std::shared_ptr> releases its internal lock with
// relaxed ordering, which is not enough on a weakly ordered CPU.)
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "library/sample_buf.hpp"

namespace zell {

using SamplePtr = std::shared_ptr<const SampleBuf>;

class SampleSlot {
public:
    SamplePtr load() const {
        Guard guard(lock_);
        return buffer_;
    }

    // Puts `next` into the slot and hands back what it held.
    [[nodiscard]] SamplePtr exchange(SamplePtr next) {
        {
            Guard guard(lock_);
            buffer_.swap(next);
        }
        return next;
    }

private:
    class Guard {
    public:
        explicit Guard(std::atomic_flag& flag) : flag_(flag) {
            // The holder keeps the lock for a pointer copy only; yielding is
            // the fallback for a holder that was preempted inside it.
            for (int spins = 0; flag_.test_and_set(std::memory_order_acquire); ++spins) {
                if (spins > 64) std::this_thread::yield();
            }
        }
        ~Guard() { flag_.clear(std::memory_order_release); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::atomic_flag& flag_;
    };

    mutable std::atomic_flag lock_;
    SamplePtr buffer_;
};

}  // namespace zell
