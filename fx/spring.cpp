// SPRING: two independent channels, each a chain of all-passes (the chirp
// of a spring) into a damped feedback line.
// SMOKE mix, SPELL decay time, CHARM damping cut-off.
#include <cmath>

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

}  // namespace

void LampSlot::runSpring(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float decaySamples = 24000.0f + 168000.0f * controls.spell;  // 0.5 s to 4 s
    float gain[2];
    for (int ch = 0; ch < 2; ++ch) {
        gain[ch] = std::pow(10.0f, -kChannels[ch].decayExponent / decaySamples);
    }
    const float damping = onePoleCoef(1500.0f + 5000.0f * controls.charm);  // 1.5 to 6.5 kHz
    springDamping[0].coefficient = damping;
    springDamping[1].coefficient = damping;

    float* bus[2] = {left, right};
    for (int k = 0; k < m; ++k) {
        for (int ch = 0; ch < 2; ++ch) {
            const float x = bus[ch][k];

            float a = x;
            for (float& s : springAllpass[ch]) {
                const float y = s - kDispersion * a;
                s = a + kDispersion * y;
                a = y;
            }

            DelayLine& line = springLines[ch];
            const float r = line.read(kChannels[ch].distance);
            const float fb = springDamping[ch].step(r) * gain[ch];
            line.write(fb + a);

            bus[ch][k] = x + smoke * (kWetLevel * fb - x);
        }
    }
}

}  // namespace zell
