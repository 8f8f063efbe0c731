// The once-per-block look at a record's state: decayed memories are snapped
// to exact 0 so that tails end (and never linger as subnormal numbers), and
// anything that is no longer a number is noticed, so the record's owner can
// start it afresh instead of carrying the fault on forever.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/lanes.hpp"

namespace zell {

// −400 dB: a memory below this in magnitude is silence.
constexpr float kSilenceFloor = 1e-20f;

class StateCheck {
public:
    // A filter, envelope or delay memory: snapped to 0 once it has decayed
    // below the floor. A NaN or infinity is kept, to be seen.
    void memory(float& x) { settle(x); }

    // A run of delay cells, each as memory(). Four at a time, in lanes the
    // compiler can turn into vector instructions: the reverbs write 144
    // cells a block.
    void memories(float* cells, int count) {
        std::int32_t largest[4] = {};
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int lane = 0; lane < 4; ++lane) settleCell(cells[i + lane], largest[lane]);
        for (; i < count; ++i) settleCell(cells[i], largest[0]);
        for (std::int32_t magnitude : largest) notFinite_ |= magnitude >= kInfinityBits;
    }

    // Any other state (a phase, a coefficient, a count): only looked at.
    // x·0 is ±0 for every number and NaN for an infinity or a NaN, and a sum
    // of zeros stays zero while one NaN makes it NaN: three instructions a
    // value, where comparing bit patterns takes five.
    void value(float x) { zeros_ += x * 0.0f; }
    void value(double x) { notFinite_ |= !std::isfinite(x); }

    // Four values side by side, each as value().
    void values(Lanes x) { laneZeros_ += x * 0.0f; }

    // A square bank's six phases or increments, each as value().
    void values(const float (&six)[6]) {
        values(loadLanes(six));
        values(Lanes{six[4], six[5], 0.0f, 0.0f});
    }

    // Whether everything looked at was a number.
    bool finite() const {
        const float lanes = (laneZeros_[0] + laneZeros_[1]) + (laneZeros_[2] + laneZeros_[3]);
        return !notFinite_ && largestMemory_ < kInfinityBits && zeros_ + lanes == 0.0f;
    }

private:
    // The comparisons work on the bit patterns of the magnitudes, whose
    // order is that of the values: a few integer operations per memory.
    static constexpr std::int32_t kFloorBits = std::bit_cast<std::int32_t>(kSilenceFloor);
    static constexpr std::int32_t kInfinityBits = 0x7F800000;  // at or above: inf or NaN

    static std::int32_t magnitudeBits(float x) {
        return std::bit_cast<std::int32_t>(x) & 0x7FFFFFFF;
    }

    static void settleCell(float& cell, std::int32_t& largest) {
        const std::int32_t magnitude = magnitudeBits(cell);
        cell = magnitude < kFloorBits ? 0.0f : cell;
        largest = magnitude > largest ? magnitude : largest;
    }

    void settle(float& x) {
        const std::int32_t magnitude = magnitudeBits(x);
        if (magnitude < kFloorBits) x = 0.0f;
        largestMemory_ = magnitude > largestMemory_ ? magnitude : largestMemory_;
    }

    bool notFinite_ = false;
    std::int32_t largestMemory_ = 0;  // of the memories' magnitudes, as bits
    float zeros_ = 0.0f;              // the sum of value·0 over the values
    Lanes laneZeros_ = {};            // the same for values looked at four at a time
};

}  // namespace zell
