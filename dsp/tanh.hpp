// Single-precision tanh, four lanes at a time.
//
// The engine saturates with tanh up to four times a frame (WRATH on both
// channels, the kick drives, OVERDRIVE, COMPRESSOR), and the C library's
// tanhf costs about a hundred instructions a call. This computes the same
// function the same way, four arguments at once, with every case of the
// scalar routine worked out in all lanes and the right one picked per lane.
// On x86-64 with glibc (checked there for every one of the 2^32 inputs by
// bench/tanh_exhaustive.cpp) it returns what std::tanh(float) returns, bit
// for bit; and since it is plain float arithmetic with nothing fused, it
// returns the same on every machine, whichever C library the host brings.
//
// The method: tanh(x) = sign(x)·z with, for a = |x|,
//   a < 2^-55:      x·(1 + x)
//   2^-55 ≤ a < 1:  z = −t/(t + 2), t = expm1(−2a)
//   1 ≤ a < 22:     z = 1 − 2/(t + 2), t = expm1(2a)
//   22 ≤ a:         z = 1
//   ±inf, NaN:      1/x ± 1 (±1, or the NaN itself)
// and expm1(y) for the y those give (−2 < y < 0 or 2 ≤ y < 44): reduce
// y = k·ln2 + r with ln2 split in a high part whose product with k is exact
// and a low part, approximate expm1(r) by a rational function of r²/2 with
// a fifth-degree polynomial, and put k back into the exponent in the way
// that loses least for each range of k.
#pragma once

#include <cstdint>

namespace zell {

using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));  // all ones where true

namespace tanh_detail {

constexpr std::int32_t kMagnitude = 0x7fffffff;
constexpr std::int32_t kInfinity = 0x7f800000;
constexpr std::int32_t kOne = 0x3f800000;          // 1
constexpr std::int32_t kSaturated = 0x41b00000;    // 22: tanh is 1 in float from here
constexpr std::int32_t kTiny = 0x24000000;         // 2^-55: tanh(x) is x from here down
constexpr std::int32_t kExpm1Tiny = 0x33000000;    // 2^-25: expm1(y) is y from here down
constexpr std::int32_t kHalfLn2 = 0x3eb17218;      // ln2/2: below, no reduction
constexpr std::int32_t kOneAndHalfLn2 = 0x3f851592;  // 1.5·ln2: below, k = ±1

constexpr float kLn2Hi = 6.9313812256e-01f;  // 0x3f317180, few bits: k·kLn2Hi is exact
constexpr float kLn2Lo = 9.0580006145e-06f;  // 0x3717f7d1
constexpr float kInvLn2 = 1.4426950216e+00f;
constexpr float kQ1 = -3.3333335072e-02f;
constexpr float kQ2 = 1.5873016091e-03f;
constexpr float kQ3 = -7.9365076090e-05f;
constexpr float kQ4 = 4.0082177293e-06f;
constexpr float kQ5 = -2.0109921195e-07f;
constexpr float kAlmostOne = 1.0f - 1.0e-30f;  // what 1 − tiny rounds to: 1

inline Lanes splat(float v) { return Lanes{v, v, v, v}; }
inline LaneMask splat(std::int32_t v) { return LaneMask{v, v, v, v}; }

// 2^k, k being in float's normal exponent range.
inline Lanes powerOfTwo(LaneMask k) { return (Lanes)((k + 0x7f) << 23); }

// y·2^k by adding k to y's exponent (y normal, the result too).
inline Lanes scale(Lanes y, LaneMask k) { return (Lanes)((LaneMask)y + (k << 23)); }

// expm1(y) for −2 < y < 0 and 2 ≤ y < 44, lanes outside those left to the
// caller to discard.
inline Lanes expm1Lanes(Lanes y) {
    const LaneMask hy = (LaneMask)y & kMagnitude;
    const LaneMask negative = (LaneMask)y < 0;

    // y = k·ln2 + (hi − lo), and c what hi − lo lost.
    const LaneMask nearest = __builtin_convertvector(
        kInvLn2 * y + (negative ? splat(-0.5f) : splat(0.5f)), LaneMask);
    const LaneMask near = negative ? splat(-1) : splat(1);
    const LaneMask k = hy > kHalfLn2 ? (hy < kOneAndHalfLn2 ? near : nearest) : splat(0);
    const Lanes kf = __builtin_convertvector(k, Lanes);
    const Lanes hi = y - kf * kLn2Hi;
    const Lanes lo = kf * kLn2Lo;
    const Lanes x = hi - lo;
    const Lanes c = (hi - x) - lo;

    // expm1(x) on |x| ≤ ln2/2.
    const Lanes hfx = 0.5f * x;
    const Lanes hxs = x * hfx;
    const Lanes r1 = 1.0f + hxs * (kQ1 + hxs * (kQ2 + hxs * (kQ3 + hxs * (kQ4 + hxs * kQ5))));
    const Lanes t = 3.0f - r1 * hfx;
    const Lanes e0 = hxs * ((r1 - t) / (6.0f - x * t));
    const Lanes unreduced = x - (x * e0 - hxs);

    // expm1(y) = 2^k·(1 + expm1(x)) − 1, grouped per range of k.
    Lanes e = x * (e0 - c) - c;
    e = e - hxs;
    const Lanes minusOne = 0.5f * (x - e) - 0.5f;                          // k = −1
    const Lanes far = scale(1.0f - (e - x), k) - 1.0f;                     // k ≤ −2, k > 56
    const Lanes mid = scale((1.0f - powerOfTwo(-k)) - (e - x), k);         // 2 ≤ k < 23
    const Lanes high = scale((x - (e + powerOfTwo(-k))) + 1.0f, k);        // 23 ≤ k ≤ 56

    Lanes out = k <= -2 || k > 56 ? far : k < 23 ? mid : high;
    out = k == -1 ? minusOne : out;
    out = k == 0 ? unreduced : out;
    return hy < kExpm1Tiny ? y : out;
}

}  // namespace tanh_detail

