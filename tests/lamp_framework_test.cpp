// The LAMP slot's framework: delay lines, their sizing at start, the effect
// selection, the reset on a change of effect, and the real-time guarantees.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fx/delay_line.hpp"
#include "fx/lamp.hpp"
#include "tests/lamp_test_support.hpp"
#include "tests/support/allocation_counter.hpp"

using namespace lamptest;
using zell::DelayLine;
using zell::LampSlot;

namespace {

std::vector<const DelayLine*> linesOf(const LampSlot& slot) {
    std::vector<const DelayLine*> lines;
    slot.forEachLine([&lines](const DelayLine& line, std::int32_t) { lines.push_back(&line); });
    return lines;
}

bool allZero(const DelayLine& line) {
    for (float v : line.buffer)
        if (v != 0.0f) return false;
    return true;
}

// Which of the twelve lines (member order) each effect writes.
bool usesLine(int effect, int line) {
    switch (effect) {
        case zell::kGatedVerb:
        case zell::kHall: return line < 6;
        case zell::kSpring: return line == 6 || line == 7;
        case zell::kPingPong: return line == 8 || line == 9;
        case zell::kFlanger: return line == 10 || line == 11;
        default: return false;
    }
}

}  // namespace

TEST(LampDelayLine, ReadsBehindTheWritePointAndWraps) {
    DelayLine line;
    line.prepare(8);
    for (int i = 1; i <= 11; ++i) line.write(static_cast<float>(i));  // wraps past the end
    EXPECT_EQ(line.position, 3);
    EXPECT_EQ(line.read(1), 11.0f);  // written last
    EXPECT_EQ(line.read(3), 9.0f);   // position − 3 = 0
    EXPECT_EQ(line.read(5), 7.0f);   // position − 5 = −2 wraps to cell 6
    EXPECT_EQ(line.read(8), 4.0f);   // a whole length behind: the oldest cell
}

TEST(LampDelayLine, FractionalReadInterpolatesLinearly) {
    DelayLine line;
    line.prepare(8);
    for (int i = 0; i < 8; ++i) line.write(static_cast<float>(10 * i));  // cell i holds 10·i
    struct Case {
        float point;
        float expected;
    };
    const Case cases[] = {
        {2.0f, 20.0f},   // on a cell
        {2.25f, 22.5f},  // a quarter of the way to the next
        {7.5f, 35.0f},   // between the last cell and cell 0
        {-0.5f, 35.0f},  // a negative point wraps to the end
        {-6.75f, 12.5f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(line.readFractional(c.point), c.expected) << "at " << c.point;
    }
    // A point that is no number reads a valid cell instead of leaving the buffer.
    EXPECT_TRUE(std::isnan(line.readFractional(std::numeric_limits<float>::quiet_NaN())));
}

// The read works out the floor of the point without a library call; its
// bits must be those of the interpolation written with std::floor, signed
// zeros included, for points on and between cells on both sides of 0.
TEST(LampDelayLine, FractionalReadGivesTheBitsOfTheFloorFormula) {
    DelayLine line;
    line.prepare(16);
    for (int i = 0; i < 16; ++i) line.write(i % 3 == 0 ? -0.0f : 0.37f * static_cast<float>(i - 7));
    auto reference = [&line](float p) {
        const float below = std::floor(p);
        const auto i0 = static_cast<std::int32_t>(below) & line.mask;
        const float b0 = line.buffer[static_cast<std::size_t>(i0)];
        const float b1 = line.buffer[static_cast<std::size_t>((i0 + 1) & line.mask)];
        return b0 + (b1 - b0) * (p - below);
    };
    std::vector<float> points = {-0.0f, 0.0f, -1e-30f, 1e-30f, -1.0f, -0.5f, -15.999999f,
                                 16777215.0f, -16777215.0f, 8388607.5f, -8388607.5f, 1e9f, -1e9f};
    for (int i = -400; i <= 400; ++i) points.push_back(static_cast<float>(i) * 0.1f);
    for (const float p : points) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(line.readFractional(p)),
                  std::bit_cast<std::uint32_t>(reference(p)))
            << "at " << p;
    }
}

