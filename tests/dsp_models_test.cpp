// The noise source and drum models called directly, where a silent or
// chosen noise feed shows a fault more sharply than the whole engine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/drums/amber_kick.hpp"
#include "dsp/drums/amber_snare.hpp"
#include "dsp/drums/clap.hpp"
#include "dsp/drums/cymbal.hpp"
#include "dsp/drums/metal.hpp"
#include "dsp/drums/myrrh_snare.hpp"
#include "dsp/noise.hpp"
#include "tests/sound_rig.hpp"

namespace {

using Model = bool (*)(zell::Voice&, const float*, int, const float*, float*);

const float kSilence[24] = {};

// Renders n frames of a model in blocks of 24 on a silent noise feed.
std::vector<float> renderModel(Model model, zell::Voice& v, const float* knobs, int n,
                               const float* noise = kSilence) {
    std::vector<float> out;
    float block[24];
    for (int done = 0; done < n; done += 24) {
        model(v, knobs, 24, noise, block);
        out.insert(out.end(), block, block + 24);
    }
    return out;
}

// ------------------------------------------------------------- noise ----

TEST(NoiseSource, FirstValuesAfterStartAreXorshiftWhiteAndTheSquareBank) {
    zell::NoiseSource noise;
    noise.seed();
    float drum[24], metal[24];
    noise.render(0.0f, 0.0f, 24, drum, metal);

    std::uint32_t s = 0x2545F491u;
    const double inc[6] = {410.0, 607.91, 738.12, 1044.02, 1078.75, 1597.69};
    double phase[6] = {0.1, 0.37, 0.61, 0.83, 0.27, 0.55};
    for (int k = 0; k < 24; ++k) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        EXPECT_EQ(drum[k], static_cast<float>(static_cast<double>(s >> 8) / 8388608.0 - 1.0))
            << k;
        int sum = 0;
        for (int j = 0; j < 6; ++j) {
            phase[j] += inc[j] / 48000.0;
            if (phase[j] >= 1.0) phase[j] -= 1.0;
            sum += phase[j] < 0.5 ? 1 : -1;
        }
        EXPECT_FLOAT_EQ(metal[k], static_cast<float>(1.6 * sum / 6.0)) << k;
    }
}

TEST(NoiseSource, BrassOneSwapsTheFeeds) {
    zell::NoiseSource a, b;
    a.seed();
    b.seed();
    float drumA[24], metalA[24], drumB[24], metalB[24];
    for (int block = 0; block < 20; ++block) {
        a.render(0.0f, 0.3f, 24, drumA, metalA);
        b.render(1.0f, 0.3f, 24, drumB, metalB);
        for (int k = 0; k < 24; ++k) {
            EXPECT_NEAR(drumB[k], metalA[k], 1e-6f);
            EXPECT_NEAR(metalB[k], drumA[k], 1e-6f);
        }
    }
}

struct HoldCase {
    float sand;
    int period;  // frames per new value
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << "SAND " << c.sand; }

class NoiseHold : public testing::TestWithParam<HoldCase> {};