inline Lanes tanhLanes(Lanes x) {
    using namespace tanh_detail;
    const LaneMask jx = (LaneMask)x;
    const LaneMask ix = jx & kMagnitude;
    const LaneMask negative = jx < 0;
    const Lanes a = (Lanes)ix;

    const LaneMask large = ix >= kOne;
    const Lanes t = expm1Lanes(large ? 2.0f * a : -2.0f * a);
    const Lanes q = (large ? splat(2.0f) : -t) / (t + 2.0f);
    Lanes z = large ? 1.0f - q : q;
    z = ix >= kSaturated ? splat(kAlmostOne) : z;
    z = negative ? -z : z;
    z = ix < kTiny ? x * (1.0f + x) : z;
    const Lanes nonFinite = negative ? 1.0f / x - 1.0f : 1.0f / x + 1.0f;
    return ix >= kInfinity ? nonFinite : z;
}

// tanh of one value, by the same arithmetic.
inline float tanhOne(float x) { return tanhLanes(tanh_detail::splat(x))[0]; }

// The first n (at most 4) of p[0 …] in lanes, the lanes past n holding 0.
inline Lanes loadLanes(const float* p, int n) {
    Lanes x = {};
    if (n >= 4) {
        __builtin_memcpy(&x, p, sizeof x);
    } else {
        for (int j = 0; j < n; ++j) x[j] = p[j];
    }
    return x;
}

// The first n (at most 4) lanes of x into p[0 …].
inline void storeLanes(float* p, Lanes x, int n) {
    if (n >= 4) {
        __builtin_memcpy(p, &x, sizeof x);
    } else {
        for (int j = 0; j < n; ++j) p[j] = x[j];
    }
}

// out[i] = f(in[i]) for i in 0 … n − 1, four at a time (in may be out): f
// maps Lanes to Lanes and must treat each lane on its own, so that every
// value goes through exactly the operations a one-at-a-time loop gives it.
template <class F>
void mapLanes(const float* in, float* out, int n, F f) {
    for (int i = 0; i < n; i += 4) storeLanes(out + i, f(loadLanes(in + i, n - i)), n - i);
}

}  // namespace zell