TEST(LampSlotStart, SizesTwelveZeroedLinesOf176128Floats) {
    LampSlot slot;
    for (const DelayLine* line : linesOf(slot)) EXPECT_TRUE(line->buffer.empty());

    slot.prepareLines();
    const std::int32_t expectedLengths[12] = {8192, 8192, 8192, 8192, 1024, 1024,
                                              4096, 4096, 65536, 65536, 1024, 1024};
    const std::vector<const DelayLine*> lines = linesOf(slot);
    ASSERT_EQ(lines.size(), 12u);
    std::size_t total = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->buffer.size(), static_cast<std::size_t>(expectedLengths[i]));
        EXPECT_EQ(lines[i]->mask, expectedLengths[i] - 1);
        EXPECT_EQ(lines[i]->position, 0);
        EXPECT_TRUE(allZero(*lines[i]));
        total += lines[i]->buffer.size();
    }
    EXPECT_EQ(total, 176128u);
}

TEST(LampSlotStart, ARestartClearsAndRewindsTheLinesWithoutAllocating) {
    LampSlot slot;
    slot.prepareLines();
    for (int effect : {zell::kHall, zell::kSpring, zell::kPingPong, zell::kFlanger}) {
        Stereo bus{noise(3000, 7u, 0.5f), noise(3000, 8u, 0.5f)};
        run(slot, lampKnobs(lampFor(effect), 1.0f, 1.0f, 0.0f), bus);
    }
    std::vector<const float*> storage;
    for (const DelayLine* line : linesOf(slot)) storage.push_back(line->buffer.data());

    const std::int64_t before = testsupport::allocationCount();
    slot.prepareLines();
    EXPECT_EQ(testsupport::allocationCount(), before);

    const std::vector<const DelayLine*> lines = linesOf(slot);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i]->buffer.data(), storage[i]) << "line " << i;
        EXPECT_EQ(lines[i]->position, 0) << "line " << i;
        EXPECT_TRUE(allZero(*lines[i])) << "line " << i;
    }
}

// Each effect leaves its own fingerprint on a noise burst; a LAMP value
// selects effect i when its output equals that of LAMP = i/7.
TEST(LampSlotSelection, LampPicksTheNearestOfEightChoices) {
    const Stereo input{noise(4000, 11u, 0.5f), noise(4000, 12u, 0.5f)};
    auto fingerprint = [&input](float lamp) {
        LampSlot slot;
        slot.prepareLines();
        Stereo bus = input;
        run(slot, lampKnobs(lamp, 0.5f, 0.5f, 0.0f), bus);
        return bus;
    };
    std::vector<Stereo> byEffect;
    for (int i = 0; i < 8; ++i) byEffect.push_back(fingerprint(lampFor(i)));
    for (int i = 0; i < 8; ++i)
        for (int j = i + 1; j < 8; ++j)
            ASSERT_NE(byEffect[i].left, byEffect[j].left) << i << " and " << j << " look alike";

    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        float lamp;
        int expected;
    };
    const Case cases[] = {
        {0.0f, 0},        {0.0714f, 0},     {0.0715f, 1},  {0.5f, 4},   // 3.5 + 0.5 rounds up
        {0.9285f, 6},     {13.0f / 14.0f, 7}, {0.95f, 7},  {1.0f, 7},
        {1.5f, 7},        {-0.3f, 0},       {-1e-30f, 0},  {1e30f, 7},  {-1e30f, 0},
        {kMax, 7},        {-kMax, 0},       {kInf, 7},     {-kInf, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::denorm_min(), 0},
    };
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(fingerprint(lampFor(i)).left, byEffect[i].left) << "LAMP " << i << "/7";
    }
    for (const Case& c : cases) {
        const Stereo out = fingerprint(c.lamp);
        EXPECT_EQ(out.left, byEffect[c.expected].left) << "LAMP " << c.lamp;
        EXPECT_EQ(out.right, byEffect[c.expected].right) << "LAMP " << c.lamp;
    }
}

TEST(LampSlotSelection, ControlsAreClampedToTheUnitRange) {
    struct Case {
        float smoke, spell, charm;        // as the host sends them
        float clampedSmoke, clampedSpell, clampedCharm;
    };
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.7f, -2.0f, 40.0f, 1.0f, 0.0f, 1.0f},
        {-0.1f, 3.0f, -kInf, 0.0f, 1.0f, 0.0f},
        {kNaN, kNaN, kNaN, 0.0f, 0.0f, 0.0f},  // no number counts as 0
        {kInf, 1e30f, -1e30f, 1.0f, 1.0f, 0.0f},
    };
    for (int effect = 0; effect < 8; ++effect) {
        for (const Case& c : cases) {
            const Stereo input{noise(2000, 21u, 0.5f), noise(2000, 22u, 0.5f)};
            LampSlot raw, clamped;
            raw.prepareLines();
            clamped.prepareLines();
            Stereo a = input, b = input;
            run(raw, lampKnobs(lampFor(effect), c.smoke, c.spell, c.charm), a);
            run(clamped,
                lampKnobs(lampFor(effect), c.clampedSmoke, c.clampedSpell, c.clampedCharm), b);
            EXPECT_EQ(a.left, b.left) << "effect " << effect << " SMOKE " << c.smoke;
            EXPECT_EQ(a.right, b.right) << "effect " << effect << " SMOKE " << c.smoke;
        }
    }
}

