// The resampler alone: what it does to sines and a sweep fed at 48 kHz
// (passband, aliasing, images), its vector sums against the plain ones, the
// silence it skips against the silence it would compute, and its timing.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "host/plugin_host.hpp"
#include "knobs/knob_tables.hpp"
#include "resample/resampler.hpp"

namespace {

using korravellin_resample::Resampler;

constexpr double kPi = 3.14159265358979323846;

struct Stereo {
    std::vector<float> left, right;
};

// Feeds the input in pieces of `piece` frames, pulling up to `pull` frames
// after each, then zeros until `frames` output frames are out.
Stereo resample(Resampler& resampler, const std::vector<float>& left, const std::vector<float>& right,
                std::size_t frames, std::size_t piece = 24, std::size_t pull = 128) {
    Stereo out;
    std::vector<float> l(pull), r(pull);
    std::size_t fed = 0;
    while (out.left.size() < frames) {
        const std::size_t n = std::min(piece, std::max<std::size_t>(left.size(), fed + piece) - fed);
        const auto space = resampler.inputSpace(n);
        for (std::size_t k = 0; k < n; ++k) {
            space[0][k] = fed + k < left.size() ? left[fed + k] : 0.0f;
            space[1][k] = fed + k < right.size() ? right[fed + k] : 0.0f;
        }
        resampler.commit(n);
        fed += n;
        for (std::size_t got; (got = resampler.pull(l.data(), r.data(), std::min(pull, frames - out.left.size()))) > 0;) {
            out.left.insert(out.left.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(got));
            out.right.insert(out.right.end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(got));
        }
    }
    return out;
}

std::vector<float> sine(double frequency, std::size_t frames) {
    std::vector<float> x(frames);
    for (std::size_t k = 0; k < frames; ++k)
        x[k] = static_cast<float>(std::sin(2.0 * kPi * frequency * static_cast<double>(k) / 48000.0));
    return x;
}

// Amplitude spectrum of x[from, from + n) under a Kaiser window (β 18: side
// lobes some 170 dB down, main lobe ±6 bins), scaled so that a sine of
// amplitude A reads A at its frequency.
struct Spectrum {
    double binHz;
    std::vector<double> amplitude;
};

double besselI0(double x) { return std::cyl_bessel_i(0.0, x); }

Spectrum spectrum(const std::vector<float>& x, std::size_t from, std::size_t n, double rate) {
    std::vector<float> in(n);
    std::vector<std::complex<float>> bins(n / 2 + 1);
    double windowSum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double r = 2.0 * static_cast<double>(k) / static_cast<double>(n - 1) - 1.0;
        const double w = besselI0(18.0 * std::sqrt(1.0 - r * r)) / besselI0(18.0);
        windowSum += w;
        in[k] = static_cast<float>(w * x[from + k]);
    }
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data(),
                                            reinterpret_cast<fftwf_complex*>(bins.data()), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    Spectrum s{rate / static_cast<double>(n), std::vector<double>(bins.size())};
    for (std::size_t k = 0; k < bins.size(); ++k) s.amplitude[k] = 2.0 * std::abs(bins[k]) / windowSum;
    return s;
}

// The sine's own amplitude at f: one windowed DFT bin, exactly on f.
double amplitudeAt(const std::vector<float>& x, std::size_t from, std::size_t n, double f, double rate) {
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double r = 2.0 * static_cast<double>(k) / static_cast<double>(n - 1) - 1.0;
        const double w = besselI0(18.0 * std::sqrt(1.0 - r * r)) / besselI0(18.0);
        windowSum += w;
        sum += w * x[from + k] * std::polar(1.0, -2.0 * kPi * f * static_cast<double>(k) / rate);
    }
    return 2.0 * std::abs(sum) / windowSum;
}

double decibels(double amplitude) { return 20.0 * std::log10(amplitude + 1e-30); }

class ResampleRate : public testing::TestWithParam<int> {};

