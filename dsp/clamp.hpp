// Limiting a knob value to its range.
#pragma once

namespace zell {

// x limited to [0, 1]. A NaN lands on 0, so whatever the host sends, the
// result is a number in range (and safe to turn into an integer). The same
// as fmin(fmax(x, 0), 1), −0 giving +0 too, in two comparisons instead of
// two calls.
inline float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

}  // namespace zell
