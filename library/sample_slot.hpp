// The hand-over point between the loader thread and the audio thread.
//
// A sample slot is read by trigger on the audio thread and filled by start
// and the loader. The audio thread must never wait, free or call the
// system, so:
//  - the slot has two cells and an atomic index naming the published one.
//    A writer fills the other cell and then flips the index; before it
//    reuses a cell it waits until no reader is inside `load`. Only writers
//    ever wait (for each other, and for the reader).
//  - every buffer ever published stays in the slot's `published` list until
//    the list is its only holder. A voice dropping a buffer on the audio
//    thread therefore never drops the last reference; the buffer is freed
//    by `releaseUnused`, on a writer's thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/sample_buf.hpp"

namespace zell {

class SampleSlot {
public:
    // Audio thread: a new reference to the buffer published last (empty
    // before the first publish). Never waits and never frees.
    SamplePtr load() const {
        readers_.fetch_add(1);
        SamplePtr buffer = cells_[current_.load()];
        readers_.fetch_sub(1);
        return buffer;
    }

    // Writers (start, the loader): makes `next` the buffer the next load
    // takes, then frees the buffers nobody holds any more.
    void publish(SamplePtr next) {
        std::lock_guard<std::mutex> guard(writer_);
        const int other = 1 - current_.load();
        // A reader may still be copying the cell published before the
        // current one; the other cell is free once no reader is inside.
        while (readers_.load() != 0) std::this_thread::yield();
        published_.push_back(next);
        cells_[other] = std::move(next);
        current_.store(other);
        releaseUnusedLocked();
    }

    // Writers: frees every published buffer that only the list still holds
    // (no cell and no voice has it).
    void releaseUnused() {
        std::lock_guard<std::mutex> guard(writer_);
        releaseUnusedLocked();
    }

private:
    void releaseUnusedLocked() {
        std::erase_if(published_, [](const SamplePtr& buffer) { return buffer.use_count() == 1; });
    }

    mutable std::atomic<int> readers_{0};  // loads in progress
    std::atomic<int> current_{0};          // the cell a load takes
    SamplePtr cells_[2];
    std::mutex writer_;  // never taken by the audio thread
    std::vector<SamplePtr> published_;
};

}  // namespace zell
