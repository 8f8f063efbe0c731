// The once-per-block settling of the engine's records, driven directly: a
// record that stops being numbers (however that came about) starts afresh
// within one block, and memories that decayed below −400 dB become exact 0.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "dsp/snares.hpp"
#include "dsp/state_check.hpp"
#include "dsp/voice.hpp"
#include "fx/carpet.hpp"
#include "fx/lamp.hpp"
#include "fx/master.hpp"
#include "tests/lamp_test_support.hpp"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

bool allFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

// ---------------------------------------------------------------- LAMP ----

class LampFault : public testing::TestWithParam<int> {};

double rms(const lamptest::Stereo& s) {
    double sum = 0.0;
    for (std::size_t i = 0; i < s.left.size(); ++i)
        sum += double{s.left[i]} * s.left[i] + double{s.right[i]} * s.right[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(s.left.size())));
}

// One block of NaN (or infinity) into the send bus poisons whatever memory
// the effect has. From the next block on its output is finite and as loud
// as a freshly started effect's fed the same signal.
TEST_P(LampFault, FromTheNextBlockOnTheEffectSoundsAsAFreshOne) {
    const int effect = GetParam();
    const zell::LampKnobs knobs = lamptest::lampKnobs(lamptest::lampFor(effect), 0.8f,
                                                             0.7f, 0.6f);
    const int frames = 24 * 200;
    lamptest::Stereo signal{lamptest::noise(frames, 1u, 0.5f), lamptest::noise(frames, 2u, 0.5f)};

    zell::LampSlot fresh;
    lamptest::Stereo expected = signal;
    lamptest::run(lamptest::prepared(fresh), knobs, expected);
    for (const float poison : {kNaN, kInf}) {
        zell::LampSlot slot;
        lamptest::Stereo bad{std::vector<float>(24, poison), std::vector<float>(24, -poison)};
        lamptest::run(lamptest::prepared(slot), knobs, bad);
        lamptest::Stereo out = signal;
        lamptest::run(slot, knobs, out);
        ASSERT_TRUE(allFinite(out.left) && allFinite(out.right)) << poison;
        EXPECT_NEAR(20.0 * std::log10(rms(out) / rms(expected)), 0.0, 0.5) << poison;
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, LampFault, testing::Range(0, zell::kLampEffectCount));

// The case that once left the kit 28 dB louder: a NaN compressor envelope
// made every gain-reduction test false. After one NaN block the compressor
// reduces gain again, exactly as a fresh one does.
TEST(LampFault, ACompressorFedNanCompressesAgainFromTheNextBlock) {
    const zell::LampKnobs knobs =
        lamptest::lampKnobs(lamptest::lampFor(zell::kCompressor), 1.0f, 1.0f, 0.0f);
    const std::vector<float> loud(24 * 40, 0.9f);
    zell::LampSlot fresh;
    lamptest::Stereo expected{loud, loud};
    lamptest::run(lamptest::prepared(fresh), knobs, expected);

    zell::LampSlot slot;
    lamptest::Stereo bad{std::vector<float>(24, kNaN), std::vector<float>(24, kNaN)};
    lamptest::run(lamptest::prepared(slot), knobs, bad);
    lamptest::Stereo out{loud, loud};
    lamptest::run(slot, knobs, out);
    EXPECT_EQ(out.left, expected.left);
    // 0.9 at −40 dB threshold and 20:1 is cut far below the 0.76 that the
    // tanh stage alone would give.
    EXPECT_LT(out.left.back(), 0.3f);
}

// -------------------------------------------------------------- CARPET ----

TEST(CarpetFault, AFilteringCarpetFedNanFiltersAgainFromTheNextBlock) {
    const zell::MasterKnobs knobs{0.2f, 0.8f, 0.0f, 0.8f};  // CARPET low-pass, resonant
    zell::Buses poisoned{};
    for (int i = 0; i < zell::kBlockFrames; ++i) poisoned.dryLeft[i] = i % 2 ? kNaN : kInf;
    zell::Buses signal{};
    for (int i = 0; i < zell::kBlockFrames; ++i) signal.dryLeft[i] = signal.dryRight[i] = 0.5f;

    zell::CarpetFilter carpet;
    float left[24], right[24];
    zell::renderMaster(carpet, knobs, poisoned, 24, left, right);
    zell::CarpetFilter fresh;
    float expectedLeft[24], expectedRight[24];
    for (int block = 0; block < 10; ++block) {
        zell::renderMaster(carpet, knobs, signal, 24, left, right);
        zell::renderMaster(fresh, knobs, signal, 24, expectedLeft, expectedRight);
        for (int i = 0; i < 24; ++i) {
            ASSERT_EQ(left[i], expectedLeft[i]) << "block " << block << " frame " << i;
            ASSERT_EQ(right[i], expectedRight[i]) << "block " << block << " frame " << i;
        }
    }
}

// --------------------------------------------------------------- voice ----

// Settling snaps decayed memories to 0 and leaves everything else alone.
TEST(VoiceState, SettlingSnapsMemoriesBelowMinusFourHundredDecibels) {
    zell::Voice v;
    v.env = 2e-20f;     // still above the floor
    v.env2 = 5e-21f;
    v.pitchEnv = -3e-25f;
    v.svf.ic1 = 1e-30f;
    v.svf2.ic2 = -0.25f;
    v.lp = 1e-41f;      // subnormal
    v.phase = 1e-21f;   // a phase is not a decaying memory
    EXPECT_TRUE(v.settle());
    EXPECT_EQ(v.env, 2e-20f);
    EXPECT_EQ(v.env2, 0.0f);
    EXPECT_EQ(v.pitchEnv, 0.0f);
    EXPECT_EQ(v.svf.ic1, 0.0f);
    EXPECT_EQ(v.svf2.ic2, -0.25f);
    EXPECT_EQ(v.lp, 0.0f);
    EXPECT_EQ(v.phase, 1e-21f);
}

// A voice with a NaN in its filter starts afresh (silent until its next
// trigger) and keeps its sample; its next hit renders numbers again.
TEST(VoiceState, ANonFiniteVoiceRestartsFreshAndKeepsItsSample) {
    zell::Voice v;
    v.active = 1;
    v.env = v.env2 = v.pitchEnv = 1.0f;
    v.sample = std::make_shared<zell::SampleBuf>();
    const zell::SampleBuf* sample = v.sample.get();
    v.svf.ic2 = kNaN;
    EXPECT_FALSE(v.settle());

    v.restartKeepingSample();
    EXPECT_EQ(v.sample.get(), sample);
    EXPECT_EQ(v.active, 0);
    EXPECT_EQ(v.env, 0.0f);
    EXPECT_EQ(v.svf.ic2, 0.0f);
    EXPECT_EQ(v.svf.k, 1.0f);
    EXPECT_EQ(v.metalPhase[3], zell::kSquareBankStartPhases[3]);
    EXPECT_TRUE(v.settle());

    v.active = 1;  // the next trigger of AMBER SNARE
    v.env = v.env2 = v.pitchEnv = 1.0f;
    const float knobs[3] = {0.5f, 0.5f, 0.5f};
    const float noise[24] = {0.5f, -0.25f, 1.0f};
    float out[24];
    zell::renderAmberSnare(v, knobs, 24, noise, out);
    for (float x : out) EXPECT_TRUE(std::isfinite(x));
}

// Every number in the record is looked at: a NaN or an infinity in any one
// of them restarts the voice, and a tiny value is snapped to 0 exactly
// where it is a decaying memory (an envelope, a filter integrator, the
// click low-pass) and kept where it is a phase, increment or coefficient.
struct VoiceField {
    const char* name;
    float& (*in)(zell::Voice&);
    bool decays;
};

void PrintTo(const VoiceField& f, std::ostream* os) { *os << f.name; }

#define VOICE_FIELD(path, decays) \
    VoiceField { #path, [](zell::Voice& v) -> float& { return v.path; }, decays }

const VoiceField kVoiceFields[] = {
    VOICE_FIELD(velocity, false),      VOICE_FIELD(time, false),
    VOICE_FIELD(phase, false),         VOICE_FIELD(phase2, false),
    VOICE_FIELD(env, true),            VOICE_FIELD(env2, true),
    VOICE_FIELD(pitchEnv, true),       VOICE_FIELD(clickEnv, true),
    VOICE_FIELD(attack, false),        VOICE_FIELD(svf.ic1, true),
    VOICE_FIELD(svf.ic2, true),        VOICE_FIELD(svf.a1, false),
    VOICE_FIELD(svf.a2, false),        VOICE_FIELD(svf.a3, false),
    VOICE_FIELD(svf.k, false),         VOICE_FIELD(svf2.ic1, true),
    VOICE_FIELD(svf2.ic2, true),       VOICE_FIELD(svf2.a1, false),
    VOICE_FIELD(svf2.a2, false),       VOICE_FIELD(svf2.a3, false),
    VOICE_FIELD(svf2.k, false),        VOICE_FIELD(lp, true),
    VOICE_FIELD(lpCoef, false),        VOICE_FIELD(metalPhase[0], false),
    VOICE_FIELD(metalPhase[3], false), VOICE_FIELD(metalPhase[4], false),
    VOICE_FIELD(metalPhase[5], false), VOICE_FIELD(metalInc[0], false),
    VOICE_FIELD(metalInc[1], false),   VOICE_FIELD(metalInc[2], false),
    VOICE_FIELD(metalInc[5], false),
};

#undef VOICE_FIELD

class VoiceFieldState : public testing::TestWithParam<VoiceField> {};

TEST_P(VoiceFieldState, ANonNumberAnywhereIsNoticedAndOnlyMemoriesSnap) {
    const VoiceField f = GetParam();
    for (float bad : {kNaN, kInf, -kInf}) {
        zell::Voice v;
        f.in(v) = bad;
        EXPECT_FALSE(v.settle()) << bad;
    }
    for (float tiny : {5e-21f, -5e-21f}) {
        zell::Voice v;
        v.env = v.svf.ic1 = v.lp = 0.5f;  // neighbours in range stay as they are
        f.in(v) = tiny;
        EXPECT_TRUE(v.settle());
        EXPECT_EQ(std::bit_cast<std::uint32_t>(f.in(v)),
                  std::bit_cast<std::uint32_t>(f.decays ? 0.0f : tiny));
        if (&f.in(v) != &v.env) {
            EXPECT_EQ(v.env, 0.5f);
        }
        if (&f.in(v) != &v.svf.ic1) {
            EXPECT_EQ(v.svf.ic1, 0.5f);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, VoiceFieldState, testing::ValuesIn(kVoiceFields));

TEST(VoiceState, ANonFiniteSamplePositionIsNoticed) {
    zell::Voice v;
    v.samplePos = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(v.settle());
}

// A delay line looks at the cells written last, and only at those.
TEST(DelayLineState, SettlingTheWrittenCellsSnapsOnlyThem) {
    zell::DelayLine line;
    line.prepare(8);
    line.write(1e-21f);  // older than the block
    line.write(3e-21f);
    line.write(0.5f);
    line.write(-4e-22f);
    zell::StateCheck check;
    line.settleWritten(check, 3);
    EXPECT_TRUE(check.finite());
    EXPECT_EQ(line.read(4), 1e-21f);
    EXPECT_EQ(line.read(3), 0.0f);
    EXPECT_EQ(line.read(2), 0.5f);
    EXPECT_EQ(line.read(1), 0.0f);
    line.write(kNaN);
    line.settleWritten(check, 1);
    EXPECT_FALSE(check.finite());
}

}  // namespace
