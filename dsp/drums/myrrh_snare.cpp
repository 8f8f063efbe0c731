/*
 * Renders the snare: two sine partials (the first starting 15 % sharp), plus 3600 Hz band-passed
 * noise with some of its high-pass output mixed in. SNARES sets the noise decay, and at 0.02 or
 * below it removes the noise. render caches its coefficients per TUNE and SNARES. It first runs
 * everything that feeds back frame by frame into block arrays, then forms the sines and the mix
 * from those arrays. renderPlain computes the same formulas in a single per-frame loop.
 */
#include "dsp/drums/myrrh_snare.hpp"

#include <cmath>

namespace zell {

namespace {

constexpr float kInc1 = 0.00354166655f;     // 170 Hz at TUNE 0.5
constexpr float kInc2 = 0.0065875f;         // 316.2 Hz at TUNE 0.5
constexpr float kNoiseBase = 0.03f;         // noise decay 30 ms at SNARES 0
constexpr float kNoiseRange = 0.6f;         // … 630 ms at SNARES 1
constexpr float kSnaresOn = 0.02f;          // SNARES at or below: no noise (a tom)
constexpr float kToneDecay = 0.999810636f;  // 110 ms tone envelope
constexpr float kPitchDecay = 0.995f;
constexpr float kPitchDepth = 0.15f;  // the first partial starts 15 % up
constexpr float kPartial1Level = 0.75f;
constexpr float kPartial2Level = 0.35f;
constexpr float kNoiseLevel = 0.8f;
constexpr float kNoiseHighShare = 0.5f;  // the band-pass's high-pass output mixed in
// Noise band-pass at 3600 Hz, Q 0.8.
constexpr SvfCoefficients kNoiseBand = {0.73652f, 0.176822811f, 0.0424514003f, 1.25f};

struct Block {
    float nDec, e;
};

Block work(const MyrrhSnare::Knobs& k) {
    // For example, TUNE 0 scales both partials by 2^−0.5 ≈ 0.707 and TUNE 1 by about 1.414. SNARES
    // 1 gives a 630 ms noise decay.
    return {decayCoef(kNoiseRange * k.snares + kNoiseBase), std::exp2(k.tune - 0.5f)};
}

}  // namespace

void MyrrhSnare::restart(Voice& v) {
    Slots s(v);
    s.phase1 = 0.0f;
    s.phase2 = 0.0f;
    s.toneEnv = 1.0f;
    s.noiseEnv = 1.0f;
    s.pitchEnv = 1.0f;
}

bool MyrrhSnare::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const float key[] = {k.tune, k.snares};
    const auto [nDec, e] = v.coefficients.get<Block>(key, 2, [&] { return work(k); });
    const bool snaresOn = k.snares > kSnaresOn;
    Slots s(v);
    s.noiseBand.setCoefficients(kNoiseBand);
    const float inc1 = e * kInc1;
    const float inc2 = e * kInc2;

    // Frame by frame what feeds back (filter memories, phases, envelopes),
    // then the partials and the mix from what was kept.
    // partials: the first partial's m frames, then the second's.
    float bands[kBlockFrames], lows[kBlockFrames], partials[2 * kBlockFrames],
        toneEnvs[kBlockFrames], noiseEnvs[kBlockFrames];
    // Both partials share one contiguous array, so a single scaledSines call over 2m entries turns
    // every phase into its sine. m must not exceed kBlockFrames.
    float* const partial1 = partials;
    float* const partial2 = partials + m;
    // Runs on a local copy of the filter, which is written back after the loop.
    Svf svf = s.noiseBand;
    float phase = s.phase1, phase2 = s.phase2, env = s.toneEnv, env2 = s.noiseEnv,
          pitchEnv = s.pitchEnv;
    for (int i = 0; i < m; ++i) {
        const Svf::Out f = svf.step(noise[i]);
        bands[i] = f.band;
        lows[i] = f.low;
        phase = phase + inc1 * (1.0f + kPitchDepth * pitchEnv);
        phase2 = phase2 + inc2;
        if (phase >= 1.0f) phase -= 1.0f;
        if (phase2 >= 1.0f) phase2 -= 1.0f;
        partial1[i] = phase;
        partial2[i] = phase2;
        // Each envelope is recorded before it decays, so frame i mixes the level that applied at
        // i.
        toneEnvs[i] = env;
        noiseEnvs[i] = env2;
        env = env * kToneDecay;
        env2 = env2 * nDec;
        pitchEnv = pitchEnv * kPitchDecay;
    }
    // State is saved before the mix, which reads only the arrays.
    s.noiseBand = svf;
    s.phase1 = phase;
    s.phase2 = phase2;
    s.toneEnv = env;
    s.noiseEnv = env2;
    s.pitchEnv = pitchEnv;

