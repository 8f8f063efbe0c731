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

#include "dsp/drums/amber_kick.hpp"
#include "dsp/drums/amber_snare.hpp"
#include "dsp/drums/clap.hpp"
#include "dsp/drums/cymbal.hpp"
#include "dsp/drums/hats.hpp"
#include "dsp/drums/metal.hpp"
#include "dsp/drums/myrrh_kick.hpp"
#include "dsp/drums/myrrh_snare.hpp"
#include "dsp/drums/sample_voice.hpp"
#include "dsp/drums/tamb.hpp"
#include "dsp/state_check.hpp"
#include "dsp/voice.hpp"
#include "fx/carpet.hpp"
#include "fx/lamp.hpp"
#include "fx/master.hpp"
#include "tests/lamp_test_support.hpp"

namespace {

// Quiet NaN and infinity are the two non-numbers injected below; negating kInf gives the −infinity
// that some tests also need.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Answers false at the first NaN or infinity, and true for an empty vector.
bool allFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

// ---------------------------------------------------------------- LAMP ----

class LampFault : public testing::TestWithParam<int> {};

// Level of both channels together: the squares of every left and right sample are summed in double
// and divided by twice the frame count. For example, a constant 0.5 on both channels gives
// sqrt(0.25) = 0.5. An empty signal gives 0/0, a NaN.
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
    // The effect index; lampFor turns it into the LAMP knob value effect/7, so effect 3 becomes
    // about 0.4286.
    const int effect = GetParam();
    const zell::LampKnobs knobs = lamptest::lampKnobs(lamptest::lampFor(effect), 0.8f, 0.7f, 0.6f);
    // 200 blocks of 24 (4800 frames). Seeds 1 and 2 give the two channels different noise that
    // repeats identically on every run.
    const int frames = 24 * 200;
    lamptest::Stereo signal{lamptest::noise(frames, 1u, 0.5f), lamptest::noise(frames, 2u, 0.5f)};

    // The reference slot is never poisoned and processes the clean signal from its first block.
    zell::LampSlot fresh;
    lamptest::Stereo expected = signal;
    lamptest::run(lamptest::prepared(fresh), knobs, expected);
    // Each poison gets its own new slot, so nothing left over from the NaN run can affect the
    // infinity run.
    for (const float poison : {kNaN, kInf}) {
        zell::LampSlot slot;
        // Exactly one block of kBlock frames. The right channel carries the negated value, so the
        // infinity run feeds +inf left and −inf right, while NaN stays NaN.
        lamptest::Stereo bad{std::vector<float>(24, poison), std::vector<float>(24, -poison)};
        // Both slots are prepared once, before their first process call.
        lamptest::run(lamptest::prepared(slot), knobs, bad);
        lamptest::Stereo out = signal;
        // The poisoned slot is not prepared again: it must recover through its own processing
        // alone.
        lamptest::run(slot, knobs, out);
        ASSERT_TRUE(allFinite(out.left) && allFinite(out.right)) << poison;
        // Level is compared, not samples: ±0.5 dB allows about a 6 % RMS ratio either way, since
        // 10^(0.5/20) is about 1.059.
        EXPECT_NEAR(20.0 * std::log10(rms(out) / rms(expected)), 0.0, 0.5) << poison;
    }
}

// One test per LAMP effect index, from 0 up to but not including kLampEffectCount.
INSTANTIATE_TEST_SUITE_P(Effects, LampFault, testing::Range(0, zell::kLampEffectCount));

