// OVERDRIVE: a biased tanh waveshaper into a tone low-pass. The bias makes
// the curve asymmetric (even harmonics); subtracting tanh(bias) keeps
// silence silent. SMOKE drive, SPELL tone, CHARM bias.
#include <cmath>

#include "dsp/svf.hpp"
#include "dsp/tanh.hpp"
#include "fx/lamp.hpp"

namespace zell {

void LampSlot::runOverdrive(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float drive = 1.0f + 40.0f * (smoke * smoke);  // 1 to 41
    const float level = 1.6f / (1.0f + 2.2f * smoke);
    const float bias = 0.8f * controls.charm - 0.4f;  // −0.4 to +0.4
    const float offset = laneTanh(bias);
    const float tone = onePoleCoef(800.0f * std::exp2(4.5f * controls.spell));  // 800 Hz to 18 kHz
    overdriveTone[0].coefficient = tone;
    overdriveTone[1].coefficient = tone;

    // The shaper holds no state: it runs over each channel first, four
    // frames at a time, then the tone filter frame by frame.
    float* bus[2] = {left, right};
    for (int ch = 0; ch < 2; ++ch) {
        eachFrame(m, bus[ch], [&](auto x) { return level * (laneTanh(drive * x + bias) - offset); },
                  bus[ch]);
        for (int k = 0; k < m; ++k) bus[ch][k] = overdriveTone[ch].step(bus[ch][k]);
    }
}

}  // namespace zell
