#include "dsp/drums/amber_kick.hpp"

#include <algorithm>
#include <cmath>

namespace zell {

namespace {

constexpr float kBaseInc = 0.00083333335f;  // 40 Hz at TUNE 0
constexpr float kSweepDepth = 5.0f;         // pitch sweep at PITCH 1
constexpr float kHardHit = 0.8f;            // velocity above this: deeper sweep
constexpr float kHardSweep = 1.3f;
constexpr float kTailBase = 0.1f;     // 100 ms decay at TAIL 0
constexpr float kTailRange = 12.0f;   // 1.2 s at TAIL 1
constexpr float kDriveStart = 0.5f;   // DRIVE where saturation begins
constexpr float kDriveRange = 16.0f;  // drive 9 at DRIVE 1
constexpr float kClickGain = 0.35f;
constexpr float kPitchDecay = 0.999167025f;  // 25 ms pitch envelope
constexpr float kClickDecay = 0.98620713f;   // 1.5 ms click envelope

struct Block {
    float dec, drive, norm, inc;
};

Block work(const AmberKick::Knobs& k) {
    const float drive = std::fma(kDriveRange, std::max(k.drive - kDriveStart, 0.0f), 1.0f);
    return {decayCoef(kTailBase * std::pow(kTailRange, k.tail)), drive, 1.0f / laneTanh(drive),
            std::exp2(k.tune) * kBaseInc};
}

// fmod(x, 1). For x in [0, 2), where the phases lie, that is x or x − 1,
// both exact; elsewhere the library's remainder.
float unitRemainder(float x) {
    if (x >= 0.0f && x < 2.0f) return x >= 1.0f ? x - 1.0f : x;
    return std::fmod(x, 1.0f);
}

// Triangle in phase with the sine: 0 at 0, +1 at 1/4, −1 at 3/4.
float triangle(float phase) { return 1.0f - 4.0f * std::fabs(unitRemainder(phase + 0.25f) - 0.5f); }

}  // namespace

void AmberKick::restart(Voice& v) {
    Slots s(v);
    s.phase = 0.0f;
    s.env = 1.0f;
    s.pitchEnv = 1.0f;
    s.clickEnv = 1.0f;
}

bool AmberKick::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    Slots s(v);
    const float depth = kSweepDepth * k.pitch * (s.velocity > kHardHit ? kHardSweep : 1.0f);
    const float key[] = {k.tune, k.drive, k.tail};
    const auto [dec, drive, norm, inc] = v.coefficients.get<Block>(key, 3, [&] { return work(k); });
    const bool saturated = k.drive >= kDriveStart;
    const float sineMix = 2.0f * k.drive;  // triangle → sine below DRIVE 0.5

    // Three passes over the block, each frame's value going through the
    // operations one loop would give it: the oscillator into out, the drive
    // (no state: four frames at a time), the envelopes and the click.
    float phase = s.phase, env = s.env, pitchEnv = s.pitchEnv, clickEnv = s.clickEnv;
    for (int i = 0; i < m; ++i) {
        phase = phase + inc * (1.0f + depth * pitchEnv);
        if (phase >= 1.0f) phase -= 1.0f;
        const float sine = std::sin(kTwoPi * phase);
        if (saturated) {
            out[i] = sine;
        } else {
            const float tri = triangle(phase);
            out[i] = tri + sineMix * (sine - tri);
        }
        pitchEnv = pitchEnv * kPitchDecay;
    }
    if (saturated) saturate(drive, norm, m, out);
    for (int i = 0; i < m; ++i) {
        out[i] = env * out[i] + kClickGain * clickEnv * noise[i];
        env = env * dec;
        clickEnv = clickEnv * kClickDecay;
    }
    s.phase = phase;
    s.env = env;
    s.pitchEnv = pitchEnv;
    s.clickEnv = clickEnv;
    return env > kAliveEnv;
}

bool AmberKick::renderPlain(Voice& v, const float* knobValues, int m, const float* noise,
                            float* out) {
    const Knobs k = Knobs::of(knobValues);
    Slots s(v);
    const float depth = kSweepDepth * k.pitch * (s.velocity > kHardHit ? kHardSweep : 1.0f);
    const Block b = work(k);
    for (int i = 0; i < m; ++i) {
        s.phase = s.phase + b.inc * (1.0f + depth * s.pitchEnv);
        if (s.phase >= 1.0f) s.phase -= 1.0f;
        const float sine = std::sin(kTwoPi * s.phase);
        float osc;
        if (k.drive >= kDriveStart) {
            osc = laneTanh(sine * b.drive) * b.norm;
        } else {
            const float tri = triangle(s.phase);
            osc = tri + 2.0f * k.drive * (sine - tri);
        }
        out[i] = s.env * osc + kClickGain * s.clickEnv * noise[i];
        s.pitchEnv = s.pitchEnv * kPitchDecay;
        s.env = s.env * b.dec;
        s.clickEnv = s.clickEnv * kClickDecay;
    }
    return s.env > kAliveEnv;
}

bool AmberKick::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.env);
    check.memory(s.pitchEnv);
    check.memory(s.clickEnv);
    check.value(s.phase);
    return keepIfFinite(v, check);
}

}  // namespace zell
