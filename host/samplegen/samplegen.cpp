// samplegen OUTDIR: synthesises the demo's cymbal samples, ride.wav and
// crash.wav, into OUTDIR, so the demo has something to play on the sample
// voices without shipping recorded audio. The output is the same, byte for
// byte, on every run: one fixed seed per sound and no clock anywhere.
//
// Each cymbal is the sum of three layers, each scaled to a peak of 1 before
// its mix level is applied:
//   partials  sine modes at fixed inharmonic frequencies, each with its own
//             exponential decay; a twin a few Hz above a mode beats against it,
//             which is the shimmer. The sum goes through a tanh: a struck plate
//             is stiffer the harder it rings, so the loud start is denser
//             (intermodulation) than the quiet tail. A high-pass after it
//             keeps the difference tones from rumbling.
//   wash      white noise, high-passed, a band-pass emphasis over a share of
//             the plain high-passed noise, then a low-pass whose cut-off
//             glides down: a cymbal loses its brightest energy first.
//   tick      the stick: a few milliseconds of high-passed noise.
// Envelopes are (1 - e^(-t/attack)) · e^(-t/decay): an attack of a few
// milliseconds is the short swell of a struck cymbal blooming.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "dsp/svf.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kPeakDbfs = -3.0;          // every file is normalised to this peak
constexpr double kOnsetSeconds = 0.0005;    // raised-cosine fade-in: the first sample is 0
constexpr double kFadeSeconds = 0.06;       // raised-cosine fade-out over the last frames
constexpr float kButterworth = 1.4142135f;  // Svf damping for a maximally flat response

using Signal = std::vector<double>;

// One sine mode. beatHz > 0 adds a twin beatHz above it at twinLevel of its
// level; the pair's sum swells and dips beatHz times a second.
struct Partial {
    double hz;
    double level;
    double decaySeconds;  // time constant of its exponential decay
    double beatHz = 0.0;
};

struct Cymbal {
    const char* fileName;
    double seconds;  // file length; the last kFadeSeconds fade out
    std::uint32_t seed;

    std::vector<Partial> partials;
    double twinLevel;
    double partialAttack;  // s
    double drive;          // tanh drive on the partial sum (peak 1 before it)
    double partialHighPassHz;
    double partialLevel;

    double washHighPassHz;
    double washBandHz;        // centre of the band-pass emphasis
    double washBandQ;
    double washBroadLevel;    // share of plain high-passed noise beside the band
    double washTopStartHz;    // low-pass cut-off at the strike ...
    double washTopEndHz;      // ... gliding down towards this
    double washGlideSeconds;  // time constant of the glide
    double washAttack;        // s
    double washDecay;         // s
    double washLevel;

    double tickHighPassHz;
    double tickDecay;  // s
    double tickLevel;
};

// Uniform in [0, 1), from the generator's raw bits: std::mt19937 is the same
// sequence everywhere, the standard distributions are not.
double unit(std::mt19937& rng) { return rng() * 0x1p-32; }

double bipolar(std::mt19937& rng) { return 2.0 * unit(rng) - 1.0; }

double envelope(double t, double attack, double decay) {
    return (1.0 - std::exp(-t / attack)) * std::exp(-t / decay);
}

void scaleToPeak(Signal& signal, double peak) {
    double largest = 0.0;
    for (double x : signal) largest = std::max(largest, std::abs(x));
    if (largest > 0.0)
        for (double& x : signal) x *= peak / largest;
}

Signal renderPartials(const Cymbal& c, std::mt19937& rng, std::size_t frames) {
    Signal bus(frames, 0.0);
    auto addMode = [&](double hz, double level, double decay) {
        const double phase = kTwoPi * unit(rng);  // random phases keep the crest factor low
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            const double amplitude = level * envelope(t, c.partialAttack, decay);
            bus[i] += amplitude * std::sin(kTwoPi * hz * t + phase);
        }
    };
    for (const Partial& p : c.partials) {
        addMode(p.hz, p.level, p.decaySeconds);
        if (p.beatHz > 0.0) addMode(p.hz + p.beatHz, p.level * c.twinLevel, p.decaySeconds);
    }
    scaleToPeak(bus, 1.0);
    zell::Svf highPass;
    highPass.setCoefficients(zell::svfGain(static_cast<float>(c.partialHighPassHz)), kButterworth);
    for (double& x : bus) {
        const float driven = static_cast<float>(std::tanh(c.drive * x));
        x = highPass.highPass(driven, highPass.step(driven));
    }
    scaleToPeak(bus, 1.0);
    return bus;
}

