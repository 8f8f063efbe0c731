// OVERDRIVE: a biased tanh waveshaper into a tone low-pass. The bias makes
// the curve asymmetric (even harmonics); subtracting tanh(bias) keeps
// silence silent. SMOKE drive, SPELL tone, CHARM bias.
#include <cmath>

#include "dsp/svf.hpp"
#include "dsp/tanh.hpp"
#include "fx/lamp.hpp"

namespace zell {

namespace {

constexpr float kDriveRange = 40.0f;    // drive 1 at SMOKE 0 … 41 at 1, by SMOKE²
constexpr float kLevel = 1.6f;          // output level at SMOKE 0 …
constexpr float kLevelFall = 2.2f;      // … falling to 0.5 at SMOKE 1
constexpr float kBiasRange = 0.8f;      // bias −0.4 at CHARM 0 … +0.4 at 1
constexpr float kBiasOffset = 0.4f;
constexpr float kLowestTone = 800.0f;   // tone low-pass at SPELL 0, Hz …
constexpr float kToneOctaves = 4.5f;    // … about 18 kHz at SPELL 1

struct Shaper {
    float drive, level, bias, offset;  // offset = tanh(bias): silence stays silent

    static Shaper of(float smoke, float charm) {
        const float bias = kBiasRange * charm - kBiasOffset;
        return {1.0f + kDriveRange * (smoke * smoke), kLevel / (1.0f + kLevelFall * smoke), bias,
                laneTanh(bias)};
    }

    template <class T>
    T operator()(T x) const {
        return level * (laneTanh(drive * x + bias) - offset);
    }
};

float toneOf(float spell) { return onePoleCoef(kLowestTone * std::exp2(kToneOctaves * spell)); }

}  // namespace

void LampSlot::runOverdrive(const Controls& controls, float* left, float* right, int m) {
    const Shaper shape = Shaper::of(controls.smoke, controls.charm);
    const float tone = toneOf(controls.spell);
    overdriveTone[0].coefficient = tone;
    overdriveTone[1].coefficient = tone;

    // The shaper holds no state: it runs over each channel first, four
    // frames at a time, then the tone filter frame by frame.
    float* bus[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch) {
        eachFrame(m, bus[ch], shape, bus[ch]);
        for (int k = 0; k < m; ++k) bus[ch][k] = overdriveTone[ch].step(bus[ch][k]);
    }
}

void LampSlot::runOverdrivePlain(const Controls& controls, float* left, float* right, int m) {
    const Shaper shape = Shaper::of(controls.smoke, controls.charm);
    const float tone = toneOf(controls.spell);
    overdriveTone[0].coefficient = tone;
    overdriveTone[1].coefficient = tone;
    for (int k = 0; k < m; ++k) {
        left[k] = overdriveTone[0].step(shape(left[k]));
        right[k] = overdriveTone[1].step(shape(right[k]));
    }
}

}  // namespace zell
