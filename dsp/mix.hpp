// Mixing one voice's block into a stereo bus: its velocity, its LEVEL's
// curve and its PAN give each side a gain, and every frame is added with
// that gain as one fused multiply-add.
#pragma once

namespace zell {

struct MixGains {
    float left;
    float right;

    // velocity · 1.25 · curve, shared out by PAN: 0 hard left, 0.5 both
    // sides at the full gain, 1 hard right.
    static MixGains of(float velocity, float levelCurve, float pan);
};

// left[k] += g.left · voice[k] and right[k] += g.right · voice[k] for
// k < m. Where the CPU fuses multiply-adds, eight frames side by side.
void mixInto(MixGains g, const float* voice, int m, float* left, float* right);

// The same, frame by frame: the reference mixInto is held to.
void mixIntoPlain(MixGains g, const float* voice, int m, float* left, float* right);

}  // namespace zell