// High-passed white noise, shaped per frame.
template <class Shape>
Signal renderNoise(std::mt19937& rng, std::size_t frames, double highPassHz, Shape shape) {
    zell::Svf highPass;
    highPass.setCoefficients(zell::svfGain(static_cast<float>(highPassHz)), kButterworth);
    Signal out(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const float x = static_cast<float>(bipolar(rng));
        const float y = highPass.highPass(x, highPass.step(x));
        out[i] = shape(static_cast<double>(i) / kRate, y);
    }
    return out;
}

Signal renderWash(const Cymbal& c, std::mt19937& rng, std::size_t frames) {
    zell::Svf band;
    zell::Svf top;
    band.setCoefficients(zell::svfGain(static_cast<float>(c.washBandHz)),
                         static_cast<float>(1.0 / c.washBandQ));
    Signal wash = renderNoise(rng, frames, c.washHighPassHz, [&](double t, float x) {
        const float coloured = band.step(x).band + static_cast<float>(c.washBroadLevel) * x;
        const double glide = std::exp(-t / c.washGlideSeconds);
        const double cutOff = c.washTopEndHz + (c.washTopStartHz - c.washTopEndHz) * glide;
        top.setCoefficients(zell::svfGain(static_cast<float>(cutOff)), kButterworth);
        return top.step(coloured).low * envelope(t, c.washAttack, c.washDecay);
    });
    scaleToPeak(wash, 1.0);
    return wash;
}

Signal renderTick(const Cymbal& c, std::mt19937& rng, std::size_t frames) {
    Signal tick = renderNoise(rng, frames, c.tickHighPassHz, [&](double t, float x) {
        return x * std::exp(-t / c.tickDecay);
    });
    scaleToPeak(tick, 1.0);
    return tick;
}

Signal render(const Cymbal& c) {
    const std::size_t frames = static_cast<std::size_t>(std::lround(c.seconds * kRate));
    std::mt19937 rng(c.seed);
    const Signal partials = renderPartials(c, rng, frames);
    const Signal wash = renderWash(c, rng, frames);
    const Signal tick = renderTick(c, rng, frames);

    Signal out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = c.partialLevel * partials[i] + c.washLevel * wash[i] + c.tickLevel * tick[i];

    // Raised-cosine ends: no step at the start, and the tail (already some
    // 60 dB down) reaches exact silence before the file does.
    const std::size_t onset = static_cast<std::size_t>(kOnsetSeconds * kRate);
    const std::size_t fade = static_cast<std::size_t>(kFadeSeconds * kRate);
    auto rise = [](std::size_t i, std::size_t length) {  // 0 at i = 0, towards 1 at length
        return 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / length);
    };
    for (std::size_t i = 0; i < onset; ++i) out[i] *= rise(i, onset);
    for (std::size_t i = 0; i < fade; ++i) out[frames - 1 - i] *= rise(i, fade);

    scaleToPeak(out, std::pow(10.0, kPeakDbfs / 20.0));
    return out;
}

// A ride: a clear, bell-ish ping low in the spectrum that rings longest, a
// shimmer of beating pairs above it, and a quieter wash than the crash.
Cymbal ride() {
    constexpr double ping = 482.0;  // Hz, the lowest mode; the others are fixed ratios of it
    return {
        .fileName = "ride.wav",
        .seconds = 4.3,
        .seed = 0x52494445u,
        .partials = {
            // the ping: strong low modes, slowest decay
            {ping * 1.000, 1.00, 0.56, 1.7},
            {ping * 1.594, 0.62, 0.52},
            {ping * 2.136, 0.70, 0.50, 3.1},
            {ping * 2.653, 0.45, 0.47},
            {ping * 3.288, 0.50, 0.45, 4.6},
            // the shimmer: weaker, faster, more of them beating
            {ping * 4.071, 0.36, 0.42},
            {ping * 4.917, 0.34, 0.40, 5.9},
            {ping * 5.862, 0.30, 0.38},
            {ping * 7.243, 0.26, 0.36, 7.3},
            {ping * 8.791, 0.22, 0.34},
            {ping * 10.47, 0.18, 0.32, 8.8},
            {ping * 12.96, 0.15, 0.30},
        },
        .twinLevel = 0.6,
        .partialAttack = 0.0003,
        .drive = 1.0,
        .partialHighPassHz = 250.0,
        .partialLevel = 1.0,
        .washHighPassHz = 2500.0,
        .washBandHz = 5500.0,
        .washBandQ = 1.2,
        .washBroadLevel = 0.3,
        .washTopStartHz = 13000.0,
        .washTopEndHz = 8000.0,
        .washGlideSeconds = 1.2,
        .washAttack = 0.004,
        .washDecay = 0.55,
        .washLevel = 0.6,
        .tickHighPassHz = 2500.0,
        .tickDecay = 0.002,
        .tickLevel = 0.5,
    };
}

