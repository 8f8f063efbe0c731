// Every fast path of the engine against the plain version beside it, the
// one that reads like the formulas: the drums, the noise source, the LAMP
// effects, the master stage, the mixing and the knob clamping give the same
// bits and leave the same state either way, over random knobs, random
// signals and random block lengths.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dsp/block.hpp"
#include "dsp/clamp.hpp"
#include "dsp/drums/amber_kick.hpp"
#include "dsp/drums/amber_snare.hpp"
#include "dsp/drums/clap.hpp"
#include "dsp/drums/cymbal.hpp"
#include "dsp/drums/hats.hpp"
#include "dsp/drums/metal.hpp"
#include "dsp/drums/myrrh_kick.hpp"
#include "dsp/drums/myrrh_snare.hpp"
#include "dsp/drums/tamb.hpp"
#include "dsp/mix.hpp"
#include "dsp/noise.hpp"
#include "fx/lamp.hpp"
#include "fx/master.hpp"

namespace zell {
namespace {

// Compares floats by bit pattern, so -0.0 and 0.0 count as different and a NaN matches a NaN with
// the same bits, where == would say otherwise on both.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// Deterministic draws; the seeds make every run the same.
struct Random {
    // The whole generator state; brace-initialising the struct with a seed fixes every later draw.
    std::uint32_t state;

