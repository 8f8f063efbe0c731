// The lamp: a half-ellipse bowl under a straight rim, a spout rising to the
// right, a half-ring handle on the left, a domed lid with a knob, and a foot.
#include "display/lamp.hpp"

#include <cmath>

namespace zell {

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kBowlPoints = 17;            // lower half-ellipse, π/16 apart
constexpr float kBowlDepth = 0.45f;        // bowl depth and foot height, in r
constexpr float kOutlineWidth = 1.6f;      // bowl, rim and spout
constexpr float kDetailWidth = 1.4f;       // handle, lid and foot
constexpr float kHandleStart = 1.5707964f;  // π/2: the handle is the left half-circle
constexpr float kHandleEnd = 4.712389f;     // 3π/2
constexpr float kLidStart = -2.7707963f;   // 2.4 rad of arc centred on straight up
constexpr float kLidEnd = -0.3707963f;

}  // namespace

void drawLamp(Canvas& canvas, std::uint32_t color, float cx, float cy, float r, float alpha) {
    float bowl[kBowlPoints * 2];
    for (int i = 0; i < kBowlPoints; ++i) {
        const float angle = static_cast<float>(i) * kPi / 16.0f;
        bowl[2 * i] = cx - r * std::cos(angle);
        bowl[2 * i + 1] = cy + kBowlDepth * r * std::sin(angle);
    }
    canvas.polyline(bowl, kBowlPoints, color, kOutlineWidth, alpha);

    canvas.line(color, cx - r, cy, cx + r, cy, kOutlineWidth, alpha);                     // rim
    canvas.line(color, cx + 0.7f * r, cy - 0.05f * r, cx + 1.45f * r, cy - 0.38f * r,     // spout
                kOutlineWidth, alpha);
    canvas.line(color, cx + 1.45f * r, cy - 0.38f * r, cx + 1.6f * r, cy - 0.32f * r,     // tip
                kOutlineWidth, alpha);
    canvas.strokeArc(color, cx - 1.05f * r, cy + 0.12f * r, 0.28f * r, kHandleStart, kHandleEnd,
                     kDetailWidth, alpha);                                                // handle
    canvas.strokeArc(color, cx, cy, 0.35f * r, kLidStart, kLidEnd, kDetailWidth, alpha);  // lid
    canvas.fillCircle(color, cx, cy - 0.42f * r, 0.8f + 0.07f * r, alpha);                // knob
    canvas.line(color, cx - 0.4f * r, cy + kBowlDepth * r, cx + 0.4f * r, cy + kBowlDepth * r,
                kDetailWidth, alpha);                                                     // foot
}

}  // namespace zell
