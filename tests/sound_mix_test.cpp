// Mixing through the real plug-in: velocity, LEVEL curve, PAN and RUB.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/sound_rig.hpp"

using soundtest::Rig;

namespace {

constexpr int kFrames = 24 * 20;

struct MixCase {
    const char* name;
    int drum;
    float velocity;
    float level;   // NaN: the drum's default
    float pan;
    double leftGain;   // expected output relative to velocity 1, default LEVEL, PAN 0.5
    double rightGain;
};

void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

Rig::Stereo renderDrum(int drum, float velocity, float level, float pan) {
    Rig rig;
    if (!std::isnan(level)) rig.session.level(drum) = level;
    rig.session.pan(drum) = pan;
    rig.trigger(drum, velocity);
    return rig.render(kFrames);
}

class Mixing : public testing::TestWithParam<MixCase> {};

TEST_P(Mixing, ScalesEachSideAsTheGainFormulaSays) {
    const MixCase& c = GetParam();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rig::Stereo ref = renderDrum(c.drum, 1.0f, nan, 0.5f);
    const Rig::Stereo out = renderDrum(c.drum, c.velocity, c.level, c.pan);
    ASSERT_NE(soundtest::lastNonZero(ref.left), -1);
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_NEAR(out.left[k], c.leftGain * ref.left[k], 1e-6 * std::fabs(ref.left[k]) + 1e-12)
            << "left " << k;
        EXPECT_NEAR(out.right[k], c.rightGain * ref.right[k],
                    1e-6 * std::fabs(ref.right[k]) + 1e-12)
            << "right " << k;
    }
}

// LEVEL defaults: AMBER SNARE 0.7 (curve 0.49), CLAP 0.65, MYRRH KICK 0.8.
INSTANTIATE_TEST_SUITE_P(
    Cases, Mixing,
    testing::Values(
        MixCase{"PanCentreGivesBothSidesFullGain", 3, 1.0f, NAN, 0.5f, 1.0, 1.0},
        MixCase{"PanZeroIsHardLeft", 3, 1.0f, NAN, 0.0f, 1.0, 0.0},
        MixCase{"PanOneIsHardRight", 3, 1.0f, NAN, 1.0f, 0.0, 1.0},
        MixCase{"PanQuarterHalvesTheRight", 3, 1.0f, NAN, 0.25f, 1.0, 0.5},
        MixCase{"PanBeyondOneIsHardRight", 3, 1.0f, NAN, 1.25f, 0.0, 1.0},
        MixCase{"PanBelowZeroIsHardLeft", 3, 1.0f, NAN, -3.0f, 1.0, 0.0},
        MixCase{"NanPanCountsAsZero", 3, 1.0f, NAN, NAN, 1.0, 0.0},
        MixCase{"LevelAboveOneIsOne", 3, 1.0f, 1e30f, 0.5f, 1.0 / 0.49, 1.0 / 0.49},
        MixCase{"HalfVelocityHalvesTheGain", 3, 0.5f, NAN, 0.5f, 0.5, 0.5},
        MixCase{"VelocityAboveOneIsOne", 3, 7.0f, NAN, 0.5f, 1.0, 1.0},
        MixCase{"VelocityZeroIsTheSoftestHit", 4, 0.0f, NAN, 0.5f, 0.05, 0.05},
        MixCase{"NanVelocityIsTheSoftestHit", 4, NAN, NAN, 0.5f, 0.05, 0.05},
        MixCase{"LevelCurveIsSquare", 3, 1.0f, 0.35f, 0.5f, 0.25, 0.25},
        MixCase{"LevelOneOnTheClap", 4, 1.0f, 1.0f, 0.5f, 1.0 / 0.4225, 1.0 / 0.4225}),
    [](const testing::TestParamInfo<MixCase>& info) { return info.param.name; });

// MYRRH KICK's LEVEL above 0.75 drives its saturator instead of the mix:
// the saturated kick never exceeds 1/tanh(4.5) before mixing, so at LEVEL 1.0 its
// peak is bounded by the mix gain of LEVEL 0.75 (1.25 · 0.5625, times the
// master's 0.72) and comes close to it, while an AMBER KICK keeps growing.
TEST(Mixing, MyrrhKickLevelPastThreeQuartersDoesNotRaiseTheMixGain) {
    auto peak = [](int drum, float level) {
        Rig rig;
        rig.session.level(drum) = level;
        rig.trigger(drum);
        const Rig::Stereo out = rig.render(4800);
        float p = 0.0f;
        for (float x : out.left) p = std::max(p, std::fabs(x));
        return p;
    };
    const double bound = 0.72 * 1.25 * 0.5625 / std::tanh(4.5);
    EXPECT_LE(peak(zell::kMyrrhKick, 1.0f), bound * (1.0 + 1e-6));
    EXPECT_GT(peak(zell::kMyrrhKick, 1.0f), 0.98 * bound);
    EXPECT_GT(peak(zell::kAmberKick, 1.0f), 1.5f * peak(zell::kAmberKick, 0.75f));
}

// With the neutral RING MOD the send bus passes the LAMP unchanged, so a
// drum sounds the same dry and sent.
TEST(Routing, TheSendBusReachesTheOutputLikeTheDryBus) {
    for (const float rub : {1.0f, std::nextafter(0.5f, 1.0f), 0.5f, 0.0f}) {
        Rig dry;
        dry.trigger(zell::kClap);
        Rig sent;
        sent.session.rub(zell::kClap) = rub;
        sent.trigger(zell::kClap);
        EXPECT_EQ(sent.render(kFrames).left, dry.render(kFrames).left) << rub;
    }
}

// With an effect that changes the send bus, RUB exactly 0.5 stays dry and
// the next float above it goes into the LAMP.
TEST(Routing, RubSwitchesToTheLampJustAboveOneHalf) {
    auto render = [](float rub) {
        Rig rig;
        rig.session.global(zell::kLamp) = 0.0f;  // GATED VERB
        rig.session.global(zell::kSmoke) = 1.0f;
        rig.session.rub(zell::kClap) = rub;
        rig.trigger(zell::kClap);
        return rig.render(kFrames * 4).left;
    };
    const std::vector<float> dry = render(0.0f);
    if (render(1.0f) == dry) GTEST_SKIP() << "the LAMP stage passes the send bus unchanged";
    EXPECT_EQ(render(0.5f), dry);
    EXPECT_NE(render(std::nextafter(0.5f, 1.0f)), dry);
}

TEST(Mixing, VoicesAddUpOnTheBuses) {
    Rig a;
    a.trigger(zell::kMyrrhKick);
    const Rig::Stereo kick = a.render(kFrames);
    Rig b;
    b.session.rub(zell::kAmberSnare) = 1.0f;
    b.trigger(zell::kAmberSnare);
    const Rig::Stereo snare = b.render(kFrames);
    Rig both;
    both.session.rub(zell::kAmberSnare) = 1.0f;
    both.trigger(zell::kMyrrhKick);
    both.trigger(zell::kAmberSnare);
    const Rig::Stereo sum = both.render(kFrames);
    for (int k = 0; k < kFrames; ++k) {
        EXPECT_NEAR(sum.left[k], kick.left[k] + snare.left[k], 1e-6) << k;
        EXPECT_NEAR(sum.right[k], kick.right[k] + snare.right[k], 1e-6) << k;
    }
}

}  // namespace
