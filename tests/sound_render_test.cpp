// The render loop through the real plug-in: entry checks, block length, the
// noise source, trigger, and MYRRH KICK's first samples worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/sound_rig.hpp"

using soundtest::Rig;

namespace {

zell::GlobalKnobValues defaultGlobals(zell::Engine& engine) {
    zell::GlobalKnobValues g{};
    for (int i = 0; i < zell::kGlobalKnobCount; ++i) g.values[i] = engine.knobs()[i].defaultValue;
    return g;
}

// White noise as the source draws it after start: xorshift32 from its seed,
// the top 24 bits mapped onto [-1, 1).
std::vector<double> whiteAfterStart(int n) {
    std::uint32_t s = 0x2545F491u;
    std::vector<double> w;
    for (int i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        w.push_back(static_cast<double>(s >> 8) / 8388608.0 - 1.0);
    }
    return w;
}

// MYRRH KICK from its formulas in double precision: n samples after a
// trigger, fed with `noise` (BRASS 0: the white noise itself).
std::vector<double> myrrhKickByHand(double tune, double tail, double click, double level,
                                    const std::vector<double>& noise, int n) {
    const double inc = std::exp2(1.6 * tune) * 0.00066666666;
    const double dec = std::exp(-(1.0 / 48000.0) / (0.08 * std::pow(15.0, tail)));
    const double drive = 1.0 + 14.0 * std::max(level - 0.75, 0.0);
    double phase = 0.0, pitchEnv = 1.0, env = 1.0, clickEnv = 1.0, lp = 0.0;
    std::vector<double> out;
    for (int k = 0; k < n; ++k) {
        phase += inc * (1.0 + 0.3 * pitchEnv);
        if (phase >= 1.0) phase -= 1.0;
        pitchEnv *= 0.99653381;
        const double tone = std::sin(2.0 * soundtest::kPi * phase) * env;
        env *= dec;
        lp += (noise[static_cast<std::size_t>(k)] - lp) * 0.32476813;
        double o = tone + 1.5 * clickEnv * lp * click;
        clickEnv *= 0.98849267;
        if (drive > 1.001) o = std::tanh(o * drive) / std::tanh(drive);
        out.push_back(o);
    }
    return out;
}

}  // namespace

TEST(RenderLoop, FrameCountsBelowOneLeaveTheOutputsAlone) {
    Rig rig;
    rig.trigger(zell::kMyrrhKick);
    for (const std::int32_t frames : {0, -1, INT32_MIN}) {
        std::vector<float> left(32, 7.0f), right(32, 7.0f);
        rig.engine->process(&rig.session.globals, left.data(), right.data(), frames);
        EXPECT_EQ(left, std::vector<float>(32, 7.0f)) << frames;
        EXPECT_EQ(right, std::vector<float>(32, 7.0f)) << frames;
    }
}

TEST(RenderLoop, OneCallRendersAtMostTwentyFourFrames) {
    Rig reference;
    reference.trigger(zell::kMyrrhKick);
    const Rig::Stereo expected = reference.render(24);

    Rig rig;
    rig.trigger(zell::kMyrrhKick);
    std::vector<float> left(100, 7.0f), right(100, 7.0f);
    rig.engine->process(&rig.session.globals, left.data(), right.data(), 100);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(left[i], expected.left[i]) << i;
        EXPECT_EQ(right[i], expected.right[i]) << i;
    }
    EXPECT_NE(left[23], 0.0f);
    for (int i = 24; i < 100; ++i) {
        ASSERT_EQ(left[i], 0.0f) << i;
        ASSERT_EQ(right[i], 0.0f) << i;
    }
}

