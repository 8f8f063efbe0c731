// Tails end: after the last hit every stage of the kit comes to exact
// silence within a time its own decay sets, no output sample is ever a
// subnormal number, and the host's floating-point mode is left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fx/lamp.hpp"
#include "tests/sound_rig.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {

using soundtest::Rig;

// One stage a CLOSED HAT hit goes through (DECAY 0.3: a 51 ms time constant,
// so the voice itself ends at 0.47 s, when its envelope reaches 1e-4).
struct TailCase {
    const char* name;
    int lamp;  // −1: dry
    float carpet;
    float wrath;
    double seconds;  // exact silence from here on at the latest
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

// The bounds: the hat's 0.47 s, plus the time the stage's slowest memory
// takes to fall 400 dB from full scale, plus a quarter second.
//   CARPET low-pass at about 206 Hz with Q 11.55: time constant
//     2Q/(2π·206) = 18 ms, 400 dB = 46 time constants = 0.82 s.
//   GATED VERB: its output closes 160 ms after the last peak, then by 0.4 %
//     a frame: 400 dB in 11 500 frames (0.24 s).
//   HALL at SPELL 0: 60 dB in 0.8 s, 400 dB in 5.3 s.
//   SPRING at SPELL 0: 60 dB in 0.5 s, 400 dB in 3.3 s.
//   PING-PONG at SPELL 0: one echo after 4 350 samples (CHARM 0.3).
//   The others forget within milliseconds.
class TailEnds : public testing::TestWithParam<TailCase> {};

TEST_P(TailEnds, InExactZerosWithNoSubnormalSample) {
    const TailCase& c = GetParam();
    Rig rig;
    rig.session.drumKnob(zell::kClosedHat, 1) = 0.3f;
    rig.session.global(zell::kCarpet) = c.carpet;
    rig.session.global(zell::kTassels) = 1.0f;
    rig.session.global(zell::kWrath) = c.wrath;
    if (c.lamp >= 0) {
        rig.session.rub(zell::kClosedHat) = 1.0f;
        rig.session.global(zell::kLamp) = static_cast<float>(c.lamp) / 7.0f;
        rig.session.global(zell::kSmoke) = 0.7f;
        rig.session.global(zell::kSpell) = 0.0f;
        rig.session.global(zell::kCharm) = 0.5f;
        if (c.lamp == zell::kPingPong) rig.session.global(zell::kCharm) = 0.3f;
    }
    rig.trigger(zell::kClosedHat);
    const Rig::Stereo out = rig.render(soundtest::framesFor(c.seconds + 0.5));

    int subnormal = 0;
    for (const std::vector<float>* channel : {&out.left, &out.right})
        for (float v : *channel) subnormal += std::fpclassify(v) == FP_SUBNORMAL;
    EXPECT_EQ(subnormal, 0);
    ASSERT_GT(soundtest::lastNonZero(out.left), 0) << "the hit was heard";
    EXPECT_LT(soundtest::lastNonZero(out.left), soundtest::framesFor(c.seconds));
    EXPECT_LT(soundtest::lastNonZero(out.right), soundtest::framesFor(c.seconds));
}

INSTANTIATE_TEST_SUITE_P(
    Stages, TailEnds,
    testing::Values(TailCase{"DryVoice", -1, 0.5f, 0.0f, 0.75},
                    TailCase{"CarpetLowPass", -1, 0.1f, 0.0f, 1.55},
                    TailCase{"CarpetHighPass", -1, 0.9f, 0.0f, 0.75},
                    TailCase{"Wrath", -1, 0.5f, 1.0f, 0.75},
                    TailCase{"GatedVerb", zell::kGatedVerb, 0.5f, 0.0f, 1.15},
                    TailCase{"Hall", zell::kHall, 0.5f, 0.0f, 6.05},
                    TailCase{"Spring", zell::kSpring, 0.5f, 0.0f, 4.05},
                    TailCase{"PingPong", zell::kPingPong, 0.5f, 0.0f, 0.85},
                    TailCase{"Flanger", zell::kFlanger, 0.5f, 0.0f, 0.75},
                    TailCase{"RingMod", zell::kRingMod, 0.5f, 0.0f, 0.75},
                    TailCase{"Overdrive", zell::kOverdrive, 0.5f, 0.0f, 0.75},
                    TailCase{"Compressor", zell::kCompressor, 0.5f, 0.0f, 0.75}),
    [](const testing::TestParamInfo<TailCase>& info) { return info.param.name; });

// ------------------------------------------- the host's floating point ----

#if defined(__x86_64__) || defined(__i386__)
using ControlWord = unsigned int;
// MXCSR without its six exception flags, which any arithmetic may raise.
ControlWord readControlWord() { return _mm_getcsr() & ~0x3Fu; }
void writeControlWord(ControlWord word) { _mm_setcsr(word); }
constexpr ControlWord kFlushBits = 0x8040u;  // MXCSR flush-to-zero, denormals-are-zero
#elif defined(__aarch64__)
using ControlWord = std::uint64_t;
ControlWord readControlWord() {
    ControlWord word;
    asm volatile("mrs %0, fpcr" : "=r"(word));
    return word;
}
void writeControlWord(ControlWord word) { asm volatile("msr fpcr, %0" : : "r"(word)); }
constexpr ControlWord kFlushBits = ControlWord{1} << 24;  // FPCR.FZ
#endif


#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
// Every audio-thread call hands the host back the mode it found, whether
// or not flush-to-zero was already on.
TEST(FloatingPointMode, EveryAudioCallLeavesTheHostsModeAsItWas) {
    Rig rig;
    const ControlWord original = readControlWord();
    for (const ControlWord mode : {original & ~kFlushBits, original | kFlushBits}) {
        writeControlWord(mode);
        float left[24], right[24];
        rig.engine->setDrumKnobValues(&rig.session.drums);
        EXPECT_EQ(readControlWord(), mode) << "setDrumKnobValues";
        rig.engine->trigger(zell::kAmberSnare, 1.0f);
        EXPECT_EQ(readControlWord(), mode) << "trigger";
        rig.engine->process(&rig.session.globals, left, right, 24);
        EXPECT_EQ(readControlWord(), mode) << "process";
        rig.engine->renderSilence(&rig.session.globals, left, right, 24);
        EXPECT_EQ(readControlWord(), mode) << "renderSilence";
    }
    writeControlWord(original);
}
#endif

}  // namespace
