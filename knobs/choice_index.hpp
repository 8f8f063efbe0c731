// How a Choice knob's normalised value selects one of n choices.
#pragma once

#include <cmath>
#include <cstdint>

namespace zell {

// floor(v·(n − 1) + 0.5) as one fused multiply-add, limited to 0…n − 1.
// Any float a host may send (NaN, ±inf, huge) lands on a valid index.
inline std::int32_t choiceIndex(float v, std::int32_t n) {
    if (n < 2) return 0;
    const float x = std::floor(std::fma(v, static_cast<float>(n - 1), 0.5f));
    if (!(x >= 0.0f)) return 0;  // negative or NaN
    if (x >= static_cast<float>(n - 1)) return n - 1;
    return static_cast<std::int32_t>(x);
}

}  // namespace zell
