// The engine's main display. A faint carpet of eight-pointed stars, a
// double frame with a rosette in each corner, the lamp in the lower left and
// three trails of smoke rising from its spout, drifting with the canvas clock
// and reaching further as SMOKE and SPELL are turned up.
#include "display/display.hpp"

#include <cmath>

#include "display/drawable.hpp"
#include "display/lamp.hpp"
#include "dsp/clamp.hpp"

namespace zell {

namespace {

// Star carpet: 5 rows of 8 stars, odd rows shifted by half a column.
constexpr int kStarRows = 5;
constexpr int kStarColumns = 8;
constexpr float kStarA = 12.010434f;  // 13·cos 22.5°: every star point is 13 units out
constexpr float kStarB = 4.974885f;   // 13·sin 22.5°
constexpr float kStarAlpha = 0.045f;  // barely there

constexpr float kFullTurn = 6.2831855f;  // 2π

// Smoke: three trails of 40 points from a common base above the spout.
constexpr int kTrailPoints = 40;
constexpr float kWaveGrowth = 0.07692308f;  // 3/39: the sway grows from 2 to 5 units
constexpr float kWavePhaseStep = 0.23076923f;  // 9/39 rad of wave per point
constexpr float kTrailWidth = 1.4f;

struct Trail {
    float phase;      // start phase at t = 0
    float speed;      // phase lost per second of canvas time
    float stepScale;  // horizontal step per point at reach 1 (120, 160, 200 units over 39 steps)
    float drift;      // vertical drift per point (4, 7, 10 units up over 39 steps)
    float alpha;
};

constexpr Trail kTrails[3] = {
    {0.0f, 1.1f, 3.0769231f, -0.102564104f, 0.25f},
    {1.0f, 1.4f, 4.1025643f, -0.17948718f, 0.1875f},
    {2.0f, 1.7f, 5.1282053f, -0.25641027f, 0.125f},
};

// One eight-pointed star: two squares, one turned 45° against the other.
void drawStar(Canvas& canvas, float cx, float cy) {
    const float first[10] = {cx + kStarA, cy + kStarB, cx - kStarB, cy + kStarA,
                             cx - kStarA, cy - kStarB, cx + kStarB, cy - kStarA,
                             cx + kStarA, cy + kStarB};
    const float second[10] = {cx + kStarB, cy + kStarA, cx - kStarA, cy + kStarB,
                              cx - kStarB, cy - kStarA, cx + kStarA, cy - kStarB,
                              cx + kStarB, cy + kStarA};
    canvas.polyline(first, 5, kDrawingColor, 1.0f, kStarAlpha);
    canvas.polyline(second, 5, kDrawingColor, 1.0f, kStarAlpha);
}

void drawRosette(Canvas& canvas, float cx, float cy) {
    canvas.strokeArc(kDrawingColor, cx, cy, 9.0f, 0.0f, kFullTurn, 1.0f, 0.35f);
    canvas.fillCircle(kDrawingColor, cx, cy, 2.0f, 0.6f);
}

}  // namespace

void drawDisplay(Canvas& canvas, float smokeKnob, float spellKnob, float x, float y, float width,
                 float height) {
    // A rectangle that is not a number, or too far out to compute with,
    // gets nothing drawn in it.
    if (!(drawable(x) && drawable(y) && drawable(width) && drawable(height))) return;
    const float t = animationClock(canvas);

    for (int j = 0; j < kStarRows; ++j) {
        const float rowShift = (j % 2 == 1) ? 28.0f : 0.0f;
        for (int k = 0; k < kStarColumns; ++k) {
            const float cx = (x + 30.0f) + rowShift + 56.0f * static_cast<float>(k);
            const float cy = (y + 60.0f) + 52.0f * static_cast<float>(j);
            drawStar(canvas, cx, cy);
        }
    }

    canvas.strokeRoundRect(kDrawingColor, x + 4.0f, y + 6.0f, width - 8.0f, height - 10.0f, 6.0f,
                            1.0f, 0.55f);
    canvas.strokeRoundRect(kDrawingColor, x + 7.0f, y + 9.0f, width - 14.0f, height - 16.0f, 5.0f,
                            1.0f, 0.2f);

    drawRosette(canvas, x + 10.0f, y + 12.0f);
    drawRosette(canvas, x + width - 10.0f, y + 12.0f);
    drawRosette(canvas, x + 10.0f, y + height - 8.0f);
    drawRosette(canvas, x + width - 10.0f, y + height - 8.0f);

    drawLamp(canvas, kDrawingColor, x + 34.0f, y + height - 74.0f, 18.0f, 0.85f);

    // Limited as the sound engine limits its knobs: a NaN counts as 0.
    const float smoke = clamp01(smokeKnob);
    const float spell = clamp01(spellKnob);
    const float reach = 0.25f + 0.75f * smoke * (0.4f + 0.6f * spell);

    const float baseX = x + 52.0f;
    const float baseY = y + height - 82.0f;
    for (const Trail& trail : kTrails) {
        const float p0 = trail.phase - trail.speed * t;
        const float step = reach * trail.stepScale;
        float points[kTrailPoints * 2];
        for (int i = 0; i < kTrailPoints; ++i) {
            const float fi = static_cast<float>(i);
            points[2 * i] = baseX + fi * step;
            points[2 * i + 1] = baseY + fi * trail.drift +
                                (2.0f + kWaveGrowth * fi) * std::sin(p0 + kWavePhaseStep * fi);
        }
        canvas.polyline(points, kTrailPoints, kDrawingColor, kTrailWidth, trail.alpha);
    }
}

}  // namespace zell
