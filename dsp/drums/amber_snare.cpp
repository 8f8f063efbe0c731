#include "dsp/drums/amber_snare.hpp"

#include <cmath>
#include <cstring>

namespace zell {

namespace {

constexpr float kInc1 = 0.00385416672f;  // 185 Hz at TUNE 0.5
constexpr float kInc2 = 0.00624374999f;  // 299.7 Hz at TUNE 0.5
constexpr float kSweep1 = 0.4f;          // the first partial starts 40 % up
constexpr float kSweep2 = 0.3f;          // the second 30 %
constexpr float kPitchDecay = 0.993f;
constexpr float kPartial1Level = 0.7f;
constexpr float kPartial2Level = 0.45f;
constexpr float kLowPassBase = 3500.0f;  // noise low-pass at TONE 0
constexpr float kLowPassRange = 3.5f;    // … 12250 Hz at TONE 1
constexpr float kDamping = 1.42857146f;  // Q 0.7 for both noise filters
// Noise high-pass at 900 Hz, Q 0.7.
constexpr SvfCoefficients kNoiseHigh = {0.919349968f, 0.0542169064f, 0.00319733843f, kDamping};
constexpr float kToneBase = 0.15f;        // tone decay 150 ms at TONE 0 …
constexpr float kToneShortening = 0.08f;  // … 70 ms at TONE 1
constexpr float kSnappyBase = 0.05f;      // noise decay 50 ms at SNAPPY 0 …
constexpr float kSnappyRange = 0.45f;     // … 500 ms at SNAPPY 1
constexpr float kToneGainTop = 1.1f;      // body level at TONE 0 …
constexpr float kToneGainFall = 0.4f;     // … 0.7 at TONE 1
constexpr float kNoiseGainBase = 0.6f;    // noise level at TONE 0 …
constexpr float kNoiseGainRise = 0.5f;    // … 1.1 at TONE 1

struct Block {
    float lpGain, e, toneDec, noiseDec;
};

Block work(const AmberSnare::Knobs& k) {
    return {svfGain(kLowPassBase * std::pow(kLowPassRange, k.tone)), std::exp2(k.tune - 0.5f),
            decayCoef(kToneBase - kToneShortening * k.tone),
            decayCoef(kSnappyBase + kSnappyRange * k.snappy)};
}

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

void AmberSnare::restart(Voice& v) {
    Slots s(v);
    s.phase1 = 0.0f;
    s.phase2 = 0.0f;
    s.toneEnv = 1.0f;
    s.noiseEnv = 1.0f;
    s.pitchEnv = 1.0f;
}

bool AmberSnare::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const float key[] = {k.tune, k.tone, k.snappy};
    const auto [lpGain, e, toneDec, noiseDec] =
        v.coefficients.get<Block>(key, 3, [&] { return work(k); });
    Slots s(v);
    s.noiseHigh.setCoefficients(kNoiseHigh);
    s.noiseLow.setCoefficients(lpGain, kDamping);
    const float inc1 = e * kInc1;
    const float inc2 = e * kInc2;
    const float toneGain = kToneGainTop - kToneGainFall * k.tone;
    const float noiseGain = kNoiseGainBase + kNoiseGainRise * k.tone;

    // Frame by frame what feeds back (the two filters' memories, phases,
    // envelopes), then the partials and the mix from what was kept. The two
    // phases run side by side in lanes 0 and 1, the tone, noise and pitch
    // envelopes in lanes 0, 1 and 2: each lane takes exactly its scalar's
    // steps, the phases reading the pitch envelope before it decays. The
    // idle lanes stay 0. Frame i's pair of sine arguments (2π · phase) is
    // kept at 2i and 2i + 1 of partials, its tone and noise envelopes there
    // in envelopes.
    float lows[kBlockFrames], partials[2 * kBlockFrames], envelopes[2 * kBlockFrames];
    const Lanes inc = {inc1, inc2, 0.0f, 0.0f};
    const Lanes depth = {kSweep1, kSweep2, 0.0f, 0.0f};
    const Lanes decay = {toneDec, noiseDec, kPitchDecay, 0.0f};
    constexpr Lanes kOne = {1.0f, 1.0f, 1.0f, 1.0f};
    Lanes phases = {s.phase1, s.phase2, 0.0f, 0.0f};
    Lanes envs = {s.toneEnv, s.noiseEnv, s.pitchEnv, 0.0f};
    Svf hpf = s.noiseHigh;
    Svf lpf = s.noiseLow;
    highThenLowPass(hpf, lpf, noise, m, lows, [&](int i) {
        const Lanes pitchEnv = __builtin_shufflevector(envs, envs, 2, 2, 2, 2);
        phases = phases + inc * (1.0f + depth * pitchEnv);
        // Less one where a phase reached a whole cycle, less +0 (no change,
        // −0 included) elsewhere.
        const LaneMask wrapped = phases >= 1.0f;
        phases = phases - reinterpret_cast<Lanes>(wrapped & reinterpret_cast<LaneMask>(kOne));
        const Lanes arguments = kTwoPi * phases;
        std::memcpy(partials + 2 * i, &arguments, 2 * sizeof(float));
        std::memcpy(envelopes + 2 * i, &envs, 2 * sizeof(float));
        envs = envs * decay;
    });
    s.noiseHigh = hpf;
    s.noiseLow = lpf;
    const float env = envs[0], env2 = envs[1];
    s.phase1 = phases[0];
    s.phase2 = phases[1];
    s.toneEnv = env;
    s.noiseEnv = env2;
    s.pitchEnv = envs[2];

