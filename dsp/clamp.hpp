// Limiting a knob value to its range.
#pragma once

#include <cstring>

#include "dsp/lanes.hpp"

namespace zell {

// x limited to [0, 1]. A NaN lands on 0, so whatever the host sends, the
// result is a number in range (and safe to turn into an integer). The same
// as fmin(fmax(x, 0), 1), −0 giving +0 too, in two comparisons instead of
// two calls.
inline float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// clamp01 of values[0 … n − 1] into out, n a multiple of four, four at a
// time: each lane gives clamp01's answer, a positive value (not NaN, not
// ±0) limited to 1, else +0.
inline void clamp01Each(const float* values, float* out, int n) {
    constexpr Lanes kZeros = {0.0f, 0.0f, 0.0f, 0.0f};
    constexpr Lanes kOnes = {1.0f, 1.0f, 1.0f, 1.0f};
#pragma GCC unroll 3
    for (int i = 0; i < n; i += 4) {
        const Lanes x = loadLanes(values + i);
        const Lanes positive = x > 0.0f ? x : kZeros;
        storeLanes(out + i, positive < 1.0f ? positive : kOnes);
    }
}

}  // namespace zell
