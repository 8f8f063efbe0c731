// Limiting a knob value to its range.
#pragma once

#include <cmath>

namespace zell {

// x limited to [0, 1]. A NaN lands on 0, so whatever the host sends, the
// result is a number in range (and safe to turn into an integer).
inline float clamp01(float x) { return std::fmin(std::fmax(x, 0.0f), 1.0f); }

}  // namespace zell