// A crash: dense modes from 330 Hz to 11.5 kHz, log-spaced with a seeded
// jitter so their spacing follows no pattern the ear could lock onto, the high
// ones dying first; under them a bright noise wash that dominates the mix.
Cymbal crash() {
    constexpr int kModes = 64;
    constexpr double kLowHz = 330.0;
    constexpr double kHighHz = 11500.0;
    constexpr double kLowDecay = 0.5;    // s, the lowest mode
    constexpr double kHighDecay = 0.26;  // s, the highest
    std::mt19937 rng(0x4D4F4445u);
    std::vector<Partial> modes;
    for (int k = 0; k < kModes; ++k) {
        const double jitter = 0.7 * (unit(rng) - 0.5);  // in steps of the log spacing
        const double position = std::clamp((k + jitter) / (kModes - 1), 0.0, 1.0);  // log frequency
        const double hz = kLowHz * std::pow(kHighHz / kLowHz, position);
        const double tilt = std::pow(hz / 1000.0, 0.15);  // slightly brighter upwards
        const double level = (0.5 + 0.5 * unit(rng)) * tilt;
        const double decay = kLowDecay * std::pow(kHighDecay / kLowDecay, position);
        const double beat = k % 2 == 0 ? 2.0 + 7.0 * unit(rng) : 0.0;
        modes.push_back({hz, level, decay, beat});
    }
    return {
        .fileName = "crash.wav",
        .seconds = 3.4,
        .seed = 0x43524153u,
        .partials = std::move(modes),
        .twinLevel = 0.7,
        .partialAttack = 0.008,
        .drive = 1.8,
        .partialHighPassHz = 250.0,
        .partialLevel = 0.6,
        .washHighPassHz = 1500.0,
        .washBandHz = 6500.0,
        .washBandQ = 0.7,
        .washBroadLevel = 0.6,
        .washTopStartHz = 16000.0,
        .washTopEndHz = 7000.0,
        .washGlideSeconds = 0.8,
        .washAttack = 0.006,
        .washDecay = 0.5,
        .washLevel = 1.0,
        .tickHighPassHz = 1200.0,
        .tickDecay = 0.003,
        .tickLevel = 0.4,
    };
}

// Writes a 48 kHz mono 16-bit WAV under a temporary name (not ending in .wav,
// so a sample scan never lists it) and renames it into place when complete.
bool writeWav(const fs::path& path, const Signal& samples, std::string& error) {
    const fs::path partial = fs::path(path).concat(".part");
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(partial.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        error = partial.string() + ": " + sf_strerror(nullptr);
        return false;
    }
    const sf_count_t frames = static_cast<sf_count_t>(samples.size());
    const bool written = sf_writef_double(file, samples.data(), frames) == frames;
    if (!written) error = partial.string() + ": " + sf_strerror(file);
    const int closed = sf_close(file);
    if (written && closed != 0) error = partial.string() + ": " + sf_error_number(closed);
    std::error_code fsError;
    if (written && closed == 0) {
        fs::rename(partial, path, fsError);
        if (!fsError) return true;
        error = path.string() + ": " + fsError.message();
    }
    fs::remove(partial, fsError);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: samplegen OUTDIR\n", stderr);
        return 1;
    }
    const fs::path outDir = argv[1];
    std::error_code fsError;
    fs::create_directories(outDir, fsError);
    if (fsError) {
        std::fprintf(stderr, "samplegen: %s: %s\n", outDir.c_str(), fsError.message().c_str());
        return 1;
    }
    for (const Cymbal& cymbal : {ride(), crash()}) {
        std::string error;
        if (!writeWav(outDir / cymbal.fileName, render(cymbal), error)) {
            std::fprintf(stderr, "samplegen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
