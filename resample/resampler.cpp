#include "resample/resampler.hpp"

#include "resample/window_sums.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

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

void Resampler::silence() {
    for (auto& channel : history_) std::fill(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(filled_), 0.0f);
    zerosFrom_ = 0;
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
        filterFrames(rows_.data(), taps_, {ratePhases_, wholeStep_, phaseStep_}, l, r, at, left, right, frames,
                     sums_ == Sums::Fastest);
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
        else vectorSums(c, wl, wr, taps_, sums);
        if (onGrid_ && between != 0) {
            if constexpr (Reference) referenceSums(c + taps_, wl, wr, taps_, next);
            else vectorSums(c + taps_, wl, wr, taps_, next);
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
