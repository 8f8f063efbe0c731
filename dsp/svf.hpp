// The state-variable filter record shared by the drums and the CARPET filter,
// and the coefficient functions for the engine's fixed 48 kHz rate.
#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/state_check.hpp"

namespace zell {

// The coefficients of an Svf whose cut-off never moves, worked out ahead.
struct SvfCoefficients {
    float a1;
    float a2;
    float a3;
    float k;
};

// Trapezoidal state-variable filter: two integrator memories, three
// coefficients and the damping k = 1/Q.
struct Svf {
    float ic1 = 0.0f;
    float ic2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 1.0f;

    struct Out {
        float band;
        float low;
    };

    void setCoefficients(float g, float damping) {
        k = damping;
        a1 = 1.0f / (1.0f + g * (g + damping));
        a2 = g * a1;
        a3 = g * a2;
    }

    void setCoefficients(const SvfCoefficients& c) {
        a1 = c.a1;
        a2 = c.a2;
        a3 = c.a3;
        k = c.k;
    }

    Out step(float x) {
        float band, low;
        step(x, ic1, ic2, a1, a2, a3, band, low);
        return {band, low};
    }

    // The step's equations, for one filter (float) or filters side by side
    // (Lanes, one filter per lane).
    template <class T>
    static void step(T x, T& ic1, T& ic2, T a1, T a2, T a3, T& band, T& low) {
        const T diff = x - ic2;
        band = a1 * ic1 + a2 * diff;
        low = ic2 + a2 * ic1 + a3 * diff;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
    }

    // High-pass output of the step that produced `out` from input x.
    float highPass(float x, Out out) const { return highPass(x, out.band, out.low, k); }

    // The same from a step's kept outputs, for one frame or four lanes.
    template <class T>
    static T highPass(T x, T band, T low, float damping) {
        return x - damping * band - low;
    }

    // Once per block: the two integrator memories decay, the rest only has
    // to stay numbers.
    void settle(StateCheck& check) {
        check.memory(ic1);
        check.memory(ic2);
        check.values(Lanes{a1, a2, a3, k});
    }
};

constexpr float kSampleRate = 48000.0f;
constexpr float kSamplePeriod = 2.0833333e-5f;  // 1/48000 s
constexpr float kTwoPi = 6.2831855f;

// Per-sample multiplier of an exponential decay with time constant t seconds.
inline float decayCoef(float t) {
    return std::exp(-kSamplePeriod / std::max(t, 0.0005f));
}

// Coefficient c of the one-pole low-pass y += c·(x − y) at cut-off f Hz.
inline float onePoleCoef(float f) {
    const float fc = std::clamp(f, 5.0f, 21600.0f);
    return 1.0f - std::exp(-fc * 1.308997e-4f);  // 2π/48000
}

// Prewarped Svf gain for cut-off f Hz.
inline float svfGain(float f) {
    const float fc = std::clamp(f, 10.0f, 21600.0f);
    return std::tan(fc * 6.544985e-5f);  // π/48000
}

}  // namespace zell
