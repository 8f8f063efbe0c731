// Every drum with random knob values for many blocks: finite, bounded
// output for values in range; no undefined behaviour (the sanitizer build
// checks) for anything a host may send.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tests/sound_rig.hpp"

using soundtest::Rig;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Knobs of the LAMP effect itself are left to the LAMP's own tests.
bool lampKnob(int k) {
    return k == zell::kLamp || k == zell::kSmoke || k == zell::kSpell || k == zell::kCharm;
}

TEST(Sweep, RandomKnobsInRangeGiveFiniteBoundedOutput) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        Rig rig;
        float left[24], right[24];
        for (int block = 0; block < 3000; ++block) {
            if (block % 50 == 0) {
                for (float& v : rig.session.drums.values) v = unit(rng);
                for (int k = 0; k < zell::kGlobalKnobCount; ++k)
                    if (!lampKnob(k)) rig.session.globals.values[k] = unit(rng);
            }
            for (int d = 0; d < zell::kSample1; ++d)
                if (unit(rng) < 0.03f) rig.engine->trigger(d, 1.5f * unit(rng));
            rig.engine->process(&rig.session.globals, left, right, 24);
            for (int i = 0; i < 24; ++i) {
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]))
                    << "seed " << seed << " block " << block;
                ASSERT_LT(std::fabs(left[i]), 60.0f) << "seed " << seed << " block " << block;
                ASSERT_LT(std::fabs(right[i]), 60.0f) << "seed " << seed << " block " << block;
            }
        }
    }
}

const float kHostile[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 3e9f, -3e9f, 1e-42f, -0.0f, 2.5f, -1.5f};

// The global knobs the master chain and noise source read, and the
// velocity, are limited before use: whatever arrives there, the output stays
// finite while the drum knobs are in range.
TEST(Sweep, HostileGlobalsAndVelocitiesKeepTheOutputFinite) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kHostile) - 1);
    Rig rig;
    float left[24], right[24];
    for (int block = 0; block < 3000; ++block) {
        if (block % 20 == 0) {
            for (int k = 0; k < zell::kGlobalKnobCount; ++k)
                if (!lampKnob(k)) rig.session.globals.values[k] = kHostile[pick(rng)];
        }
        if (block % 7 == 0) rig.engine->trigger(block / 7 % 10, kHostile[pick(rng)]);
        rig.engine->process(&rig.session.globals, left, right, 24);
        for (int i = 0; i < 24; ++i)
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "block " << block;
    }
}

// Anything as drum knob values: knob values are used as they come, so a NaN
// TUNE sounds as NaN, but nothing may be undefined behaviour (every
// float-to-integer conversion is guarded; the sanitizer build checks). A
// restart with sane values brings every voice back.
TEST(Sweep, HostileDrumKnobsAreNotUndefinedBehaviour) {
    std::mt19937 rng(5);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kHostile) - 1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Rig rig;
    float left[24], right[24];
    for (int block = 0; block < 3000; ++block) {
        if (block % 10 == 0) {
            for (float& v : rig.session.drums.values)
                v = unit(rng) < 0.3f ? kHostile[pick(rng)] : unit(rng);
            for (int k = 0; k < zell::kGlobalKnobCount; ++k)
                if (!lampKnob(k))
                    rig.session.globals.values[k] =
                        unit(rng) < 0.3f ? kHostile[pick(rng)] : unit(rng);
        }
        for (int d = 0; d < zell::kDrumCount; ++d)
            if (unit(rng) < 0.05f) rig.engine->trigger(d, kHostile[pick(rng)]);
        rig.engine->process(&rig.session.globals, left, right, 1 + block % 24);
    }

    const Rig defaults(false);
    rig.session.drums = defaults.session.drums;
    rig.session.globals = defaults.session.globals;
    rig.session.global(zell::kLamp) = soundtest::kLampRingMod;
    rig.session.global(zell::kSmoke) = 0.0f;
    rig.engine->start();
    for (int d = 0; d < zell::kDrumCount; ++d) rig.engine->trigger(d, 1.0f);
    for (int block = 0; block < 400; ++block) {
        rig.engine->process(&rig.session.globals, left, right, 24);
        for (int i = 0; i < 24; ++i)
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "block " << block;
    }
}

}  // namespace
