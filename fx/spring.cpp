// SPRING: two independent channels, each a chain of all-passes (the chirp
// of a spring) into a damped feedback line.
// SMOKE mix, SPELL decay time, CHARM damping cut-off.
#include <cmath>

#include "dsp/lanes.hpp"
#include "dsp/svf.hpp"
#include "fx/lamp.hpp"

namespace zell {

namespace {

constexpr float kDispersion = 0.62f;  // coefficient of every all-pass section
constexpr float kWetLevel = 1.6f;
constexpr float kShortestDecay = 24000.0f;  // decay time at SPELL 0, samples (0.5 s) …
constexpr float kDecayRange = 168000.0f;    // … 4 s at SPELL 1
constexpr float kLowestDamping = 1500.0f;   // damping cut-off at CHARM 0, Hz …
constexpr float kDampingRange = 5000.0f;    // … 6.5 kHz at CHARM 1

struct SpringChannel {
    std::int32_t distance;  // read distance of the line, in samples
    float decayExponent;    // the channel's gain is 10^(−decayExponent / T)
};

// The exponents are 3·(distance − 1): 60 dB of decay over T samples.
constexpr SpringChannel kChannels[2] = {{2161, 6480.0f}, {2545, 7632.0f}};

struct SpringCoefficients {
    float gain[2];  // left, right
    float damping;
};

SpringCoefficients coefficientsOf(float spell, float charm) {
    const float decaySamples = kShortestDecay + kDecayRange * spell;
    SpringCoefficients c;
    for (int ch = 0; ch < 2; ++ch)
        c.gain[ch] = std::pow(10.0f, -kChannels[ch].decayExponent / decaySamples);
    c.damping = onePoleCoef(kLowestDamping + kDampingRange * charm);
    return c;
}

// The two channels side by side: left in lane 0, right in lane 1, lanes 2
// and 3 idle at 0. Each lane does what one channel's scalar code would,
// operation for operation, so the lanes give that code's bits.

Lanes pair(float l, float r) { return Lanes{l, r, 0.0f, 0.0f}; }

}  // namespace

void LampSlot::runSpring(const Controls& controls, float* left, float* right, int m) {
    const float knobs[2] = {controls.spell, controls.charm};
    const SpringCoefficients c = springMemo.get<SpringCoefficients>(
        knobs, 2, [&] { return coefficientsOf(controls.spell, controls.charm); });
    const float smoke = controls.smoke;
    springDamping[0].coefficient = c.damping;
    springDamping[1].coefficient = c.damping;

    Lanes allpass[kSpringSections];
    for (int j = 0; j < kSpringSections; ++j) {
        allpass[j] = pair(springAllpass[0][j], springAllpass[1][j]);
    }
    Lanes damped = pair(springDamping[0].state, springDamping[1].state);
    const Lanes damping = pair(c.damping, c.damping);
    const Lanes gain = pair(c.gain[0], c.gain[1]);
    DelayLine& lineL = springLines[0];
    DelayLine& lineR = springLines[1];

    for (int k = 0; k < m; ++k) {
        const Lanes x = pair(left[k], right[k]);

        Lanes a = x;
#pragma GCC unroll 10
        for (Lanes& s : allpass) {
            const Lanes y = s - kDispersion * a;
            s = a + kDispersion * y;
            a = y;
        }

        // What the line gives back, through the damping one-pole and the
        // decay gain; each line is read before it is written, as ever.
        const Lanes r = pair(lineL.read(kChannels[0].distance), lineR.read(kChannels[1].distance));
        damped = damped + damping * (r - damped);
        const Lanes fb = damped * gain;
        const Lanes written = fb + a;
        lineL.write(written[0]);
        lineR.write(written[1]);

        const Lanes out = x + smoke * (kWetLevel * fb - x);
        left[k] = out[0];
        right[k] = out[1];
    }

    for (int j = 0; j < kSpringSections; ++j) {
        springAllpass[0][j] = allpass[j][0];
        springAllpass[1][j] = allpass[j][1];
    }
    springDamping[0].state = damped[0];
    springDamping[1].state = damped[1];
}

void LampSlot::runSpringPlain(const Controls& controls, float* left, float* right, int m) {
    const SpringCoefficients c = coefficientsOf(controls.spell, controls.charm);
    float* const bus[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch) springDamping[ch].coefficient = c.damping;
    for (int k = 0; k < m; ++k) {
        for (int ch = 0; ch < 2; ++ch) {
            const float x = bus[ch][k];
            float a = x;
            for (float& s : springAllpass[ch]) {
                const float y = s - kDispersion * a;
                s = a + kDispersion * y;
                a = y;
            }
            const float r = springLines[ch].read(kChannels[ch].distance);
            const float fb = springDamping[ch].step(r) * c.gain[ch];
            springLines[ch].write(fb + a);
            bus[ch][k] = x + controls.smoke * (kWetLevel * fb - x);
        }
    }
}

}  // namespace zell