// Full-scale sines from 20 Hz to 23.9 kHz: those up to 20 kHz come out
// within 0.1 dB; nothing else appears in 0 … 20 kHz above −100 dB, and
// above 24 kHz (where an interpolated signal has only images) nothing above
// −100 dB either.
TEST_P(ResampleRate, PassesTheAudibleBandFlatAndLeavesNoAliasOrImageAbove100dBDown) {
    const int rate = GetParam();
    const std::size_t n = 32768;
    const std::size_t from = static_cast<std::size_t>(rate) / 10;  // past the start
    const double tones[] = {20.0,    997.0,   5003.0,  11025.0, 15000.0, 19000.0, 19997.0,
                            20000.0, 20600.0, 21700.0, 22500.0, 23300.0, 23900.0};
    for (const double f : tones) {
        Resampler resampler(rate, 0);
        const std::vector<float> x = sine(f, 48000);
        const Stereo out = resample(resampler, x, x, from + n);
        if (f <= 20000.0) {
            EXPECT_NEAR(decibels(amplitudeAt(out.left, from, n, f, rate)), 0.0, 0.1) << f << " Hz at " << rate;
        }

        const Spectrum s = spectrum(out.left, from, n, rate);
        double worst = 0.0, worstAt = 0.0;
        for (std::size_t k = 0; k < s.amplitude.size(); ++k) {
            const double hz = static_cast<double>(k) * s.binHz;
            const bool checked = hz <= 20000.0 || (rate > 48000 && hz >= 24000.0);
            if (!checked || std::fabs(hz - f) < 12 * s.binHz) continue;
            if (s.amplitude[k] > worst) {
                worst = s.amplitude[k];
                worstAt = hz;
            }
        }
        EXPECT_LT(decibels(worst), -100.0) << "a " << f << " Hz sine at " << rate << " Hz: " << worstAt << " Hz";
    }
}

// A sweep from 20 Hz to 23.99 kHz: every frame of the output above 24 kHz
// (images only) stays 100 dB down.
TEST_P(ResampleRate, ASweepLeavesNoImageAbove24kHz) {
    const int rate = GetParam();
    if (rate < 48000) GTEST_SKIP() << "decimated: nothing lies above 24 kHz";
    const std::size_t frames48 = 96000;
    std::vector<float> x(frames48);
    const double f0 = 20.0, f1 = 23990.0, seconds = frames48 / 48000.0;
    for (std::size_t k = 0; k < frames48; ++k) {
        const double t = static_cast<double>(k) / 48000.0;
        x[k] = static_cast<float>(std::sin(2.0 * kPi * (f0 * t + (f1 - f0) * t * t / (2.0 * seconds))));
    }
    Resampler resampler(rate, 0);
    const std::size_t total = frames48 * static_cast<std::size_t>(rate) / 48000;
    const Stereo out = resample(resampler, x, x, total);
    const std::size_t n = 4096;
    double worst = 0.0;
    for (std::size_t from = 0; from + n <= total; from += n / 2) {
        const Spectrum s = spectrum(out.left, from, n, rate);
        for (std::size_t k = static_cast<std::size_t>(std::ceil(24000.0 / s.binHz)) + 8; k < s.amplitude.size(); ++k)
            worst = std::max(worst, s.amplitude[k]);
    }
    EXPECT_LT(decibels(worst), -100.0) << rate;
}

