// The icon through the shared object: the lamp at the anchor, the wisp of
// smoke, the host's colour, and true for every input.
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
using displaytest::Op;
using displaytest::RecordingCanvas;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class Icon : public ::testing::Test {
protected:
    std::vector<Call> drawIcon(std::uint32_t color, float x, float y, float size, float time) {
        RecordingCanvas canvas(time);
        EXPECT_TRUE(engine->drawIcon(&canvas, color, x, y, size));
        return canvas.calls;
    }

    zellhost::EnginePtr engine = testsupport::defaultPlugin().createEngine();
};

const std::vector<Op> kIconOps = {Op::Polyline, Op::Line, Op::Line,   Op::Line, Op::Arc,
                                  Op::Arc,      Op::Circle, Op::Line, Op::Time, Op::Polyline};

std::vector<Op> opsOf(const std::vector<Call>& calls) {
    std::vector<Op> ops;
    for (const Call& call : calls) ops.push_back(call.op);
    return ops;
}

TEST_F(Icon, DrawsTheLampThenReadsTheClockThenTheWisp) {
    const auto calls = drawIcon(0x00123456u, 100.0f, 50.0f, 48.0f, 0.3f);
    ASSERT_EQ(calls.size(), 10u);
    ASSERT_EQ(opsOf(calls), kIconOps);
    for (std::size_t n = 0; n < 10; ++n) {
        if (n != 8) {
            EXPECT_EQ(calls[n].color, 0x00123456u) << "call " << n;
        }
    }
    EXPECT_EQ(calls[9].count, 20);
    EXPECT_FLOAT_EQ(calls[9].alpha(), 0.8f);
}

TEST_F(Icon, LampHangsBelowAndLeftOfTheAnchor) {
    struct Case {
        float x, y, size;
        std::uint32_t color;
    };
    for (const Case& c : {Case{100.0f, 50.0f, 48.0f, 0x00123456u},
                          Case{0.0f, 0.0f, 24.0f, 0xFFFFFFFFu}, Case{-20.0f, 30.5f, 200.0f, 0u}}) {
        const auto calls = drawIcon(c.color, c.x, c.y, c.size, 0.0f);
        expectLamp(calls, 0, c.color, c.x - 0.1 * c.size, c.y + 0.18 * c.size, 0.42 * c.size,
                   1.0);
    }
}

// s/24, but never thinner than 1.2.
TEST_F(Icon, WispIsOneTwentyFourthOfTheSizeButAtLeast1_2Wide) {
    struct Case {
        float size, width;
    };
    for (const Case& c : {Case{24.0f, 1.2f}, Case{48.0f, 2.0f}, Case{12.0f, 1.2f}, Case{0.0f, 1.2f},
                          Case{-48.0f, 1.2f}, Case{240.0f, 10.0f}}) {
        const auto calls = drawIcon(0x00FFFFFFu, 10.0f, 10.0f, c.size, 0.0f);
        EXPECT_FLOAT_EQ(calls[9].lineWidth(), c.width) << "size " << c.size;
    }
}

// From the anchor the wisp rises 0.45·s and leans 0.25·s to the right over
// 19 steps, swaying 0.05·s either side with 8/19 rad of wave per point; the
// wave travels at 2 rad per second of canvas time.
TEST_F(Icon, WispRisesFromTheAnchorAndSwaysWithTheClock) {
    const double x = 40.0;
    const double y = 60.0;
    const double s = 38.0;
    for (const float t : {0.0f, 1.5f}) {
        const auto calls = drawIcon(0x00FFFFFFu, 40.0f, 60.0f, 38.0f, t);
        const Call& wisp = calls[9];
        ASSERT_EQ(wisp.count, 20);
        for (const int i : {0, 7, 19}) {
            const double u = i * s / 19.0;
            const double sway = 0.05 * s * std::sin(8.0 * i / 19.0 - 2.0 * t);
            expectNear(wisp.x(i), x + 0.18 * s + 0.25 * u + sway);
            expectNear(wisp.y(i), y - 0.45 * u);
        }
    }
    const auto calls = drawIcon(0x00FFFFFFu, 40.0f, 60.0f, 38.0f, 0.0f);
    EXPECT_FLOAT_EQ(calls[9].x(0), 40.0f + 0.18f * 38.0f);
    EXPECT_EQ(calls[9].y(0), 60.0f);
    expectNear(calls[9].x(19), x + 0.43 * s + 0.05 * s * std::sin(8.0));
    expectNear(calls[9].y(19), y - 0.45 * s);
}

// A clock that is not a usable number stands still at 0: the same ten calls,
// every number finite.
TEST_F(Icon, AHostileClockDrawsTheIconAsAtTimeZero) {
    const float big = std::numeric_limits<float>::max();
    const auto still = drawIcon(0x00FFFFFFu, 40.0f, 60.0f, 38.0f, 0.0f);
    for (const float time : {kNaN, kInf, -kInf, big, -big}) {
        const auto calls = drawIcon(0x00FFFFFFu, 40.0f, 60.0f, 38.0f, time);
        ASSERT_EQ(opsOf(calls), kIconOps);
        EXPECT_EQ(calls[9].points, still[9].points) << time;
        EXPECT_TRUE(displaytest::allFinite(calls)) << time;
    }
}

// An anchor or size that is not a number, or too far out to compute with,
// gets nothing drawn; the answer is true all the same. Any usable one draws
// the ten calls with finite numbers.
TEST_F(Icon, HostileArgumentsDrawTenFiniteCallsOrNothingAndAnswerTrue) {
    struct Case {
        float x, y, size;
    };
    const float big = std::numeric_limits<float>::max();
    for (const Case& c : {Case{kNaN, 0.0f, 24.0f}, Case{0.0f, kNaN, 24.0f},
                          Case{0.0f, 0.0f, kNaN}, Case{kInf, -kInf, kInf},
                          Case{big, -big, big}, Case{0.0f, 0.0f, 1e38f}}) {
        EXPECT_TRUE(drawIcon(0x00FFFFFFu, c.x, c.y, c.size, 1.0f).empty()) << c.size;
    }
    for (const Case& c : {Case{0.0f, 0.0f, 0.0f}, Case{-5.0f, -5.0f, -100.0f},
                          Case{1e30f, -1e30f, 1e30f}}) {
        const auto calls = drawIcon(0x00FFFFFFu, c.x, c.y, c.size, 2.0f);
        ASSERT_EQ(opsOf(calls), kIconOps);
        EXPECT_EQ(calls[0].count, 17);
        EXPECT_EQ(calls[9].count, 20);
        EXPECT_TRUE(displaytest::allFinite(calls)) << c.size;
    }
}

}  // namespace