// Should a block arrive before start sized the lines, the bus passes as it
// is, no line is touched and no effect state moves.
TEST(LampSlotStart, BeforeStartTheBusPassesUnchanged) {
    for (int effect = 0; effect < 8; ++effect) {
        LampSlot early;
        const Stereo input{noise(480, 31u, 0.8f), noise(480, 32u, 0.8f)};
        Stereo bus = input;
        run(early, lampKnobs(lampFor(effect), 1.0f, 0.7f, 0.3f), bus);
        EXPECT_EQ(bus.left, input.left) << "effect " << effect;
        EXPECT_EQ(bus.right, input.right) << "effect " << effect;
        for (const DelayLine* line : linesOf(early)) EXPECT_TRUE(line->buffer.empty());

        // After start the slot sounds exactly like one that never saw those
        // blocks: the phases and filters stood still.
        LampSlot fresh;
        early.prepareLines();
        fresh.prepareLines();
        Stereo a = input, b = input;
        run(early, lampKnobs(lampFor(effect), 1.0f, 0.7f, 0.3f), a);
        run(fresh, lampKnobs(lampFor(effect), 1.0f, 0.7f, 0.3f), b);
        EXPECT_EQ(a.left, b.left) << "effect " << effect;
        EXPECT_EQ(a.right, b.right) << "effect " << effect;
    }
}

// For every pair of effects: let the first fill its lines, switch to the
// second for a silent block, and every cell of every line is 0 again while
// the positions of the lines the second does not use stay where they were.
TEST(LampSlotSwitch, ASwitchOfEffectClearsEveryLine) {
    for (int from = 0; from < 8; ++from) {
        for (int to = 0; to < 8; ++to) {
            if (from == to) continue;
            LampSlot slot;
            slot.prepareLines();
            Stereo bus{noise(2400, 41u, 0.5f), noise(2400, 42u, 0.5f)};
            run(slot, lampKnobs(lampFor(from), 1.0f, 1.0f, 0.0f), bus);

            std::vector<const DelayLine*> lines = linesOf(slot);
            std::vector<std::int32_t> positions;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                positions.push_back(lines[i]->position);
                if (usesLine(from, static_cast<int>(i))) {
                    ASSERT_FALSE(allZero(*lines[i])) << "effect " << from << " line " << i;
                }
            }

            Stereo quiet = silence(kBlock);
            run(slot, lampKnobs(lampFor(to), 1.0f, 1.0f, 0.0f), quiet);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_TRUE(allZero(*lines[i])) << from << " -> " << to << ", line " << i;
                if (!usesLine(to, static_cast<int>(i))) {
                    EXPECT_EQ(lines[i]->position, positions[i]) << from << " -> " << to;
                }
            }
        }
    }
}

// A pending echo of PING-PONG (1.2 s away) is gone after a switch to another
// effect and back: switching back starts from empty lines as well.
TEST(LampSlotSwitch, APendingEchoNeverSoundsAfterASwitch) {
    LampSlot slot;
    slot.prepareLines();
    const auto pingPong = lampKnobs(lampFor(zell::kPingPong), 1.0f, 1.0f, 1.0f);

    Stereo hit = silence(96);
    hit.left[0] = hit.right[0] = 1.0f;
    run(slot, pingPong, hit);
    Stereo other = silence(kBlock);
    run(slot, lampKnobs(lampFor(zell::kRingMod), 1.0f, 0.5f, 0.5f), other);

    Stereo tail = silence(3 * 57601);  // past the first three echoes
    run(slot, pingPong, tail);
    for (std::size_t k = 0; k < tail.left.size(); ++k) {
        ASSERT_EQ(tail.left[k], 0.0f) << "frame " << k;
        ASSERT_EQ(tail.right[k], 0.0f) << "frame " << k;
    }

    // Without the switch the echo arrives: the test can see it.
    LampSlot control;
    control.prepareLines();
    Stereo again = silence(57601 + 1);
    again.left[0] = again.right[0] = 1.0f;
    run(control, pingPong, again);
    EXPECT_EQ(again.left[57601], 1.0f);
}

