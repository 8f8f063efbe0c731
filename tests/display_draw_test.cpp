// The main display through the shared object: the canvas calls, their order
// and the geometry of the stars, frame, rosettes, lamp and smoke.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "display_recording_canvas.hpp"
#include "support/plugin_fixture.hpp"

namespace {

using displaytest::Call;
using displaytest::expectLamp;
using displaytest::expectNear;
using displaytest::kPi;
using displaytest::Op;
using displaytest::RecordingCanvas;

constexpr std::uint32_t kGold = 0x00E3B341u;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Rect {
    float x, y, width, height;
};

// Per trail: phase at t = 0, phase lost per second, span to the right at
// reach 1, climb over the whole trail, opacity.
struct TrailShape {
    double phase, speed, span, climb;
    float alpha;
};
constexpr TrailShape kTrailShapes[3] = {
    {0.0, 1.1, 120.0, 4.0, 0.25f},
    {1.0, 1.4, 160.0, 7.0, 0.1875f},
    {2.0, 1.7, 200.0, 10.0, 0.125f},
};
// Before the trails: the clock, 80 stars, 2 frames, 8 rosette calls, 8 lamp calls.
constexpr std::size_t kFirstTrail = 99;

class Draw : public ::testing::Test {
protected:
    std::vector<Call> draw(Rect r, float smoke, float spell, float time) {
        RecordingCanvas canvas(time);
        zell::GlobalKnobValues globals{};
        for (float& v : globals.values) v = 0.5f;
        globals.values[zell::kSmoke] = smoke;
        globals.values[zell::kSpell] = spell;
        engine->draw(&canvas, &globals, r.x, r.y, r.width, r.height);
        return canvas.calls;
    }