    scaledSines(kTwoPi, partials, 2 * m);
    const auto tone = [](auto s1, auto s2, auto e) {
        return (kPartial1Level * s1 + kPartial2Level * s2) * e;
    };
    if (snaresOn) {
        // The filter's damping rebuilds the high-pass output from the input, band and low values.
        const float damping = svf.k;
        eachFrame(
            m, out,
            [&](auto x, auto band, auto low, auto s1, auto s2, auto e, auto e2) {
                const auto high = Svf::highPass(x, band, low, damping);
                return tone(s1, s2, e) + kNoiseLevel * e2 * (band + kNoiseHighShare * high);
            },
            noise, bands, lows, partial1, partial2, toneEnvs, noiseEnvs);
    } else {
        // No noise: the mix adds an exact +0, as it always has (−0 becomes +0).
        eachFrame(
            m, out, [&](auto s1, auto s2, auto e) { return tone(s1, s2, e) + 0.0f; }, partial1,
            partial2, toneEnvs);
    }
    // With the noise off, a long noise envelope cannot keep the voice alive.
    return env > kAliveEnv || (env2 > kAliveEnv && snaresOn);
}

bool MyrrhSnare::renderPlain(Voice& v, const float* knobValues, int m, const float* noise,
                             float* out) {
    const Knobs k = Knobs::of(knobValues);
    const Block b = work(k);
    const bool snaresOn = k.snares > kSnaresOn;
    Slots s(v);
    // Sets the coefficients again on every call, since other voices share the same Svf slot.
    s.noiseBand.setCoefficients(kNoiseBand);
    const float inc1 = b.e * kInc1;
    const float inc2 = b.e * kInc2;
    for (int i = 0; i < m; ++i) {
        const float x = noise[i];
        const Svf::Out f = s.noiseBand.step(x);
        const float high = s.noiseBand.highPass(x, f);
        s.phase1 = s.phase1 + inc1 * (1.0f + kPitchDepth * s.pitchEnv);
        s.phase2 = s.phase2 + inc2;
        if (s.phase1 >= 1.0f) s.phase1 -= 1.0f;
        if (s.phase2 >= 1.0f) s.phase2 -= 1.0f;
        const float n =
            snaresOn ? kNoiseLevel * s.noiseEnv * (f.band + kNoiseHighShare * high) : 0.0f;
        out[i] = (kPartial1Level * std::sin(kTwoPi * s.phase1) +
                  kPartial2Level * std::sin(kTwoPi * s.phase2)) *
                     s.toneEnv +
                 n;
        s.toneEnv = s.toneEnv * kToneDecay;
        s.noiseEnv = s.noiseEnv * b.nDec;
        s.pitchEnv = s.pitchEnv * kPitchDecay;
    }
    return s.toneEnv > kAliveEnv || (s.noiseEnv > kAliveEnv && snaresOn);
}

// Covers each value render carries from block to block, including the band-pass filter's own
// state.
bool MyrrhSnare::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.toneEnv);
    check.memory(s.noiseEnv);
    check.memory(s.pitchEnv);
    s.noiseBand.settle(check);
    check.value(s.phase1);
    check.value(s.phase2);
    return keepIfFinite(v, check);
}

}  // namespace zell