// The case that once left the kit 28 dB louder: a NaN compressor envelope
// made every gain-reduction test false. After one NaN block the compressor
// reduces gain again, exactly as a fresh one does.
TEST(LampFault, ACompressorFedNanCompressesAgainFromTheNextBlock) {
    // The compressor effect, with the other three LAMP knobs at 1, 1 and 0.
    const zell::LampKnobs knobs =
        lamptest::lampKnobs(lamptest::lampFor(zell::kCompressor), 1.0f, 1.0f, 0.0f);
    // 40 blocks (960 frames) of a constant 0.9, fed to both channels.
    const std::vector<float> loud(24 * 40, 0.9f);
    zell::LampSlot fresh;
    lamptest::Stereo expected{loud, loud};
    lamptest::run(lamptest::prepared(fresh), knobs, expected);

    zell::LampSlot slot;
    lamptest::Stereo bad{std::vector<float>(24, kNaN), std::vector<float>(24, kNaN)};
    lamptest::run(lamptest::prepared(slot), knobs, bad);
    lamptest::Stereo out{loud, loud};
    lamptest::run(slot, knobs, out);
    // Exact, sample-for-sample equality on the left channel. The poisoned slot's first clean block
    // is compared with the fresh slot's first block, so after recovery its state must match a
    // fresh compressor's bit for bit.
    EXPECT_EQ(out.left, expected.left);
    // 0.9 at −40 dB threshold and 20:1 is cut far below the 0.76 that the
    // tanh stage alone would give.
    EXPECT_LT(out.left.back(), 0.3f);
}

// -------------------------------------------------------------- CARPET ----

