// Shared pieces of the sound tests: an engine loaded from the shared object
// with its knob values, and measurements on rendered audio.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "host/plugin_host.hpp"
#include "knobs/knob_tables.hpp"

namespace soundtest {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// LAMP value that selects RING MOD: with SMOKE 0 it passes the send bus on
// unchanged, so routing tests do not depend on the effect.
constexpr float kLampRingMod = 5.0f / 7.0f;

// A started engine from the real plug-in, every knob at its default except
// that every drum is dry (RUB 0) and the LAMP is the neutral RING MOD.
struct Rig {
    zellhost::Plugin plugin{KORRAVELLIN_PLUGIN, nullptr, nullptr};
    zellhost::EnginePtr engine = plugin.createEngine();
    zellhost::EngineSession session{*engine};

    explicit Rig(bool start = true) {
        if (start) engine->start();
        for (int d = 0; d < zell::kDrumCount; ++d) session.rub(d) = 0.0f;
        session.global(zell::kLamp) = kLampRingMod;
        session.global(zell::kSmoke) = 0.0f;
    }

    struct Stereo {
        std::vector<float> left, right;
    };

    Stereo render(int frames) {
        Stereo out;
        session.render(frames, out.left, out.right);
        return out;
    }

    void trigger(int drum, float velocity = 1.0f) { engine->trigger(drum, velocity); }
};

inline int framesFor(double seconds) { return static_cast<int>(seconds * kRate); }

// Index of the last sample that is not exactly zero, or -1.
inline long lastNonZero(const std::vector<float>& x) {
    for (long i = static_cast<long>(x.size()) - 1; i >= 0; --i)
        if (x[static_cast<std::size_t>(i)] != 0.0f) return i;
    return -1;
}

// Amplitude of the component at f Hz in x[begin, end): a single DFT bin,
// Hann-windowed, scaled so a pure sine of amplitude A reads A.
inline double amplitudeAt(const std::vector<float>& x, std::size_t begin, std::size_t end,
                          double f) {
    const double n = static_cast<double>(end - begin);
    double re = 0.0, im = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        const double t = static_cast<double>(i - begin);
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * t / n);
        const double arg = 2.0 * kPi * f * static_cast<double>(i) / kRate;
        re += w * x[i] * std::cos(arg);
        im += w * x[i] * std::sin(arg);
    }
    return 2.0 * std::sqrt(re * re + im * im) / (0.5 * n);
}

// Frequency of the strongest component between lo and hi Hz, scanned in
// steps of `step` Hz.
inline double peakFrequency(const std::vector<float>& x, std::size_t begin, std::size_t end,
                            double lo, double hi, double step = 0.1) {
    double best = lo, bestAmp = -1.0;
    for (double f = lo; f <= hi; f += step) {
        const double a = amplitudeAt(x, begin, end, f);
        if (a > bestAmp) {
            bestAmp = a;
            best = f;
        }
    }
    return best;
}

// Frequency from the rising zero crossings in x[begin, end), each located by
// linear interpolation.
inline double zeroCrossingFrequency(const std::vector<float>& x, std::size_t begin,
                                    std::size_t end) {
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (crossings == 0) first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * kRate / (last - first);
}

// Samples until an envelope with time constant tau seconds falls to 1e-4
// from `start` (exact 48 kHz maths).
inline double samplesToDie(double tau, double start = 1.0) {
    return std::log(1e-4 / start) / (-1.0 / (kRate * tau));
}

}  // namespace soundtest
