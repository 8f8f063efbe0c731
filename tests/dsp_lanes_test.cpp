// The routines that run voice work four lanes at a time give, bit for bit,
// what the same work one frame (or one oscillator, one filter) at a time
// gives, for every block length up to a whole block.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/block.hpp"
#include "dsp/lanes.hpp"
#include "dsp/square_bank.hpp"
#include "dsp/svf.hpp"

namespace zell {
namespace {

// Compares bit patterns, not values, so −0 differs from +0 and a NaN matches only the same NaN; a
// float EXPECT_EQ would treat −0 as 0 and fail on any NaN.
std::uint32_t bits(float x) { return std::bit_cast<std::uint32_t>(x); }

// The output has one slot more than a block and is prefilled with −1, so any write past the m
// frames asked for shows up.
TEST(Lanes, EachFrameWritesExactlyTheFirstMFramesAsOneByOne) {
    float a[kBlockFrames], b[kBlockFrames];
    for (int k = 0; k < kBlockFrames; ++k) {
        a[k] = 0.1f * static_cast<float>(k) - 0.77f;
        b[k] = 1.0f / static_cast<float>(k + 3);
    }
    // Generic, so the same body serves whatever argument type eachFrame passes in; the expected
    // value repeats the expression on plain floats.
    const auto f = [](auto x, auto y) { return (x * y + 0.3f) * x - 0.7f * y; };
    // m runs from 0 (nothing written) through every length up to a full block, so lengths that do
    // not fill the last group of four lanes are covered.
    for (int m = 0; m <= kBlockFrames; ++m) {
        float out[kBlockFrames + 1];
        for (float& o : out) o = -1.0f;
        eachFrame(m, out, f, a, b);
        for (int k = 0; k < m; ++k) {
            const float x = a[k], y = b[k];
            EXPECT_EQ(bits(out[k]), bits((x * y + 0.3f) * x - 0.7f * y)) << m << " " << k;
        }
        for (int k = m; k <= kBlockFrames; ++k) EXPECT_EQ(out[k], -1.0f) << m << " " << k;
    }
}

TEST(Lanes, MagnitudeAndSinesAreTheLibraryFunctions) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Negative zero, negative infinity, a negative NaN and a negative subnormal: each needs only
    // its sign bit cleared, which std::fabs does.
    const Lanes in = {-0.0f, -inf, -nan, -1.5e-40f};
    const Lanes out = magnitude(in);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(bits(out[j]), bits(std::fabs(in[j]))) << j;

    float x[5] = {0.0f, 0.25f, 0.5f, 0.9999f, 7.3f};
    // The five values are transformed in place, a count with one left over past four lanes;
    // expected keeps the inputs because x is overwritten.
    scaledSines(6.2831855f, x, 5);
    const float expected[5] = {0.0f, 0.25f, 0.5f, 0.9999f, 7.3f};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(bits(x[k]), bits(std::sin(6.2831855f * expected[k]))) << k;
}

TEST(SquareBank, RunStepsAndCountsLikeThePlainBankOneFrameAtATime) {
    // Increments chosen so that oscillators wrap within a block.
    const float inc[6] = {0.013f, 0.0377f, 0.061f, 0.25f, 0.4f, 0.9f};
    for (int m = 0; m <= kBlockFrames; ++m) {
        // Rebuilt for each m because stepSquares advances these reference phases in place, one
        // frame per call.
        float phase[6] = {0.1f, 0.37f, 0.61f, 0.83f, 0.27f, 0.97f};
        BankLanes bank = BankLanes::load(phase);
        float squares[kBlockFrames];
        bank.run(BankLanes::load(inc), m, squares);
        for (int k = 0; k < m; ++k)
            EXPECT_EQ(squares[k], static_cast<float>(stepSquares(phase, inc))) << m << " " << k;
        float after[6];
        bank.store(after);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(bits(after[j]), bits(phase[j])) << m << " " << j;
        int sum = 0;
        // The bank's sum counts +1 for each phase below 0.5 and −1 otherwise, taken on the phases
        // after the last frame.
        for (const float p : phase) sum += p < 0.5f ? 1 : -1;
        EXPECT_EQ(bank.squareSum(), sum) << m;
    }
}

TEST(Svf, StepsSideBySideInLanesAsEachFilterAlone) {
    Svf one, two;
    one.setCoefficients(0.3f, 1.4f);
    two.setCoefficients(1.7f, 0.5f);
    // Two filters sit in lanes 0 and 1; lanes 2 and 3 have zero coefficients and zero input. The
    // states carry across all 200 steps.
    Lanes ic1 = {0.0f, 0.0f, 0.0f, 0.0f}, ic2 = ic1;
    const Lanes a1 = {one.a1, two.a1, 0.0f, 0.0f};
    const Lanes a2 = {one.a2, two.a2, 0.0f, 0.0f};
    const Lanes a3 = {one.a3, two.a3, 0.0f, 0.0f};
    for (int k = 0; k < 200; ++k) {
        const float x = std::sin(0.37f * static_cast<float>(k)), y = k % 7 == 0 ? 1.0f : -0.25f;
        Lanes band, low;
        Svf::step(Lanes{x, y, 0.0f, 0.0f}, ic1, ic2, a1, a2, a3, band, low);
        const Svf::Out a = one.step(x), b = two.step(y);
        ASSERT_EQ(bits(band[0]), bits(a.band)) << k;
        ASSERT_EQ(bits(low[0]), bits(a.low)) << k;
        ASSERT_EQ(bits(band[1]), bits(b.band)) << k;
        ASSERT_EQ(bits(low[1]), bits(b.low)) << k;
    }
    // After the run the lane states must also match each filter's own stored state.
    EXPECT_EQ(bits(ic1[0]), bits(one.ic1));
    EXPECT_EQ(bits(ic2[1]), bits(two.ic2));
}

}  // namespace
}  // namespace zell
