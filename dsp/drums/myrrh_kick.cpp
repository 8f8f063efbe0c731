/*
 * Renders the kick: a sine whose pitch drops quickly from 30 % above its base, a low-passed noise
 * click with its own envelope, and, once LEVEL passes 0.75, a saturator. render takes its
 * coefficients from the voice's cache, keyed on TUNE, TAIL and LEVEL, and saturates the whole
 * block after the loop. renderPlain recomputes them on every call and saturates frame by frame.
 * Both read and write the same Slots state, which restart resets at a trigger and settle checks.
 */
#include "dsp/drums/myrrh_kick.hpp"

#include <algorithm>
#include <cmath>

namespace zell {

namespace {

// In cycles per frame; 32 Hz at this increment means 48000 frames per second.
constexpr float kBaseInc = 0.00066666666f;  // 32 Hz at TUNE 0
constexpr float kTuneOctaves = 1.6f;        // TUNE range in octaves
constexpr float kTailBase = 0.08f;          // 80 ms decay at TAIL 0
constexpr float kTailRange = 15.0f;         // 1.2 s at TAIL 1
constexpr float kDriveStart = 0.75f;        // LEVEL where saturation begins
constexpr float kDriveRange = 14.0f;        // drive 4.5 at LEVEL 1
constexpr float kDriveOn = 1.001f;          // drive above this: saturate
constexpr float kPitchDepth = 0.3f;         // starts 30 % above the base
constexpr float kPitchDecay = 0.99653381f;  // 6 ms pitch envelope
constexpr float kClickLp = 0.32476813f;     // one-pole at 3 kHz
constexpr float kClickGain = 1.5f;
constexpr float kClickDecay = 0.98849267f;  // 1.8 ms click envelope

struct Block {
    float inc, dec, drive, norm;
};

Block work(const MyrrhKick::Knobs& k) {
    // Drive stays 1 up to LEVEL 0.75; at LEVEL 1 it is 1 + 14 × 0.25 = 4.5.
    const float drive = std::fma(kDriveRange, std::max(k.level - kDriveStart, 0.0f), 1.0f);
    // TUNE 1 multiplies the base by 2^1.6 ≈ 3.03, giving about 97 Hz.
    return {std::exp2(kTuneOctaves * k.tune) * kBaseInc,
            decayCoef(kTailBase * std::pow(kTailRange, k.tail)), drive, 1.0f / laneTanh(drive)};
}

}  // namespace

void MyrrhKick::restart(Voice& v) {
    Slots s(v);
    s.phase = 0.0f;
    s.env = 1.0f;
    s.pitchEnv = 1.0f;
    s.clickEnv = 1.0f;
}

float MyrrhKick::levelCurve(float level) {
    const float l = std::min(level, kDriveStart);
    return l * l;
}

bool MyrrhKick::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const float key[] = {k.tune, k.tail, k.level};
    const auto [inc, dec, drive, norm] = v.coefficients.get<Block>(key, 3, [&] { return work(k); });
    Slots s(v);
    // Stored on every call so that settle has a coefficient to check.
    s.clickLpCoef = kClickLp;

    float phase = s.phase, env = s.env, pitchEnv = s.pitchEnv, clickEnv = s.clickEnv,
          lp = s.clickLp;
    for (int i = 0; i < m; ++i) {
        phase = phase + inc * (1.0f + kPitchDepth * pitchEnv);
        // A single subtraction is enough: the largest step, about 0.002 × 1.3 cycles, is far below
        // one.
        if (phase >= 1.0f) phase -= 1.0f;
        pitchEnv = pitchEnv * kPitchDecay;
        const float tone = std::sin(kTwoPi * phase) * env;
        env = env * dec;
        lp = lp + (noise[i] - lp) * kClickLp;
        out[i] = tone + (kClickGain * clickEnv * lp) * k.click;
        clickEnv = clickEnv * kClickDecay;
    }
    // The saturator holds no state: it runs over the block afterwards.
    if (drive > kDriveOn) saturate(drive, norm, m, out);
    s.phase = phase;
    s.env = env;
    s.pitchEnv = pitchEnv;
    s.clickEnv = clickEnv;
    s.clickLp = lp;
    // Only the tone envelope decides whether the voice lives; the click envelope is not checked.
    return env > kAliveEnv;
}

bool MyrrhKick::renderPlain(Voice& v, const float* knobValues, int m, const float* noise,
                            float* out) {
    const Knobs k = Knobs::of(knobValues);
    const Block b = work(k);
    Slots s(v);
    s.clickLpCoef = kClickLp;
    for (int i = 0; i < m; ++i) {
        s.phase = s.phase + b.inc * (1.0f + kPitchDepth * s.pitchEnv);
        if (s.phase >= 1.0f) s.phase -= 1.0f;
        s.pitchEnv = s.pitchEnv * kPitchDecay;
        const float tone = std::sin(kTwoPi * s.phase) * s.env;
        s.env = s.env * b.dec;
        s.clickLp = s.clickLp + (noise[i] - s.clickLp) * kClickLp;
        float o = tone + (kClickGain * s.clickEnv * s.clickLp) * k.click;
        s.clickEnv = s.clickEnv * kClickDecay;
        // Dividing by laneTanh(drive) brings a sample of 1 out at exactly 1.
        if (b.drive > kDriveOn) o = laneTanh(o * b.drive) * b.norm;
        out[i] = o;
    }
    return s.env > kAliveEnv;
}

bool MyrrhKick::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.env);
    check.memory(s.pitchEnv);
    check.memory(s.clickEnv);
    check.memory(s.clickLp);
    check.value(s.phase);
    check.value(s.clickLpCoef);
    return keepIfFinite(v, check);
}

}  // namespace zell
