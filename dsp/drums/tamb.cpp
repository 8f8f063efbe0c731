#include "dsp/drums/tamb.hpp"

#include <cmath>

namespace zell {

namespace {

constexpr float kHighPassBase = 4000.0f;      // high-pass at TONE 0
constexpr float kHighPassRange = 2.5f;        // … 10 kHz at TONE 1
constexpr float kDecayBase = 0.05f;           // 50 ms at DECAY 0 …
constexpr float kDecayRange = 0.45f;          // … 500 ms at DECAY 1
constexpr float kJingle1 = 226.194672f;       // 36 Hz, radians per second
constexpr float kJingle2 = 333.00882f;        // 53 Hz, radians per second
constexpr float kJingle2Start = 1.88495576f;  // 0.6π
constexpr float kJingleFloor = 0.7f;          // the jingle swings the level 0.7 … 1.4
constexpr float kJingleDepth = 0.7f;
constexpr float kHighShare = 0.4f;  // the band-pass's high-pass output mixed in
// Band-pass at 8500 Hz, Q 1.2.
constexpr SvfCoefficients kBand = {0.524966121f, 0.326444924f, 0.202996507f, 0.833333313f};

struct Block {
    float c, dec;
};

Block work(const Tamb::Knobs& k) {
    return {onePoleCoef(kHighPassBase * std::pow(kHighPassRange, k.tone)),
            decayCoef(kDecayBase + kDecayRange * k.decay)};
}

}  // namespace

void Tamb::restart(Voice& v) {
    Slots s(v);
    s.env = 1.0f;
    v.phase = 0.0f;  // not TAMB's, but a trigger resets it all the same
}

bool Tamb::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const float key[] = {k.tone, k.decay};
    const auto [c, dec] = v.coefficients.get<Block>(key, 2, [&] { return work(k); });
    Slots s(v);
    s.highPassCoef = c;
    s.bandPass.setCoefficients(kBand);

    // Frame by frame what feeds back (filter memories, envelope, time),
    // then the jingle and the mix from what was kept.
    float highs[kBlockFrames], bands[kBlockFrames], lows[kBlockFrames], envs[kBlockFrames],
        jingles[2 * kBlockFrames];
    float* const jingle1 = jingles;  // m frames of the first sine, then the second's
    float* const jingle2 = jingles + m;
    Svf svf = s.bandPass;
    float lp = s.highPassLp, env = s.env, time = s.time;
    for (int i = 0; i < m; ++i) {
        const float x = noise[i];
        lp = lp + c * (x - lp);
        const float h = x - lp;
        const Svf::Out f = svf.step(h);
        highs[i] = h;
        bands[i] = f.band;
        lows[i] = f.low;
        jingle1[i] = time;
        envs[i] = env;
        env = env * dec;
        time = time + kSamplePeriod;
    }
    s.bandPass = svf;
    s.highPassLp = lp;
    s.env = env;
    s.time = time;

    eachFrame(
        m, jingle2, [](auto t) { return kJingle2 * t + kJingle2Start; }, jingle1);
    eachFrame(
        m, jingle1, [](auto t) { return kJingle1 * t; }, jingle1);
    sines(jingles, 2 * m);
    eachFrame(
        m, out,
        [](auto j1, auto j2, auto h, auto band, auto low, auto e) {
            const auto jingle = kJingleFloor + kJingleDepth * magnitude(j1 * j2);
            const auto high = h - low - kBand.k * band;
            return jingle * e * (band + kHighShare * high);
        },
        jingle1, jingle2, highs, bands, lows, envs);
    return env > kAliveEnv;
}

bool Tamb::renderPlain(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const Block b = work(k);
    Slots s(v);
    s.highPassCoef = b.c;
    s.bandPass.setCoefficients(kBand);
    for (int i = 0; i < m; ++i) {
        const float x = noise[i];
        const float j1 = std::sin(kJingle1 * s.time);
        const float j2 = std::sin(kJingle2 * s.time + kJingle2Start);
        const float jingle = kJingleFloor + kJingleDepth * std::fabs(j1 * j2);
        s.highPassLp = s.highPassLp + b.c * (x - s.highPassLp);
        const float h = x - s.highPassLp;
        const Svf::Out f = s.bandPass.step(h);
        const float high = h - f.low - kBand.k * f.band;
        out[i] = jingle * s.env * (f.band + kHighShare * high);
        s.env = s.env * b.dec;
        s.time = s.time + kSamplePeriod;
    }
    return s.env > kAliveEnv;
}

bool Tamb::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.env);
    check.memory(s.highPassLp);
    s.bandPass.settle(check);
    check.value(s.time);
    check.value(s.highPassCoef);
    return keepIfFinite(v, check);
}

}  // namespace zell
