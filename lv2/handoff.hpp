// One value handed from one thread to another without a lock or a wait:
// the writer fills its own cell and swaps it into the middle; the reader,
// when the middle holds something new, swaps it with its own cell. Each cell
// is only ever touched by the side that holds it. One writer, one reader.
#pragma once

#include <atomic>

namespace korravellin_lv2 {

template <typename T>
class Handoff {
public:
    // Writer: the cell to fill, then publish() it.
    T& writing() { return cells_[write_]; }
    void publish() { write_ = middle_.exchange(write_ | kFresh) & kIndex; }

    // Reader: whether something new was published since the last take; if
    // so, reading() is it.
    bool take() {
        if ((middle_.load() & kFresh) == 0) return false;
        read_ = middle_.exchange(read_) & kIndex;
        return true;
    }
    const T& reading() const { return cells_[read_]; }

private:
    static constexpr int kIndex = 3;
    static constexpr int kFresh = 4;

    T cells_[3] = {};
    int write_ = 0;
    int read_ = 1;
    std::atomic<int> middle_{2};
};

}  // namespace korravellin_lv2
