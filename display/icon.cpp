// drawIcon: the lamp emblem with one wisp of smoke curling up from it, at the
// host's anchor point, size and colour.
#include <algorithm>
#include <cmath>

#include "display/display.hpp"
#include "display/drawable.hpp"
#include "display/lamp.hpp"

namespace zell {

namespace {

constexpr int kWispPoints = 20;
constexpr float kWispWidthPerSize = 0.041666668f;  // 1/24 of the icon size...
constexpr float kWispMinWidth = 1.2f;              // ...but never thinner than this
constexpr float kWispSpacing = 0.05263158f;        // 1/19: u runs from 0 to the icon size
constexpr float kWispPhaseStep = 0.42105263f;      // 8/19 rad of sway per point
constexpr float kWispAlpha = 0.8f;

}  // namespace

void drawIcon(Canvas& canvas, std::uint32_t color, float x, float y, float size) {
    // An anchor or size that is not a number, or too far out to compute
    // with, gets nothing drawn.
    if (!(drawable(x) && drawable(y) && drawable(size))) return;
    const float s = size;
    drawLamp(canvas, color, x - 0.1f * s, y + 0.18f * s, 0.42f * s, 1.0f);

    const float t = animationClock(canvas);
    const float lineWidth = std::max(s * kWispWidthPerSize, kWispMinWidth);
    float points[kWispPoints * 2];
    for (int i = 0; i < kWispPoints; ++i) {
        const float fi = static_cast<float>(i);
        const float u = fi * s * kWispSpacing;
        points[2 * i] =
            (x + 0.18f * s) + 0.25f * u + 0.05f * s * std::sin(kWispPhaseStep * fi - 2.0f * t);
        points[2 * i + 1] = y - 0.45f * u;
    }
    canvas.polyline(points, kWispPoints, color, lineWidth, kWispAlpha);
}

}  // namespace zell
