// RING MOD: the bus times a sine carrier whose pitch drifts with a slow LFO.
// SMOKE mix, SPELL carrier frequency, CHARM carrier vibrato depth.
#include <cmath>

#include "dsp/svf.hpp"
#include "fx/lamp.hpp"

namespace zell {

namespace {

constexpr float kVibratoIncrement = 6.25e-6f;  // 0.3 Hz LFO, cycles per sample
constexpr float kLowestCarrier = 0.000625f;    // cycles per sample at SPELL 0 (30 Hz) …
constexpr float kCarrierRange = 100.0f;        // … 3 kHz at SPELL 1
constexpr float kDeepestVibrato = 0.5f;        // carrier swing at CHARM 1: ±50 %

}  // namespace

void LampSlot::runRingMod(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float dry = 1.0f - smoke;
    const float increment = kLowestCarrier * std::pow(kCarrierRange, controls.spell);
    const float depth = kDeepestVibrato * controls.charm;

    for (int k = 0; k < m; ++k) {
        lfoPhase = lfoPhase + kVibratoIncrement;
        if (lfoPhase >= 1.0f) lfoPhase = lfoPhase - 1.0f;
        carrierPhase = carrierPhase + increment * (1.0f + depth * std::sin(kTwoPi * lfoPhase));
        if (carrierPhase >= 1.0f) carrierPhase = carrierPhase - 1.0f;

        const float gain = dry + smoke * std::sin(kTwoPi * carrierPhase);
        left[k] = left[k] * gain;
        right[k] = right[k] * gain;
    }
}

}  // namespace zell
