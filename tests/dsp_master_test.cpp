// The master stage and the CARPET filter, called directly with chosen buses
// and sine inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "fx/carpet.hpp"
#include "fx/master.hpp"
#include "tests/sound_rig.hpp"

namespace {

// CARPET, TASSELS, WRATH and WISHES at their defaults.
zell::MasterKnobs defaults() { return {0.5f, 0.25f, 0.0f, 0.8f}; }

// A linear congruential generator fills the four buses in turn; seed >> 8 keeps 24 bits, so value
// / 2²³ − 1 lies in [−1, 1) before scaling. The same seed always gives the same buses, which lets
// two filters be fed identical input.
zell::Buses randomBuses(unsigned seed, float scale) {
    zell::Buses b{};
    float* all[4] = {b.sendLeft, b.sendRight, b.dryLeft, b.dryRight};
    for (float* bus : all) {
        for (int i = 0; i < zell::kBlockFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            bus[i] = scale * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        }
    }
    return b;
}

// Byte comparison of the whole filter, so a state that changed by so much as its sign bit counts
// as changed.
bool sameState(const zell::CarpetFilter& a, const zell::CarpetFilter& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// At the defaults WRATH is 0 and CARPET 0.5 sits in the dead zone, so the output is the summed
// buses times the level 0.9 · 0.8 = 0.72.
TEST(Master, DefaultGainIsPointSevenTwoOnTheSummedBuses) {
    zell::CarpetFilter carpet;
    const zell::Buses b = randomBuses(1, 1.0f);
    float left[24], right[24];
    zell::renderMaster(carpet, defaults(), b, 24, left, right);
    for (int i = 0; i < 24; ++i) {
        EXPECT_FLOAT_EQ(left[i], 0.72f * (b.sendLeft[i] + b.dryLeft[i])) << i;
        EXPECT_FLOAT_EQ(right[i], 0.72f * (b.sendRight[i] + b.dryRight[i])) << i;
    }
}

// The right buses are silent while the left carries WRATH and CARPET work: right must stay exactly
// 0. Only 10 of 24 frames are rendered, so left frames 10 to 23 must keep their 9.
TEST(Master, WritesOnlyTheBlockAndNeverCrossFeeds) {
    zell::CarpetFilter carpet;
    zell::Buses b = randomBuses(2, 1.0f);
    std::memset(b.sendRight, 0, sizeof b.sendRight);
    std::memset(b.dryRight, 0, sizeof b.dryRight);
    zell::MasterKnobs g = defaults();
    g.wrath = 0.7f;
    g.carpet = 0.2f;
    float left[24], right[24];
    std::fill(left, left + 24, 9.0f);
    std::fill(right, right + 24, 9.0f);
    zell::renderMaster(carpet, g, b, 10, left, right);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(right[i], 0.0f) << i;
    for (int i = 10; i < 24; ++i) EXPECT_EQ(left[i], 9.0f) << i;
}

struct LevelCase {
    float wishes;
    float level;  // 0.9 · WISHES clamped to [0, 1]
};

class MasterLevel : public testing::TestWithParam<LevelCase> {};

TEST_P(MasterLevel, WishesSetsTheOutputLevel) {
    zell::CarpetFilter carpet;
    const zell::Buses b = randomBuses(3, 1.0f);
    zell::MasterKnobs g = defaults();
    g.wishes = GetParam().wishes;
    float left[24], right[24];
    zell::renderMaster(carpet, g, b, 24, left, right);
    for (int i = 0; i < 24; ++i)
        EXPECT_FLOAT_EQ(left[i], GetParam().level * (b.sendLeft[i] + b.dryLeft[i])) << i;
}

// 0.5 gives 0.9 · 0.5 = 0.45; 3 clamps to 1 and gives 0.9; negative and NaN give silence.
INSTANTIATE_TEST_SUITE_P(Cases, MasterLevel,
                         testing::Values(LevelCase{0.0f, 0.0f}, LevelCase{0.5f, 0.45f},
                                         LevelCase{1.0f, 0.9f}, LevelCase{3.0f, 0.9f},
                                         LevelCase{-1.0f, 0.0f}, LevelCase{NAN, 0.0f}));

struct WrathCase {
    float wrath;
    double drive;  // 1 + 6·W²
};

class Wrath : public testing::TestWithParam<WrathCase> {};

// Small signals gain drive · makeup; nothing, however loud, exceeds makeup
// before the level stage.
TEST_P(Wrath, SaturatesWithinItsMakeupGain) {
    // Makeup is drive^−0.6. For W = 0.5: drive 2.5, makeup about 0.577, small-signal gain 0.9 ·
    // 2.5 · 0.577 ≈ 1.30, and the loud ceiling 0.9 · 0.577 ≈ 0.52.
    const WrathCase c = GetParam();
    const double makeup = std::pow(c.drive, -0.6);
    zell::MasterKnobs g = defaults();
    g.wrath = c.wrath;
    g.wishes = 1.0f;
    zell::CarpetFilter carpet;
    float left[24], right[24];

    // At 1e-4 the saturation is still in its linear part, so the tight 1e-9 tolerance holds.
    const zell::Buses quiet = randomBuses(4, 1e-4f);
    zell::renderMaster(carpet, g, quiet, 24, left, right);
    for (int i = 0; i < 24; ++i)
        EXPECT_NEAR(left[i], 0.9 * c.drive * makeup * (quiet.sendLeft[i] + quiet.dryLeft[i]),
                    1e-9) << i;

    // Even 1e30 input must stay under the ceiling, with 1e-6 relative slack; WISHES 1 supplies the
    // 0.9.
    for (const float scale : {1.0f, 50.0f, 1e30f}) {
        const zell::Buses loud = randomBuses(5, scale);
        zell::renderMaster(carpet, g, loud, 24, left, right);
        for (int i = 0; i < 24; ++i) {
            EXPECT_LE(std::fabs(left[i]), 0.9 * makeup * (1.0 + 1e-6)) << scale;
            EXPECT_LE(std::fabs(right[i]), 0.9 * makeup * (1.0 + 1e-6)) << scale;
        }
    }
}

// WRATH 4 behaves as 1 (drive 7); 0.002 sits just above the 0.001 threshold tested next.
INSTANTIATE_TEST_SUITE_P(Cases, Wrath,
                         testing::Values(WrathCase{0.002f, 1.0 + 6.0 * 0.002 * 0.002},
                                         WrathCase{0.5f, 2.5}, WrathCase{1.0f, 7.0},
                                         WrathCase{4.0f, 7.0}));

// Zero, the threshold, negative and NaN WRATH all leave the stage linear, even at 40 times full
// scale.
TEST(Wrath, AtOrBelowOneThousandthTheStageIsLinear) {
    for (const float wrath : {0.0f, 0.001f, -3.0f, NAN}) {
        zell::MasterKnobs g = defaults();
        g.wrath = wrath;
        zell::CarpetFilter carpet;
        const zell::Buses b = randomBuses(6, 40.0f);
        float left[24], right[24];
        zell::renderMaster(carpet, g, b, 24, left, right);
        for (int i = 0; i < 24; ++i)
            EXPECT_FLOAT_EQ(left[i], 0.72f * (b.sendLeft[i] + b.dryLeft[i])) << wrath;
    }
}

// ------------------------------------------------------------ CARPET ----

TEST(Carpet, TheDeadZonePassesTheSumBitForBitAndFreezesTheStates) {
    // The first render, CARPET 0.2 and strong TASSELS, leaves non-zero filter states. Then both
    // edges and the centre of the dead zone must pass the sum exactly and leave the states
    // untouched.
    for (const float c : {0.47f, 0.5f, 0.53f}) {
        zell::CarpetFilter carpet;
        zell::MasterKnobs g = defaults();
        g.carpet = 0.2f;  // leave non-zero states behind
        g.tassels = 0.9f;
        float left[24], right[24];
        zell::renderMaster(carpet, g, randomBuses(7, 1.0f), 24, left, right);
        const zell::CarpetFilter before = carpet;

        g.carpet = c;
        const zell::Buses b = randomBuses(8, 1.0f);
        zell::renderMaster(carpet, g, b, 24, left, right);
        const float level = 0.9f * 0.8f;
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(left[i], level * (b.sendLeft[i] + b.dryLeft[i])) << c;
            EXPECT_EQ(right[i], level * (b.sendRight[i] + b.dryRight[i])) << c;
        }
        EXPECT_TRUE(sameState(carpet, before)) << c;
    }
}

// Both filters get the same five filtering blocks; b then sits through three bypass blocks. The
// same next block must come out identical, so bypass neither changed nor reset b's states.
TEST(Carpet, FilteringResumesFromTheStatesLeftBeforeTheDeadZone) {
    zell::MasterKnobs filtering = defaults();
    filtering.carpet = 0.8f;
    zell::MasterKnobs bypass = defaults();
    zell::CarpetFilter a, b;
    float l[24], r[24];
    for (int block = 0; block < 5; ++block) {
        zell::renderMaster(a, filtering, randomBuses(10 + block, 1.0f), 24, l, r);
        zell::renderMaster(b, filtering, randomBuses(10 + block, 1.0f), 24, l, r);
    }
    for (int block = 0; block < 3; ++block)
        zell::renderMaster(b, bypass, randomBuses(30 + block, 1.0f), 24, l, r);
    float la[24], ra[24], lb[24], rb[24];
    zell::renderMaster(a, filtering, randomBuses(40, 1.0f), 24, la, ra);
    zell::renderMaster(b, filtering, randomBuses(40, 1.0f), 24, lb, rb);
    EXPECT_EQ(std::vector<float>(la, la + 24), std::vector<float>(lb, lb + 24));
    EXPECT_EQ(std::vector<float>(ra, ra + 24), std::vector<float>(rb, rb + 24));
}

struct ResponseCase {
    float carpet;
    float tassels;
    double hz;  // test frequency
};

void PrintTo(const ResponseCase& c, std::ostream* os) {
    *os << "CARPET " << c.carpet << " TASSELS " << c.tassels << " at " << c.hz << " Hz";
}

// Gain of the analogue prototype the filter is the prewarped bilinear image
// of: w is the test frequency's warped distance from the cut-off.
double expectedGain(const ResponseCase& c) {
    // Out-of-range knobs clamp to [0, 1]. Below 0.47 it is a low-pass, fc = 20000 · 0.003^(1 −
    // C/0.47): C = 0 gives 60 Hz, C = 0.3 about 2446 Hz. Above, a high-pass from 20 Hz at 0.53 up
    // to 20 · 400 = 8000 Hz at 1.
    const double C = std::clamp(static_cast<double>(c.carpet), 0.0, 1.0);
    const double T = std::clamp(static_cast<double>(c.tassels), 0.0, 1.0);
    const bool lowPass = C < 0.47;
    const double fc = lowPass ? 20000.0 * std::pow(0.003, 1.0 - C / 0.47)
                              : 20.0 * std::pow(400.0, (C - 0.53) / 0.47);
    // k is 1/Q with Q = 0.55 + 11·T², so T = 0 gives Q 0.55 and T = 1 gives 11.55; at w = 1 the
    // denominator is k and the gain is Q.
    const double k = 1.0 / (0.55 + 11.0 * T * T);
    const double w = std::tan(soundtest::kPi * c.hz / 48000.0) /
                     std::tan(soundtest::kPi * fc / 48000.0);
    const double den = std::sqrt((1.0 - w * w) * (1.0 - w * w) + (k * w) * (k * w));
    // Low-pass numerator 1, high-pass w²; both fall 40 dB a decade away from the cut-off.
    return (lowPass ? 1.0 : w * w) / den;
}

class CarpetResponse : public testing::TestWithParam<ResponseCase> {};

TEST_P(CarpetResponse, SineGainMatchesTheFilterShape) {
    const ResponseCase& c = GetParam();
    zell::MasterKnobs g = defaults();
    g.carpet = c.carpet;
    g.tassels = c.tassels;
    g.wishes = 1.0f / 0.9f;  // clamps to 1: level 0.9
    zell::CarpetFilter carpet;
    std::vector<float> out;
    const int frames = 48000 * 2;
    // Two seconds at 48 kHz in 24-frame blocks; the right input is the left negated and must come
    // out exactly negated, frame by frame.
    for (int done = 0; done < frames; done += 24) {
        zell::Buses b{};
        for (int i = 0; i < 24; ++i) {
            const double t = static_cast<double>(done + i) / 48000.0;
            b.dryLeft[i] = static_cast<float>(std::sin(2.0 * soundtest::kPi * c.hz * t));
            b.dryRight[i] = -b.dryLeft[i];
        }
        float left[24], right[24];
        zell::renderMaster(carpet, g, b, 24, left, right);
        out.insert(out.end(), left, left + 24);
        for (int i = 0; i < 24; ++i) ASSERT_EQ(right[i], -left[i]);
    }
    // Dividing by 0.9 removes the output level, leaving the filter gain alone.
    const double measured = soundtest::amplitudeAt(out, 48000, 96000, c.hz) / 0.9;
    const double expected = expectedGain(c);
    EXPECT_NEAR(measured, expected, 0.01 * expected + 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CarpetResponse,
    testing::Values(
        ResponseCase{0.0f, 0.0f, 60.0},     // low-pass at 60 Hz: gain Q = 0.55
        ResponseCase{0.0f, 0.0f, 600.0},    // a decade above: −40 dB
        ResponseCase{-2.0f, 0.0f, 600.0},   // below 0 behaves as 0
        ResponseCase{0.2f, 0.25f, 200.0},
        ResponseCase{0.3f, 1.0f, 1000.0},
        ResponseCase{0.3f, 1.0f, 2440.0},   // at the cut-off: gain Q = 11.55
        ResponseCase{0.46f, 0.5f, 3000.0},
        ResponseCase{1.0f, 0.0f, 8000.0},   // high-pass at 8 kHz: gain 0.55
        ResponseCase{1.0f, 0.0f, 800.0},    // a decade below: −40 dB
        ResponseCase{7.0f, 0.0f, 800.0},    // above 1 behaves as 1
        ResponseCase{0.54f, 0.25f, 100.0},
        ResponseCase{0.8f, 1.0f, 600.0}));

}  // namespace
