#include "dsp/drums/hats.hpp"

#include <cmath>

namespace zell {

namespace {

constexpr float kHighPassBase = 5000.0f;  // high-pass at TONE 0
constexpr float kHighPassOctaves = 1.2f;  // … about 11490 Hz at TONE 1
constexpr float kClosedBase = 0.012f;     // closed hat decay 12 ms …
constexpr float kClosedRange = 0.13f;     // … 142 ms
constexpr float kOpenBase = 0.12f;        // open hat decay 120 ms …
constexpr float kOpenRange = 0.9f;        // … 1.02 s
constexpr float kChokedDecay = 0.006f;    // 6 ms once a closed hat has cut it
constexpr float kBandLevel = 0.8f;
constexpr float kHighLevel = 0.6f;
// Band-pass at 9500 Hz, Q 1.
constexpr SvfCoefficients kBand = {0.44841218f, 0.321327657f, 0.230260164f, 1.0f};

struct Block {
    float c, dec;
};

Block work(float tone, float decayTime) {
    return {onePoleCoef(kHighPassBase * std::exp2(kHighPassOctaves * tone)), decayCoef(decayTime)};
}

float closedDecay(const Hat::Knobs& k) { return kClosedBase + kClosedRange * k.decay; }

float openDecay(const Voice& v, const Hat::Knobs& k) {
    return v.choked ? kChokedDecay : kOpenBase + kOpenRange * k.decay;
}

}  // namespace

bool Hat::render(Voice& v, float tone, float decayTime, int m, const float* noise, float* out) {
    const float key[] = {tone, decayTime};
    const auto [c, dec] = v.coefficients.get<Block>(key, 2, [&] { return work(tone, decayTime); });
    Slots s(v);
    s.highPassCoef = c;
    s.bandPass.setCoefficients(kBand);

    // Frame by frame what feeds back (the filter memories, the envelope),
    // then the output from what was kept, four frames at a time.
    float highs[kBlockFrames], bands[kBlockFrames], envs[kBlockFrames];
    Svf svf = s.bandPass;
    float lp = s.highPassLp, env = s.env;
    for (int i = 0; i < m; ++i) {
        const float x = noise[i];
        lp = lp + c * (x - lp);
        const float h = x - lp;
        highs[i] = h;
        bands[i] = svf.step(h).band;
        envs[i] = env;
        env = env * dec;
    }
    eachFrame(
        m, out, [](auto h, auto band, auto e) { return e * (kBandLevel * band + kHighLevel * h); },
        highs, bands, envs);
    s.bandPass = svf;
    s.highPassLp = lp;
    s.env = env;
    return env > kAliveEnv;
}

bool Hat::renderPlain(Voice& v, float tone, float decayTime, int m, const float* noise,
                      float* out) {
    const Block b = work(tone, decayTime);
    Slots s(v);
    s.highPassCoef = b.c;
    s.bandPass.setCoefficients(kBand);
    for (int i = 0; i < m; ++i) {
        const float x = noise[i];
        s.highPassLp = s.highPassLp + b.c * (x - s.highPassLp);
        const float h = x - s.highPassLp;
        const float band = s.bandPass.step(h).band;
        out[i] = s.env * (kBandLevel * band + kHighLevel * h);
        s.env = s.env * b.dec;
    }
    return s.env > kAliveEnv;
}

bool Hat::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.env);
    check.memory(s.highPassLp);
    s.bandPass.settle(check);
    check.value(s.highPassCoef);
    return keepIfFinite(v, check);
}

void ClosedHat::restart(Voice& v, Voice& openHat) {
    Hat::Slots(v).env = 1.0f;
    v.phase = 0.0f;  // not the hats', but a trigger resets it all the same
    openHat.choked = 1;
}

bool ClosedHat::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Hat::Knobs k = Hat::Knobs::of(knobValues);
    return Hat::render(v, k.tone, closedDecay(k), m, noise, out);
}

bool ClosedHat::renderPlain(Voice& v, const float* knobValues, int m, const float* noise,
                            float* out) {
    const Hat::Knobs k = Hat::Knobs::of(knobValues);
    return Hat::renderPlain(v, k.tone, closedDecay(k), m, noise, out);
}

void OpenHat::restart(Voice& v) {
    Hat::Slots(v).env = 1.0f;
    v.phase = 0.0f;  // not the hats', but a trigger resets it all the same
    v.choked = 0;
}

bool OpenHat::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Hat::Knobs k = Hat::Knobs::of(knobValues);
    return Hat::render(v, k.tone, openDecay(v, k), m, noise, out);
}

bool OpenHat::renderPlain(Voice& v, const float* knobValues, int m, const float* noise,
                          float* out) {
    const Hat::Knobs k = Hat::Knobs::of(knobValues);
    return Hat::renderPlain(v, k.tone, openDecay(v, k), m, noise, out);
}

}  // namespace zell
