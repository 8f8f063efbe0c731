// PING-PONG, FLANGER and RING MOD, measured from their output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fx/lamp.hpp"
#include "tests/lamp_test_support.hpp"

using namespace lamptest;
using zell::LampSlot;

namespace {

constexpr double kRate = 48000.0;
constexpr double kPingPongDamping = 0.5440619;  // one-pole at 6 kHz

}  // namespace

// An impulse on both sides at SMOKE 1 (no dry signal). The first echo is the
// impulse itself on the left after the distance 1 + 1440·40^CHARM (split over
// two frames when the distance is fractional); the second is on the right
// after twice the distance, scaled by 0.92·SPELL and damped once; SPELL 0
// leaves a single echo and a silent right side.
TEST(LampPingPong, EchoesLeftAfterOneDistanceAndRightAfterTwo) {
    struct Case {
        float spell, charm;
    };
    const Case cases[] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 0.0f},
                          {0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SPELL " << c.spell << " CHARM " << c.charm);
        const double distance = 1.0 + 1440.0 * std::pow(40.0, static_cast<double>(c.charm));
        const int whole = static_cast<int>(distance);
        const double fraction = distance - whole;
        const double feedback = 0.92 * c.spell;
        const int frames = 2 * whole + 200;

        LampSlot slot;
        slot.prepareLines();
        Stereo bus = silence(frames);
        bus.left[0] = bus.right[0] = 1.0f;
        run(slot, lampKnobs(lampFor(zell::kPingPong), 1.0f, c.spell, c.charm), bus);

        // The left side: nothing but the first echo until the right one has
        // come back round.
        for (int k = 0; k < frames && k < 2 * whole; ++k) {
            double expected = 0.0;
            if (k == whole) expected = 1.0 - fraction;
            if (k == whole + 1) expected = fraction;
            ASSERT_NEAR(bus.left[k], expected, 0.01) << "left, frame " << k;
        }
        if (fraction == 0.0) {
            EXPECT_EQ(bus.left[whole], 1.0f);  // the undamped impulse
        }

        if (feedback == 0.0) {
            for (float v : bus.right) ASSERT_EQ(v, 0.0f);
            for (int k = 2 * whole; k < frames; ++k) ASSERT_EQ(bus.left[k], 0.0f);
            continue;
        }
        ASSERT_EQ(fraction, 0.0) << "the right echo is checked on whole distances";
        for (int k = 0; k < 2 * whole; ++k) ASSERT_EQ(bus.right[k], 0.0f) << "frame " << k;
        for (int j = 0; j < 100; ++j) {
            const double expected =
                feedback * kPingPongDamping * std::pow(1.0 - kPingPongDamping, j);
            EXPECT_NEAR(bus.right[2 * whole + j], expected, 1e-6) << "right, frame " << j;
        }
    }
}

// The third echo returns to the left after three distances: the right echo
// damped once more and scaled by the feedback again.
TEST(LampPingPong, TheThirdEchoIsBackOnTheLeft) {
    const int distance = 1441;  // CHARM 0
    LampSlot slot;
    slot.prepareLines();
    Stereo bus = silence(3 * distance + 10);
    bus.left[0] = bus.right[0] = 1.0f;
    run(slot, lampKnobs(lampFor(zell::kPingPong), 1.0f, 1.0f, 0.0f), bus);
    for (int k = 2 * distance; k < 3 * distance; ++k) ASSERT_EQ(bus.left[k], 0.0f);
    const double g = 0.92 * kPingPongDamping;
    EXPECT_NEAR(bus.left[3 * distance], g * g, 1e-6);
    EXPECT_NEAR(bus.right[2 * distance], g, 1e-6);
}

