// What the display takes from the host before it draws: the canvas must
// never be handed a number that is not finite.
#pragma once

#include <cmath>

#include "plugin/zell_api.hpp"

namespace zell {

// Canvas units beyond this (or not a number) are no place to draw: a
// coordinate computed from them could overflow. Within it, every
// coordinate the pictures compute stays finite.
constexpr float kFarthestCoordinate = 1e30f;

inline bool drawable(float v) { return std::fabs(v) <= kFarthestCoordinate; }

// The canvas's clock in seconds, or 0 when it is not a usable number (the
// picture then stands still rather than vanishing).
inline float animationClock(Canvas& canvas) {
    const float t = canvas.animationTime();
    return drawable(t) ? t : 0.0f;
}

}  // namespace zell
