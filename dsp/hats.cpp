#include "dsp/hats.hpp"

#include <cmath>

#include "dsp/block.hpp"
#include "dsp/lanes.hpp"
#include "dsp/square_bank.hpp"

namespace zell {

namespace {

constexpr float kAliveEnv = 1e-4f;  // envelope level at which a voice is over

// Hats
constexpr float kHatHpBase = 5000.0f;       // high-pass at TONE 0
constexpr float kHatHpOctaves = 1.2f;       // … about 11490 Hz at TONE 1
constexpr float kClosedBase = 0.012f;       // closed hat decay 12 ms …
constexpr float kClosedRange = 0.13f;       // … 142 ms
constexpr float kOpenBase = 0.12f;          // open hat decay 120 ms …
constexpr float kOpenRange = 0.9f;          // … 1.02 s
constexpr float kChokedDecay = 0.006f;      // 6 ms once a closed hat has cut it
// Band-pass at 9500 Hz, Q 1.
constexpr SvfCoefficients kHatBp = {0.44841218f, 0.321327657f, 0.230260164f, 1.0f};

// Square banks (frequency ratios 1 : 1.4827 : 1.8003 : 2.5464 : 2.6311 : 3.8968),
// increments in cycles per frame at TUNE 0.5.
constexpr float kMetalBank[6] = {0.00666666683f, 0.00988466665f, 0.0120019997f,
                                 0.0169760007f,  0.0175406653f,  0.0259786658f};  // 320 Hz …
constexpr float kCymbalBank[6] = {0.00937499944f, 0.0139003126f, 0.0168778114f,
                                  0.0238725003f,  0.0246665608f, 0.0365324989f};  // 450 Hz …

// METAL
constexpr float kMetalBpBase = 2600.0f;     // band-pass at TUNE 0.5
constexpr float kMetalBpK = 0.333333343f;   // Q 3
constexpr float kMetalSineInc = 0.0108333332f;  // 520 Hz at TUNE 0.5
constexpr float kMetalSquareGain = 0.13333334f;

// CYMBAL
constexpr float kCymbalHpBase = 3500.0f;    // high-pass at TONE 0
constexpr float kCymbalHpOctaves = 1.6f;    // … about 10610 Hz at TONE 1
constexpr float kCymbalBpBase = 7000.0f;    // band-pass at TONE 0
constexpr float kCymbalBpOctaves = 0.8f;    // … about 12188 Hz at TONE 1
constexpr float kCymbalBpK = 1.11111116f;   // Q 0.9
constexpr float kCymbalSquareGain = 0.116666667f;
constexpr float kCymbalAttack = 0.00519478321f;  // 4 ms attack ramp

bool renderHat(Voice& v, float tone, float decayTime, int m, const float* noise, float* out) {
    struct Block {
        float c, dec;
    };
    const float key[] = {tone, decayTime};
    const auto [c, dec] = v.coefficients.get<Block>(key, 2, [&] {
        return Block{onePoleCoef(kHatHpBase * std::exp2(kHatHpOctaves * tone)),
                     decayCoef(decayTime)};
    });
    v.lpCoef = c;
    v.svf.setCoefficients(kHatBp);

    // Frame by frame what feeds back (the filter memories, the envelope),
    // then the output from what was kept, four frames at a time.
    float highs[kBlockFrames], bands[kBlockFrames], envs[kBlockFrames];
    Svf svf = v.svf;
    float lp = v.lp, env = v.env;
    for (int k = 0; k < m; ++k) {
        const float x = noise[k];
        lp = lp + c * (x - lp);
        const float h = x - lp;
        highs[k] = h;
        bands[k] = svf.step(h).band;
        envs[k] = env;
        env = env * dec;
    }
    eachFrame(
        m, out, [](auto h, auto band, auto e) { return e * (0.8f * band + 0.6f * h); }, highs,
        bands, envs);
    v.svf = svf;
    v.lp = lp;
    v.env = env;
    return env > kAliveEnv;
}

}  // namespace

bool renderClosedHat(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    return renderHat(v, knobs[0], kClosedBase + kClosedRange * knobs[1], m, noise, out);
}

bool renderOpenHat(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    const float t = v.choked ? kChokedDecay : kOpenBase + kOpenRange * knobs[1];
    return renderHat(v, knobs[0], t, m, noise, out);
}

bool renderMetal(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    const float tune = knobs[0];
    const float decay = knobs[1];

    struct Block {
        float r, bpGain, dec, sInc;
    };
    const float key[] = {tune, decay};
    const auto [r, bpGain, dec, sInc] = v.coefficients.get<Block>(key, 2, [&] {
        return Block{std::exp2(2.0f * tune - 1.0f),  // ×0.5 … ×2
                     svfGain(kMetalBpBase * std::exp2(tune - 0.5f)),
                     decayCoef(0.03f + 0.27f * decay),  // 30 ms … 300 ms
                     std::exp2(1.5f * tune - 0.75f) * kMetalSineInc};
    });
    for (int j = 0; j < 6; ++j) v.metalInc[j] = r * kMetalBank[j];
    v.svf.setCoefficients(bpGain, kMetalBpK);

    // The squares and what feeds back (filter memories, phase, envelope)
    // frame by frame, the rest four frames at a time.
    float xs[kBlockFrames], bands[kBlockFrames], partial[kBlockFrames],
        envs[kBlockFrames];
    BankLanes bank = BankLanes::load(v.metalPhase);
    bank.run(BankLanes::load(v.metalInc), m, xs);
    eachFrame(
        m, xs, [](auto squares, auto n) { return kMetalSquareGain * squares + 0.2f * n; }, xs,
        noise);
    Svf svf = v.svf;
    float phase = v.phase, env = v.env;
    for (int k = 0; k < m; ++k) {
        bands[k] = svf.step(xs[k]).band;
        phase = phase + sInc;
        if (phase >= 1.0f) phase -= 1.0f;
        partial[k] = phase;
        envs[k] = env;
        env = env * dec;
    }
    scaledSines(kTwoPi, partial, m);
    eachFrame(
        m, out, [](auto band, auto s, auto e) { return e * (1.4f * band + 0.5f * s); }, bands,
        partial, envs);
    bank.store(v.metalPhase);
    v.svf = svf;
    v.phase = phase;
    v.env = env;
    return env > kAliveEnv;
}

bool renderCymbal(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    const float tune = knobs[0];
    const float tone = knobs[1];
    const float decay = knobs[2];

    struct Block {
        float r, c, bpGain, dec;
    };
    const float key[] = {tune, tone, decay};
    const auto [r, c, bpGain, dec] = v.coefficients.get<Block>(key, 3, [&] {
        return Block{std::exp2(1.5f * tune - 0.75f),  // about ×0.59 … ×1.68
                     onePoleCoef(kCymbalHpBase * std::exp2(kCymbalHpOctaves * tone)),
                     svfGain(kCymbalBpBase * std::exp2(kCymbalBpOctaves * tone)),
                     decayCoef(0.25f + 2.5f * (decay * decay))};  // 0.25 s … 2.75 s
    });
    for (int j = 0; j < 6; ++j) v.metalInc[j] = r * kCymbalBank[j];
    v.lpCoef = c;
    v.svf.setCoefficients(bpGain, kCymbalBpK);

    // The squares and what feeds back (filter memories, attack ramp,
    // envelope) frame by frame, the rest four frames at a time.
    float xs[kBlockFrames], highs[kBlockFrames], bands[kBlockFrames],
        attacks[kBlockFrames], envs[kBlockFrames];
    BankLanes bank = BankLanes::load(v.metalPhase);
    bank.run(BankLanes::load(v.metalInc), m, xs);
    eachFrame(
        m, xs, [](auto squares, auto n) { return kCymbalSquareGain * squares + 0.3f * n; }, xs,
        noise);
    Svf svf = v.svf;
    float lp = v.lp, env = v.env, attack = v.attack;
    for (int k = 0; k < m; ++k) {
        const float x = xs[k];
        attack = attack + kCymbalAttack * (1.0f - attack);
        lp = lp + c * (x - lp);
        const float h = x - lp;
        highs[k] = h;
        bands[k] = svf.step(h).band;
        attacks[k] = attack;
        envs[k] = env;
        env = env * dec;
    }
    eachFrame(
        m, out,
        [](auto h, auto band, auto a, auto e) { return a * e * (2.0f * band + 1.4f * h); },
        highs, bands, attacks, envs);
    bank.store(v.metalPhase);
    v.svf = svf;
    v.lp = lp;
    v.env = env;
    v.attack = attack;
    return env > kAliveEnv;
}

}  // namespace zell
