#include "dsp/drums/sample_voice.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

namespace zell {

namespace {

constexpr float kNoDecayAbove = 0.985f;          // DECAY beyond this holds the level
constexpr float kShortestDecay = 0.05f;          // time constant at DECAY 0, seconds
constexpr float kDecayRange = 200.0f;            // DECAY 1 would be 200 times longer
constexpr float kPitchOctaves = 4.0f;            // PITCH's travel: two octaves either way
constexpr double kPositionLimit = 2147483647.0;  // positions a 32-bit index can hold

struct Block {
    float ratio, g;
};

}  // namespace

void SampleVoice::restart(Voice& v, SamplePtr buffer) {
    Slots s(v);
    s.position = 0.0;
    s.env = 1.0f;
    s.sample = std::move(buffer);
}

bool SampleVoice::render(Voice& v, const float* knobValues, int m, float* out) {
    Slots s(v);
    const SampleBuf* buffer = s.sample.get();
    if (buffer == nullptr || buffer->data.empty()) return false;
    const float* data = buffer->data.data();
    const auto frames = static_cast<std::int64_t>(buffer->data.size());

    // The knobs' library calls only when they move (FILE is no part of it).
    const Knobs k = Knobs::of(knobValues);
    const float key[] = {k.pitch, k.decay};
    const auto [ratio, g] = v.coefficients.get<Block>(key, 2, [&] {
        return Block{std::exp2(kPitchOctaves * k.pitch - 2.0f),
                     k.decay > kNoDecayAbove
                         ? 1.0f
                         : decayCoef(kShortestDecay * std::pow(kDecayRange, k.decay))};
    });
    const double step = static_cast<double>(ratio * buffer->rateRatio);

    double position = s.position;
    float env = s.env;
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
        out[j] = std::fma(d, frac, data[i]) * env;
        env = env * g;
    }
    s.position = position;
    s.env = env;
    // An ended sample drops its whole block, frames already written too.
    return !ended && env > kAliveEnv;
}

bool SampleVoice::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.env);
    check.value(s.position);
    return keepIfFinite(v, check);
}

}  // namespace zell
