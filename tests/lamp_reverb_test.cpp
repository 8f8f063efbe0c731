// GATED VERB, HALL and SPRING, measured from their output.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "fx/lamp.hpp"
#include "fx/reverb_network.hpp"
#include "tests/lamp_test_support.hpp"

using namespace lamptest;
using zell::LampSlot;

namespace {

constexpr double kRate = 48000.0;

// A network with the lines the LAMP gives it, voiced.
zell::ReverbNetwork network(const zell::ReverbNetwork::Voicing& voicing, float t60) {
    zell::ReverbNetwork net;
    for (auto& line : net.lines) line.prepare(8192);
    for (auto& line : net.diffusers) line.prepare(1024);
    net.configure(voicing, t60);
    return net;
}

// GATED VERB's network as the reverb is voiced: distances, 60 dB constants
// and a one-pole at 9 kHz in every line.
constexpr zell::ReverbNetwork::Voicing kGatedVoicing = {
    {1284.3f, 1599.3f, 1856.7f, 2142.9f},
    {0.08026874f, 0.09995624f, 0.11604374f, 0.13393123f},
    0.69213605f,
};

zell::ReverbNetwork gatedReference(float spell) {
    return network(kGatedVoicing, std::max(0.5f + 3.0f * spell, 0.05f));
}

// Runs `blocks` over the input in blocks of the given sizes in turn and
// steps `steps` frame by frame, both settled once per block the same way;
// fails at the first frame whose output differs in any bit. Notes whether
// the network run in blocks was idle at the end of some block.
void expectBlocksMatchSteps(zell::ReverbNetwork& blocks, zell::ReverbNetwork& steps,
                            const std::vector<float>& input, const std::vector<int>& blockSizes,
                            bool& wentIdle) {
    int start = 0;
    for (std::size_t b = 0; start < static_cast<int>(input.size()); ++b) {
        const int m =
            std::min(blockSizes[b % blockSizes.size()], static_cast<int>(input.size()) - start);
        std::vector<float> wetLeft(static_cast<std::size_t>(m)), wetRight(static_cast<std::size_t>(m));
        blocks.run(input.data() + start, wetLeft.data(), wetRight.data(), m);
        zell::StateCheck blockCheck;
        blocks.settle(blockCheck, m);
        wentIdle = wentIdle || blocks.idle();

        for (int k = 0; k < m; ++k) {
            const zell::StereoSample wet = steps.step(input[static_cast<std::size_t>(start + k)]);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wetLeft[k]), std::bit_cast<std::uint32_t>(wet.left))
                << "frame " << start + k;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wetRight[k]),
                      std::bit_cast<std::uint32_t>(wet.right))
                << "frame " << start + k;
        }
        zell::StateCheck stepCheck;
        for (auto& line : steps.lines) line.settleWritten(stepCheck, m);
        for (auto& line : steps.diffusers) line.settleWritten(stepCheck, m);
        for (auto& filter : steps.damping) filter.settle(stepCheck);
        start += m;
    }
}

}  // namespace

