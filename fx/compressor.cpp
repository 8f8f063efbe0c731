// COMPRESSOR: a stereo-linked peak compressor with make-up gain and a tanh
// output stage that soft-clips whatever gets through.
// SMOKE threshold and make-up, SPELL ratio, CHARM attack time.
#include <algorithm>
#include <cmath>

#include "dsp/svf.hpp"
#include "fx/lamp.hpp"

namespace zell {

namespace {

constexpr float kRelease = 0.00013887882f;  // 150 ms release time constant
constexpr float kFloor = 1e-6f;             // −120 dB: the detector's floor

}  // namespace

void LampSlot::runCompressor(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float ratio = 1.0f + 19.0f * controls.spell;  // 1:1 to 20:1
    const float slope = 1.0f - 1.0f / ratio;
    const float thresholdDb = 40.0f * smoke;  // dB below full scale
    const float makeUp = 0.6f * smoke * slope;  // powers of ten: 12·SMOKE·slope dB
    const float attackTime = 0.001f * std::pow(100.0f, controls.charm);  // 1 ms to 100 ms
    const float attack = 1.0f - decayCoef(attackTime);

    for (int k = 0; k < m; ++k) {
        const float xL = left[k];
        const float xR = right[k];

        const float peak = std::max(std::fabs(xL), std::fabs(xR));
        if (peak > compressorEnvelope) {
            compressorEnvelope = compressorEnvelope + attack * (peak - compressorEnvelope);
        } else {
            compressorEnvelope = compressorEnvelope + kRelease * (peak - compressorEnvelope);
        }

        const float over = 20.0f * std::log10(std::max(compressorEnvelope, kFloor)) + thresholdDb;
        const float reduction = over > 0.0f ? -0.05f * slope * over : 0.0f;
        const float gain = std::pow(10.0f, reduction + makeUp);
        left[k] = std::tanh(gain * xL);
        right[k] = std::tanh(gain * xR);
    }
}

}  // namespace zell
