#include "dsp/snares.hpp"

#include <cmath>
#include <cstring>

#include "dsp/block.hpp"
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
// k − 1, so each does exactly its own steps in its own order. alongside(k)
// runs once for every frame k, in order, in the same loop: one loop for all
// of a voice's recurrences.
template <class Alongside>
void highThenLowPass(Svf& hpf, Svf& lpf, const float* noise, int m, float* lows,
                     Alongside alongside) {
    if (m < 1) return;
    float h = hpf.highPass(noise[0], hpf.step(noise[0]));  // the low-pass has nothing yet
    alongside(0);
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
        alongside(k);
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
    float bands[kBlockFrames], lows[kBlockFrames], partials[2 * kBlockFrames],
        toneEnvs[kBlockFrames], noiseEnvs[kBlockFrames];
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
    // envelopes), then the partials and the mix from what was kept. The two
    // phases run side by side in lanes 0 and 1, the tone, noise and pitch
    // envelopes in lanes 0, 1 and 2: each lane takes exactly its scalar's
    // steps, the phases reading the pitch envelope before it decays. The
    // idle lanes stay 0. Frame k's pair of sine arguments (2π · phase) is
    // kept at 2k and 2k + 1 of partials, its tone and noise envelopes there
    // in envelopes.
    float lows[kBlockFrames], partials[2 * kBlockFrames], envelopes[2 * kBlockFrames];
    const Lanes inc = {inc1, inc2, 0.0f, 0.0f};
    const Lanes depth = {0.4f, 0.3f, 0.0f, 0.0f};
    const Lanes decay = {toneDec, noiseDec, kAmberPitchDecay, 0.0f};
    constexpr Lanes kOne = {1.0f, 1.0f, 1.0f, 1.0f};
    Lanes phases = {v.phase, v.phase2, 0.0f, 0.0f};
    Lanes envs = {v.env, v.env2, v.pitchEnv, 0.0f};
    Svf hpf = v.svf;
    Svf lpf = v.svf2;
    highThenLowPass(hpf, lpf, noise, m, lows, [&](int k) {
        const Lanes pitchEnv = __builtin_shufflevector(envs, envs, 2, 2, 2, 2);
        phases = phases + inc * (1.0f + depth * pitchEnv);
        // Less one where a phase reached a whole cycle, less +0 (no change,
        // −0 included) elsewhere.
        const LaneMask wrapped = phases >= 1.0f;
        phases = phases - reinterpret_cast<Lanes>(wrapped & reinterpret_cast<LaneMask>(kOne));
        const Lanes arguments = kTwoPi * phases;
        std::memcpy(partials + 2 * k, &arguments, 2 * sizeof(float));
        std::memcpy(envelopes + 2 * k, &envs, 2 * sizeof(float));
        envs = envs * decay;
    });
    v.svf = hpf;
    v.svf2 = lpf;
    const float env = envs[0], env2 = envs[1];
    v.phase = phases[0];
    v.phase2 = phases[1];
    v.env = env;
    v.env2 = env2;
    v.pitchEnv = envs[2];

    sines(partials, 2 * m);
    const auto mix = [=](auto s1, auto s2, auto e, auto e2, auto lp2) {
        return toneGain * e * (0.7f * s1 + 0.45f * s2) + noiseGain * e2 * lp2;
    };
    int k = 0;
    for (; k + 4 <= m; k += 4) {
        // Four frames' pairs, split into the first and the second of each.
        const Lanes s0 = loadLanes(partials + 2 * k), s1 = loadLanes(partials + 2 * k + 4);
        const Lanes e0 = loadLanes(envelopes + 2 * k), e1 = loadLanes(envelopes + 2 * k + 4);
        storeLanes(out + k, mix(__builtin_shufflevector(s0, s1, 0, 2, 4, 6),
                                __builtin_shufflevector(s0, s1, 1, 3, 5, 7),
                                __builtin_shufflevector(e0, e1, 0, 2, 4, 6),
                                __builtin_shufflevector(e0, e1, 1, 3, 5, 7), loadLanes(lows + k)));
    }
    for (; k < m; ++k)
        out[k] = mix(partials[2 * k], partials[2 * k + 1], envelopes[2 * k], envelopes[2 * k + 1],
                     lows[k]);
    return env > kAliveEnv || env2 > kAliveEnv;
}

}  // namespace zell
