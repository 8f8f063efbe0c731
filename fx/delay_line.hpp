// A circular float buffer of power-of-two length: every wrap is one AND.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/state_check.hpp"

namespace zell {

struct DelayLine {
    std::vector<float> buffer;  // sized only by prepare (engine start)
    std::int32_t mask = 0;      // length − 1
    std::int32_t position = 0;  // the cell written next

    // Gives the line `length` cells (a power of two), all 0, and rewinds it.
    // Allocates on the first call only; never called on the audio path.
    void prepare(std::int32_t length) {
        buffer.assign(static_cast<std::size_t>(length), 0.0f);
        mask = length - 1;
        position = 0;
    }

    bool sized() const { return !buffer.empty(); }

    // Silences every cell; the position stays where it is.
    void clear() { std::fill(buffer.begin(), buffer.end(), 0.0f); }

    // The cell k behind the write point: k = 1 is the value written last.
    // A negative index wraps to the end of the buffer through the mask.
    float read(std::int32_t k) const {
        return buffer[static_cast<std::size_t>(cell(position - k))];
    }

    // Linear interpolation at the real-valued cell index p.
    float readFractional(float p) const {
        std::int32_t index = 0;
        float below;
        if (inRange(p)) {
            // The floor from truncation, which rounds a negative value up:
            // one less where it did. Exact: a float with a fraction lies
            // below 2^23 in magnitude, any other truncates to itself. The
            // sign carried over keeps floor(−0) = −0.
            index = static_cast<std::int32_t>(p);
            below = static_cast<float>(index);
            if (below > p) {
                index = index - 1;
                below = below - 1.0f;
            }
            below = std::copysign(below, p);
        } else {
            below = std::floor(p);
        }
        const std::int32_t i0 = cell(index);
        const std::int32_t i1 = cell(i0 + 1);
        const float f = p - below;
        const float b0 = buffer[static_cast<std::size_t>(i0)];
        const float b1 = buffer[static_cast<std::size_t>(i1)];
        return b0 + (b1 - b0) * f;
    }

    void write(float value) {
        buffer[static_cast<std::size_t>(position)] = value;
        position = (position + 1) & mask;
    }

    // Moves the write point on by n cells without writing: the same as
    // writing the values those cells already hold.
    void skip(std::int32_t n) { position = (position + n) & mask; }

    // Settles the `count` cells written last. Every cell is 0 after start,
    // so a cell can only become tiny or stop being a number by a write:
    // looking at this block's writes covers the whole line.
    void settleWritten(StateCheck& check, std::int32_t count) {
        const std::int32_t first = cell(position - count);
        const std::int32_t beforeEnd = std::min(count, mask + 1 - first);
        check.memories(buffer.data() + first, beforeEnd);
        check.memories(buffer.data(), count - beforeEnd);  // wrapped past the end
    }

private:
    std::int32_t cell(std::int32_t index) const { return index & mask; }

    // Read points are finite and within a few line lengths of 0 by
    // construction; anything else (NaN, inf) reads cell 0 instead of
    // converting out of range. A value is in range exactly when its floor is.
    static bool inRange(float p) {
        constexpr float kLimit = 1073741824.0f;  // 2^30
        return std::fabs(p) < kLimit;  // false for NaN
    }
};

// One-pole low-pass: state ← state + coefficient·(x − state).
struct OnePole {
    float state = 0.0f;
    float coefficient = 0.0f;

    float step(float x) {
        state = state + coefficient * (x - state);
        return state;
    }

    void settle(StateCheck& check) {
        check.memory(state);
        check.value(coefficient);
    }
};

}  // namespace zell
