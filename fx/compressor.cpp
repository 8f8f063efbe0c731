// COMPRESSOR: a stereo-linked peak compressor with make-up gain and a tanh
// output stage that soft-clips whatever gets through.
// SMOKE threshold and make-up, SPELL ratio, CHARM attack time.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "dsp/svf.hpp"
#include "dsp/tanh.hpp"
#include "fx/lamp.hpp"

namespace zell {

namespace {

constexpr float kRelease = 0.00013887882f;  // 150 ms release time constant
constexpr float kFloor = 1e-6f;             // −120 dB: the detector's floor

// A library function's last argument and result within a block: it is
// called again only when the argument changes, bit for bit.
class LastCall {
public:
    template <class F>
    float operator()(float x, F f) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
        if (!known_ || bits != bits_) {
            result_ = f(x);
            bits_ = bits;
            known_ = true;
        }
        return result_;
    }

private:
    std::uint32_t bits_ = 0;
    bool known_ = false;
    float result_ = 0.0f;
};

}  // namespace

void LampSlot::runCompressor(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float ratio = 1.0f + 19.0f * controls.spell;  // 1:1 to 20:1
    const float slope = 1.0f - 1.0f / ratio;
    const float thresholdDb = 40.0f * smoke;  // dB below full scale
    const float makeUp = 0.6f * smoke * slope;  // powers of ten: 12·SMOKE·slope dB
    const float attackTime = 0.001f * std::pow(100.0f, controls.charm);  // 1 ms to 100 ms
    const float attack = 1.0f - decayCoef(attackTime);

    // The gain of each frame follows the envelope, frame by frame; the
    // output stage holds no state and runs over the block afterwards, four
    // frames at a time. Below the floor the logarithm's argument, and
    // without reduction the power's, is the same frame after frame.
    float gains[kBlockFrames];
    LastCall logarithm, power;
    for (int k = 0; k < m; ++k) {
        const float peak = std::max(std::fabs(left[k]), std::fabs(right[k]));
        if (peak > compressorEnvelope) {
            compressorEnvelope = compressorEnvelope + attack * (peak - compressorEnvelope);
        } else {
            compressorEnvelope = compressorEnvelope + kRelease * (peak - compressorEnvelope);
        }

        const float logEnvelope = logarithm(std::max(compressorEnvelope, kFloor),
                                      [](float x) { return std::log10(x); });
        const float over = 20.0f * logEnvelope + thresholdDb;
        const float reduction = over > 0.0f ? -0.05f * slope * over : 0.0f;
        gains[k] = power(reduction + makeUp, [](float x) { return std::pow(10.0f, x); });
    }
    const auto output = [](auto gain, auto x) { return laneTanh(gain * x); };
    eachFrame(m, left, output, gains, left);
    eachFrame(m, right, output, gains, right);
}

}  // namespace zell
