// The drums through the real plug-in: pitch against TUNE, lifetime against
// the decay knobs, and the hi-hat choke.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/sound_rig.hpp"

using soundtest::Rig;

namespace {

struct PitchCase {
    const char* name;
    int drum;
    float tune;
    double hz;  // expected base frequency
};

void PrintTo(const PitchCase& c, std::ostream* os) { *os << c.name; }

class KickPitch : public testing::TestWithParam<PitchCase> {};

// After the pitch envelope has died away each kick sits on its base
// frequency: MYRRH 32 · 2^(1.6·TUNE) Hz, AMBER (PITCH 0) 40 · 2^TUNE Hz.
TEST_P(KickPitch, SettlesOnTheBaseFrequency) {
    const PitchCase& c = GetParam();
    Rig rig;
    rig.session.drumKnob(c.drum, 0) = c.tune;
    if (c.drum == zell::kMyrrhKick) {
        rig.session.drumKnob(c.drum, 1) = 1.0f;  // TAIL: 1.2 s
        rig.session.drumKnob(c.drum, 2) = 0.0f;  // CLICK off
    } else {
        rig.session.drumKnob(c.drum, 1) = 0.0f;  // PITCH: no sweep
        rig.session.drumKnob(c.drum, 3) = 1.0f;  // TAIL: 1.2 s
    }
    rig.trigger(c.drum);
    const Rig::Stereo out = rig.render(soundtest::framesFor(1.0));
    const double hz = soundtest::zeroCrossingFrequency(out.left, soundtest::framesFor(0.15),
                                                       soundtest::framesFor(0.95));
    EXPECT_NEAR(hz, c.hz, c.hz * 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KickPitch,
    testing::Values(PitchCase{"MyrrhTune0", 0, 0.0f, 32.0},
                    PitchCase{"MyrrhTuneHalf", 0, 0.5f, 32.0 * std::exp2(0.8)},
                    PitchCase{"MyrrhTune1", 0, 1.0f, 32.0 * std::exp2(1.6)},
                    PitchCase{"AmberTune0", 1, 0.0f, 40.0},
                    PitchCase{"AmberTuneQuarter", 1, 0.25f, 40.0 * std::exp2(0.25)},
                    PitchCase{"AmberTune1", 1, 1.0f, 80.0}),
    [](const testing::TestParamInfo<PitchCase>& info) { return info.param.name; });

struct LifeCase {
    const char* name;
    int drum;
    int knob;     // the decay knob
    float value;
    float tau;    // the envelope's time constant from the knob's formula, s
    double delay; // s before the envelope starts to fall
};

void PrintTo(const LifeCase& c, std::ostream* os) { *os << c.name; }

class Lifetime : public testing::TestWithParam<LifeCase> {};

// Samples until a single-precision envelope with time constant tau falls to
// 1e-4 (over hundreds of thousands of steps the rounding of the per-sample
// factor matters, so this follows it in float).
double samplesToDie(float tau) {
    const float dec = std::exp(-2.0833333e-5f / std::max(tau, 0.0005f));
    float env = 1.0f;
    int n = 0;
    while (env > 1e-4f) {
        env *= dec;
        ++n;
    }
    return n;
}

// A voice is dropped at the end of the first block in which its envelope has
// fallen to 1e-4: its last audible sample lies within one block before the
// sample at which the envelope crosses, and nothing follows.
TEST_P(Lifetime, EndsWhenTheEnvelopeReachesTheThreshold) {
    const LifeCase& c = GetParam();
    Rig rig;
    rig.session.drumKnob(c.drum, c.knob) = c.value;
    if (c.drum == zell::kAmberSnare) rig.session.drumKnob(c.drum, 2) = c.value;  // SNAPPY too
    rig.trigger(c.drum);
    const double crossing = c.delay * soundtest::kRate + samplesToDie(c.tau);
    const Rig::Stereo out = rig.render(static_cast<int>(crossing) + 48 * 10);
    const long last = soundtest::lastNonZero(out.left);
    EXPECT_LE(static_cast<double>(last), crossing + 1.0);
    EXPECT_GE(static_cast<double>(last), crossing - 50.0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lifetime,
    testing::Values(
        LifeCase{"MyrrhKickTail0", 0, 1, 0.0f, 0.08f, 0.0},
        LifeCase{"MyrrhKickTail1", 0, 1, 1.0f, 0.08f * std::pow(15.0f, 1.0f), 0.0},
        LifeCase{"AmberKickTail0", 1, 3, 0.0f, 0.1f, 0.0},
        LifeCase{"AmberKickTail1", 1, 3, 1.0f, 0.1f * std::pow(12.0f, 1.0f), 0.0},
        LifeCase{"MyrrhSnareTom", 2, 1, 0.02f, 0.11f, 0.0},
        LifeCase{"MyrrhSnareSnares1", 2, 1, 1.0f, 0.6f * 1.0f + 0.03f, 0.0},
        LifeCase{"AmberSnareToneAndSnappy0", 3, 1, 0.0f, 0.15f, 0.0},
        LifeCase{"AmberSnareToneAndSnappy1", 3, 1, 1.0f, 0.05f + 0.45f * 1.0f, 0.0},
        LifeCase{"ClapTail0", 4, 1, 0.0f, 0.08f, 0.027},
        LifeCase{"ClapTail1", 4, 1, 1.0f, 0.08f + 0.55f * 1.0f, 0.027},
        LifeCase{"TambDecay0", 5, 1, 0.0f, 0.05f, 0.0},
        LifeCase{"TambDecay1", 5, 1, 1.0f, 0.05f + 0.45f * 1.0f, 0.0},
        LifeCase{"ClosedHatDecay0", 6, 1, 0.0f, 0.012f, 0.0},
        LifeCase{"ClosedHatDecay1", 6, 1, 1.0f, 0.012f + 0.13f * 1.0f, 0.0},
        LifeCase{"OpenHatDecay0", 7, 1, 0.0f, 0.12f, 0.0},
        LifeCase{"OpenHatDecay1", 7, 1, 1.0f, 0.12f + 0.9f * 1.0f, 0.0},
        LifeCase{"MetalDecay0", 8, 1, 0.0f, 0.03f, 0.0},
        LifeCase{"MetalDecay1", 8, 1, 1.0f, 0.03f + 0.27f * 1.0f, 0.0},
        LifeCase{"CymbalDecay0", 9, 2, 0.0f, 0.25f, 0.0},
        LifeCase{"CymbalDecayHalf", 9, 2, 0.5f, 0.25f + 2.5f * (0.5f * 0.5f), 0.0}),
    [](const testing::TestParamInfo<LifeCase>& info) { return info.param.name; });

// OPEN HAT hard left, CLOSED HAT hard right: the left channel is the open hat.
void setUpHats(Rig& rig) {
    rig.session.pan(zell::kOpenHat) = 0.0f;
    rig.session.pan(zell::kClosedHat) = 1.0f;
    rig.session.drumKnob(zell::kOpenHat, 1) = 1.0f;  // DECAY 1: t = 1.02 s
}

TEST(Choke, ClosedHatCutsARingingOpenHat) {
    Rig rig;
    setUpHats(rig);
    rig.trigger(zell::kOpenHat);
    const Rig::Stereo before = rig.render(24 * 200);
    EXPECT_NE(before.left.back(), 0.0f);
    rig.trigger(zell::kClosedHat);
    const Rig::Stereo after = rig.render(soundtest::framesFor(0.5));
    // From the next block on the open hat falls with a 6 ms time constant,
    // from where its 1.02 s envelope had got to.
    const double start = std::exp(-(24.0 * 200.0) / (1.02 * soundtest::kRate));
    const double crossing = soundtest::samplesToDie(0.006, start);
    const long last = soundtest::lastNonZero(after.left);
    EXPECT_LE(static_cast<double>(last), crossing + 24.0 + 1.0);
    EXPECT_GE(static_cast<double>(last), crossing - 48.0);
    EXPECT_NE(soundtest::lastNonZero(after.right), -1);
}

TEST(Choke, AnOpenHatTriggeredAfterTheClosedHatRingsFully) {
    Rig rig;
    setUpHats(rig);
    rig.trigger(zell::kClosedHat);
    rig.render(24 * 20);
    rig.trigger(zell::kOpenHat);
    const Rig::Stereo out = rig.render(soundtest::framesFor(1.0));

    Rig alone;
    setUpHats(alone);
    alone.trigger(zell::kOpenHat);
    const Rig::Stereo ref = alone.render(soundtest::framesFor(1.0) + 24 * 20);
    // Same envelope as an open hat that was never choked: compare the level
    // of the last 0.1 s (the noise differs, its level does not).
    auto rms = [](const std::vector<float>& x, std::size_t from, std::size_t to) {
        double s = 0.0;
        for (std::size_t i = from; i < to; ++i) s += static_cast<double>(x[i]) * x[i];
        return std::sqrt(s / static_cast<double>(to - from));
    };
    const std::size_t from = static_cast<std::size_t>(soundtest::framesFor(0.9));
    const std::size_t to = static_cast<std::size_t>(soundtest::framesFor(1.0));
    const double level = rms(out.left, from, to);
    EXPECT_GT(level, 0.0);
    EXPECT_NEAR(level, rms(ref.left, from + 24 * 20, to + 24 * 20), 0.15 * level);
}

}  // namespace
