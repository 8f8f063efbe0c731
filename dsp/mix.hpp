// Mixing one voice's block into a stereo bus: its velocity, its LEVEL's
// curve and its PAN give each side a gain, and every frame is added with
// that gain as one fused multiply-add.
#pragma once

#include <algorithm>

namespace zell {

struct MixGains {
    float left;
    float right;

    static constexpr float kMixGain = 1.25f;  // a voice at velocity 1 and LEVEL 1

    // velocity · 1.25 · curve, shared out by PAN: 0 hard left, 0.5 both
    // sides at the full gain, 1 hard right.
    static MixGains of(float velocity, float levelCurve, float pan) {
        const float g = velocity * kMixGain * levelCurve;
        return {g * std::min(2.0f - 2.0f * pan, 1.0f), g * std::min(2.0f * pan, 1.0f)};
    }
};

// left[k] += g.left · voice[k] and right[k] += g.right · voice[k] for
// k < m. Where the CPU fuses multiply-adds, eight frames side by side.
void mixInto(MixGains g, const float* voice, int m, float* left, float* right);

// The same, frame by frame: the reference mixInto is held to.
void mixIntoPlain(MixGains g, const float* voice, int m, float* left, float* right);

}  // namespace zell
