// OVERDRIVE and COMPRESSOR, measured from their output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/tanh.hpp"
#include "fx/lamp.hpp"
#include "tests/lamp_test_support.hpp"

using namespace lamptest;
using zell::LampSlot;

namespace {

constexpr double kRate = 48000.0;

// Drives the slot with a held level on both sides for `frames` frames.
Stereo held(LampSlot& slot, const zell::LampKnobs& knobs, float level, int frames) {
    Stereo bus{std::vector<float>(static_cast<std::size_t>(frames), level),
               std::vector<float>(static_cast<std::size_t>(frames), level)};
    run(slot, knobs, bus);
    return bus;
}

}  // namespace

// Silence in, silence out, exactly, for every bias; after a signal the
// output falls back to 0 through the tone filter alone, by 1 − c per frame
// with c the one-pole coefficient at 800·2^(4.5·SPELL) Hz.
TEST(LampOverdrive, SilenceStaysSilentForAnyBias) {
    for (float charm : {0.0f, 0.1f, 0.3f, 0.5f, 0.7f, 0.9f, 1.0f}) {
        for (float smoke : {0.0f, 0.5f, 1.0f}) {
            for (float spell : {0.0f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << "SMOKE " << smoke << " SPELL " << spell
                                                << " CHARM " << charm);
                LampSlot slot;
                slot.prepareLines();
                const auto knobs = lampKnobs(lampFor(zell::kOverdrive), smoke, spell, charm);
                Stereo quiet = silence(480);
                run(slot, knobs, quiet);
                for (int k = 0; k < 480; ++k) {
                    ASSERT_EQ(quiet.left[k], 0.0f);
                    ASSERT_EQ(quiet.right[k], 0.0f);
                }

                Stereo burst{noise(480, 91u, 0.8f), noise(480, 92u, 0.8f)};
                run(slot, knobs, burst);
                Stereo after = silence(200);
                run(slot, knobs, after);
                const double cutoff = 800.0 * std::exp2(4.5 * spell);
                const double keep = std::exp(-2.0 * M_PI * cutoff / kRate);  // 1 − c
                float previous = burst.left.back();
                for (int k = 0; k < 20; ++k) {
                    EXPECT_NEAR(after.left[k], previous * keep, 1e-5 * std::fabs(previous) + 1e-12);
                    previous = after.left[k];
                }
            }
        }
    }
}

// A held level x settles at level·(tanh(drive·x + bias) − tanh(bias)), with
// drive = 1 + 40·SMOKE², level = 1.6/(1 + 2.2·SMOKE), bias = 0.8·CHARM − 0.4.
TEST(LampOverdrive, HeldLevelsSettleOnTheShapingCurve) {
    struct Case {
        float smoke, spell, charm, x;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.5f, 0.5f},   // drive 1, level 1.6, no bias: 1.6·tanh(x)
        {0.0f, 1.0f, 0.5f, -0.9f},
        {1.0f, 1.0f, 0.5f, 1.0f},   // drive 41, level 0.5: a square of amplitude 0.5
        {1.0f, 0.0f, 0.0f, 1.0f},   // bias −0.4 shifts the square
        {1.0f, 0.0f, 1.0f, -1.0f},  // bias +0.4
        {0.5f, 0.5f, 0.25f, 0.1f},
        {0.3f, 0.2f, 0.8f, -0.05f},
    };
    for (const Case& c : cases) {
        const double drive = 1.0 + 40.0 * c.smoke * c.smoke;
        const double level = 1.6 / (1.0 + 2.2 * c.smoke);
        const double bias = 0.8 * c.charm - 0.4;
        const double expected = level * (std::tanh(drive * c.x + bias) - std::tanh(bias));
        LampSlot slot;
        slot.prepareLines();
        const Stereo out =
            held(slot, lampKnobs(lampFor(zell::kOverdrive), c.smoke, c.spell, c.charm), c.x, 2400);
        EXPECT_NEAR(out.left.back(), expected, 1e-5) << "SMOKE " << c.smoke << " x " << c.x;
        EXPECT_EQ(out.left.back(), out.right.back());
    }
}

