#include "dsp/drums/clap.hpp"

#include <cmath>

namespace zell {

namespace {

constexpr float kBandBase = 900.0f;           // band-pass at TONE 0
constexpr float kBandOctaves = 1.6f;          // … about 2730 Hz at TONE 1
constexpr float kBandDamping = 0.5555556f;    // Q 1.8
constexpr float kTailBase = 0.08f;            // tail decay 80 ms at TAIL 0 …
constexpr float kTailRange = 0.55f;           // … 630 ms at TAIL 1
constexpr float kBurstSpacing = 9.5f;         // ms between burst onsets
constexpr float kOnsetWidth = 0.0210416671f;  // ms: just over one sample
constexpr float kBurstsEnd = 30.0f;           // ms: no onset from here on (four bursts)
constexpr float kTailStart = 27.0f;           // ms: the tail sounds and decays after this
constexpr float kTailLevel = 0.6f;
constexpr float kGain = 1.8f;
constexpr float kBurstDecay = 0.994065285f;  // 3.5 ms burst envelope
constexpr float kMinLife = 0.04f;            // s: a clap lives at least this long
constexpr float kMillisecondsPerSecond = 1000.0f;

struct Block {
    float bpGain, tailDec;
};

Block work(const Clap::Knobs& k) {
    return {svfGain(kBandBase * std::exp2(kBandOctaves * k.tone)),
            decayCoef(kTailBase + kTailRange * k.tail)};
}

// fmod(ms, kBurstSpacing). From 0 up to kBurstsEnd the spacing is taken
// away while it fits, at most three times: every such difference is exact
// (both operands are whole multiples of the unit in the last place of ms,
// and the difference is smaller than ms), so the result is the exact
// remainder, which is what fmod returns. Anything else goes to fmod.
float burstRemainder(float ms) {
    if (!(ms >= 0.0f && ms < kBurstsEnd)) return std::fmod(ms, kBurstSpacing);
    float r = ms;
    while (r >= kBurstSpacing) r = r - kBurstSpacing;
    return r;
}

}  // namespace

void Clap::restart(Voice& v) {
    Slots s(v);
    s.burstEnv = 0.0f;  // the first onset sets it
    s.tailEnv = 1.0f;
}

bool Clap::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const float key[] = {k.tone, k.tail};
    const auto [bpGain, tailDec] = v.coefficients.get<Block>(key, 2, [&] { return work(k); });
    Slots s(v);
    s.bandPass.setCoefficients(bpGain, kBandDamping);

    const float a1 = s.bandPass.a1, a2 = s.bandPass.a2, a3 = s.bandPass.a3;
    float ic1 = s.bandPass.ic1, ic2 = s.bandPass.ic2;
    float env = s.burstEnv, env2 = s.tailEnv, time = s.time;
    if (kMillisecondsPerSecond * time >= kBurstsEnd) {
        // Past the last burst, and time only grows: no frame of this block
        // has an onset, every frame is in the tail. The filter, envelopes
        // and time frame by frame, the output four frames at a time.
        float bands[kBlockFrames], bursts[kBlockFrames], tails[kBlockFrames];
        for (int i = 0; i < m; ++i) {
            float band, low;
            Svf::step(noise[i], ic1, ic2, a1, a2, a3, band, low);
            bands[i] = band;
            bursts[i] = env;
            tails[i] = env2;
            env2 = env2 * tailDec;
            env = env * kBurstDecay;
            time = time + kSamplePeriod;
        }
        eachFrame(
            m, out, [](auto band, auto b, auto e2) { return kGain * band * (kTailLevel * e2 + b); },
            bands, bursts, tails);
    } else {
        // The band-pass step is split around the burst logic: its band
        // output is needed first, its memories are advanced last.
        for (int i = 0; i < m; ++i) {
            const float ms = kMillisecondsPerSecond * time;
            const float diff = noise[i] - ic2;
            const float band = a1 * ic1 + a2 * diff;
            // After the last burst the remainder is not needed.
            const bool onset = ms < kBurstsEnd && burstRemainder(ms) < kOnsetWidth;
            const float b = onset ? 1.0f : env;
            const bool inTail = ms > kTailStart;
            const float t = inTail ? kTailLevel * env2 : 0.0f;
            out[i] = kGain * band * (t + b);
            if (inTail) env2 = env2 * tailDec;
            const float low = ic2 + a2 * ic1 + a3 * diff;
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            env = b * kBurstDecay;
            time = time + kSamplePeriod;
        }
    }
    s.bandPass.ic1 = ic1;
    s.bandPass.ic2 = ic2;
    s.burstEnv = env;
    s.tailEnv = env2;
    s.time = time;
    return time < kMinLife || env2 > kAliveEnv;
}

bool Clap::renderPlain(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const Block b = work(k);
    Slots s(v);
    s.bandPass.setCoefficients(b.bpGain, kBandDamping);
    for (int i = 0; i < m; ++i) {
        const float ms = kMillisecondsPerSecond * s.time;
        const Svf::Out f = s.bandPass.step(noise[i]);
        const bool onset = std::fmod(ms, kBurstSpacing) < kOnsetWidth && ms < kBurstsEnd;
        const float burst = onset ? 1.0f : s.burstEnv;
        const float tail = ms > kTailStart ? kTailLevel * s.tailEnv : 0.0f;
        out[i] = kGain * f.band * (tail + burst);
        if (ms > kTailStart) s.tailEnv = s.tailEnv * b.tailDec;
        s.burstEnv = burst * kBurstDecay;
        s.time = s.time + kSamplePeriod;
    }
    return s.time < kMinLife || s.tailEnv > kAliveEnv;
}

bool Clap::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.burstEnv);
    check.memory(s.tailEnv);
    s.bandPass.settle(check);
    check.value(s.time);
    return keepIfFinite(v, check);
}

}  // namespace zell
