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
constexpr float kRatioRange = 19.0f;        // ratio 1:1 at SPELL 0 … 20:1 at 1
constexpr float kThresholdRange = 40.0f;    // threshold 0 dB at SMOKE 0 … −40 dB at 1
constexpr float kMakeUp = 0.6f;             // powers of ten: 12 dB at SMOKE 1, full slope
constexpr float kShortestAttack = 0.001f;   // attack 1 ms at CHARM 0 …
constexpr float kAttackRange = 100.0f;      // … 100 ms at CHARM 1
constexpr float kDecibels = 20.0f;          // amplitude to dB
constexpr float kPowersOfTen = 0.05f;       // dB to powers of ten (of an amplitude)

struct Law {
    float slope;        // 1 − 1/ratio: the share of what is over the threshold taken away
    float thresholdDb;  // dB below full scale
    float makeUp;       // powers of ten
    float attack;       // the envelope's step towards a higher peak

    static Law of(float smoke, float spell, float charm) {
        const float slope = 1.0f - 1.0f / (1.0f + kRatioRange * spell);
        return {slope, kThresholdRange * smoke, kMakeUp * smoke * slope,
                1.0f - decayCoef(kShortestAttack * std::pow(kAttackRange, charm))};
    }

    // The gain reduction in powers of ten for an envelope so far above the
    // threshold, in dB (none when below).
    float reduction(float over) const { return over > 0.0f ? -kPowersOfTen * slope * over : 0.0f; }
};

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
    const Law law = Law::of(controls.smoke, controls.spell, controls.charm);

    // The gain of each frame follows the envelope, frame by frame; the
    // output stage holds no state and runs over the block afterwards, four
    // frames at a time. Below the floor the logarithm's argument, and
    // without reduction the power's, is the same frame after frame.
    float gains[kBlockFrames];
    LastCall logarithm, power;
    for (int k = 0; k < m; ++k) {
        const float peak = std::max(std::fabs(left[k]), std::fabs(right[k]));
        if (peak > compressorEnvelope) {
            compressorEnvelope = compressorEnvelope + law.attack * (peak - compressorEnvelope);
        } else {
            compressorEnvelope = compressorEnvelope + kRelease * (peak - compressorEnvelope);
        }

        const float logEnvelope = logarithm(std::max(compressorEnvelope, kFloor),
                                            [](float x) { return std::log10(x); });
        const float over = kDecibels * logEnvelope + law.thresholdDb;
        gains[k] = power(law.reduction(over) + law.makeUp,
                         [](float x) { return std::pow(10.0f, x); });
    }
    const auto output = [](auto gain, auto x) { return laneTanh(gain * x); };
    eachFrame(m, left, output, gains, left);
    eachFrame(m, right, output, gains, right);
}

void LampSlot::runCompressorPlain(const Controls& controls, float* left, float* right, int m) {
    const Law law = Law::of(controls.smoke, controls.spell, controls.charm);
    for (int k = 0; k < m; ++k) {
        const float peak = std::max(std::fabs(left[k]), std::fabs(right[k]));
        const float rate = peak > compressorEnvelope ? law.attack : kRelease;
        compressorEnvelope = compressorEnvelope + rate * (peak - compressorEnvelope);
        const float over =
            kDecibels * std::log10(std::max(compressorEnvelope, kFloor)) + law.thresholdDb;
        const float gain = std::pow(10.0f, law.reduction(over) + law.makeUp);
        left[k] = laneTanh(gain * left[k]);
        right[k] = laneTanh(gain * right[k]);
    }
}

}  // namespace zell
