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

// The two channels side by side: left in lane 0, right in lane 1, lanes 2
// and 3 idle at 0. Each lane does what one channel's scalar code would,
// operation for operation, so the lanes give that code's bits.

Lanes pair(float l, float r) { return Lanes{l, r, 0.0f, 0.0f}; }

}  // namespace

void LampSlot::runSpring(const Controls& controls, float* left, float* right, int m) {
    const float knobs[2] = {controls.spell, controls.charm};
    const SpringCoefficients c = springMemo.get<SpringCoefficients>(knobs, 2, [&] {
        const float decaySamples = 24000.0f + 168000.0f * controls.spell;  // 0.5 s to 4 s
        SpringCoefficients work;
        for (int ch = 0; ch < 2; ++ch) {
            work.gain[ch] = std::pow(10.0f, -kChannels[ch].decayExponent / decaySamples);
        }
        work.damping = onePoleCoef(1500.0f + 5000.0f * controls.charm);  // 1.5 to 6.5 kHz
        return work;
    });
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

}  // namespace zell