// With SMOKE 1 the output is gate · 0.9 · (the network's output), so the gate
// can be read off as output / (0.9 · a reference network's output). A noise
// bed below the threshold fills the network but never opens the gate; a
// transient opens it at 0.02 per frame; it holds until 7680 frames after the
// last frame whose peak exceeded the threshold, then closes at 0.004 per frame.
TEST(LampGatedVerb, GateOpensOnATransientHolds7680FramesAndCloses) {
    struct Case {
        float spell, charm, hit;
    };
    const Case cases[] = {{0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 0.5f}, {0.5f, 0.5f, 0.2f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SPELL " << c.spell << " CHARM " << c.charm);
        const float threshold = 0.002f + 0.25f * c.charm * c.charm;

        // The last frame after the hit whose falling peak (50 ms) is above
        // the threshold, and the first frame of closing 7680 frames later.
        int lastAbove = 0;
        for (float peak = c.hit; peak * 0.9995834f > threshold; peak = peak * 0.9995834f) {
            ++lastAbove;
        }
        constexpr int kHit = 3000;
        const int closing = kHit + lastAbove + 7680;
        const int frames = closing + 1500;

        Stereo bus = silence(frames);
        const std::vector<float> bed = noise(kHit, 71u, 0.001f);  // below every threshold
        for (int k = 0; k < kHit; ++k) bus.left[k] = bus.right[k] = bed[k];
        bus.left[kHit] = bus.right[kHit] = c.hit;
        const Stereo input = bus;

        LampSlot slot;
        slot.prepareLines();
        run(slot, lampKnobs(lampFor(zell::kGatedVerb), 1.0f, c.spell, c.charm), bus);

        zell::ReverbNetwork reference = gatedReference(c.spell);
        std::vector<float> gate(static_cast<std::size_t>(frames), -1.0f);  // −1: not measurable
        float bedLevel = 0.0f;
        for (int k = 0; k < frames; ++k) {
            const float mono = (input.left[k] + input.right[k]) * 0.5f;
            const zell::StereoSample wet = reference.step(mono);
            if (k < kHit) {
                ASSERT_EQ(bus.left[k], 0.0f) << "gate open at frame " << k;
                ASSERT_EQ(bus.right[k], 0.0f) << "gate open at frame " << k;
                bedLevel = std::max(bedLevel, std::fabs(wet.left));
            } else if (std::fabs(wet.left) > 1e-20f) {
                gate[static_cast<std::size_t>(k)] = bus.left[k] / (0.9f * wet.left);
            }
        }
        ASSERT_GT(bedLevel, 1e-5f) << "the network must ring under the closed gate";

        auto gateAt = [&](int k) {
            const float g = gate[static_cast<std::size_t>(k)];
            EXPECT_GE(g, 0.0f) << "no measurement at frame " << k;
            return static_cast<double>(g);
        };
        for (int j = 0; j < 200; ++j) {
            EXPECT_NEAR(gateAt(kHit + j), 1.0 - std::pow(0.98, j + 1), 1e-5) << "opening, " << j;
        }
        for (int k = kHit + 1200; k < closing; k += 7) {
            ASSERT_NEAR(gateAt(k), 1.0, 1e-5) << "holding, frame " << k - kHit;
        }
        for (int j = 0; j < 1500; ++j) {
            const double expected = std::pow(0.996, j + 1);
            ASSERT_NEAR(gateAt(closing + j), expected, 1e-4 * expected) << "closing, " << j;
        }
    }
}

// The network run block by block, with the blocks in which it holds and
// hears only zeros skipped, gives bit for bit what stepping it frame by
// frame gives, settled once per block the same way: through a burst, a
// silence long enough for the tail to end and the network to go idle, and
// a burst after it.
TEST(ReverbNetwork, BlockRunsAndIdleSkipsMatchSteppingBitForBit) {
    zell::ReverbNetwork blocks = gatedReference(0.0f);  // 0.5 s decay
    zell::ReverbNetwork steps = gatedReference(0.0f);

    std::vector<float> input = noise(4800, 5u, 0.5f);
    input.resize(input.size() + 6 * 48000, 0.0f);
    const std::vector<float> second = noise(4800, 6u, 0.5f);
    input.insert(input.end(), second.begin(), second.end());
    input.resize(input.size() + 9600, 0.0f);

    bool wentIdle = false;
    expectBlocksMatchSteps(blocks, steps, input, {24, 7, 1, 24, 13}, wentIdle);
    EXPECT_TRUE(wentIdle) << "the silence never let the network rest";
}

// The same where a line's read point rounds into the next cell: with a
// delay of 1500 + 2^-13 samples the read point is exact up to 2048 cells
// from 0 but rounds to a whole cell from 4096 on, so the floors of two
// consecutive frames skip a cell there. Blocks of up to 64 frames and of
// every remainder of four, over three line lengths, so that every line and
// diffuser wraps many times.
TEST(ReverbNetwork, BlockRunsMatchSteppingWhereTheReadPointSkipsACell) {
    const zell::ReverbNetwork::Voicing voicing = {
        {1500.0001f, 1599.3f, 2142.9f, 3000.0f},
        {0.1f, 0.11f, 0.12f, 0.13f},
        0.69213605f,
    };
    bool skips = false;
    for (int p = 1; p < 8192; ++p) {
        const float before = std::floor(static_cast<float>(p - 1) - 1.0f - voicing.delay[0]);
        const float now = std::floor(static_cast<float>(p) - 1.0f - voicing.delay[0]);
        skips = skips || now - before == 2.0f;
    }
    ASSERT_TRUE(skips) << "no read point of this delay skips a cell";

    zell::ReverbNetwork blocks = network(voicing, 1.0f);
    zell::ReverbNetwork steps = network(voicing, 1.0f);
    bool wentIdle = false;
    expectBlocksMatchSteps(blocks, steps, noise(3 * 8192, 7u, 0.5f), {64, 3, 40, 1, 26, 2},
                           wentIdle);
}

// HALL's decay time from its impulse response: the Schroeder integral falls
// from −5 dB to −35 dB in half of T60 = 0.8 + 7·SPELL² seconds. The decay
// time is the one of the low end: the lines' 6 kHz damping shortens the
// treble on purpose, so the response is measured through a 150 Hz low-pass
// (two one-poles), where that damping costs less than 1 % of the time.
TEST(LampHall, DecayTimeFollowsSpell) {
    for (float spell : {0.0f, 0.5f, 0.8f, 1.0f}) {
        const double t60 = 0.8 + 7.0 * spell * spell;
        const int frames = static_cast<int>(1.2 * t60 * kRate);
        LampSlot slot;
        slot.prepareLines();
        Stereo bus = silence(frames);
        bus.left[0] = bus.right[0] = 1.0f;
        run(slot, lampKnobs(lampFor(zell::kHall), 1.0f, spell, 0.0f), bus);

        const double c = 1.0 - std::exp(-2.0 * M_PI * 150.0 / kRate);
        double l1 = 0.0, l2 = 0.0, r1 = 0.0, r2 = 0.0;
        std::vector<double> energy(static_cast<std::size_t>(frames));
        for (int k = 0; k < frames; ++k) {
            l1 += c * (bus.left[k] - l1);
            l2 += c * (l1 - l2);
            r1 += c * (bus.right[k] - r1);
            r2 += c * (r1 - r2);
            energy[k] = l2 * l2 + r2 * r2;
        }
        std::vector<double> remaining(static_cast<std::size_t>(frames) + 1, 0.0);
        for (int k = frames - 1; k >= 0; --k) remaining[k] = remaining[k + 1] + energy[k];
        auto firstBelow = [&](double db) {
            const double limit = remaining[0] * std::pow(10.0, db / 10.0);
            int k = 0;
            while (remaining[static_cast<std::size_t>(k)] > limit) ++k;
            return k;
        };
        const double measured = 2.0 * (firstBelow(-35.0) - firstBelow(-5.0)) / kRate;
        EXPECT_NEAR(measured, t60, 0.05 * t60) << "SPELL " << spell;
    }
}

// The hall hears its input through a one-pole high-pass, so a held level
// (DC) dies away in the wet signal instead of ringing on.
TEST(LampHall, InputHighPassKeepsAHeldLevelOut) {
    for (float charm : {0.0f, 0.5f, 1.0f}) {
        const int frames = 3 * 48000;
        LampSlot slot;
        slot.prepareLines();
        Stereo bus{std::vector<float>(frames, 0.5f), std::vector<float>(frames, 0.5f)};
        run(slot, lampKnobs(lampFor(zell::kHall), 1.0f, 0.0f, charm), bus);
        float early = 0.0f, late = 0.0f;
        for (int k = 0; k < 24000; ++k) early = std::max(early, std::fabs(bus.left[k]));
        for (int k = frames - 4800; k < frames; ++k) late = std::max(late, std::fabs(bus.left[k]));
        EXPECT_GT(early, 0.01f) << "CHARM " << charm;   // the step itself rings
        EXPECT_LT(late, 1e-4f) << "CHARM " << charm;    // the held level does not
    }
}

// SPRING: an impulse into one channel. The other channel stays silent; the
// first wet sample arrives exactly one line length later (2161 left, 2545
// right) as 1.6 · gain · damping coefficient · 0.62^10 (ten all-passes), and
// each further pass round the loop scales the echo's sum by the channel gain
// 10^(−3·(distance − 1)/T), T = 24000 + 168000·SPELL samples.
TEST(LampSpring, TwoIndependentChannelsWithTheirOwnLoops) {
    struct Case {
        float spell, charm;
    };
    const Case cases[] = {{0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}};
    struct Channel {
        bool left;
        int distance;
    };
    const Channel channels[] = {{true, 2161}, {false, 2545}};
    for (const Case& c : cases) {
        for (const Channel& ch : channels) {
            SCOPED_TRACE(testing::Message() << (ch.left ? "left" : "right") << " SPELL "
                                            << c.spell << " CHARM " << c.charm);
            const int passes = 8;
            const int frames = (passes + 1) * ch.distance;
            LampSlot slot;
            slot.prepareLines();
            Stereo bus = silence(frames);
            (ch.left ? bus.left : bus.right)[0] = 1.0f;
            run(slot, lampKnobs(lampFor(zell::kSpring), 1.0f, c.spell, c.charm), bus);
            const std::vector<float>& out = ch.left ? bus.left : bus.right;
            const std::vector<float>& other = ch.left ? bus.right : bus.left;

            for (float v : other) ASSERT_EQ(v, 0.0f);
            for (int k = 0; k < ch.distance; ++k) ASSERT_EQ(out[k], 0.0f) << "frame " << k;

            const double decaySamples = 24000.0 + 168000.0 * c.spell;
            const double gain = std::pow(10.0, -3.0 * (ch.distance - 1) / decaySamples);
            const double cutoff = 1500.0 + 5000.0 * c.charm;
            const double damping = 1.0 - std::exp(-2.0 * M_PI * cutoff / kRate);
            const double first = 1.6 * gain * damping * std::pow(0.62, 10);
            EXPECT_NEAR(out[ch.distance], first, 1e-5 * first);

            std::vector<double> sums(passes, 0.0);
            for (int k = ch.distance; k < frames; ++k) sums[k / ch.distance - 1] += out[k];
            for (int p = 1; p + 1 < passes; ++p) {
                EXPECT_NEAR(sums[p + 1] / sums[p], gain, 1e-3) << "pass " << p;
            }
        }
    }
}