    std::uint32_t next() {
        // A linear congruential step; unsigned arithmetic wraps modulo 2^32, so the multiply and
        // add are well defined for any state.
        state = state * 1664525u + 1013904223u;
        return state;
    }
    // Keeps the top 24 bits, which a float holds exactly, scaled by 2^-24: results lie in [0, 1),
    // the largest being 16777215/16777216.
    float unit() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    // Top 24 bits modulo n, giving [0, n) for positive n; n must not be zero.
    int below(int n) { return static_cast<int>(next() >> 8) % n; }
    // A knob value: mostly anywhere in [0, 1], sometimes a value a branch
    // turns on (the ends, the middle, a drive or decay threshold).
    float knob() {
        constexpr float kEdges[] = {0.0f, 1.0f, 0.5f, 0.75f, 0.02f, 0.985f, 0.47f, 0.53f};
        // One call in eight takes an edge value, the rest are uniform; an edge pick uses two draws
        // and a uniform one two as well, so every knob consumes exactly two draws.
        return below(8) == 0 ? kEdges[below(8)] : unit();
    }
    // below gives 0 to kBlockFrames - 1, so lengths run from 1 to kBlockFrames inclusive.
    int blockLength() { return 1 + below(kBlockFrames); }
};

// ------------------------------------------------------------- drums ----

using Render = bool (*)(Voice&, const float*, int, const float*, float*);

// One drum under test: the two renders compared frame for frame, plus the settle query and restart
// applied identically to both voices.
struct DrumCase {
    const char* name;
    Drum drum;
    Render fast;
    Render plain;
    bool (*settle)(Voice&);
    void (*restart)(Voice&);
};

// gtest prints a parameter with PrintTo in failure messages; printing the name keeps the function
// pointers out of them.
void PrintTo(const DrumCase& c, std::ostream* os) { *os << c.name; }

void closedHatRestart(Voice& v) {
    // ClosedHat::restart takes a second voice; a fresh local one lets it fit the one-argument
    // restart slot, and whatever it does to that voice is dropped.
    Voice openHat;
    ClosedHat::restart(v, openHat);
}

// Drives the parameterised suite; each entry's drum value also offsets its random seed.
const DrumCase kDrums[] = {
    {"MyrrhKick", kMyrrhKick, &MyrrhKick::render, &MyrrhKick::renderPlain, &MyrrhKick::settle,
     &MyrrhKick::restart},
    {"AmberKick", kAmberKick, &AmberKick::render, &AmberKick::renderPlain, &AmberKick::settle,
     &AmberKick::restart},
    {"MyrrhSnare", kMyrrhSnare, &MyrrhSnare::render, &MyrrhSnare::renderPlain,
     &MyrrhSnare::settle, &MyrrhSnare::restart},
    {"AmberSnare", kAmberSnare, &AmberSnare::render, &AmberSnare::renderPlain,
     &AmberSnare::settle, &AmberSnare::restart},
    {"Clap", kClap, &Clap::render, &Clap::renderPlain, &Clap::settle, &Clap::restart},
    {"Tamb", kTamb, &Tamb::render, &Tamb::renderPlain, &Tamb::settle, &Tamb::restart},
    {"ClosedHat", kClosedHat, &ClosedHat::render, &ClosedHat::renderPlain, &ClosedHat::settle,
     &closedHatRestart},
    {"OpenHat", kOpenHat, &OpenHat::render, &OpenHat::renderPlain, &OpenHat::settle,
     &OpenHat::restart},
    {"Metal", kMetal, &Metal::render, &Metal::renderPlain, &Metal::settle, &Metal::restart},
    {"Cymbal", kCymbal, &Cymbal::render, &Cymbal::renderPlain, &Cymbal::settle,
     &Cymbal::restart},
};

// Every number of the record but the coefficients kept between blocks
// (which only the fast path keeps), bit for bit.
void expectSameVoice(const Voice& a, const Voice& b, int block) {
    // fa and fb must list the fields in the same order, since a failure reports only the index.
    const float fa[] = {a.velocity, a.time,   a.phase,  a.phase2, a.env,    a.env2,
                        a.pitchEnv, a.clickEnv, a.attack, a.lp,     a.lpCoef};
    const float fb[] = {b.velocity, b.time,   b.phase,  b.phase2, b.env,    b.env2,
                        b.pitchEnv, b.clickEnv, b.attack, b.lp,     b.lpCoef};
    for (std::size_t i = 0; i < std::size(fa); ++i)
        ASSERT_EQ(bits(fa[i]), bits(fb[i])) << "field " << i << ", block " << block;
    // Filter states compared as raw bytes, so any difference in their stored bits fails.
    for (const auto& [x, y] : {std::pair{&a.svf, &b.svf}, std::pair{&a.svf2, &b.svf2}}) {
        ASSERT_EQ(std::memcmp(x, y, sizeof(Svf)), 0) << "filter, block " << block;
    }
    // sizeof of the array member covers the whole array, not one element.
    ASSERT_EQ(std::memcmp(a.metalPhase, b.metalPhase, sizeof a.metalPhase), 0) << block;
    ASSERT_EQ(std::memcmp(a.metalInc, b.metalInc, sizeof a.metalInc), 0) << block;
    ASSERT_EQ(a.active, b.active) << block;
    ASSERT_EQ(a.choked, b.choked) << block;
}

class DrumPlain : public testing::TestWithParam<DrumCase> {};

// Knobs move now and then (and stay put in between, where the fast path
// keeps its coefficients), hits come at random velocities, the noise feed
// is loud and random, and each block has its own length.
TEST_P(DrumPlain, TheFastRenderGivesThePlainOnesBits) {
    const DrumCase& c = GetParam();
    // Offsetting the seed by the drum gives each drum its own stream while keeping runs
    // repeatable.
    Random random{0xC0FFEEu + static_cast<std::uint32_t>(c.drum)};
    Voice fast, plain;
    // All zero until block 0 draws them, since 0 % 60 == 0.
    float knobs[kKnobValuesPerDrum] = {};
    for (int block = 0; block < 1500; ++block) {
        // Redrawn every 60th block and otherwise one block in twenty; between redraws the knobs
        // stay fixed, which is where the fast path reuses its coefficients.
        if (block % 60 == 0 || random.below(20) == 0) {
            for (float& k : knobs) k = random.knob();
        }
        if (random.below(40) == 0) {
            const float velocity = 0.05f + 0.95f * random.unit();
            // Both voices get the same fields before restart, so restart starts from identical
            // records.
            for (Voice* v : {&fast, &plain}) {
                v->active = 1;
                v->velocity = velocity;
                v->time = 0.0f;
                c.restart(*v);
            }
        }
        // Only the open hat is choked, roughly once in 300 blocks, on both voices at once.
        if (c.drum == kOpenHat && random.below(300) == 0) fast.choked = plain.choked = 1;
        const int m = random.blockLength();
        float noise[kBlockFrames];
        // 3.2 * [0, 1) - 1.6 gives noise in [-1.6, 1.6), louder than unit range; every frame is
        // filled though only m are read.
        for (float& x : noise) x = 3.2f * random.unit() - 1.6f;
        float outFast[kBlockFrames], outPlain[kBlockFrames];
        const bool aliveFast = c.fast(fast, knobs, m, noise, outFast);
        const bool alivePlain = c.plain(plain, knobs, m, noise, outPlain);
        ASSERT_EQ(aliveFast, alivePlain) << "block " << block;
        // Only the first m frames are written by a render, so only those are compared.
        for (int k = 0; k < m; ++k)
            ASSERT_EQ(bits(outFast[k]), bits(outPlain[k])) << "block " << block << " frame " << k;
        // Called once on each voice, so any change settle makes reaches both before the record
        // comparison.
        ASSERT_EQ(c.settle(fast), c.settle(plain)) << block;
        expectSameVoice(fast, plain, block);
    }
}

INSTANTIATE_TEST_SUITE_P(Drums, DrumPlain, testing::ValuesIn(kDrums),
                         [](const testing::TestParamInfo<DrumCase>& info) {
                             // Each entry's name becomes the test's suffix, e.g.
                             // Drums/DrumPlain.TheFastRenderGivesThePlainOnesBits/MyrrhKick.
                             return std::string(info.param.name);
                         });

// ------------------------------------------------------------- noise ----

TEST(NoisePlain, TheFastRenderGivesThePlainOnesBitsWhicheverFeedsAreHeard) {
    Random random{0x5A17u};
    NoiseSource fast, plain;
    // Both sources are seeded the same way before the first render.
    fast.seed();
    plain.seed();
    float brass = 0.0f, sand = 0.0f;
    for (int block = 0; block < 4000; ++block) {
        // Redrawn every 50th block, block 0 included, so the first block already has feed
        // settings.
        if (block % 50 == 0) {
            // SAND 0 (every frame drawn) and BRASS 0 half the time: the
            // paths the fast render has of its own.
            brass = random.below(2) == 0 ? 0.0f : random.knob();
            sand = random.below(2) == 0 ? 0.0f : random.knob();
        }
        const int m = random.blockLength();
        // Two bits: bit 0 asks the fast render for the drum feed, bit 1 for the metal feed; a null
        // pointer marks a feed as unheard.
        const int heard = random.below(4);  // neither, drum, metal, both
        float drumFast[kBlockFrames], metalFast[kBlockFrames];
        float drumPlain[kBlockFrames], metalPlain[kBlockFrames];
        fast.render(brass, sand, m, (heard & 1) != 0 ? drumFast : nullptr,
                    (heard & 2) != 0 ? metalFast : nullptr);
        // The plain render always fills both feeds, so its state is the reference for what the
        // fast one must reach even with feeds unheard.
        plain.renderPlain(brass, sand, m, drumPlain, metalPlain);
        for (int k = 0; k < m; ++k) {
            if ((heard & 1) != 0) {
                ASSERT_EQ(bits(drumFast[k]), bits(drumPlain[k])) << block;
            }
            if ((heard & 2) != 0) {
                ASSERT_EQ(bits(metalFast[k]), bits(metalPlain[k])) << block;
            }
        }
        // Checked every block whatever was heard, so skipping a feed's output must not skip its
        // state updates.
        ASSERT_EQ(fast.state, plain.state) << block;
        ASSERT_EQ(fast.holdCounter, plain.holdCounter) << block;
        ASSERT_EQ(bits(fast.white), bits(plain.white)) << block;
        ASSERT_EQ(bits(fast.metal), bits(plain.metal)) << block;
        ASSERT_EQ(std::memcmp(fast.metalPhase, plain.metalPhase, sizeof fast.metalPhase), 0);
    }
}

// -------------------------------------------------------------- LAMP ----

class LampPlain : public testing::TestWithParam<int> {};

// One effect (or, for 8, the LAMP knob turned between all of them) with its
// controls moved between blocks, fed loud noise, bursts and silences long
// enough for tails to fall below the silence floor.
TEST_P(LampPlain, TheFastProcessGivesThePlainOnesBits) {
    // kLampEffectCount is the switching case; smaller values pick one effect.
    const int effect = GetParam();
    Random random{0x1A3Du + static_cast<std::uint32_t>(effect)};
    LampSlot fast, plain;
    // Each slot prepares its lines before its first process call.
    fast.prepareLines();
    plain.prepareLines();
    LampKnobs knobs{};
    for (int block = 0; block < 3000; ++block) {
        if (block % 80 == 0) {
            // Below 8 the LAMP value is fixed at effect / 7, e.g. effect 3 gives about 0.4286;
            // otherwise a fresh uniform value every 80 blocks.
            const float lamp = effect < 8 ? static_cast<float>(effect) / 7.0f : random.unit();
            // Fields in order: the LAMP position, then three knob draws.
            knobs = {lamp, random.knob(), random.knob(), random.knob()};
        }
        const int m = random.blockLength();
        float left[kBlockFrames], right[kBlockFrames];
        const int phase = block % 400;
        // A 400-block cycle: 150 blocks at 1.5, 20 at 0.01, then 230 silent so tails fall away.
        const float level = phase < 150 ? 1.5f : phase < 170 ? 0.01f : 0.0f;
        for (int k = 0; k < m; ++k) {
            left[k] = level * (2.0f * random.unit() - 1.0f);
            // One frame in three copies left into right, mixing identical and differing channels.
            right[k] = random.below(3) == 0 ? left[k] : level * (2.0f * random.unit() - 1.0f);
        }
        float plainLeft[kBlockFrames], plainRight[kBlockFrames];
        // Processing is in place, so the plain path gets its own copy of the same input before the
        // fast one overwrites it.
        std::memcpy(plainLeft, left, sizeof left);
        std::memcpy(plainRight, right, sizeof right);
        fast.process(knobs, left, right, m);
        plain.processPlain(knobs, plainLeft, plainRight, m);
        for (int k = 0; k < m; ++k) {
            ASSERT_EQ(bits(left[k]), bits(plainLeft[k])) << "block " << block << " frame " << k;
            ASSERT_EQ(bits(right[k]), bits(plainRight[k])) << "block " << block << " frame " << k;
        }
    }
}

// Range is half-open, so this runs 0 through kLampEffectCount, the last being the switching case.
INSTANTIATE_TEST_SUITE_P(Effects, LampPlain, testing::Range(0, kLampEffectCount + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             if (info.param == kLampEffectCount) return std::string("Switching");
                             return "Effect" + std::to_string(info.param);
                         });

// ------------------------------------------------------------ master ----

TEST(MasterPlain, TheFastStageGivesThePlainOnesBitsInEveryMode) {
    Random random{0xCA4Fu};
    CarpetFilter fast, plain;
    MasterKnobs knobs{};
    for (int block = 0; block < 3000; ++block) {
        if (block % 40 == 0) {
            // CARPET low-pass, dead zone or high-pass; WRATH off or on.
            knobs = {random.knob(), random.knob(), random.below(2) == 0 ? 0.0f : random.knob(),
                     random.knob()};
        }
        const int m = random.blockLength();
        Buses buses;
        // All four buses fully filled with [-1, 1) even where m is shorter.
        for (float* bus : {buses.sendLeft, buses.sendRight, buses.dryLeft, buses.dryRight})
            for (int k = 0; k < kBlockFrames; ++k) bus[k] = 2.0f * random.unit() - 1.0f;
        float left[kBlockFrames], right[kBlockFrames], plainLeft[kBlockFrames],
            plainRight[kBlockFrames];
        // Each filter keeps its own state across blocks, so drift in either path would show up in
        // later blocks.
        renderMaster(fast, knobs, buses, m, left, right);
        renderMasterPlain(plain, knobs, buses, m, plainLeft, plainRight);
        for (int k = 0; k < m; ++k) {
            ASSERT_EQ(bits(left[k]), bits(plainLeft[k])) << "block " << block << " frame " << k;
            ASSERT_EQ(bits(right[k]), bits(plainRight[k])) << "block " << block << " frame " << k;
        }
        // Both channels' two integrator states must match after each block, not only the output.
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(bits(fast.ic1[c]), bits(plain.ic1[c])) << block;
            ASSERT_EQ(bits(fast.ic2[c]), bits(plain.ic2[c])) << block;
        }
    }
}

// ------------------------------------------------- mixing and knobs ----

TEST(MixPlain, EightFramesSideBySideAreEachFramesFusedMultiplyAdd) {
    Random random{0x3117u};
    for (int round = 0; round < 500; ++round) {
        const int m = random.blockLength();
        // Gains from two uniform draws and one knob draw, so edge values reach the third argument.
        const MixGains g = MixGains::of(random.unit(), random.unit(), random.knob());
        float voice[kBlockFrames], left[kBlockFrames], right[kBlockFrames];
        for (int k = 0; k < kBlockFrames; ++k) {
            voice[k] = 2.0f * random.unit() - 1.0f;
            // Left starts positive and right non-positive, so the mix is checked as an add onto
            // existing content.
            left[k] = random.unit();
            right[k] = -random.unit();
        }
        float plainLeft[kBlockFrames], plainRight[kBlockFrames];
        std::memcpy(plainLeft, left, sizeof left);
        std::memcpy(plainRight, right, sizeof right);
        mixInto(g, voice, m, left, right);
        mixIntoPlain(g, voice, m, plainLeft, plainRight);
        // All kBlockFrames frames are compared, not just m: both started from identical copies, so
        // frames past m must be left alike.
        for (int k = 0; k < kBlockFrames; ++k) {
            ASSERT_EQ(bits(left[k]), bits(plainLeft[k])) << m << " " << k;
            ASSERT_EQ(bits(right[k]), bits(plainRight[k])) << m << " " << k;
        }
    }
}

TEST(ClampPlain, FourAtATimeEachValueIsClamp01sAnswer) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Signed zeros, the smallest subnormals, values just either side of 1, infinities, a NaN and a
    // huge value; comparing bits also checks the sign of zero and the NaN's pattern.
    const float values[] = {-0.0f, 0.0f, 1.0f, 0.999999f, 1.0000001f, -1e-45f, 1e-45f, kInf,
                            -kInf, std::numeric_limits<float>::quiet_NaN(), 0.5f, 1e30f};
    float out[std::size(values)];
    // Twelve values, three groups of four, each checked against the scalar clamp01.
    clamp01Each(values, out, static_cast<int>(std::size(values)));
    for (std::size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(bits(out[i]), bits(clamp01(values[i]))) << values[i];
}

}  // namespace
}  // namespace zell
