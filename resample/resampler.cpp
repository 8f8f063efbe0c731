#include "resample/resampler.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace korravellin_resample {

namespace {

// The filter from 44.1 kHz up: cut-off 21.6 kHz, 35 input frames either
// side, Kaiser β 10.5. Passband within 0.07 dB to 20 kHz, stop band 103 dB
// down from 24 kHz: the least taps found to meet 0.1 dB and 100 dB with a
// margin for single-precision sums.
constexpr double kCutoff = 21600.0;
constexpr int kHalfTaps = 35;
constexpr double kBeta = 10.5;
constexpr double kFullBandRate = 44100.0;  // below this the filter scales with the rate

// Exact phases up to this many; a rate needing more (a ratio to 48000 in
// large numbers) interpolates between kGridPhases phases.
constexpr std::int64_t kMaxExactPhases = 1024;
constexpr std::int64_t kGridPhases = 512;

constexpr double kPi = 3.14159265358979323846;

// The windowed sinc at distance d input frames from the output's time.
double tap(double d, double cutoff, int half) {
    const double r = d / half;
    if (std::fabs(r) >= 1.0) return 0.0;
    const double x = 2.0 * cutoff / Resampler::kInputRate * d;
    const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    return sinc * std::cyl_bessel_i(0.0, kBeta * std::sqrt(1.0 - r * r));
}

using Lanes8 = float __attribute__((vector_size(32)));
using Lanes4 = float __attribute__((vector_size(16)));

// The two sums of one output frame in eight partial sums each, lane j
// adding the products of taps j, j + 8, j + 16 …; then neighbouring lanes
// (s0 + s1, s2 + s3, s4 + s5, s6 + s7), those four as (s01 + s45) and
// (s23 + s67), and those two: the order an AVX CPU adds them in fastest.
inline void referenceSums(const float* c, const float* left, const float* right, int taps, float* out) {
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

// The same sums eight lanes at a time (two SSE registers, or one AVX
// register). Taps is the filter's length where it is known when compiling
// (the loop then unrolls), or 0.
template <int Taps>
inline void vectorSums(const float* c, const float* left, const float* right, int taps, float* out) {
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

// Where the next output frame stands: a whole history frame and a phase,
// and how it moves from one output frame to the next.
struct Cursor {
    std::int64_t index;
    std::int64_t phase;
};

struct Stepping {
    std::int64_t phases;  // L
    std::int64_t whole;   // M / L
    std::int64_t part;    // M % L
};

inline void step(Cursor& at, const Stepping& by) {
    at.index += by.whole;
    at.phase += by.part;
    if (at.phase >= by.phases) {
        at.phase -= by.phases;
        ++at.index;
    }
}

// n output frames at exact phases: frame j's window starts at
// left[index], its taps are row `phase` of the coefficients.
template <int Taps>
inline void filterExact(const float* coefficients, int taps, const Stepping& by, const float* left,
                        const float* right, Cursor& cursor, float* outLeft, float* outRight, std::size_t n) {
    Cursor at = cursor;  // in registers: the output stores cannot touch it
    float sums[2];
    for (std::size_t j = 0; j < n; ++j) {
        vectorSums<Taps>(coefficients + at.phase * taps, left + at.index, right + at.index, taps, sums);
        outLeft[j] = sums[0];
        outRight[j] = sums[1];
        step(at, by);
    }
    cursor = at;
}

// The common filter length (from 44.1 kHz up) with its loop unrolled, and
// any other.
void filterExactFrames(const float* coefficients, int taps, const Stepping& by, const float* left,
                       const float* right, Cursor& at, float* outLeft, float* outRight, std::size_t n) {
    if (taps == 72) filterExact<72>(coefficients, taps, by, left, right, at, outLeft, outRight, n);
    else filterExact<0>(coefficients, taps, by, left, right, at, outLeft, outRight, n);
}

#if defined(__x86_64__) && !defined(__AVX__)
// The same as vectorSums<72> on a CPU with AVX, one register a group of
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
        // l0145 l2367 r0145 r2367 of frame j | the same of frame j + 1
        const __m256 q = _mm256_add_ps(_mm256_permute2f128_ps(h0, h1, 0x20), _mm256_permute2f128_ps(h0, h1, 0x31));
        const __m256 w = _mm256_hadd_ps(q, q);  // left, right, left, right of j | of j + 1
        const __m128 w0 = _mm256_castps256_ps128(w);
        const __m128 w1 = _mm256_extractf128_ps(w, 1);
        _mm_store_ss(outLeft + j, w0);
        _mm_store_ss(outRight + j, _mm_shuffle_ps(w0, w0, 1));
        _mm_store_ss(outLeft + j + 1, w1);
        _mm_store_ss(outRight + j + 1, _mm_shuffle_ps(w1, w1, 1));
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
#endif

// Whether this CPU runs the AVX loop for the common filter, found when the
// library is loaded.
bool avxAvailable() {
#if defined(__x86_64__) && !defined(__AVX__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

const bool kAvx = avxAvailable();

}  // namespace

int Resampler::halfTaps(int outputRate) {
    const double scale = std::min(1.0, outputRate / kFullBandRate);
    return static_cast<int>(std::ceil(kHalfTaps / scale - 1e-9));
}

std::int64_t Resampler::minimumDelay(int outputRate, double lookahead) {
    // The last frame output j reads is half its taps after its time:
    // committed input up to (j + 1) · 48000/rate − lookahead must hold it.
    const double ratio = static_cast<double>(kInputRate) / outputRate;
    const double inputDelay = halfTaps(outputRate) + 1.0 + lookahead - ratio;
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::ceil(inputDelay / ratio - 1e-9)));
}

Resampler::Resampler(int outputRate, std::int64_t delayFrames) : outputRate_(outputRate), delay_(delayFrames) {
    if (outputRate < 8000 || delayFrames < 0) throw std::invalid_argument("unsupported resampling");
    const std::int64_t common = std::gcd<std::int64_t>(kInputRate, outputRate);
    ratePhases_ = outputRate / common;
    step_ = kInputRate / common;
    wholeStep_ = step_ / ratePhases_;
    phaseStep_ = step_ % ratePhases_;
    onGrid_ = ratePhases_ > kMaxExactPhases;
    phases_ = onGrid_ ? kGridPhases : ratePhases_;

    const double cutoff = kCutoff * std::min(1.0, outputRate / kFullBandRate);
    half_ = halfTaps(outputRate);
    taps_ = (2 * half_ + 7) / 8 * 8;
    const int pad = taps_ - 2 * half_;
    // Row p holds the taps for an output at phase p / phases_ past a whole
    // frame; on a grid one row more, for the phase of the next frame.
    const std::int64_t rowCount = onGrid_ ? phases_ + 1 : phases_;
    coefficients_.assign(static_cast<std::size_t>(rowCount * taps_), 0.0f);
    std::vector<double> row(static_cast<std::size_t>(taps_));
    for (std::int64_t p = 0; p < rowCount; ++p) {
        const double fraction = static_cast<double>(p) / static_cast<double>(phases_);
        for (int k = pad; k < taps_; ++k)
            row[k] = tap(fraction + half_ - 1 - (k - pad), cutoff, half_);
        // Each phase passes a constant exactly: no image of DC at multiples
        // of 48 kHz.
        const double sum = std::accumulate(row.begin() + pad, row.end(), 0.0);
        for (int k = pad; k < taps_; ++k)
            coefficients_[static_cast<std::size_t>(p * taps_ + k)] = static_cast<float>(row[k] / sum);
    }

    for (std::int64_t p = 0; p < rowCount; ++p) rows_.push_back(coefficients_.data() + p * taps_);

    primed_ = static_cast<std::size_t>(taps_ + (delay_ * step_ + ratePhases_ - 1) / ratePhases_ + 1);
    const std::size_t capacity = primed_ + static_cast<std::size_t>(taps_) + 3 * kMaxCommit;
    for (auto& channel : history_) channel.assign(capacity, 0.0f);
    reset();
}

void Resampler::reset() {
    for (auto& channel : history_) std::fill(channel.begin(), channel.begin() + primed_, 0.0f);
    filled_ = primed_;
    zerosFrom_ = 0;
    skipped_ = 0;
    // Output 0 stands for input time −delay: primed_ − delay · M / L frames
    // into the history.
    const std::int64_t position = static_cast<std::int64_t>(primed_) * ratePhases_ - delay_ * step_;
    index_ = position / ratePhases_;
    phase_ = position % ratePhases_;
}

std::array<float*, 2> Resampler::inputSpace(std::size_t frames) {
    if (filled_ + frames > history_[0].size()) {
        // Keep what the next output's window still reads.
        const auto keepFrom = static_cast<std::size_t>(index_ - half_ + 1 - (taps_ - 2 * half_));
        for (auto& c : history_)
            std::copy(c.begin() + static_cast<std::ptrdiff_t>(keepFrom),
                      c.begin() + static_cast<std::ptrdiff_t>(filled_), c.begin());
        filled_ -= keepFrom;
        zerosFrom_ = zerosFrom_ > keepFrom ? zerosFrom_ - keepFrom : 0;
        index_ -= static_cast<std::int64_t>(keepFrom);
    }
    return {history_[0].data() + filled_, history_[1].data() + filled_};
}

void Resampler::commit(std::size_t frames) {
    const float* left = history_[0].data() + filled_;
    const float* right = history_[1].data() + filled_;
    for (std::size_t k = frames; k > 0; --k)
        if (left[k - 1] != 0.0f || right[k - 1] != 0.0f) {
            zerosFrom_ = filled_ + k;
            break;
        }
    filled_ += frames;
}

void Resampler::advance(std::size_t frames) {
    const std::int64_t n = static_cast<std::int64_t>(frames);
    const std::int64_t phase = phase_ + n * phaseStep_;
    index_ += n * wholeStep_ + phase / ratePhases_;
    phase_ = phase % ratePhases_;
}

std::size_t Resampler::available(std::size_t frames) const {
    // Output frames whose last tap (half_ frames after the whole position)
    // has been committed.
    const std::int64_t last = static_cast<std::int64_t>(filled_) - 1 - half_;
    if (index_ > last) return 0;
    // Outputs n = 0, 1 … have whole positions index_ + floor((phase_ + n·M) / L).
    const std::int64_t reachable = ((last - index_ + 1) * ratePhases_ - phase_ + step_ - 1) / step_;
    return std::min<std::size_t>(frames, static_cast<std::size_t>(reachable));
}

std::size_t Resampler::pull(float* left, float* right, std::size_t frames) {
    const std::size_t n = available(frames);
    std::size_t done = 0;
    while (done < n) {
        const std::int64_t first = index_ - half_ + 1 - (taps_ - 2 * half_);
        if (skipSilence_ && first >= static_cast<std::int64_t>(zerosFrom_)) {
            done += produceSilence(left + done, right + done, n - done);
            break;
        }
        // Up to the first output whose window lies in the trailing zeros.
        std::size_t until = n;
        if (skipSilence_) {
            const std::int64_t zeroIndex = static_cast<std::int64_t>(zerosFrom_) + half_ - 1 + (taps_ - 2 * half_);
            const std::int64_t count = ((zeroIndex - index_) * ratePhases_ - phase_ + step_ - 1) / step_;
            until = std::min<std::size_t>(n, done + static_cast<std::size_t>(std::max<std::int64_t>(count, 1)));
        }
        done += sums_ == Sums::Reference ? produce<true>(left + done, right + done, until - done)
                                         : produce<false>(left + done, right + done, until - done);
    }
    return n;
}

std::size_t Resampler::produceSilence(float* left, float* right, std::size_t frames) {
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    advance(frames);
    skipped_ += static_cast<std::int64_t>(frames);
    return frames;
}

template <bool Reference>
std::size_t Resampler::produce(float* left, float* right, std::size_t frames) {
    // History frame index_ − before is the window's first tap.
    const std::int64_t before = half_ - 1 + (taps_ - 2 * half_);
    const float* l = history_[0].data();
    const float* r = history_[1].data();
    if (!Reference && !onGrid_) {
        Cursor at{index_ - before, phase_};
        const Stepping by{ratePhases_, wholeStep_, phaseStep_};
#if defined(__x86_64__) && !defined(__AVX__)
        if (kAvx && taps_ == 72 && sums_ == Sums::Fastest) avxFilterExactFrames(rows_.data(), by, l, r, at, left, right, frames);
        else filterExactFrames(coefficients_.data(), taps_, by, l, r, at, left, right, frames);
#else
        filterExactFrames(coefficients_.data(), taps_, by, l, r, at, left, right, frames);
#endif
        index_ = at.index + before;
        phase_ = at.phase;
        return frames;
    }
    float sums[2];
    float next[2];
    for (std::size_t j = 0; j < frames; ++j) {
        std::int64_t row = phase_;
        std::int64_t between = 0;  // on a grid: how far towards the next row, of ratePhases_
        if (onGrid_) {
            row = phase_ * phases_ / ratePhases_;
            between = phase_ * phases_ % ratePhases_;
        }
        const float* c = coefficients_.data() + row * taps_;
        const float* wl = l + (index_ - before);
        const float* wr = r + (index_ - before);
        if constexpr (Reference) referenceSums(c, wl, wr, taps_, sums);
        else vectorSums<0>(c, wl, wr, taps_, sums);
        if (onGrid_ && between != 0) {
            if constexpr (Reference) referenceSums(c + taps_, wl, wr, taps_, next);
            else vectorSums<0>(c + taps_, wl, wr, taps_, next);
            const float t = static_cast<float>(between) / static_cast<float>(ratePhases_);
            sums[0] = sums[0] + t * (next[0] - sums[0]);
            sums[1] = sums[1] + t * (next[1] - sums[1]);
        }
        left[j] = sums[0];
        right[j] = sums[1];
        advance(1);
    }
    return frames;
}

}  // namespace korravellin_resample