    zellhost::EnginePtr engine = testsupport::defaultPlugin().createEngine();
};

std::vector<Op> expectedOps() {
    std::vector<Op> ops{Op::Time};
    ops.insert(ops.end(), 80, Op::Polyline);
    ops.insert(ops.end(), 2, Op::RoundRect);
    for (int corner = 0; corner < 4; ++corner) {
        ops.push_back(Op::Arc);
        ops.push_back(Op::Circle);
    }
    ops.insert(ops.end(), {Op::Polyline, Op::Line, Op::Line, Op::Line, Op::Arc, Op::Arc,
                           Op::Circle, Op::Line});
    ops.insert(ops.end(), 3, Op::Polyline);
    return ops;
}

std::vector<Op> opsOf(const std::vector<Call>& calls) {
    std::vector<Op> ops;
    for (const Call& call : calls) ops.push_back(call.op);
    return ops;
}

TEST_F(Draw, PaintsOneFixedSequenceOf102Calls) {
    const auto calls = draw({10.0f, 20.0f, 480.0f, 320.0f}, 0.5f, 0.5f, 0.7f);
    ASSERT_EQ(calls.size(), 102u);
    ASSERT_EQ(opsOf(calls), expectedOps());
    for (std::size_t n = 1; n < calls.size(); ++n) {
        EXPECT_EQ(calls[n].color, kGold) << "call " << n;
    }
    for (std::size_t n = 1; n <= 80; ++n) {
        EXPECT_EQ(calls[n].count, 5) << "star " << n;
        EXPECT_FLOAT_EQ(calls[n].lineWidth(), 1.0f);
        EXPECT_FLOAT_EQ(calls[n].alpha(), 0.045f);
    }
    for (std::size_t trail = 0; trail < 3; ++trail) {
        const Call& call = calls[kFirstTrail + trail];
        EXPECT_EQ(call.count, 40);
        EXPECT_FLOAT_EQ(call.lineWidth(), 1.4f);
        EXPECT_FLOAT_EQ(call.alpha(), kTrailShapes[trail].alpha);
    }
}

// Five rows of eight stars from the top-left corner, odd rows shifted half a
// column, whatever the rectangle's size. Each star is two squares turned 45°
// against each other, every corner 13 units from the centre.
TEST_F(Draw, StarsAreEightPointedAndTileFromTheTopLeftCorner) {
    for (const Rect r : {Rect{0.0f, 0.0f, 480.0f, 320.0f}, Rect{-40.5f, 17.25f, 30.0f, 20.0f}}) {
        const auto calls = draw(r, 0.5f, 0.5f, 0.0f);
        ASSERT_EQ(calls.size(), 102u);
        for (int j = 0; j < 5; ++j) {
            for (int k = 0; k < 8; ++k) {
                const double cx = r.x + 30.0 + (j % 2 == 1 ? 28.0 : 0.0) + 56.0 * k;
                const double cy = r.y + 60.0 + 52.0 * j;
                for (int square = 0; square < 2; ++square) {
                    const Call& call = calls[1 + 2 * (8 * j + k) + square];
                    const double start = (square == 0 ? 22.5 : 67.5) * kPi / 180.0;
                    for (int i = 0; i < 5; ++i) {
                        const double angle = start + i * kPi / 2.0;  // the last closes the square
                        expectNear(call.x(i), cx + 13.0 * std::cos(angle));
                        expectNear(call.y(i), cy + 13.0 * std::sin(angle));
                    }
                    EXPECT_EQ(call.x(4), call.x(0));
                    EXPECT_EQ(call.y(4), call.y(0));
                }
            }
        }
    }
}

TEST_F(Draw, FrameAndRosettesFollowTheRectangle) {
    for (const Rect r : {Rect{0.0f, 0.0f, 480.0f, 320.0f}, Rect{12.5f, -7.0f, 100.0f, 50.0f},
                         Rect{3.0f, 4.0f, 0.0f, 0.0f}}) {
        const auto calls = draw(r, 0.5f, 0.5f, 0.0f);
        ASSERT_EQ(calls.size(), 102u);
        const double outer[7] = {r.x + 4.0, r.y + 6.0, r.width - 8.0, r.height - 10.0, 6, 1, 0.55};
        const double inner[7] = {r.x + 7.0, r.y + 9.0, r.width - 14.0, r.height - 16.0, 5, 1, 0.2};
        for (int i = 0; i < 7; ++i) {
            expectNear(calls[81].args[i], outer[i]);
            expectNear(calls[82].args[i], inner[i]);
        }
        const double centres[4][2] = {{r.x + 10.0, r.y + 12.0},
                                      {r.x + r.width - 10.0, r.y + 12.0},
                                      {r.x + 10.0, r.y + r.height - 8.0},
                                      {r.x + r.width - 10.0, r.y + r.height - 8.0}};
        for (int corner = 0; corner < 4; ++corner) {
            const Call& ring = calls[83 + 2 * corner];
            const double expectedRing[7] = {centres[corner][0], centres[corner][1], 9, 0,
                                            2 * kPi, 1, 0.35};
            for (int i = 0; i < 7; ++i) expectNear(ring.args[i], expectedRing[i]);
            const Call& dot = calls[84 + 2 * corner];
            const double expectedDot[4] = {centres[corner][0], centres[corner][1], 2, 0.6};
            for (int i = 0; i < 4; ++i) expectNear(dot.args[i], expectedDot[i]);
        }
    }
}

TEST_F(Draw, LampSitsInTheLowerLeftCorner) {
    for (const Rect r : {Rect{0.0f, 0.0f, 480.0f, 320.0f}, Rect{100.0f, 50.0f, 200.0f, 90.0f}}) {
        const auto calls = draw(r, 0.5f, 0.5f, 0.0f);
        expectLamp(calls, 91, kGold, r.x + 34.0, r.y + r.height - 74.0, 18.0, 0.85);
    }
}

// The trails start at a common point above the spout and reach span·reach to
// the right, climbing as they go; their sway grows from 2 to 5 units and its
// wave travels as the canvas clock runs.
TEST_F(Draw, SmokeTrailsDriftWithTheCanvasClock) {
    const Rect r{5.0f, 10.0f, 480.0f, 320.0f};
    const double baseX = 57.0;
    const double baseY = 248.0;
    const double reach = 0.25 + 0.75 * 0.5 * (0.4 + 0.6 * 0.5);  // SMOKE 0.5, SPELL 0.5
    for (const float t : {0.0f, 2.5f}) {
        const auto calls = draw(r, 0.5f, 0.5f, t);
        ASSERT_EQ(calls.size(), 102u);
        for (int trail = 0; trail < 3; ++trail) {
            const TrailShape& shape = kTrailShapes[trail];
            const Call& call = calls[kFirstTrail + static_cast<std::size_t>(trail)];
            const double p0 = shape.phase - shape.speed * t;
            for (const int i : {0, 13, 39}) {
                const double along = i / 39.0;
                expectNear(call.x(i), baseX + along * shape.span * reach);
                expectNear(call.y(i), baseY - along * shape.climb +
                                          (2.0 + 3.0 * along) * std::sin(p0 + 9.0 * along));
            }
        }
    }
    // At t = 0 the first trail starts exactly at the base point, the second
    // 2·sin 1 below it.
    const auto calls = draw(r, 0.5f, 0.5f, 0.0f);
    EXPECT_EQ(calls[kFirstTrail].x(0), 57.0f);
    EXPECT_EQ(calls[kFirstTrail].y(0), 248.0f);
    expectNear(calls[kFirstTrail + 1].y(0), baseY + 2.0 * std::sin(1.0));
}

TEST_F(Draw, ReachFollowsSmokeAndSpellWithinTheirRange) {
    struct Case {
        float smoke, spell;
        double reach;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.25}, {0.0f, 1.0f, 0.25}, {1.0f, 0.0f, 0.55},   {1.0f, 1.0f, 1.0},
        {2.0f, 1.0f, 1.0},  {-1.0f, 1.0f, 0.25}, {1.0f, 3.0f, 1.0},   {0.5f, 0.5f, 0.5125},
        {1.0f, -2.0f, 0.55},
    };
    for (const Case& c : cases) {
        const auto calls = draw({0.0f, 0.0f, 480.0f, 320.0f}, c.smoke, c.spell, 1.0f);
        for (int trail = 0; trail < 3; ++trail) {
            const Call& call = calls[kFirstTrail + static_cast<std::size_t>(trail)];
            expectNear(call.x(39) - call.x(0), kTrailShapes[trail].span * c.reach);
        }
    }
}