// COMPRESSOR at SPELL 0: ratio 1:1, slope 0, so no gain change and no
// make-up: the output is tanh of the input, sample for sample.
TEST(LampCompressor, SpellZeroIsOnlyTheTanhStage) {
    for (float smoke : {0.0f, 0.5f, 1.0f}) {
        for (float charm : {0.0f, 1.0f}) {
            LampSlot slot;
            slot.prepareLines();
            const Stereo input{noise(4800, 101u, 3.0f), noise(4800, 102u, 0.2f)};
            Stereo bus = input;
            run(slot, lampKnobs(lampFor(zell::kCompressor), smoke, 0.0f, charm), bus);
            for (std::size_t k = 0; k < input.left.size(); ++k) {
                // The engine's own tanh: on x86-64 the C library's bits, and
                // the same bits on every machine.
                ASSERT_EQ(bus.left[k], zell::laneTanh(input.left[k])) << smoke << " " << charm;
                ASSERT_EQ(bus.right[k], zell::laneTanh(input.right[k])) << smoke << " " << charm;
            }
        }
    }
}

namespace {

// The compressor's gain for a detector level env (linear), from the static
// curve: threshold 40·SMOKE dB below full scale, ratio 1 + 19·SPELL, make-up
// 12·SMOKE·slope dB.
double compressorGain(double env, double smoke, double spell) {
    const double slope = 1.0 - 1.0 / (1.0 + 19.0 * spell);
    const double over = 20.0 * std::log10(std::max(env, 1e-6)) + 40.0 * smoke;
    const double reduction = over > 0.0 ? -0.05 * slope * over : 0.0;
    return std::pow(10.0, reduction + 0.6 * smoke * slope);
}

}  // namespace

// Held levels: once the detector has settled, the output is tanh(gain·x).
TEST(LampCompressor, HeldLevelsFollowTheStaticCurve) {
    struct Case {
        float smoke, spell, x;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.1f},    // −20 dB, 20 dB over a −40 dB threshold at 20:1
        {1.0f, 1.0f, 0.005f},  // below the threshold: only the 11.4 dB make-up
        {0.5f, 0.5f, 0.5f},
        {0.0f, 1.0f, 0.9f},    // threshold at full scale: nothing is over
        {0.25f, 0.75f, -0.3f},
    };
    for (const Case& c : cases) {
        LampSlot slot;
        slot.prepareLines();
        const Stereo out =
            held(slot, lampKnobs(lampFor(zell::kCompressor), c.smoke, c.spell, 0.0f), c.x, 4800);
        const double x = c.x;
        const double expected = std::tanh(compressorGain(std::fabs(x), c.smoke, c.spell) * x);
        EXPECT_NEAR(out.left.back(), expected, 1e-5 * std::fabs(expected))
            << "SMOKE " << c.smoke << " SPELL " << c.spell << " x " << c.x;
    }
}

// After a switch to COMPRESSOR the detector starts at 0 and rises towards
// a new level with the attack time 0.001·100^CHARM s: at frame n it stands at
// x·(1 − exp(−(n + 1)/(48000·attack))).
TEST(LampCompressor, TheFirstTransientMeetsTheAttackTime) {
    for (float charm : {0.0f, 0.5f, 1.0f}) {
        const double attack = 0.001 * std::pow(100.0, static_cast<double>(charm));
        const int frames = static_cast<int>(3.0 * attack * kRate) + 1;
        const float x = 0.5f;
        LampSlot slot;
        slot.prepareLines();
        // A loud passage raises the detector; a block of another effect in
        // between makes the next compressor block start from 0 again.
        held(slot, lampKnobs(lampFor(zell::kCompressor), 1.0f, 1.0f, charm), 1.0f, 4800);
        Stereo other = silence(kBlock);
        run(slot, lampKnobs(lampFor(zell::kHall), 0.5f, 0.5f, 0.5f), other);
        const Stereo out =
            held(slot, lampKnobs(lampFor(zell::kCompressor), 1.0f, 1.0f, charm), x, frames);
        for (double t : {0.0, 0.2, 1.0, 3.0}) {
            const int n = std::min(frames - 1, static_cast<int>(t * attack * kRate));
            const double env = x * (1.0 - std::exp(-(n + 1) / (kRate * attack)));
            const double expected = std::tanh(compressorGain(env, 1.0, 1.0) * x);
            EXPECT_NEAR(out.left[n], expected, 1e-3 * expected) << "CHARM " << charm << " n " << n;
        }
    }
}