    sines(partials, 2 * m);
    const auto mix = [=](auto s1, auto s2, auto e, auto e2, auto lp2) {
        return toneGain * e * (kPartial1Level * s1 + kPartial2Level * s2) + noiseGain * e2 * lp2;
    };
    int i = 0;
    for (; i + 4 <= m; i += 4) {
        // Four frames' pairs, split into the first and the second of each.
        const Lanes s0 = loadLanes(partials + 2 * i), s1 = loadLanes(partials + 2 * i + 4);
        const Lanes e0 = loadLanes(envelopes + 2 * i), e1 = loadLanes(envelopes + 2 * i + 4);
        storeLanes(out + i, mix(__builtin_shufflevector(s0, s1, 0, 2, 4, 6),
                                __builtin_shufflevector(s0, s1, 1, 3, 5, 7),
                                __builtin_shufflevector(e0, e1, 0, 2, 4, 6),
                                __builtin_shufflevector(e0, e1, 1, 3, 5, 7), loadLanes(lows + i)));
    }
    for (; i < m; ++i)
        out[i] = mix(partials[2 * i], partials[2 * i + 1], envelopes[2 * i], envelopes[2 * i + 1],
                     lows[i]);
    return env > kAliveEnv || env2 > kAliveEnv;
}

bool AmberSnare::renderPlain(Voice& v, const float* knobValues, int m, const float* noise,
                             float* out) {
    const Knobs k = Knobs::of(knobValues);
    const Block b = work(k);
    Slots s(v);
    s.noiseHigh.setCoefficients(kNoiseHigh);
    s.noiseLow.setCoefficients(b.lpGain, kDamping);
    const float inc1 = b.e * kInc1;
    const float inc2 = b.e * kInc2;
    const float toneGain = kToneGainTop - kToneGainFall * k.tone;
    const float noiseGain = kNoiseGainBase + kNoiseGainRise * k.tone;
    for (int i = 0; i < m; ++i) {
        const float x = noise[i];
        const float high = s.noiseHigh.highPass(x, s.noiseHigh.step(x));
        const float low = s.noiseLow.step(high).low;
        s.phase1 = s.phase1 + inc1 * (1.0f + kSweep1 * s.pitchEnv);
        s.phase2 = s.phase2 + inc2 * (1.0f + kSweep2 * s.pitchEnv);
        if (s.phase1 >= 1.0f) s.phase1 -= 1.0f;
        if (s.phase2 >= 1.0f) s.phase2 -= 1.0f;
        s.pitchEnv = s.pitchEnv * kPitchDecay;
        out[i] = toneGain * s.toneEnv *
                     (kPartial1Level * std::sin(kTwoPi * s.phase1) +
                      kPartial2Level * std::sin(kTwoPi * s.phase2)) +
                 noiseGain * s.noiseEnv * low;
        s.toneEnv = s.toneEnv * b.toneDec;
        s.noiseEnv = s.noiseEnv * b.noiseDec;
    }
    return s.toneEnv > kAliveEnv || s.noiseEnv > kAliveEnv;
}

bool AmberSnare::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.toneEnv);
    check.memory(s.noiseEnv);
    check.memory(s.pitchEnv);
    s.noiseHigh.settle(check);
    s.noiseLow.settle(check);
    check.value(s.phase1);
    check.value(s.phase2);
    return keepIfFinite(v, check);
}

}  // namespace zell
