// The four-lane tanh, against the C library's in double precision, and (on
// x86-64, whose glibc computes tanhf without fused operations, the same way)
// bit for bit against std::tanh(float).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "dsp/tanh.hpp"

namespace {

// Every 4093rd finite float of each sign, from the smallest subnormal up to
// the largest float: all the routine's cases, their boundaries approached
// from both sides many times over.
std::vector<float> sweep() {
    std::vector<float> xs;
    for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 4093u) {
        xs.push_back(std::bit_cast<float>(bits));
        xs.push_back(-std::bit_cast<float>(bits));
    }
    return xs;
}

std::vector<float> lanesOf(const std::vector<float>& xs) {
    std::vector<float> ys(xs.size());
    for (std::size_t i = 0; i < xs.size(); i += 4) {
        zell::Lanes x = {};
        for (std::size_t j = 0; j < 4 && i + j < xs.size(); ++j) x[j] = xs[i + j];
        const zell::Lanes y = zell::laneTanh(x);
        for (std::size_t j = 0; j < 4 && i + j < xs.size(); ++j) ys[i + j] = y[j];
    }
    return ys;
}

// The distance from the true tanh in units in the last place of the float
// result (subnormal results in units of the smallest subnormal).
double ulpError(float y, double exact) {
    const double magnitude = std::fabs(exact);
    const double ulp = magnitude < std::numeric_limits<float>::min()
                           ? std::numeric_limits<float>::denorm_min()
                           : std::ldexp(1.0, std::ilogb(static_cast<float>(magnitude)) - 23);
    return std::fabs(static_cast<double>(y) - exact) / ulp;
}

// The method's error peaks a little above two units, for |x| near 0.2
// where −t/(t + 2) divides two rounded values.
TEST(Tanh, WithinTwoAndAHalfUnitsInTheLastPlaceEverywhere) {
    const std::vector<float> xs = sweep();
    const std::vector<float> ys = lanesOf(xs);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        ASSERT_LE(ulpError(ys[i], std::tanh(static_cast<double>(xs[i]))), 2.5)
            << "x = " << xs[i] << " gives " << ys[i];
    }
}

TEST(Tanh, SpecialValues) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    const struct {
        float x, expected;
    } cases[] = {
        {0.0f, 0.0f},        {-0.0f, -0.0f},      {inf, 1.0f},          {-inf, -1.0f},
        {tiny, tiny},        {-tiny, -tiny},      {1e-20f, 1e-20f},     {-1e-30f, -1e-30f},
        {22.0f, 1.0f},       {-22.0f, -1.0f},     {10.0f, 1.0f},        {1e30f, 1.0f},
        {-std::numeric_limits<float>::max(), -1.0f},
    };
    for (const auto& c : cases) {
        const float y = zell::laneTanh(c.x);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(y), std::bit_cast<std::uint32_t>(c.expected))
            << "x = " << c.x << " gives " << y;
    }
    EXPECT_TRUE(std::isnan(zell::laneTanh(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(zell::laneTanh(-std::numeric_limits<float>::quiet_NaN())));
    // Just below 1 and at it: the two formulas meet without a step backwards.
    EXPECT_LE(zell::laneTanh(std::nextafter(1.0f, 0.0f)), zell::laneTanh(1.0f));
    EXPECT_NEAR(zell::laneTanh(1.0f), 0.76159416f, 1e-7f);
}

TEST(Tanh, SameBitsAsTheCLibraryOnX86_64) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "this machine's C library computes tanhf its own way";
#else
    const std::vector<float> xs = sweep();
    const std::vector<float> ys = lanesOf(xs);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const float library = std::tanh(xs[i]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ys[i]), std::bit_cast<std::uint32_t>(library))
            << "x = " << xs[i];
    }
#endif
}

}  // namespace