TEST(CarpetFault, AFilteringCarpetFedNanFiltersAgainFromTheNextBlock) {
    const zell::MasterKnobs knobs{0.2f, 0.8f, 0.0f, 0.8f};  // CARPET low-pass, resonant
    // Value-initialised, so every bus sample starts at 0 and only the fields written below differ.
    zell::Buses poisoned{};
    // Only the dry left channel is poisoned: infinity on even frames, NaN on odd ones.
    for (int i = 0; i < zell::kBlockFrames; ++i) poisoned.dryLeft[i] = i % 2 ? kNaN : kInf;
    zell::Buses signal{};
    // A constant 0.5 on both dry channels; all other buses stay 0.
    for (int i = 0; i < zell::kBlockFrames; ++i) signal.dryLeft[i] = signal.dryRight[i] = 0.5f;

    zell::CarpetFilter carpet;
    float left[24], right[24];
    // The output of the poisoned block is thrown away; only the blocks after it are checked.
    zell::renderMaster(carpet, knobs, poisoned, 24, left, right);
    zell::CarpetFilter fresh;
    float expectedLeft[24], expectedRight[24];
    // Ten blocks, each checked against a fresh filter fed the same input. ASSERT_EQ stops at the
    // first mismatch and reports its block and frame.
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

// Settling snaps a drum's decayed memories to 0 and leaves everything else
// alone.
TEST(VoiceState, SettlingSnapsMemoriesBelowMinusFourHundredDecibels) {
    // The writes through s below land in v, as the checks after settle(v) show; s itself is never
    // reassigned.
    zell::Voice v;
    const zell::AmberSnare::Slots s(v);
    // 2e-20 survives while 5e-21 snaps, so the floor lies between them. −400 dB in amplitude is
    // 1e-20, since 20·log10(1e-20) = −400.
    s.toneEnv = 2e-20f;  // still above the floor
    s.noiseEnv = 5e-21f;
    // Negative values are judged by magnitude, so −3e-25 snaps too.
    s.pitchEnv = -3e-25f;
    s.noiseHigh.ic1 = 1e-30f;
    // A large value next to tiny ones is kept exactly as it is.
    s.noiseLow.ic2 = -0.25f;
    s.noiseLow.ic1 = 1e-41f;  // subnormal
    s.phase1 = 1e-21f;        // a phase is not a decaying memory
    // True means every number was finite, whether or not anything was snapped.
    EXPECT_TRUE(zell::AmberSnare::settle(v));
    EXPECT_EQ(s.toneEnv, 2e-20f);
    EXPECT_EQ(s.noiseEnv, 0.0f);
    EXPECT_EQ(s.pitchEnv, 0.0f);
    EXPECT_EQ(s.noiseHigh.ic1, 0.0f);
    EXPECT_EQ(s.noiseLow.ic2, -0.25f);
    EXPECT_EQ(s.noiseLow.ic1, 0.0f);
    EXPECT_EQ(s.phase1, 1e-21f);
}

// A voice with a NaN in its filter starts afresh (silent until its next
// trigger) and keeps its sample; its next hit renders numbers again.
TEST(VoiceState, ANonFiniteVoiceRestartsFreshAndKeepsItsSample) {
    // A default voice, marked active and restarted as an AMBER SNARE trigger would do.
    zell::Voice v;
    v.active = 1;
    zell::AmberSnare::restart(v);
    v.sample = std::make_shared<zell::SampleBuf>();
    // The raw pointer is kept to check that the voice still holds the very same buffer after
    // settling.
    const zell::SampleBuf* sample = v.sample.get();
    // The NaN is written into the voice's shared svf field directly, not through
    // AmberSnare::Slots.
    v.svf.ic2 = kNaN;
    // False reports the non-finite number; the reset happens in this same call.
    EXPECT_FALSE(zell::AmberSnare::settle(v));

    EXPECT_EQ(v.sample.get(), sample);
    // After the reset: inactive, envelope 0, filter integrator 0, filter k at 1, and metal phase 3
    // back at its start value.
    EXPECT_EQ(v.active, 0);
    EXPECT_EQ(v.env, 0.0f);
    EXPECT_EQ(v.svf.ic2, 0.0f);
    EXPECT_EQ(v.svf.k, 1.0f);
    EXPECT_EQ(v.metalPhase[3], zell::kSquareBankStartPhases[3]);
    // Settling the reset voice again finds only numbers.
    EXPECT_TRUE(zell::AmberSnare::settle(v));

    v.active = 1;  // the next trigger of AMBER SNARE
    zell::AmberSnare::restart(v);
    // Mid-range knobs. The noise array gives three values, and aggregate initialisation sets the
    // other 21 to 0.
    const float knobs[3] = {0.5f, 0.5f, 0.5f};
    const float noise[24] = {0.5f, -0.25f, 1.0f};
    float out[24];
    zell::AmberSnare::render(v, knobs, 24, noise, out);
    for (float x : out) EXPECT_TRUE(std::isfinite(x));
}

// Every number a drum keeps in its voice is looked at: a NaN or an infinity
// in any one of them restarts the voice, and a tiny value is snapped to 0
// exactly where it is a decaying memory (an envelope, a filter integrator, a
// one-pole's memory) and kept where it is a phase, increment, time or
// coefficient.
struct DrumSlot {
    // The test's name, which gtest also uses to name the case.
    const char* name;
    // The drum kind's settle function.
    bool (*settle)(zell::Voice&);
    // Answers a reference to one number inside the voice, so the test can write a value and read
    // back what settle left.
    float& (*slot)(zell::Voice&);
    // True for a decaying memory, which must snap to 0; false for a phase, increment, time or
    // coefficient, which must be kept.
    bool decays;
};

// Lets gtest print a failing parameter by its name.
void PrintTo(const DrumSlot& f, std::ostream* os) { *os << f.name; }

// Binds Model::settle to an accessor; the capture-less lambdas below convert to the
// function-pointer parameter.
template <class Model>
DrumSlot slot(const char* name, float& (*in)(zell::Voice&), bool decays) {
    return {name, &Model::settle, in, decays};
}

using zell::AmberKick;
using zell::AmberSnare;
using zell::Clap;
using zell::Cymbal;
using zell::Hat;
using zell::Metal;
using zell::MyrrhKick;
using zell::MyrrhSnare;
using zell::SampleVoice;
using zell::Tamb;
using zell::Voice;

// Each entry names one number of one drum kind. Its decays flag says whether a tiny value there
// snaps or is kept.
const DrumSlot kDrumSlots[] = {
    slot<MyrrhKick>(
        "MyrrhKickPhase", [](Voice& v) -> float& { return MyrrhKick::Slots(v).phase; }, false),
    slot<MyrrhKick>(
        "MyrrhKickEnv", [](Voice& v) -> float& { return MyrrhKick::Slots(v).env; }, true),
    slot<MyrrhKick>(
        "MyrrhKickPitchEnv", [](Voice& v) -> float& { return MyrrhKick::Slots(v).pitchEnv; }, true),
    slot<MyrrhKick>(
        "MyrrhKickClickEnv", [](Voice& v) -> float& { return MyrrhKick::Slots(v).clickEnv; }, true),
    slot<MyrrhKick>(
        "MyrrhKickClickLp", [](Voice& v) -> float& { return MyrrhKick::Slots(v).clickLp; }, true),
    slot<MyrrhKick>(
        "MyrrhKickClickLpCoef", [](Voice& v) -> float& { return MyrrhKick::Slots(v).clickLpCoef; },
        false),
    slot<AmberKick>(
        "AmberKickPhase", [](Voice& v) -> float& { return AmberKick::Slots(v).phase; }, false),
    slot<AmberKick>(
        "AmberKickEnv", [](Voice& v) -> float& { return AmberKick::Slots(v).env; }, true),
    slot<AmberKick>(
        "AmberKickPitchEnv", [](Voice& v) -> float& { return AmberKick::Slots(v).pitchEnv; }, true),
    slot<AmberKick>(
        "AmberKickClickEnv", [](Voice& v) -> float& { return AmberKick::Slots(v).clickEnv; }, true),
    slot<MyrrhSnare>(
        "MyrrhSnarePhase1", [](Voice& v) -> float& { return MyrrhSnare::Slots(v).phase1; }, false),
    slot<MyrrhSnare>(
        "MyrrhSnarePhase2", [](Voice& v) -> float& { return MyrrhSnare::Slots(v).phase2; }, false),
    slot<MyrrhSnare>(
        "MyrrhSnareToneEnv", [](Voice& v) -> float& { return MyrrhSnare::Slots(v).toneEnv; }, true),
    slot<MyrrhSnare>(
        "MyrrhSnareNoiseEnv", [](Voice& v) -> float& { return MyrrhSnare::Slots(v).noiseEnv; },
        true),
    slot<MyrrhSnare>(
        "MyrrhSnarePitchEnv", [](Voice& v) -> float& { return MyrrhSnare::Slots(v).pitchEnv; },
        true),
    slot<MyrrhSnare>(
        "MyrrhSnareBandIc1", [](Voice& v) -> float& { return MyrrhSnare::Slots(v).noiseBand.ic1; },
        true),
    slot<MyrrhSnare>(
        "MyrrhSnareBandIc2", [](Voice& v) -> float& { return MyrrhSnare::Slots(v).noiseBand.ic2; },
        true),
    slot<MyrrhSnare>(
        "MyrrhSnareBandA1", [](Voice& v) -> float& { return MyrrhSnare::Slots(v).noiseBand.a1; },
        false),
    slot<MyrrhSnare>(
        "MyrrhSnareBandK", [](Voice& v) -> float& { return MyrrhSnare::Slots(v).noiseBand.k; },
        false),
    slot<AmberSnare>(
        "AmberSnarePhase1", [](Voice& v) -> float& { return AmberSnare::Slots(v).phase1; }, false),
    slot<AmberSnare>(
        "AmberSnarePhase2", [](Voice& v) -> float& { return AmberSnare::Slots(v).phase2; }, false),
    slot<AmberSnare>(
        "AmberSnareToneEnv", [](Voice& v) -> float& { return AmberSnare::Slots(v).toneEnv; }, true),
    slot<AmberSnare>(
        "AmberSnareNoiseEnv", [](Voice& v) -> float& { return AmberSnare::Slots(v).noiseEnv; },
        true),
    slot<AmberSnare>(
        "AmberSnarePitchEnv", [](Voice& v) -> float& { return AmberSnare::Slots(v).pitchEnv; },
        true),
    slot<AmberSnare>(
        "AmberSnareHighIc1", [](Voice& v) -> float& { return AmberSnare::Slots(v).noiseHigh.ic1; },
        true),
    slot<AmberSnare>(
        "AmberSnareHighK", [](Voice& v) -> float& { return AmberSnare::Slots(v).noiseHigh.k; },
        false),
    slot<AmberSnare>(
        "AmberSnareLowIc2", [](Voice& v) -> float& { return AmberSnare::Slots(v).noiseLow.ic2; },
        true),
    slot<AmberSnare>(
        "AmberSnareLowA3", [](Voice& v) -> float& { return AmberSnare::Slots(v).noiseLow.a3; },
        false),
    slot<Clap>(
        "ClapTime", [](Voice& v) -> float& { return Clap::Slots(v).time; }, false),
    slot<Clap>(
        "ClapBurstEnv", [](Voice& v) -> float& { return Clap::Slots(v).burstEnv; }, true),
    slot<Clap>(
        "ClapTailEnv", [](Voice& v) -> float& { return Clap::Slots(v).tailEnv; }, true),
    slot<Clap>(
        "ClapBandIc1", [](Voice& v) -> float& { return Clap::Slots(v).bandPass.ic1; }, true),
    slot<Clap>(
        "ClapBandIc2", [](Voice& v) -> float& { return Clap::Slots(v).bandPass.ic2; }, true),
    slot<Clap>(
        "ClapBandA2", [](Voice& v) -> float& { return Clap::Slots(v).bandPass.a2; }, false),
    slot<Tamb>(
        "TambTime", [](Voice& v) -> float& { return Tamb::Slots(v).time; }, false),
    slot<Tamb>(
        "TambEnv", [](Voice& v) -> float& { return Tamb::Slots(v).env; }, true),
    slot<Tamb>(
        "TambHighPassLp", [](Voice& v) -> float& { return Tamb::Slots(v).highPassLp; }, true),
    slot<Tamb>(
        "TambHighPassCoef", [](Voice& v) -> float& { return Tamb::Slots(v).highPassCoef; }, false),
    slot<Tamb>(
        "TambBandIc2", [](Voice& v) -> float& { return Tamb::Slots(v).bandPass.ic2; }, true),
    slot<Tamb>(
        "TambBandA1", [](Voice& v) -> float& { return Tamb::Slots(v).bandPass.a1; }, false),
    slot<Hat>(
        "HatEnv", [](Voice& v) -> float& { return Hat::Slots(v).env; }, true),
    slot<Hat>(
        "HatHighPassLp", [](Voice& v) -> float& { return Hat::Slots(v).highPassLp; }, true),
    slot<Hat>(
        "HatHighPassCoef", [](Voice& v) -> float& { return Hat::Slots(v).highPassCoef; }, false),
    slot<Hat>(
        "HatBandIc1", [](Voice& v) -> float& { return Hat::Slots(v).bandPass.ic1; }, true),
    slot<Metal>(
        "MetalPartialPhase", [](Voice& v) -> float& { return Metal::Slots(v).partialPhase; },
        false),
    slot<Metal>(
        "MetalEnv", [](Voice& v) -> float& { return Metal::Slots(v).env; }, true),
    slot<Metal>(
        "MetalSquarePhase0", [](Voice& v) -> float& { return Metal::Slots(v).squarePhase[0]; },
        false),
    slot<Metal>(
        "MetalSquarePhase5", [](Voice& v) -> float& { return Metal::Slots(v).squarePhase[5]; },
        false),
    slot<Metal>(
        "MetalSquareInc2", [](Voice& v) -> float& { return Metal::Slots(v).squareInc[2]; }, false),
    slot<Metal>(
        "MetalBandIc2", [](Voice& v) -> float& { return Metal::Slots(v).bandPass.ic2; }, true),
    slot<Cymbal>(
        "CymbalEnv", [](Voice& v) -> float& { return Cymbal::Slots(v).env; }, true),
    slot<Cymbal>(
        "CymbalAttack", [](Voice& v) -> float& { return Cymbal::Slots(v).attack; }, false),
    slot<Cymbal>(
        "CymbalSquarePhase3", [](Voice& v) -> float& { return Cymbal::Slots(v).squarePhase[3]; },
        false),
    slot<Cymbal>(
        "CymbalSquareInc5", [](Voice& v) -> float& { return Cymbal::Slots(v).squareInc[5]; },
        false),
    slot<Cymbal>(
        "CymbalHighPassLp", [](Voice& v) -> float& { return Cymbal::Slots(v).highPassLp; }, true),
    slot<Cymbal>(
        "CymbalHighPassCoef", [](Voice& v) -> float& { return Cymbal::Slots(v).highPassCoef; },
        false),
    slot<Cymbal>(
        "CymbalBandIc1", [](Voice& v) -> float& { return Cymbal::Slots(v).bandPass.ic1; }, true),
    slot<Cymbal>(
        "CymbalBandA3", [](Voice& v) -> float& { return Cymbal::Slots(v).bandPass.a3; }, false),
    slot<SampleVoice>(
        "SampleEnv", [](Voice& v) -> float& { return SampleVoice::Slots(v).env; }, true),
};

// Parameterised over the kDrumSlots table.
class DrumSlotState : public testing::TestWithParam<DrumSlot> {};

TEST_P(DrumSlotState, ANonNumberAnywhereRestartsTheVoiceAndOnlyMemoriesSnap) {
    const DrumSlot f = GetParam();
    // A new Voice for each bad value, so the cases cannot influence one another.
    for (float bad : {kNaN, kInf, -kInf}) {
        Voice v;
        v.active = 1;
        // The bad value is written straight into the one number under test.
        f.slot(v) = bad;
        EXPECT_FALSE(f.settle(v)) << bad;
        EXPECT_EQ(v.active, 0) << "not restarted, " << bad;
        // After the restart, that number holds a finite value again.
        EXPECT_TRUE(std::isfinite(f.slot(v))) << bad;
    }
    // ±5e-21 is below the 1e-20 (−400 dB) floor in magnitude.
    for (float tiny : {5e-21f, -5e-21f}) {
        Voice v;
        v.active = 1;
        f.slot(v) = tiny;
        EXPECT_TRUE(f.settle(v));
        EXPECT_EQ(v.active, 1);
        // Compared as bit patterns: EXPECT_EQ on floats treats −0.0 as equal to 0.0, but here a
        // snapped memory must be exactly +0.0 and a kept value must keep its exact tiny bits,
        // including the sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(f.slot(v)),
                  std::bit_cast<std::uint32_t>(f.decays ? 0.0f : tiny));
    }
}

