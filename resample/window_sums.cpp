#include "resample/window_sums.hpp"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korravellin_resample {

// The order of the additions is the one an AVX CPU does fastest (two
// horizontal adds and one between halves).
void referenceSums(const float* c, const float* left, const float* right, int taps, float* out) {
    float s[2][8] = {};
    for (int k = 0; k < taps; k += 8)
        for (int j = 0; j < 8; ++j) {
            s[0][j] = s[0][j] + c[k + j] * left[k + j];
            s[1][j] = s[1][j] + c[k + j] * right[k + j];
        }
    for (int ch = 0; ch < 2; ++ch) {
        const float s01 = s[ch][0] + s[ch][1], s23 = s[ch][2] + s[ch][3];
        const float s45 = s[ch][4] + s[ch][5], s67 = s[ch][6] + s[ch][7];
        out[ch] = (s01 + s45) + (s23 + s67);
    }
}

namespace {

using Lanes8 = float __attribute__((vector_size(32)));
using Lanes4 = float __attribute__((vector_size(16)));

// The same sums eight lanes at a time (two SSE or NEON registers). Taps is
// the filter's length where it is known when compiling (the loop then
// unrolls), or 0.
template <int Taps>
inline void laneSums(const float* c, const float* left, const float* right, int taps, float* out) {
    if constexpr (Taps != 0) taps = Taps;
    Lanes8 l = {}, r = {};
#pragma GCC unroll 16
    for (int k = 0; k < taps; k += 8) {
        Lanes8 cv, lv, rv;
        std::memcpy(&cv, c + k, sizeof cv);
        std::memcpy(&lv, left + k, sizeof lv);
        std::memcpy(&rv, right + k, sizeof rv);
        l = l + cv * lv;
        r = r + cv * rv;
    }
    // {l01, l23, r01, r23 | l45, l67, r45, r67}: one horizontal add.
    const Lanes8 h = __builtin_shufflevector(l, r, 0, 2, 8, 10, 4, 6, 12, 14) +
                     __builtin_shufflevector(l, r, 1, 3, 9, 11, 5, 7, 13, 15);
    const Lanes4 q = __builtin_shufflevector(h, h, 0, 1, 2, 3) + __builtin_shufflevector(h, h, 4, 5, 6, 7);
    out[0] = q[0] + q[1];
    out[1] = q[2] + q[3];
}

// n output frames: frame j's window starts at left[index], its taps are
// rows[phase].
template <int Taps>
inline void filterExact(const float* const* rows, int taps, const Stepping& by, const float* left,
                        const float* right, Cursor& cursor, float* outLeft, float* outRight, std::size_t n) {
    Cursor at = cursor;  // in registers: the output stores cannot touch it
    float sums[2];
    for (std::size_t j = 0; j < n; ++j) {
        laneSums<Taps>(rows[at.phase], left + at.index, right + at.index, taps, sums);
        outLeft[j] = sums[0];
        outRight[j] = sums[1];
        step(at, by);
    }
    cursor = at;
}

// The common filter length (from 44.1 kHz up) with its loop unrolled, and
// any other.
void portableFrames(const float* const* rows, int taps, const Stepping& by, const float* left,
                    const float* right, Cursor& at, float* outLeft, float* outRight, std::size_t n) {
    if (taps == 72) filterExact<72>(rows, taps, by, left, right, at, outLeft, outRight, n);
    else filterExact<0>(rows, taps, by, left, right, at, outLeft, outRight, n);
}

#if defined(__x86_64__) && !defined(__AVX__)
// The same as laneSums<72> on a CPU with AVX, one register a group of
// eight and the pairwise additions as horizontal adds: the same operations
// in the same order, so the same bits, in fewer instructions. Two output
// frames at a time share the last additions.
__attribute__((target("avx"))) inline __m256 avxHalfSums72(const float* c, const float* left,
                                                           const float* right) {
    __m256 l = _mm256_setzero_ps();
    __m256 r = _mm256_setzero_ps();
#pragma GCC unroll 9
    for (int k = 0; k < 72; k += 8) {
        __m256 cv = _mm256_loadu_ps(c + k);
        // Kept in a register: the compiler would rather read it twice from
        // memory than read the samples as the multiplies' memory operands.
        asm("" : "+x"(cv));
        l = _mm256_add_ps(l, _mm256_mul_ps(cv, _mm256_loadu_ps(left + k)));
        r = _mm256_add_ps(r, _mm256_mul_ps(cv, _mm256_loadu_ps(right + k)));
    }
    return _mm256_hadd_ps(l, r);  // l01 l23 r01 r23 | l45 l67 r45 r67
}

// Two output frames from their half sums: the last additions shared, then
// left and right of each stored.
__attribute__((target("avx"))) inline void storePair(__m256 h0, __m256 h1, float* outLeft, float* outRight) {
    // l0145 l2367 r0145 r2367 of the first frame | the same of the second
    const __m256 q = _mm256_add_ps(_mm256_permute2f128_ps(h0, h1, 0x20), _mm256_permute2f128_ps(h0, h1, 0x31));
    const __m256 w = _mm256_hadd_ps(q, q);  // left, right, left, right of the first | of the second
    const __m128 w0 = _mm256_castps256_ps128(w);
    const __m128 w1 = _mm256_extractf128_ps(w, 1);
    _mm_store_ss(outLeft, w0);
    _mm_store_ss(outRight, _mm_shuffle_ps(w0, w0, 1));
    _mm_store_ss(outLeft + 1, w1);
    _mm_store_ss(outRight + 1, _mm_shuffle_ps(w1, w1, 1));
}

__attribute__((target("avx"))) void avxFilterExactFrames(const float* const* rows, const Stepping& by,
                                                          const float* left, const float* right, Cursor& cursor,
                                                          float* outLeft, float* outRight, std::size_t n) {
    Cursor at = cursor;
    std::size_t j = 0;
    for (; j + 2 <= n; j += 2) {
        const __m256 h0 = avxHalfSums72(rows[at.phase], left + at.index, right + at.index);
        step(at, by);
        const __m256 h1 = avxHalfSums72(rows[at.phase], left + at.index, right + at.index);
        step(at, by);
        storePair(h0, h1, outLeft + j, outRight + j);
    }
    for (; j < n; ++j) {
        const __m256 h = avxHalfSums72(rows[at.phase], left + at.index, right + at.index);
        const __m128 q = _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
        const __m128 w = _mm_hadd_ps(q, q);
        _mm_store_ss(outLeft + j, w);
        _mm_store_ss(outRight + j, _mm_shuffle_ps(w, w, 1));
        step(at, by);
    }
    cursor = at;
}

// Twice the input rate (96 kHz: two phases, whole step 0, part 1): each
// pair of outputs, phase 0 then phase 1, reads the same window, so the
// first row is read once for the whole run and the cursor steps once a
// pair. The same operations in the same order as avxFilterExactFrames, so
// the same bits.
__attribute__((target("avx"))) void avxTwoPhaseFrames(const float* const* rows, const Stepping& by,
                                                       const float* left, const float* right, Cursor& cursor,
                                                       float* outLeft, float* outRight, std::size_t n) {
    std::size_t j = 0;
    if (cursor.phase != 0) {  // an odd start: one output on its own
        avxFilterExactFrames(rows, by, left, right, cursor, outLeft, outRight, 1);
        j = 1;
    }
    Cursor at = cursor;
    __m256 first[9];
    for (int g = 0; g < 9; ++g) first[g] = _mm256_loadu_ps(rows[0] + 8 * g);
    const float* second = rows[1];
    for (; j + 2 <= n; j += 2) {
        const float* l = left + at.index;
        const float* r = right + at.index;
        __m256 l0 = _mm256_setzero_ps(), r0 = _mm256_setzero_ps();
        __m256 l1 = _mm256_setzero_ps(), r1 = _mm256_setzero_ps();
#pragma GCC unroll 9
        for (int g = 0; g < 9; ++g) {
            __m256 c1 = _mm256_loadu_ps(second + 8 * g);
            // Kept in a register, as in avxHalfSums72.
            asm("" : "+x"(c1));
            l0 = _mm256_add_ps(l0, _mm256_mul_ps(first[g], _mm256_loadu_ps(l + 8 * g)));
            r0 = _mm256_add_ps(r0, _mm256_mul_ps(first[g], _mm256_loadu_ps(r + 8 * g)));
            l1 = _mm256_add_ps(l1, _mm256_mul_ps(c1, _mm256_loadu_ps(l + 8 * g)));
            r1 = _mm256_add_ps(r1, _mm256_mul_ps(c1, _mm256_loadu_ps(r + 8 * g)));
        }
        const __m256 h0 = _mm256_hadd_ps(l0, r0);
        const __m256 h1 = _mm256_hadd_ps(l1, r1);
        storePair(h0, h1, outLeft + j, outRight + j);
        ++at.index;
    }
    cursor = at;
    if (j < n) avxFilterExactFrames(rows, by, left, right, cursor, outLeft + j, outRight + j, n - j);
}

// Whether this CPU runs the AVX loop, found when the library is loaded.
bool avxAvailable() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

const bool kAvx = avxAvailable();
#endif

}  // namespace

void vectorSums(const float* taps, const float* left, const float* right, int count, float* out) {
    laneSums<0>(taps, left, right, count, out);
}

void filterFrames(const float* const* rows, int count, const Stepping& by, const float* left,
                  const float* right, Cursor& at, float* outLeft, float* outRight, std::size_t n,
                  bool fastest) {
#if defined(__x86_64__) && !defined(__AVX__)
    if (fastest && kAvx && count == 72) {
        if (by.phases == 2 && by.whole == 0 && by.part == 1)
            return avxTwoPhaseFrames(rows, by, left, right, at, outLeft, outRight, n);
        return avxFilterExactFrames(rows, by, left, right, at, outLeft, outRight, n);
    }
#endif
    (void)fastest;
    portableFrames(rows, count, by, left, right, at, outLeft, outRight, n);
}

}  // namespace korravellin_resample
