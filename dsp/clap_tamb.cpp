#include "dsp/clap_tamb.hpp"

#include <cmath>

#include "dsp/block.hpp"
#include "dsp/lanes.hpp"

namespace zell {

namespace {

constexpr float kAliveEnv = 1e-4f;  // envelope level at which a voice is over

// CLAP
constexpr float kClapBpBase = 900.0f;           // band-pass at TONE 0
constexpr float kClapBpOctaves = 1.6f;          // … about 2730 Hz at TONE 1
constexpr float kClapBpK = 0.5555556f;          // Q 1.8
constexpr float kClapBurstSpacing = 9.5f;       // ms between burst onsets
constexpr float kClapOnsetWidth = 0.0210416671f;  // ms: just over one sample
constexpr float kClapBurstsEnd = 30.0f;         // ms: no onset from here on (four bursts)
constexpr float kClapTailStart = 27.0f;         // ms: the tail sounds and decays after this
constexpr float kClapTailLevel = 0.6f;
constexpr float kClapGain = 1.8f;
constexpr float kClapBurstDecay = 0.994065285f; // 3.5 ms burst envelope
constexpr float kClapMinLife = 0.04f;           // s: a clap lives at least this long

// TAMB
constexpr float kTambHpBase = 4000.0f;          // high-pass at TONE 0
constexpr float kTambHpRange = 2.5f;            // … 10 kHz at TONE 1
constexpr float kJingle1 = 226.194672f;         // 36 Hz, radians per second
constexpr float kJingle2 = 333.00882f;          // 53 Hz, radians per second
constexpr float kJingle2Start = 1.88495576f;    // 0.6π
// Band-pass at 8500 Hz, Q 1.2.
constexpr SvfCoefficients kTambBp = {0.524966121f, 0.326444924f, 0.202996507f, 0.833333313f};

// fmod(ms, kClapBurstSpacing). From 0 up to kClapBurstsEnd the spacing is
// taken away while it fits, at most three times: every such difference is
// exact (both operands are whole multiples of the unit in the last place of
// ms, and the difference is smaller than ms), so the result is the exact
// remainder, which is what fmod returns. Anything else goes to fmod.
float burstRemainder(float ms) {
    if (!(ms >= 0.0f && ms < kClapBurstsEnd)) return std::fmod(ms, kClapBurstSpacing);
    float r = ms;
    while (r >= kClapBurstSpacing) r = r - kClapBurstSpacing;
    return r;
}

}  // namespace

bool renderClap(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    const float tone = knobs[0];
    const float tail = knobs[1];

    struct Block {
        float bpGain, tailDec;
    };
    const float key[] = {tone, tail};
    const auto [bpGain, tailDec] = v.coefficients.get<Block>(key, 2, [&] {
        return Block{svfGain(kClapBpBase * std::exp2(kClapBpOctaves * tone)),
                     decayCoef(0.08f + 0.55f * tail)};  // 80 ms … 630 ms
    });
    v.svf.setCoefficients(bpGain, kClapBpK);

    const float a1 = v.svf.a1, a2 = v.svf.a2, a3 = v.svf.a3;
    float ic1 = v.svf.ic1, ic2 = v.svf.ic2;
    float env = v.env, env2 = v.env2, time = v.time;
    if (1000.0f * time >= kClapBurstsEnd) {
        // Past the last burst, and time only grows: no frame of this block
        // has an onset, every frame is in the tail. The filter, envelopes
        // and time frame by frame, the output four frames at a time.
        float bands[kBlockFrames], bursts[kBlockFrames], tails[kBlockFrames];
        for (int k = 0; k < m; ++k) {
            float band, low;
            Svf::step(noise[k], ic1, ic2, a1, a2, a3, band, low);
            bands[k] = band;
            bursts[k] = env;
            tails[k] = env2;
            env2 = env2 * tailDec;
            env = env * kClapBurstDecay;
            time = time + kSamplePeriod;
        }
        eachFrame(
            m, out,
            [](auto band, auto b, auto e2) { return kClapGain * band * (kClapTailLevel * e2 + b); },
            bands, bursts, tails);
    } else {
        // The band-pass step is split around the burst logic: its band
        // output is needed first, its memories are advanced last.
        for (int k = 0; k < m; ++k) {
            const float ms = 1000.0f * time;
            const float diff = noise[k] - ic2;
            const float band = a1 * ic1 + a2 * diff;
            // After the last burst the remainder is not needed.
            const bool onset = ms < kClapBurstsEnd && burstRemainder(ms) < kClapOnsetWidth;
            const float b = onset ? 1.0f : env;
            const bool inTail = ms > kClapTailStart;
            const float t = inTail ? kClapTailLevel * env2 : 0.0f;
            out[k] = kClapGain * band * (t + b);
            if (inTail) env2 = env2 * tailDec;
            const float low = ic2 + a2 * ic1 + a3 * diff;
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            env = b * kClapBurstDecay;
            time = time + kSamplePeriod;
        }
    }
    v.svf.ic1 = ic1;
    v.svf.ic2 = ic2;
    v.env = env;
    v.env2 = env2;
    v.time = time;
    return time < kClapMinLife || env2 > kAliveEnv;
}

bool renderTamb(Voice& v, const float* knobs, int m, const float* noise, float* out) {
    const float tone = knobs[0];
    const float decay = knobs[1];

    struct Block {
        float c, dec;
    };
    const float key[] = {tone, decay};
    const auto [c, dec] = v.coefficients.get<Block>(key, 2, [&] {
        return Block{onePoleCoef(kTambHpBase * std::pow(kTambHpRange, tone)),
                     decayCoef(0.05f + 0.45f * decay)};  // 50 ms … 500 ms
    });
    v.lpCoef = c;
    v.svf.setCoefficients(kTambBp);

    // Frame by frame what feeds back (filter memories, envelope, time),
    // then the jingle and the mix from what was kept.
    float highs[kBlockFrames], bands[kBlockFrames], lows[kBlockFrames],
        envs[kBlockFrames], jingles[2 * kBlockFrames];
    float* const jingle1 = jingles;  // m frames of the first sine, then the second's
    float* const jingle2 = jingles + m;
    Svf svf = v.svf;
    float lp = v.lp, env = v.env, time = v.time;
    for (int k = 0; k < m; ++k) {
        const float x = noise[k];
        lp = lp + c * (x - lp);
        const float h = x - lp;
        const Svf::Out f = svf.step(h);
        highs[k] = h;
        bands[k] = f.band;
        lows[k] = f.low;
        jingle1[k] = time;
        envs[k] = env;
        env = env * dec;
        time = time + kSamplePeriod;
    }
    v.svf = svf;
    v.lp = lp;
    v.env = env;
    v.time = time;

    eachFrame(
        m, jingle2, [](auto t) { return kJingle2 * t + kJingle2Start; }, jingle1);
    eachFrame(m, jingle1, [](auto t) { return kJingle1 * t; }, jingle1);
    sines(jingles, 2 * m);
    eachFrame(
        m, out,
        [](auto j1, auto j2, auto h, auto band, auto low, auto e) {
            const auto jingle = 0.7f + 0.7f * magnitude(j1 * j2);
            const auto hp2 = h - low - kTambBp.k * band;
            return jingle * e * (band + 0.4f * hp2);
        },
        jingle1, jingle2, highs, bands, lows, envs);
    return env > kAliveEnv;
}

}  // namespace zell