// Test names come from DrumSlot::name, for example Slots/DrumSlotState.MyrrhKickEnv.
INSTANTIATE_TEST_SUITE_P(Slots, DrumSlotState, testing::ValuesIn(kDrumSlots),
                         [](const testing::TestParamInfo<DrumSlot>& info) {
                             return info.param.name;
                         });

// samplePos is a double, checked apart from the float numbers; a NaN there makes
// SampleVoice::settle answer false.
TEST(VoiceState, ANonFiniteSamplePositionIsNoticed) {
    Voice v;
    v.samplePos = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(SampleVoice::settle(v));
}

// A delay line looks at the cells written last, and only at those.
TEST(DelayLineState, SettlingTheWrittenCellsSnapsOnlyThem) {
    // Eight cells and four writes. read(n) reaches n writes back, so read(1) is −4e-22 and read(4)
    // is 1e-21.
    zell::DelayLine line;
    line.prepare(8);
    line.write(1e-21f);  // older than the block
    line.write(3e-21f);
    line.write(0.5f);
    line.write(-4e-22f);
    zell::StateCheck check;
    // Settles only the last three writes: 3e-21, 0.5 and −4e-22. The tiny ones among them snap,
    // while 1e-21, four writes back, stays even though it is below the floor.
    line.settleWritten(check, 3);
    // The check gathers whether every cell looked at was finite.
    EXPECT_TRUE(check.finite());
    EXPECT_EQ(line.read(4), 1e-21f);
    EXPECT_EQ(line.read(3), 0.0f);
    EXPECT_EQ(line.read(2), 0.5f);
    EXPECT_EQ(line.read(1), 0.0f);
    // The same check object is reused. Settling just the newest cell, now NaN, makes finite()
    // answer false.
    line.write(kNaN);
    line.settleWritten(check, 1);
    EXPECT_FALSE(check.finite());
}

}  // namespace