// SMOKE 0 leaves the six mixing effects' bus untouched, sample for sample,
// while their states run on.
TEST(LampSlotMix, SmokeZeroPassesTheBusForTheMixingEffects) {
    for (int effect : {zell::kGatedVerb, zell::kHall, zell::kSpring, zell::kPingPong,
                       zell::kFlanger, zell::kRingMod}) {
        for (float spell : {0.0f, 0.6f, 1.0f}) {
            for (float charm : {0.0f, 0.4f, 1.0f}) {
                LampSlot slot;
                slot.prepareLines();
                const Stereo input{noise(6000, 51u, 0.9f), noise(6000, 52u, 0.9f)};
                Stereo bus = input;
                run(slot, lampKnobs(lampFor(effect), 0.0f, spell, charm), bus);
                EXPECT_EQ(bus.left, input.left) << effect << " " << spell << " " << charm;
                EXPECT_EQ(bus.right, input.right) << effect << " " << spell << " " << charm;
            }
        }
    }
}

TEST(LampSlotRealTime, ProcessNeverAllocates) {
    if (!testsupport::allocationCounting()) GTEST_SKIP() << "no allocation counter in this build";
    LampSlot slot;
    slot.prepareLines();
    const Stereo input{noise(kBlock, 61u, 0.5f), noise(kBlock, 62u, 0.5f)};
    Stereo bus = input;

    const std::int64_t before = testsupport::allocationCount();
    for (int block = 0; block < 400; ++block) {
        const int effect = (block / 50) % 8;  // every effect, and every switch
        bus = input;                          // same size: copies without allocating
        slot.process(lampKnobs(lampFor(effect), 0.8f, 0.5f, 0.5f), bus.left.data(),
                     bus.right.data(), kBlock);
    }
    const std::int64_t after = testsupport::allocationCount();
    EXPECT_EQ(after, before);

    // The counter itself works.
    auto* probe = new int(3);
    EXPECT_GT(testsupport::allocationCount(), after);
    delete probe;
}

// Every effect, many blocks, random controls (including values outside the
// range and no numbers at all): the bus stays finite and bounded.
TEST(LampSlotRealTime, RandomControlsKeepEveryEffectFiniteAndBounded) {
    constexpr float kSpecial[] = {std::numeric_limits<float>::quiet_NaN(),
                                  std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, -0.5f,
                                  1.5f};
    constexpr int kBlocks = 8000;
    for (int effect = 0; effect <= 8; ++effect) {  // 8: LAMP itself wanders as well
        LampSlot slot;
        slot.prepareLines();
        std::uint32_t rng = 1234567u + static_cast<std::uint32_t>(effect);
        auto uniform = [&rng]() {
            rng = rng * 1664525u + 1013904223u;
            return static_cast<float>(rng >> 8) / 16777216.0f;
        };
        auto control = [&]() {
            const float u = uniform();
            if (u < 0.05f) return kSpecial[static_cast<int>(uniform() * 7.0f) % 7];
            return uniform();
        };
        float peak = 0.0f;
        zell::LampKnobs knobs{};
        for (int block = 0; block < kBlocks; ++block) {
            if (block % 10 == 0) {  // long enough for feedback to build up
                const float lamp = effect < 8 ? lampFor(effect) : control();
                knobs = lampKnobs(lamp, control(), control(), control());
            }
            Stereo bus{noise(kBlock, rng, 1.0f), noise(kBlock, rng + 1u, 1.0f)};
            if (block % 60 >= 40) bus = silence(kBlock);  // tails as well as input
            run(slot, knobs, bus);
            for (int k = 0; k < kBlock; ++k) {
                ASSERT_TRUE(std::isfinite(bus.left[k]) && std::isfinite(bus.right[k]))
                    << "effect " << effect << " block " << block;
                peak = std::max({peak, std::fabs(bus.left[k]), std::fabs(bus.right[k])});
            }
        }
        // Input peaks at 1; a runaway feedback path would grow without limit.
        EXPECT_LT(peak, 20.0f) << "effect " << effect;
    }
}
