#include "fx/reverb_network.hpp"

#include <cmath>

namespace zell {

namespace {

constexpr std::int32_t kFirstDiffuserDistance = 143;
constexpr std::int32_t kSecondDiffuserDistance = 380;
constexpr float kDiffusion = 0.6f;     // all-pass coefficient of both diffusers
constexpr float kHadamardScale = 0.5f;  // makes the 4×4 Hadamard matrix orthonormal
constexpr float kCrossFeed = 0.6f;      // share of lines 2 and 3 in the outputs

// Schroeder all-pass: the cell `distance` behind the write point is the delay.
float diffuse(DelayLine& line, std::int32_t distance, float x) {
    const float d = line.read(distance);
    const float v = x + kDiffusion * d;
    const float y = d - kDiffusion * v;
    line.write(v);
    return y;
}

}  // namespace

void ReverbNetwork::configure(const Voicing& voicing, float t60) {
    for (int i = 0; i < 4; ++i) {
        delay[i] = voicing.delay[i];
        gain[i] = std::pow(10.0f, -voicing.k[i] / t60);
        damping[i].coefficient = voicing.dampingCoefficient;
    }
}

void ReverbNetwork::settle(StateCheck& check, std::int32_t frames) {
    for (DelayLine& line : lines) line.settleWritten(check, frames);
    for (DelayLine& line : diffusers) line.settleWritten(check, frames);
    for (int i = 0; i < 4; ++i) {
        damping[i].settle(check);
        check.value(delay[i]);
        check.value(gain[i]);
    }
}

void ReverbNetwork::clear() {
    for (DelayLine& line : lines) line.clear();
    for (DelayLine& line : diffusers) line.clear();
    for (OnePole& filter : damping) filter.state = 0.0f;
}

StereoSample ReverbNetwork::step(float x) {
    const float y = diffuse(diffusers[0], kFirstDiffuserDistance, x);
    const float z = diffuse(diffusers[1], kSecondDiffuserDistance, y);

    float c[4];
    for (int i = 0; i < 4; ++i) {
        const float readPoint = static_cast<float>(lines[i].position) - 1.0f - delay[i];
        const float r = lines[i].readFractional(readPoint);
        c[i] = damping[i].step(r) * gain[i];
    }

    lines[0].write(z + kHadamardScale * (c[0] + c[1] + c[2] + c[3]));
    lines[1].write(z + kHadamardScale * (c[0] - c[1] + c[2] - c[3]));
    lines[2].write(z + kHadamardScale * (c[0] + c[1] - c[2] - c[3]));
    lines[3].write(z + kHadamardScale * (c[0] - c[1] - c[2] + c[3]));

    return {c[0] + kCrossFeed * c[2], c[1] + kCrossFeed * c[3]};
}

}  // namespace zell
