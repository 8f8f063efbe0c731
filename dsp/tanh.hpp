// Single-precision tanh, four lanes at a time.
//
// The engine saturates with tanh up to four times a frame (WRATH on both
// channels, the kick drives, OVERDRIVE, COMPRESSOR), and the C library's
// tanhf costs about a hundred instructions a call. This computes the same
// function the same way, four arguments at once, with every case of the
// scalar routine worked out in all lanes and the right one picked per lane.
// On x86-64 with glibc it returns what std::tanh(float) returns, bit for
// bit, NaNs included, both in the default floating-point mode and with
// subnormals flushed as the engine renders (bench/tanh_exhaustive.cpp checks
// every one of the 2^32 inputs). And since it is plain float arithmetic with
// nothing fused, it returns the same on every machine, aarch64 included,
// whichever C library the host brings.
//
// The method: tanh(x) = sign(x)·z with, for a = |x|,
//   a < 2^-55:      x·(1 + x)
//   2^-55 ≤ a < 1:  z = −t/(t + 2), t = expm1(−2a)
//   1 ≤ a < 22:     z = 1 − 2/(t + 2), t = expm1(2a)
//   22 ≤ a:         z = 1
//   ±inf:           ±1
//   NaN:            the NaN, quietened
// and expm1(y) for the y those give (−2 < y < 0 or 2 ≤ y < 44): reduce
// y = k·ln2 + r with ln2 split in a high part whose product with k is exact
// and a low part, approximate expm1(r) by a rational function of r²/2 with
// a fifth-degree polynomial, and put k back into the exponent in the way
// that loses least for each range of k.
#pragma once

#include <cstdint>

#include "dsp/lanes.hpp"