// FLANGER at SMOKE 1 and no feedback outputs 0.6·(x + d), so an impulse shows
// up again after the current delay; its centre of mass measures that delay.
// The left delay is 159.4 + 144·sin(2π·phase), the right one the same with
// the cosine: the right sweep runs a quarter LFO cycle ahead of the left.
TEST(LampFlanger, LeftAndRightDelaysAreAQuarterCycleApart) {
    const float spell = 0.5f;                            // 0.5 Hz: 96000 frames per cycle
    const float increment = 1.0416667e-6f * 10.0f;        // 1.0416667e-6 · 100^0.5
    constexpr int kSpacing = 6000;                        // a sixteenth of a cycle
    constexpr int kProbes = 24;                           // one and a half cycles
    const int frames = kProbes * kSpacing + 1000;

    Stereo bus = silence(frames);
    for (int p = 0; p < kProbes; ++p) {
        bus.left[p * kSpacing + 500] = bus.right[p * kSpacing + 500] = 1.0f;
    }
    LampSlot slot;
    slot.prepareLines();
    run(slot, lampKnobs(lampFor(zell::kFlanger), 1.0f, spell, 0.5f), bus);

    // The LFO phase of each frame, advanced before the frame is processed.
    std::vector<float> phase(static_cast<std::size_t>(frames));
    float ph = 0.0f;
    for (float& v : phase) {
        ph = ph + increment;
        if (ph >= 1.0f) ph = ph - 1.0f;
        v = ph;
    }

    struct Echo {
        double delay;  // centre of mass, frames after the hit
        double size;   // sum of the echo's samples
    };
    auto echoAfter = [&](const std::vector<float>& out, int hit) {
        EXPECT_FLOAT_EQ(out[static_cast<std::size_t>(hit)], 0.6f);  // the dry impulse
        double sum = 0.0, moment = 0.0;
        for (int k = 1; k <= 320; ++k) {
            const double v = out[static_cast<std::size_t>(hit + k)];
            sum += v;
            moment += k * v;
        }
        return Echo{moment / sum, sum};
    };

    // A delay that grows by r per frame stretches the echo by 1/(1 − r):
    // the sum of 0.6·d grows with it (Doppler), which shows the direction.
    const double sweepSpeed = 144.0 * 2.0 * M_PI * static_cast<double>(increment);
    std::vector<double> leftDelay, rightDelay;
    for (int p = 0; p < kProbes; ++p) {
        SCOPED_TRACE(testing::Message() << "probe " << p);
        const int hit = p * kSpacing + 500;
        const Echo left = echoAfter(bus.left, hit);
        const Echo right = echoAfter(bus.right, hit);
        const double angleL =
            2.0 * M_PI * phase[static_cast<std::size_t>(hit + std::lround(left.delay))];
        const double angleR =
            2.0 * M_PI * phase[static_cast<std::size_t>(hit + std::lround(right.delay))];
        EXPECT_NEAR(left.delay, 159.4 + 144.0 * std::sin(angleL), 0.25);
        EXPECT_NEAR(right.delay, 159.4 + 144.0 * std::cos(angleR), 0.25);
        EXPECT_NEAR(left.size, 0.6 / (1.0 - sweepSpeed * std::cos(angleL)), 5e-4);
        EXPECT_NEAR(right.size, 0.6 / (1.0 + sweepSpeed * std::sin(angleR)), 5e-4);
        leftDelay.push_back(left.delay);
        rightDelay.push_back(right.delay);
    }
    // Right now is where the left will be a quarter cycle (four probes) later.
    for (int p = 0; p + 4 < kProbes; ++p) {
        EXPECT_NEAR(rightDelay[p], leftDelay[p + 4], 1.0) << "probe " << p;
    }
}

// RING MOD at SMOKE 0: the gain is exactly 1, whatever the carrier does.
TEST(LampRingMod, SmokeZeroPassesTheBusUnchanged) {
    for (float spell : {0.0f, 0.3f, 1.0f}) {
        for (float charm : {0.0f, 0.5f, 1.0f}) {
            LampSlot slot;
            slot.prepareLines();
            const Stereo input{noise(9600, 81u, 1.0f), noise(9600, 82u, 1.0f)};
            Stereo bus = input;
            run(slot, lampKnobs(lampFor(zell::kRingMod), 0.0f, spell, charm), bus);
            EXPECT_EQ(bus.left, input.left) << spell << " " << charm;
            EXPECT_EQ(bus.right, input.right) << spell << " " << charm;
        }
    }
}

// At SMOKE 1 a held level of 1 comes out as the carrier itself: 30·100^SPELL
// Hz, and with CHARM the 0.3 Hz vibrato raises the mean frequency over the
// LFO's first half cycle by depth·2/π.
TEST(LampRingMod, CarrierFrequencyFollowsSpellAndCharm) {
    struct Case {
        float smoke, spell, charm;
        int frames;
        double hz;
        double low, high;  // expected gain range
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, 48000, 30.0, -1.0, 1.0},
        {1.0f, 0.5f, 0.0f, 48000, 300.0, -1.0, 1.0},
        {1.0f, 1.0f, 0.0f, 48000, 3000.0, -1.0, 1.0},
        {1.0f, 0.5f, 1.0f, 80000, 300.0 * (1.0 + 0.5 * 2.0 / M_PI), -1.0, 1.0},
        {0.5f, 0.5f, 0.0f, 48000, 300.0, 0.0, 1.0},  // swings between 0 and 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SMOKE " << c.smoke << " SPELL " << c.spell
                                        << " CHARM " << c.charm);
        LampSlot slot;
        slot.prepareLines();
        Stereo bus{std::vector<float>(c.frames, 1.0f), std::vector<float>(c.frames, 1.0f)};
        run(slot, lampKnobs(lampFor(zell::kRingMod), c.smoke, c.spell, c.charm), bus);
        EXPECT_EQ(bus.left, bus.right);

        const double centre = (c.low + c.high) / 2.0;
        int crossings = 0;
        for (int k = 1; k < c.frames; ++k) {
            if ((bus.left[k - 1] - centre < 0.0) != (bus.left[k] - centre < 0.0)) ++crossings;
        }
        const double seconds = c.frames / kRate;
        EXPECT_NEAR(crossings / 2.0 / seconds, c.hz, 1.5 / seconds);
        const auto [lo, hi] = std::minmax_element(bus.left.begin(), bus.left.end());
        EXPECT_NEAR(*lo, c.low, 1e-3);
        EXPECT_NEAR(*hi, c.high, 1e-3);
    }
}