INSTANTIATE_TEST_SUITE_P(Rates, ResampleRate, testing::Values(44100, 88200, 96000),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

// Output frame j stands for input time j · 48000 / rate − delay: a click at
// input frame 4800 peaks at output frame 4800 · rate / 48000 + delay, at
// every delay and rate, the ones whose ratio is not a small fraction too.
TEST(Resample, AClickComesOutWhereTheDelaySays) {
    for (const int rate : {8000, 22050, 44100, 88200, 96000, 176400, 384000, 44000, 8001, 383999}) {
        for (const std::int64_t delay : {std::int64_t{0}, std::int64_t{57}}) {
            Resampler resampler(rate, delay);
            std::vector<float> click(9600, 0.0f);
            click[4800] = 1.0f;
            const double expected = 4800.0 * rate / 48000.0 + static_cast<double>(delay);
            const Stereo out = resample(resampler, click, click, static_cast<std::size_t>(expected) + 2000, 7, 33);
            // The peak of the interpolated click, between the two largest frames.
            const auto peak = std::max_element(out.left.begin(), out.left.end()) - out.left.begin();
            const double a = out.left[peak - 1], b = out.left[peak], c = out.left[peak + 1];
            const double vertex = static_cast<double>(peak) + 0.5 * (a - c) / (a - 2.0 * b + c);
            EXPECT_NEAR(vertex, expected, 0.05) << rate << " Hz, delay " << delay;
            EXPECT_EQ(out.left, out.right);
        }
    }
}

// The vector sums (with AVX where this CPU has it, and without) give the
// plain sums' bits, at exact phases, on a grid of phases, and in the longer
// filters of low rates.
TEST(Resample, VectorSumsAreThePlainSumsBitForBit) {
    std::mt19937 random(20);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> left(20000), right(20000);
    for (std::size_t k = 0; k < left.size(); ++k) {
        left[k] = value(random);
        right[k] = k % 97 < 30 ? 0.0f : value(random) * 1e-3f;
    }
    for (const int rate : {44100, 88200, 96000, 22050, 8000, 8001, 384000}) {
        std::vector<Stereo> outs;
        for (const auto sums : {Resampler::Sums::Reference, Resampler::Sums::Vector, Resampler::Sums::Fastest}) {
            Resampler resampler(rate, 11);
            resampler.useSums(sums);
            outs.push_back(resample(resampler, left, right, left.size() * static_cast<std::size_t>(rate) / 48000, 24,
                                    100));
        }
        for (std::size_t i = 1; i < outs.size(); ++i) {
            ASSERT_EQ(outs[i].left.size(), outs[0].left.size());
            EXPECT_EQ(std::memcmp(outs[i].left.data(), outs[0].left.data(), outs[0].left.size() * sizeof(float)), 0)
                << rate << " Hz, sums " << i;
            EXPECT_EQ(std::memcmp(outs[i].right.data(), outs[0].right.data(), outs[0].right.size() * sizeof(float)), 0)
                << rate << " Hz, sums " << i;
        }
    }
}

// A hit of the real engine into HALL, whose tail ends in exact zeros (the
// engine snaps its memories to 0): resampled with the silence skipped, it
// is what resampling every frame gives, to the bit, and the skip did run.
TEST(Resample, SkippedSilenceIsTheSilenceTheFilterWouldCompute) {
    zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, nullptr, nullptr);
    zellhost::EnginePtr engine = plugin.createEngine();
    zellhost::EngineSession session(*engine);
    engine->start();
    session.global(zell::kLamp) = 1.0f / 7.0f;  // HALL
    session.global(zell::kSmoke) = 0.0f;
    for (int d = 0; d < zell::kDrumCount; ++d) session.rub(d) = 1.0f;
    Stereo render;
    engine->trigger(zell::kClap, 1.0f);
    session.render(48000 * 8, render.left, render.right);
    // Another hit after the silence: the skip must end where sound returns.
    engine->trigger(zell::kClosedHat, 1.0f);
    session.render(48000, render.left, render.right);
    long lastSound = -1;
    for (long k = 0; k < 48000 * 8; ++k)
        if (render.left[k] != 0.0f || render.right[k] != 0.0f) lastSound = k;
    ASSERT_GT(lastSound, 4800) << "the hit sounded";
    ASSERT_LT(lastSound, 48000 * 7) << "its tail ended";

    for (const int rate : {44100, 96000, 8001}) {
        const std::size_t frames = render.left.size() * static_cast<std::size_t>(rate) / 48000;
        Resampler skipping(rate, 30), computing(rate, 30);
        computing.skipSilence(false);
        const Stereo a = resample(skipping, render.left, render.right, frames);
        const Stereo b = resample(computing, render.left, render.right, frames);
        EXPECT_GT(skipping.skippedFrames(), static_cast<std::int64_t>(rate)) << rate;
        EXPECT_EQ(computing.skippedFrames(), 0);
        EXPECT_EQ(std::memcmp(a.left.data(), b.left.data(), frames * sizeof(float)), 0) << rate;
        EXPECT_EQ(std::memcmp(a.right.data(), b.right.data(), frames * sizeof(float)), 0) << rate;
        const auto second = a.left.begin() + 8 * rate;
        EXPECT_GT(*std::max_element(second, second + rate / 2), 0.01f) << "the second hit plays";
    }
}

}  // namespace