namespace zell {

namespace tanh_detail {

constexpr std::int32_t kMagnitude = 0x7fffffff;
constexpr std::int32_t kSign = -0x7fffffff - 1;
constexpr std::int32_t kInfinity = 0x7f800000;
constexpr std::int32_t kOne = 0x3f800000;            // 1
constexpr std::int32_t kSaturated = 0x41b00000;      // 22: tanh is 1 in float from here
constexpr std::int32_t kTiny = 0x24000000;           // 2^-55: tanh(x) is x from here down
constexpr std::int32_t kHalfLn2 = 0x3eb17218;        // ln2/2: below, no reduction
constexpr std::int32_t kOneAndHalfLn2 = 0x3f851592;  // 1.5·ln2: below, k = ±1

constexpr Lanes splat(float v) { return Lanes{v, v, v, v}; }

struct Constants {
    Lanes ln2Hi = splat(6.9313812256e-01f);  // 0x3f317180, few bits: k·ln2Hi is exact
    Lanes ln2Lo = splat(9.0580006145e-06f);  // 0x3717f7d1
    Lanes invLn2 = splat(1.4426950216e+00f);
    Lanes q1 = splat(-3.3333335072e-02f);
    Lanes q2 = splat(1.5873016091e-03f);
    Lanes q3 = splat(-7.9365076090e-05f);
    Lanes q4 = splat(4.0082177293e-06f);
    Lanes q5 = splat(-2.0109921195e-07f);
    Lanes half = splat(0.5f);
    Lanes one = splat(1.0f);
    Lanes two = splat(2.0f);
    Lanes three = splat(3.0f);
    Lanes six = splat(6.0f);
    Lanes almostOne = splat(1.0f - 1.0e-30f);  // what 1 − tiny rounds to: 1
};
inline constexpr Constants kConstants{};

// The constants, read from memory as operands. (Knowing their values, g++
// would instead build each from one float spread over four lanes, two
// instructions at every call.)
inline const Constants& constants() {
    const Constants* c = &kConstants;
    asm("" : "+r"(c));
    return *c;
}

// 2^k, k being in float's normal exponent range.
inline Lanes powerOfTwo(LaneMask k) { return (Lanes)((k + 0x7f) << 23); }

// y·2^k by adding k to y's exponent (y normal, the result too).
inline Lanes scale(Lanes y, LaneMask k) { return (Lanes)((LaneMask)y + (k << 23)); }

// expm1(y) for −2 < y ≤ −2^-54 and 2 ≤ y < 44, the arguments tanh gives
// it; lanes outside those are left to the caller to discard. Always
// inlined: a call would cost more in spilled registers than it saves.
__attribute__((always_inline)) inline Lanes expm1Lanes(Lanes y, const Constants& c) {
    const LaneMask hy = (LaneMask)y & kMagnitude;
    const LaneMask sign = (LaneMask)y & kSign;
    const LaneMask negative = sign != 0;

    // y = k·ln2 + (hi − lo), and what hi − lo lost. k is y/ln2 rounded
    // half away from 0 (±0.5 with y's sign, then truncated).
    const LaneMask nearest =
        __builtin_convertvector(c.invLn2 * y + (Lanes)((LaneMask)c.half | sign), LaneMask);
    const LaneMask k = hy > kHalfLn2 ? (hy < kOneAndHalfLn2 ? (negative | 1) : nearest) : 0;
    const Lanes kf = __builtin_convertvector(k, Lanes);
    const Lanes hi = y - kf * c.ln2Hi;
    const Lanes lo = kf * c.ln2Lo;
    const Lanes x = hi - lo;
    const Lanes lost = (hi - x) - lo;

    // expm1(x) on |x| ≤ ln2/2. For |y| < 2^-25 (k = 0) this gives y itself:
    // x²/2 is below half a unit of x.
    const Lanes hfx = c.half * x;
    const Lanes hxs = x * hfx;
    const Lanes r1 = c.one + hxs * (c.q1 + hxs * (c.q2 + hxs * (c.q3 + hxs * (c.q4 + hxs * c.q5))));
    const Lanes t = c.three - r1 * hfx;
    const Lanes e0 = hxs * ((r1 - t) / (c.six - x * t));
    const Lanes unreduced = x - (x * e0 - hxs);

    // expm1(y) = 2^k·(1 + expm1(x)) − 1, grouped per range of k.
    Lanes e = x * (e0 - lost) - lost;
    e = e - hxs;
    const Lanes minusOne = c.half * (x - e) - c.half;                    // k = −1
    const Lanes far = scale(c.one - (e - x), k) - c.one;               // k ≤ −2, k > 56
    const Lanes mid = scale((c.one - powerOfTwo(-k)) - (e - x), k);    // 2 ≤ k < 23
    const Lanes high = scale((x - (e + powerOfTwo(-k))) + c.one, k);   // 23 ≤ k ≤ 56

    Lanes out = k <= -2 || k > 56 ? far : k < 23 ? mid : high;
    out = k == -1 ? minusOne : out;
    return k == 0 ? unreduced : out;
}

}  // namespace tanh_detail

inline Lanes laneTanh(Lanes x) {
    using namespace tanh_detail;
    const LaneMask jx = (LaneMask)x;
    const LaneMask ix = jx & kMagnitude;
    const LaneMask large = ix >= kOne;

    // expm1(2|x|) from 1 up, expm1(−2|x|) below.
    const Constants& c = constants();
    const Lanes t = expm1Lanes((Lanes)((LaneMask)(c.two * (Lanes)ix) | (~large & kSign)), c);
    const Lanes q = (large ? c.two : -t) / (t + c.two);
    Lanes z = large ? c.one - q : q;
    z = ix >= kSaturated ? c.almostOne : z;  // infinities too
    z = (Lanes)((LaneMask)z ^ (jx & kSign));
    z = ix < kTiny ? x * (c.one + x) : z;
    return ix > kInfinity ? x + x : z;  // NaN, quietened
}

// tanh of one value, by the same arithmetic (so that eachFrame's last
// frames get what its lanes would give them).
inline float laneTanh(float x) { return laneTanh(tanh_detail::splat(x))[0]; }

}  // namespace zell