// SAND holds each value for floor(SAND² · 22) extra frames, and the square
// bank only moves when a new value is drawn.
TEST_P(NoiseHold, DrawsANewValueEveryPeriod) {
    const HoldCase c = GetParam();
    zell::NoiseSource noise;
    noise.seed();
    std::vector<float> drum, metal;
    float d[24], m[24];
    for (int block = 0; block < 40; ++block) {
        noise.render(0.0f, c.sand, 24, d, m);
        drum.insert(drum.end(), d, d + 24);
        metal.insert(metal.end(), m, m + 24);
    }
    for (std::size_t k = 1; k < drum.size(); ++k) {
        // The hold counter starts at 0, so the first value is drawn once it
        // has counted up to the hold: frames period − 1, 2·period − 1, …
        if ((k + 1) % static_cast<std::size_t>(c.period) == 0) {
            EXPECT_NE(drum[k], drum[k - 1]) << k;
        } else {
            EXPECT_EQ(drum[k], drum[k - 1]) << k;
            EXPECT_EQ(metal[k], metal[k - 1]) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseHold,
                         testing::Values(HoldCase{0.0f, 1}, HoldCase{0.5f, 6}, HoldCase{1.0f, 23},
                                         HoldCase{5.0f, 23}, HoldCase{-1.0f, 1},
                                         HoldCase{std::numeric_limits<float>::quiet_NaN(), 1},
                                         HoldCase{std::numeric_limits<float>::infinity(), 23}));

struct BlockCase {
    int frames;  // per render call
    float brass;
    bool drumHeard;
    bool metalHeard;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.frames << " frames, BRASS " << c.brass << (c.drumHeard ? ", drum" : "")
        << (c.metalHeard ? ", metal" : "");
}

class NoiseBlocks : public testing::TestWithParam<BlockCase> {};

// Without SAND, any block length and any choice of heard feeds gives, frame
// for frame, what single frames with both feeds heard give: BRASS 0 the
// white and metal values themselves, above it each feed one fused
// multiply-add from its own value towards the other. A block with both
// feeds heard afterwards shows that unheard feeds kept the state moving.
TEST_P(NoiseBlocks, FramesDoNotDependOnTheBlocksOrTheFeedsHeard) {
    const BlockCase c = GetParam();
    zell::NoiseSource reference, tested;
    reference.seed();
    tested.seed();
    const int total = 4 * c.frames + 3;
    std::vector<float> white(total), metal(total);
    for (int k = 0; k < total; ++k) reference.render(0.0f, 0.0f, 1, &white[k], &metal[k]);

    std::vector<float> drum(total), metalFeed(total);
    int done = 0;
    for (; done + c.frames <= total - 3; done += c.frames)
        tested.render(c.brass, 0.0f, c.frames, c.drumHeard ? &drum[done] : nullptr,
                      c.metalHeard ? &metalFeed[done] : nullptr);
    tested.render(c.brass, 0.0f, 3, &drum[done], &metalFeed[done]);

    for (int k = 0; k < total; ++k) {
        const bool last = k >= done;
        const float w = white[k], m = metal[k];
        if (c.drumHeard || last) {
            EXPECT_EQ(drum[k], c.brass == 0.0f ? w : std::fma(m - w, c.brass, w)) << k;
        }
        if (c.metalHeard || last) {
            EXPECT_EQ(metalFeed[k], c.brass == 0.0f ? m : std::fma(w - m, c.brass, m)) << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoiseBlocks,
                         testing::Values(BlockCase{5, 0.0f, true, true},
                                         BlockCase{24, 0.0f, true, false},
                                         BlockCase{24, 0.0f, false, true},
                                         BlockCase{37, 0.0f, false, false},
                                         BlockCase{24, 0.6f, true, true},
                                         BlockCase{37, 0.6f, true, false},
                                         BlockCase{7, 0.6f, false, true}));

// ------------------------------------------------------------ pitches ----

struct PartialCase {
    const char* name;
    Model model;
    std::vector<float> knobs;
    std::vector<double> partials;  // Hz
};

void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.name; }

zell::Voice triggeredVoice() {
    zell::Voice v;
    v.active = 1;
    v.env = v.env2 = v.pitchEnv = v.clickEnv = 1.0f;
    return v;
}

class Partials : public testing::TestWithParam<PartialCase> {};

// With a silent noise feed the tonal voices are their partials alone; each
// sits where its increment puts it once the pitch envelope has gone.
TEST_P(Partials, SitWhereTheTuneKnobPutsThem) {
    const PartialCase& c = GetParam();
    zell::Voice v = triggeredVoice();
    const std::vector<float> out = renderModel(c.model, v, c.knobs.data(), 9600);
    for (const double hz : c.partials) {
        const double found = soundtest::peakFrequency(out, 960, 9600, hz - 25.0, hz + 25.0);
        EXPECT_NEAR(found, hz, 0.6) << hz;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Partials,
    testing::Values(
        PartialCase{"MyrrhSnareTune0",
                    &zell::MyrrhSnare::render,
                    {0.0f, 0.0f},
                    {170.0 / std::sqrt(2.0), 316.2 / std::sqrt(2.0)}},
        PartialCase{"MyrrhSnareTuneHalf", &zell::MyrrhSnare::render, {0.5f, 0.0f}, {170.0, 316.2}},
        PartialCase{"MyrrhSnareTune1",
                    &zell::MyrrhSnare::render,
                    {1.0f, 0.5f},
                    {170.0 * std::sqrt(2.0), 316.2 * std::sqrt(2.0)}},
        PartialCase{
            "AmberSnareTuneHalf", &zell::AmberSnare::render, {0.5f, 0.0f, 0.0f}, {185.0, 299.7}},
        PartialCase{"AmberSnareTune1",
                    &zell::AmberSnare::render,
                    {1.0f, 0.0f, 0.5f},
                    {185.0 * std::sqrt(2.0), 299.7 * std::sqrt(2.0)}},
        PartialCase{"MetalTuneHalf", &zell::Metal::render, {0.5f, 1.0f}, {520.0}},
        PartialCase{"MetalTuneLow", &zell::Metal::render, {0.2f, 1.0f}, {520.0 * std::exp2(-0.45)}},
        PartialCase{
            "MetalTuneHigh", &zell::Metal::render, {0.8f, 1.0f}, {520.0 * std::exp2(0.45)}}),
    [](const testing::TestParamInfo<PartialCase>& info) { return info.param.name; });

// AMBER KICK's sweep: depth 5·PITCH, 6.5·PITCH for velocities above 0.8.
TEST(AmberKick, HardHitsSweepDeeper) {
    struct Case {
        float velocity;
        double depth;
    };
    for (const Case c : {Case{0.8f, 5.0}, Case{0.81f, 6.5}, Case{1.0f, 6.5}, Case{0.05f, 5.0}}) {
        zell::Voice v = triggeredVoice();
        v.velocity = c.velocity;
        const float knobs[4] = {0.0f, 1.0f, 0.5f, 0.5f};  // TUNE 0, PITCH 1
        float out[24];
        double phase = 0.0, pitchEnv = 1.0;
        for (int block = 0; block < 4; ++block) {
            zell::AmberKick::render(v, knobs, 24, kSilence, out);
            for (int k = 0; k < 24; ++k) {
                phase += 0.00083333335 * (1.0 + c.depth * pitchEnv);
                if (phase >= 1.0) phase -= 1.0;
                pitchEnv *= 0.999167025;
            }
        }
        EXPECT_NEAR(v.phase, phase, 1e-5) << c.velocity;
    }
}

// AMBER KICK at DRIVE 0 is a triangle in phase with its sine.
TEST(AmberKick, DriveZeroIsATriangle) {
    zell::Voice v = triggeredVoice();
    const float knobs[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // 40 Hz, no sweep, DRIVE 0
    const std::vector<float> out = renderModel(&zell::AmberKick::render, v, knobs, 1200);
    const double dec = std::exp(-(1.0 / 48000.0) / 1.2);
    for (int k = 0; k < 1200; k += 37) {
        const double phase = std::fmod((k + 1) * 40.0 / 48000.0, 1.0);
        const double tri = 1.0 - 4.0 * std::fabs(std::fmod(phase + 0.25, 1.0) - 0.5);
        EXPECT_NEAR(out[k], tri * std::pow(dec, k), 1e-4) << k;
    }
}

// ---------------------------------------------------------------- clap ----

// Burst onsets reset the burst envelope to 1 before it is multiplied by its
// 3.5 ms factor: they are the samples after which env equals that factor.
TEST(Clap, FourBurstsInTheFirstThirtyMilliseconds) {
    zell::Voice v = triggeredVoice();
    v.env = 0.0f;
    const float knobs[2] = {0.5f, 0.4f};
    std::vector<int> onsets;
    float out[1];
    for (int k = 0; k < 2400; ++k) {
        zell::Clap::render(v, knobs, 1, kSilence, out);
        if (v.env == 0.994065285f) onsets.push_back(k);
        if (k < 1296) {
            EXPECT_EQ(v.env2, 1.0f) << "the tail decays only after 27 ms, " << k;
        }
    }
    ASSERT_GE(onsets.size(), 5u);
    EXPECT_EQ(onsets[0], 0);
    EXPECT_EQ(onsets[1], 1);
    int bursts = 1;
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        if (onsets[i] - onsets[i - 1] > 2) {
            ++bursts;
            EXPECT_NEAR(onsets[i], 456 * (bursts - 1), 1) << "onset at 9.5 ms steps";
        }
        EXPECT_LT(onsets[i], 1440) << "no onset at or after 30 ms";
    }
    EXPECT_EQ(bursts, 4);
    EXPECT_LT(v.env2, 1.0f);
}

// CLAP lives at least 40 ms even if its tail were over sooner. Only a TAIL
// far below 0 (which the engine limits to 0 before the model sees it) ends
// the tail that soon, so the model is driven directly.
TEST(Clap, LivesAtLeastFortyMilliseconds) {
    zell::Voice v = triggeredVoice();
    v.env = 0.0f;
    const float knobs[2] = {0.5f, -10.0f};  // a 0.5 ms tail
    float out[24];
    int frames = 0;
    while (zell::Clap::render(v, knobs, 24, kSilence, out) && frames < 48000) frames += 24;
    EXPECT_GE(frames, soundtest::framesFor(0.04) - 24);
    EXPECT_LE(frames, soundtest::framesFor(0.04) + 24);
}

// ------------------------------------------------------------- others ----

TEST(MyrrhSnare, SnaresAtOrBelowTwoHundredthsIsATom) {
    float noise[24];
    std::uint32_t s = 12345u;
    for (float& x : noise) {
        s = s * 1664525u + 1013904223u;
        x = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
    }
    for (const float snares : {0.0f, 0.02f, std::nextafter(0.02f, 1.0f), 0.5f}) {
        const float knobs[2] = {0.5f, snares};
        zell::Voice quiet = triggeredVoice();
        zell::Voice noisy = triggeredVoice();
        const std::vector<float> a = renderModel(&zell::MyrrhSnare::render, quiet, knobs, 480);
        const std::vector<float> b =
            renderModel(&zell::MyrrhSnare::render, noisy, knobs, 480, noise);
        if (snares <= 0.02f) {
            EXPECT_EQ(a, b) << snares;
        } else {
            EXPECT_NE(a, b) << snares;
        }
    }
}

TEST(Cymbal, TheOnsetIsSoft) {
    zell::Voice v = triggeredVoice();
    v.attack = 0.0f;
    const float knobs[3] = {0.5f, 0.5f, 0.5f};
    float out[24];
    zell::Cymbal::render(v, knobs, 1, kSilence, out);
    EXPECT_EQ(v.attack, 0.00519478321f);
    zell::Cymbal::render(v, knobs, 1, kSilence, out);
    EXPECT_FLOAT_EQ(v.attack, 0.00519478321f + 0.00519478321f * (1.0f - 0.00519478321f));
    // The bank alone (silent noise) gives |x| ≤ 0.7; the first sample carries
    // the attack level, so it is tiny.
    zell::Voice w = triggeredVoice();
    zell::Cymbal::render(w, knobs, 1, kSilence, out);
    EXPECT_LT(std::fabs(out[0]), 0.00519478321f * 3.4f * 0.7f);
}

TEST(Metal, BanksRunOnFromHitToHit) {
    zell::Voice v = triggeredVoice();
    const float knobs[2] = {0.5f, 0.35f};
    const std::vector<float> first = renderModel(&zell::Metal::render, v, knobs, 240);
    v.env = 1.0f;
    v.phase = 0.0f;
    const std::vector<float> second = renderModel(&zell::Metal::render, v, knobs, 240);
    EXPECT_NE(first, second);
}

}  // namespace