// No state: the same arguments and clock give the same calls, whatever was
// drawn in between.
TEST_F(Draw, SameArgumentsAndClockGiveTheSamePicture) {
    const Rect r{0.0f, 0.0f, 480.0f, 320.0f};
    const auto first = draw(r, 0.3f, 0.8f, 1.0f);
    const auto other = draw(r, 0.9f, 0.1f, 3.0f);
    const auto again = draw(r, 0.3f, 0.8f, 1.0f);
    ASSERT_EQ(first.size(), again.size());
    bool anyDifference = false;
    for (std::size_t n = 0; n < first.size(); ++n) {
        EXPECT_EQ(first[n].args, again[n].args) << "call " << n;
        EXPECT_EQ(first[n].points, again[n].points) << "call " << n;
        anyDifference = anyDifference || first[n].points != other[n].points;
    }
    EXPECT_TRUE(anyDifference);
}

// Whatever knob values and clock the host passes, the same calls with the
// same point counts, and never a number that is not finite: a knob that is
// not a number counts as 0, a clock that is not one as 0.
TEST_F(Draw, HostileKnobsAndClockGiveTheSameCallsWithFiniteNumbers) {
    const Rect r{0.0f, 0.0f, 480.0f, 320.0f};
    const float big = std::numeric_limits<float>::max();
    const float hostile[] = {kNaN, kInf, -kInf, big, -big, 1e30f, -1e30f};
    for (const float smoke : hostile) {
        for (const float time : hostile) {
            const auto calls = draw(r, smoke, kNaN, time);
            ASSERT_EQ(opsOf(calls), expectedOps());
            EXPECT_EQ(calls[91].count, 17);
            for (std::size_t trail = 0; trail < 3; ++trail) {
                EXPECT_EQ(calls[kFirstTrail + trail].count, 40);
            }
            EXPECT_TRUE(displaytest::allFinite(calls)) << smoke << " " << time;
        }
    }
    // NaN SMOKE draws the shortest trails, as SMOKE 0 does; a NaN clock
    // stands still at 0.
    EXPECT_EQ(draw(r, kNaN, kNaN, kNaN)[kFirstTrail].points,
              draw(r, 0.0f, 0.0f, 0.0f)[kFirstTrail].points);
}

// A rectangle that is not a number, or so far out that a coordinate
// computed from it would overflow, gets nothing drawn in it; a large but
// usable one is drawn in full.
TEST_F(Draw, AnUnusableRectangleGetsNothingDrawn) {
    const float big = std::numeric_limits<float>::max();
    const Rect unusable[] = {
        {kNaN, 0.0f, 480.0f, 320.0f}, {0.0f, kNaN, 480.0f, 320.0f},
        {0.0f, 0.0f, kNaN, 320.0f},   {0.0f, 0.0f, 480.0f, kNaN},
        {kInf, -kInf, kInf, -kInf},   {big, -big, big, big},
        {0.0f, 0.0f, 480.0f, 1e38f},
    };
    for (const Rect& r : unusable) {
        EXPECT_TRUE(draw(r, 0.5f, 0.5f, 1.0f).empty()) << r.x << " " << r.y << " " << r.width
                                                       << " " << r.height;
    }
    for (const Rect& r : {Rect{0.0f, 0.0f, 0.0f, 0.0f}, Rect{-100.0f, -100.0f, -50.0f, -70.0f},
                          Rect{1e30f, -1e30f, 1e30f, -1e30f}}) {
        const auto calls = draw(r, 0.5f, 0.5f, 1.0f);
        ASSERT_EQ(opsOf(calls), expectedOps());
        EXPECT_TRUE(displaytest::allFinite(calls));
    }
}

}  // namespace
