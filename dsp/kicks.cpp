#include "dsp/kicks.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/lanes.hpp"
#include "dsp/tanh.hpp"

namespace zell {

namespace {

constexpr float kAliveEnv = 1e-4f;  // envelope level at which a voice is over

// MYRRH KICK
constexpr float kMyrrhBaseInc = 0.00066666666f;   // 32 Hz at TUNE 0
constexpr float kMyrrhTuneOctaves = 1.6f;         // TUNE range in octaves
constexpr float kMyrrhTailBase = 0.08f;           // 80 ms decay at TAIL 0
constexpr float kMyrrhTailRange = 15.0f;          // 1.2 s at TAIL 1
constexpr float kMyrrhDriveStart = 0.75f;         // LEVEL where saturation begins
constexpr float kMyrrhDriveRange = 14.0f;         // drive 4.5 at LEVEL 1
constexpr float kMyrrhDriveOn = 1.001f;           // drive above this: saturate
constexpr float kMyrrhPitchDepth = 0.3f;          // starts 30 % above the base
constexpr float kMyrrhPitchDecay = 0.99653381f;   // 6 ms pitch envelope
constexpr float kMyrrhClickLp = 0.32476813f;      // one-pole at 3 kHz
constexpr float kMyrrhClickGain = 1.5f;
constexpr float kMyrrhClickDecay = 0.98849267f;   // 1.8 ms click envelope

// AMBER KICK
constexpr float kAmberBaseInc = 0.00083333335f;   // 40 Hz at TUNE 0
constexpr float kAmberSweepDepth = 5.0f;          // pitch sweep at PITCH 1
constexpr float kAmberHardHit = 0.8f;             // velocity above this: deeper sweep
constexpr float kAmberHardSweep = 1.3f;
constexpr float kAmberTailBase = 0.1f;            // 100 ms decay at TAIL 0
constexpr float kAmberTailRange = 12.0f;          // 1.2 s at TAIL 1
constexpr float kAmberDriveStart = 0.5f;          // DRIVE where saturation begins
constexpr float kAmberDriveRange = 16.0f;         // drive 9 at DRIVE 1
constexpr float kAmberClickGain = 0.35f;
constexpr float kAmberPitchDecay = 0.999167025f;  // 25 ms pitch envelope
constexpr float kAmberClickDecay = 0.98620713f;   // 1.5 ms click envelope

// fmod(x, 1). For x in [0, 2), where the phases lie, that is x or x − 1,
// both exact; elsewhere the library's remainder.
float unitRemainder(float x) {
    if (x >= 0.0f && x < 2.0f) return x >= 1.0f ? x - 1.0f : x;
    return std::fmod(x, 1.0f);
}

// Both kicks' saturator, x → tanh(x · drive) · norm, over out[0 … m − 1],
// four frames at a time: it holds no state from frame to frame.
void saturateBlock(float drive, float norm, int m, float* out) {
    eachFrame(m, out, [drive, norm](auto x) { return laneTanh(x * drive) * norm; }, out);
}

}  // namespace

bool renderMyrrhKick(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    const float tune = knobs[0];
    const float tail = knobs[1];
    const float click = knobs[2];
    const float level = knobs[3];

    struct Block {
        float inc, dec, drive, norm;
    };
    const float key[] = {tune, tail, level};
    const auto [inc, dec, drive, norm] = v.coefficients.get<Block>(key, 3, [&] {
        const float drive =
            std::fma(kMyrrhDriveRange, std::max(level - kMyrrhDriveStart, 0.0f), 1.0f);
        return Block{std::exp2(kMyrrhTuneOctaves * tune) * kMyrrhBaseInc,
                     decayCoef(kMyrrhTailBase * std::pow(kMyrrhTailRange, tail)), drive,
                     1.0f / laneTanh(drive)};
    });
    const bool saturate = drive > kMyrrhDriveOn;
    v.lpCoef = kMyrrhClickLp;

    float phase = v.phase, env = v.env, pitchEnv = v.pitchEnv, clickEnv = v.clickEnv, lp = v.lp;
    for (int k = 0; k < m; ++k) {
        phase = phase + inc * (1.0f + kMyrrhPitchDepth * pitchEnv);
        if (phase >= 1.0f) phase -= 1.0f;
        pitchEnv = pitchEnv * kMyrrhPitchDecay;
        const float s = std::sin(kTwoPi * phase);
        const float tone = s * env;
        env = env * dec;
        lp = lp + (noise[k] - lp) * kMyrrhClickLp;
        float o = tone + (kMyrrhClickGain * clickEnv * lp) * click;
        clickEnv = clickEnv * kMyrrhClickDecay;
        out[k] = o;
    }
    // The saturator holds no state: it runs over the block afterwards.
    if (saturate) saturateBlock(drive, norm, m, out);
    v.phase = phase;
    v.env = env;
    v.pitchEnv = pitchEnv;
    v.clickEnv = clickEnv;
    v.lp = lp;
    return env > kAliveEnv;
}

bool renderAmberKick(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    const float tune = knobs[0];
    const float pitch = knobs[1];
    const float driveKnob = knobs[2];
    const float tail = knobs[3];

    const float depth =
        kAmberSweepDepth * pitch * (v.velocity > kAmberHardHit ? kAmberHardSweep : 1.0f);
    struct Block {
        float dec, drive, norm, inc;
    };
    const float key[] = {tune, driveKnob, tail};
    const auto [dec, drive, norm, inc] = v.coefficients.get<Block>(key, 3, [&] {
        const float drive =
            std::fma(kAmberDriveRange, std::max(driveKnob - kAmberDriveStart, 0.0f), 1.0f);
        return Block{decayCoef(kAmberTailBase * std::pow(kAmberTailRange, tail)), drive,
                     1.0f / laneTanh(drive), std::exp2(tune) * kAmberBaseInc};
    });
    const bool saturate = driveKnob >= kAmberDriveStart;
    const float sineMix = 2.0f * driveKnob;  // triangle → sine below DRIVE 0.5

    // Three passes over the block, each frame's value going through the
    // operations one loop would give it: the oscillator into out, the drive
    // (no state: four frames at a time), the envelopes and the click.
    float phase = v.phase, env = v.env, pitchEnv = v.pitchEnv, clickEnv = v.clickEnv;
    for (int k = 0; k < m; ++k) {
        phase = phase + inc * (1.0f + depth * pitchEnv);
        if (phase >= 1.0f) phase -= 1.0f;
        const float s = std::sin(kTwoPi * phase);
        if (saturate) {
            out[k] = s;
        } else {
            // Triangle in phase with the sine: 0 at 0, +1 at 1/4, −1 at 3/4.
            const float tri = 1.0f - 4.0f * std::fabs(unitRemainder(phase + 0.25f) - 0.5f);
            out[k] = tri + sineMix * (s - tri);
        }
        pitchEnv = pitchEnv * kAmberPitchDecay;
    }
    if (saturate) saturateBlock(drive, norm, m, out);
    for (int k = 0; k < m; ++k) {
        out[k] = env * out[k] + kAmberClickGain * clickEnv * noise[k];
        env = env * dec;
        clickEnv = clickEnv * kAmberClickDecay;
    }
    v.phase = phase;
    v.env = env;
    v.pitchEnv = pitchEnv;
    v.clickEnv = clickEnv;
    return env > kAliveEnv;
}

}  // namespace zell
