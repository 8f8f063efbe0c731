// The SAMPLE 1 / SAMPLE 2 drum model: the buffer taken at trigger, played
// with linear interpolation at PITCH, under an exponential DECAY.
//
// Voice slots: env (amplitude), sample (the buffer), samplePos (position in
// source frames).
#include <cmath>

#include "dsp/lanes.hpp"
#include "dsp/svf.hpp"
#include "knobs/choice_index.hpp"
#include "library/sample_library.hpp"
#include "plugin/engine.hpp"

namespace zell {

// The drum voices keep a block's intermediate values in arrays of this size.
static_assert(kMaxVoiceFrames == kMaxBlockFrames);

namespace {

constexpr float kNoDecayAbove = 0.985f;    // DECAY beyond this holds the level
constexpr float kShortestDecay = 0.05f;    // time constant at DECAY 0, seconds
constexpr float kDecayRange = 200.0f;      // DECAY 1 would be 200 times longer
constexpr float kSilentLevel = 1e-4f;      // −80 dB: the voice has faded out
constexpr double kPositionLimit = 2147483647.0;  // positions a 32-bit index can hold

}  // namespace

bool Korravellin::renderSampleVoice(int k, Voice& voice, const float* knobValues, int m,
                                    float* out) {
    // Tell the loader which entry FILE selects now; the hit that sees a new
    // choice first still plays the buffer it took at trigger. The loader
    // looks every few milliseconds: waking it would be a system call.
    const std::int32_t fileIndex = choiceIndex(knobValues[0], sampleLibrary().count());
    loader.request(k, fileIndex);

    const SampleBuf* buffer = voice.sample.get();
    if (buffer == nullptr || buffer->data.empty()) return false;
    const float* data = buffer->data.data();
    const auto frames = static_cast<std::int64_t>(buffer->data.size());

    struct Block {
        float ratio, g;
    };
    const float decay = knobValues[2];
    const auto [ratio, g] = voice.coefficients.get<Block>(&knobValues[1], 2, [&] {
        return Block{std::exp2(4.0f * knobValues[1] - 2.0f),  // ±2 octaves
                     decay > kNoDecayAbove
                         ? 1.0f
                         : decayCoef(kShortestDecay * std::pow(kDecayRange, decay))};
    });
    const double step = static_cast<double>(ratio * buffer->rateRatio);

    double position = voice.samplePos;
    float env = voice.env;
    bool ended = false;
    for (int j = 0; j < m; ++j) {
        // A position beyond any index (or NaN from a NaN PITCH) has run off
        // the end like any other.
        if (!(position >= 0.0 && position < kPositionLimit)) {
            ended = true;
            break;
        }
        const auto i = static_cast<std::int32_t>(position);
        if (i + std::int64_t{1} >= frames) {
            ended = true;
            break;
        }
        const auto frac = static_cast<float>(position - i);
        position = position + step;
        const float d = data[i + 1] - data[i];
        const float s = std::fma(d, frac, data[i]);
        out[j] = s * env;
        env = env * g;
    }
    voice.samplePos = position;
    voice.env = env;
    // An ended sample drops its whole block, frames already written too.
    return !ended && env > kSilentLevel;
}

}  // namespace zell
