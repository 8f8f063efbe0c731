#include "dsp/snares.hpp"

#include <cmath>

#include "dsp/lanes.hpp"

namespace zell {

namespace {

constexpr float kAliveEnv = 1e-4f;  // envelope level at which a voice is over

// MYRRH SNARE
constexpr float kMyrrhInc1 = 0.00354166655f;    // 170 Hz at TUNE 0.5
constexpr float kMyrrhInc2 = 0.0065875f;        // 316.2 Hz at TUNE 0.5
constexpr float kMyrrhNoiseBase = 0.03f;        // noise decay 30 ms at SNARES 0
constexpr float kMyrrhNoiseRange = 0.6f;        // … 630 ms at SNARES 1
constexpr float kMyrrhSnaresOn = 0.02f;         // SNARES at or below: no noise (a tom)
constexpr float kMyrrhToneDecay = 0.999810636f; // 110 ms tone envelope
constexpr float kMyrrhPitchDecay = 0.995f;
constexpr float kMyrrhPitchDepth = 0.15f;
// Noise band-pass at 3600 Hz, Q 0.8.
constexpr SvfCoefficients kMyrrhBp = {0.73652f, 0.176822811f, 0.0424514003f, 1.25f};

// AMBER SNARE
constexpr float kAmberInc1 = 0.00385416672f;    // 185 Hz at TUNE 0.5
constexpr float kAmberInc2 = 0.00624374999f;    // 299.7 Hz at TUNE 0.5
constexpr float kAmberPitchDecay = 0.993f;
constexpr float kAmberLpBase = 3500.0f;         // noise low-pass at TONE 0
constexpr float kAmberLpRange = 3.5f;           // … 12250 Hz at TONE 1
constexpr float kAmberK = 1.42857146f;          // Q 0.7 for both noise filters
// Noise high-pass at 900 Hz, Q 0.7.
constexpr SvfCoefficients kAmberHp = {0.919349968f, 0.0542169064f, 0.00319733843f, kAmberK};

// The noise through hpf's high-pass output and then lpf's low-pass output:
// lows[k] is lpf's low output for noise[k]. The two filters run side by
// side, lane 0 the high-pass at frame k and lane 1 the low-pass at frame
// k − 1, so each does exactly its own steps in its own order.
void highThenLowPass(Svf& hpf, Svf& lpf, const float* noise, int m, float* lows) {
    if (m < 1) return;
    float h = hpf.highPass(noise[0], hpf.step(noise[0]));  // the low-pass has nothing yet
    Lanes ic1 = {hpf.ic1, lpf.ic1, 0.0f, 0.0f};
    Lanes ic2 = {hpf.ic2, lpf.ic2, 0.0f, 0.0f};
    const Lanes a1 = {hpf.a1, lpf.a1, 0.0f, 0.0f};
    const Lanes a2 = {hpf.a2, lpf.a2, 0.0f, 0.0f};
    const Lanes a3 = {hpf.a3, lpf.a3, 0.0f, 0.0f};
    for (int k = 1; k < m; ++k) {
        const float x = noise[k];
        Lanes band, low;
        Svf::step(Lanes{x, h, 0.0f, 0.0f}, ic1, ic2, a1, a2, a3, band, low);
        h = Svf::highPass(x, band[0], low[0], hpf.k);
        lows[k - 1] = low[1];
    }
    hpf.ic1 = ic1[0];
    hpf.ic2 = ic2[0];
    lpf.ic1 = ic1[1];
    lpf.ic2 = ic2[1];
    lows[m - 1] = lpf.step(h).low;  // the high-pass is done
}

}  // namespace

bool renderMyrrhSnare(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    const float tune = knobs[0];
    const float snares = knobs[1];

    struct Block {
        float nDec, e;
    };
    const float key[] = {tune, snares};
    const auto [nDec, e] = v.coefficients.get<Block>(key, 2, [&] {
        return Block{decayCoef(kMyrrhNoiseRange * snares + kMyrrhNoiseBase),
                     std::exp2(tune - 0.5f)};
    });
    const bool snaresOn = snares > kMyrrhSnaresOn;
    v.svf.setCoefficients(kMyrrhBp);
    const float inc1 = e * kMyrrhInc1;
    const float inc2 = e * kMyrrhInc2;

    // Frame by frame what feeds back (filter memories, phases, envelopes),
    // then the partials and the mix from what was kept.
    // partials: the first partial's m frames, then the second's.
    float bands[kMaxVoiceFrames], lows[kMaxVoiceFrames], partials[2 * kMaxVoiceFrames],
        toneEnvs[kMaxVoiceFrames], noiseEnvs[kMaxVoiceFrames];
    float* const partial1 = partials;
    float* const partial2 = partials + m;
    Svf svf = v.svf;
    float phase = v.phase, phase2 = v.phase2, env = v.env, env2 = v.env2, pitchEnv = v.pitchEnv;
    for (int k = 0; k < m; ++k) {
        const Svf::Out f = svf.step(noise[k]);
        bands[k] = f.band;
        lows[k] = f.low;
        phase = phase + inc1 * (1.0f + kMyrrhPitchDepth * pitchEnv);
        phase2 = phase2 + inc2;
        if (phase >= 1.0f) phase -= 1.0f;
        if (phase2 >= 1.0f) phase2 -= 1.0f;
        partial1[k] = phase;
        partial2[k] = phase2;
        toneEnvs[k] = env;
        noiseEnvs[k] = env2;
        env = env * kMyrrhToneDecay;
        env2 = env2 * nDec;
        pitchEnv = pitchEnv * kMyrrhPitchDecay;
    }
    v.svf = svf;
    v.phase = phase;
    v.phase2 = phase2;
    v.env = env;
    v.env2 = env2;
    v.pitchEnv = pitchEnv;

    scaledSines(kTwoPi, partials, 2 * m);
    const auto tone = [](auto s1, auto s2, auto e) { return (0.75f * s1 + 0.35f * s2) * e; };
    if (snaresOn) {
        const float k = svf.k;
        eachFrame(
            m, out,
            [&](auto x, auto band, auto low, auto s1, auto s2, auto e, auto e2) {
                const auto n = 0.8f * e2 * (band + 0.5f * Svf::highPass(x, band, low, k));
                return tone(s1, s2, e) + n;
            },
            noise, bands, lows, partial1, partial2, toneEnvs, noiseEnvs);
    } else {
        // No noise: the mix adds an exact +0, as it always has (−0 becomes +0).
        eachFrame(
            m, out, [&](auto s1, auto s2, auto e) { return tone(s1, s2, e) + 0.0f; }, partial1,
            partial2, toneEnvs);
    }
    return env > kAliveEnv || (env2 > kAliveEnv && snaresOn);
}

bool renderAmberSnare(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    const float tune = knobs[0];
    const float tone = knobs[1];
    const float snappy = knobs[2];

    struct Block {
        float lpGain, e, toneDec, noiseDec;
    };
    const float key[] = {tune, tone, snappy};
    const auto [lpGain, e, toneDec, noiseDec] = v.coefficients.get<Block>(key, 3, [&] {
        return Block{svfGain(kAmberLpBase * std::pow(kAmberLpRange, tone)),
                     std::exp2(tune - 0.5f),
                     decayCoef(0.15f - 0.08f * tone),    // 150 ms … 70 ms
                     decayCoef(0.05f + 0.45f * snappy)};  // 50 ms … 500 ms
    });
    v.svf.setCoefficients(kAmberHp);
    v.svf2.setCoefficients(lpGain, kAmberK);
    const float inc1 = e * kAmberInc1;
    const float inc2 = e * kAmberInc2;
    const float toneGain = 1.1f - 0.4f * tone;
    const float noiseGain = 0.6f + 0.5f * tone;

    // Frame by frame what feeds back (the two filters' memories, phases,
    // envelopes), then the partials and the mix from what was kept.
    // partials: the first partial's m frames, then the second's.
    float lows[kMaxVoiceFrames], partials[2 * kMaxVoiceFrames], toneEnvs[kMaxVoiceFrames],
        noiseEnvs[kMaxVoiceFrames];
    float* const partial1 = partials;
    float* const partial2 = partials + m;
    Svf hpf = v.svf;
    Svf lpf = v.svf2;
    float phase = v.phase, phase2 = v.phase2, env = v.env, env2 = v.env2, pitchEnv = v.pitchEnv;
    highThenLowPass(hpf, lpf, noise, m, lows);
    for (int k = 0; k < m; ++k) {
        phase = phase + inc1 * (1.0f + 0.4f * pitchEnv);
        phase2 = phase2 + inc2 * (1.0f + 0.3f * pitchEnv);
        if (phase >= 1.0f) phase -= 1.0f;
        if (phase2 >= 1.0f) phase2 -= 1.0f;
        partial1[k] = phase;
        partial2[k] = phase2;
        pitchEnv = pitchEnv * kAmberPitchDecay;
        toneEnvs[k] = env;
        noiseEnvs[k] = env2;
        env = env * toneDec;
        env2 = env2 * noiseDec;
    }
    v.svf = hpf;
    v.svf2 = lpf;
    v.phase = phase;
    v.phase2 = phase2;
    v.env = env;
    v.env2 = env2;
    v.pitchEnv = pitchEnv;

    scaledSines(kTwoPi, partials, 2 * m);
    eachFrame(
        m, out,
        [=](auto s1, auto s2, auto e, auto e2, auto lp2) {
            return toneGain * e * (0.7f * s1 + 0.45f * s2) + noiseGain * e2 * lp2;
        },
        partial1, partial2, toneEnvs, noiseEnvs, lows);
    return env > kAliveEnv || env2 > kAliveEnv;
}

}  // namespace zell