TEST(RenderLoop, WithoutKnobValuesTheOutputIsSilentAndTheNoiseStandsStill) {
    zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, nullptr, nullptr);

    // Engine a runs ten calls before it has knob values, engine b none, and
    // engine c ten with knob values: only c's noise has moved on.
    auto a = plugin.createEngine();
    a->start();
    const zell::GlobalKnobValues globals = defaultGlobals(*a);
    for (int call = 0; call < 10; ++call) {
        std::vector<float> left(30, 7.0f), right(30, 7.0f);
        a->trigger(zell::kClosedHat, 1.0f);  // lost: no knob values yet
        a->process(&globals, left.data(), right.data(), 30);
        ASSERT_EQ(left, std::vector<float>(30, 0.0f));
        ASSERT_EQ(right, std::vector<float>(30, 0.0f));
    }
    zellhost::EngineSession sa(*a);
    std::vector<float> aLeft, aRight;
    sa.render(480, aLeft, aRight);
    EXPECT_EQ(soundtest::lastNonZero(aLeft), -1) << "a trigger before the knob values sounded";
    a->trigger(zell::kClosedHat, 1.0f);
    aLeft.clear();
    sa.render(480, aLeft, aRight);

    auto b = plugin.createEngine();
    b->start();
    zellhost::EngineSession sb(*b);
    std::vector<float> bLeft, bRight;
    sb.render(480, bLeft, bRight);
    b->trigger(zell::kClosedHat, 1.0f);
    bLeft.clear();
    sb.render(480, bLeft, bRight);
    EXPECT_EQ(aLeft, bLeft);

    auto c = plugin.createEngine();
    c->start();
    zellhost::EngineSession sc(*c);
    std::vector<float> cLeft, cRight;
    sc.render(480 + 240, cLeft, cRight);
    c->trigger(zell::kClosedHat, 1.0f);
    cLeft.clear();
    sc.render(480, cLeft, cRight);
    EXPECT_NE(cLeft, bLeft);
}

TEST(RenderLoop, TriggersOutsideTheKitAreIgnored) {
    for (const int drum : {-1, 12, 1000, INT32_MIN}) {
        Rig rig;
        rig.trigger(drum);
        const Rig::Stereo out = rig.render(960);
        EXPECT_EQ(soundtest::lastNonZero(out.left), -1) << drum;
        EXPECT_EQ(soundtest::lastNonZero(out.right), -1) << drum;
    }
}

// MYRRH KICK's first two blocks against the formulas, mixed with velocity 1
// and its level curve, through the default master gain 0.9 · 0.8.
struct KickCase {
    const char* name;
    float click;
    float level;
    int preRoll;     // frames rendered before the trigger: the noise runs on
    double mixCurve; // min(LEVEL, 0.75)²
};

void PrintTo(const KickCase& c, std::ostream* os) { *os << c.name; }

class MyrrhKickByHand : public testing::TestWithParam<KickCase> {};

TEST_P(MyrrhKickByHand, FirstSamplesFollowTheFormulas) {
    const KickCase& c = GetParam();
    Rig rig;
    rig.session.drumKnob(zell::kMyrrhKick, 2) = c.click;
    rig.session.level(zell::kMyrrhKick) = c.level;
    if (c.preRoll > 0) rig.render(c.preRoll);
    rig.trigger(zell::kMyrrhKick);
    const Rig::Stereo out = rig.render(48);

    const std::vector<double> white = whiteAfterStart(c.preRoll + 48);
    const std::vector<double> noise(white.begin() + c.preRoll, white.end());
    const std::vector<double> kick = myrrhKickByHand(0.4, 0.5, c.click, c.level, noise, 48);
    const double gain = 0.9 * 0.8 * 1.25 * c.mixCurve;
    for (int k = 0; k < 48; ++k) {
        EXPECT_NEAR(out.left[k], gain * kick[k], 2e-6) << "sample " << k;
        EXPECT_EQ(out.left[k], out.right[k]) << "sample " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MyrrhKickByHand,
    testing::Values(KickCase{"PureSine", 0.0f, 0.75f, 0, 0.5625},
                    KickCase{"ClickDefault", 0.3f, 0.6f, 0, 0.36},
                    KickCase{"SaturatedAtLevelOne", 0.3f, 1.0f, 0, 0.5625},
                    KickCase{"AfterTenFramesOfNoise", 1.0f, 0.9f, 10, 0.5625}),
    [](const testing::TestParamInfo<KickCase>& info) { return info.param.name; });

TEST(RenderLoop, ARetriggerRestartsTheVoiceInPlace) {
    Rig fresh;
    fresh.session.drumKnob(zell::kMyrrhKick, 2) = 0.0f;  // CLICK 0: no noise in the kick
    fresh.trigger(zell::kMyrrhKick);
    const Rig::Stereo expected = fresh.render(480);

    Rig rig;
    rig.session.drumKnob(zell::kMyrrhKick, 2) = 0.0f;
    rig.trigger(zell::kMyrrhKick);
    rig.render(24 * 10 + 7);
    rig.trigger(zell::kMyrrhKick);
    const Rig::Stereo out = rig.render(480);
    EXPECT_EQ(out.left, expected.left);
}
