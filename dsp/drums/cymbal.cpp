/*
 * Renders a cymbal hit. Six square oscillators and the noise feed are summed, and a one-pole
 * high-pass takes that sum minus its low-passed copy. A band-pass runs on the high-passed signal,
 * and the output mixes band and high parts under a soft attack ramp and an exponential envelope.
 * work turns the knobs into per-block coefficients. render does the feedback frame by frame and
 * the mixing four frames at a time, while renderPlain is its frame-by-frame reference. settle
 * checks the state once per block.
 */
#include "dsp/drums/cymbal.hpp"

#include <cmath>

#include "dsp/square_bank.hpp"

namespace zell {

namespace {

// The bank's increments in cycles per frame at TUNE 0.5: 450, 667.215,
// 810.135, 1145.88, 1183.995 and 1753.56 Hz (ratios 1 : 1.4827 : 1.8003 :
// 2.5464 : 2.6311 : 3.8968).
constexpr float kBank[6] = {0.00937499944f, 0.0139003126f, 0.0168778114f,
                            0.0238725003f,  0.0246665608f, 0.0365324989f};
constexpr float kHighPassBase = 3500.0f;      // high-pass at TONE 0
constexpr float kHighPassOctaves = 1.6f;      // … about 10610 Hz at TONE 1
constexpr float kBandBase = 7000.0f;          // band-pass at TONE 0
constexpr float kBandOctaves = 0.8f;          // … about 12188 Hz at TONE 1
constexpr float kBandDamping = 1.11111116f;   // Q 0.9
constexpr float kDecayBase = 0.25f;           // 0.25 s at DECAY 0 …
constexpr float kDecayRange = 2.5f;           // … 2.75 s at DECAY 1, by DECAY²
constexpr float kSquareLevel = 0.116666667f;  // the six squares' sum into the filters
constexpr float kNoiseLevel = 0.3f;
constexpr float kAttackRate = 0.00519478321f;  // 4 ms attack ramp
constexpr float kBandLevel = 2.0f;
constexpr float kHighLevel = 1.4f;

// r scales the whole bank, c is the one-pole coefficient, bpGain is the band-pass gain and dec is
// the per-frame envelope factor.
struct Block {
    float r, c, bpGain, dec;
};

// For example, TUNE 0.5 gives r = exp2(0) = 1, the bank at the listed frequencies. DECAY 0.5 gives
// 0.25 + 2.5·0.25 = 0.875 s, so the square law spends the lower half of the knob on decays under
// 0.9 s.
Block work(const Cymbal::Knobs& k) {
    return {std::exp2(1.5f * k.tune - 0.75f),  // the bank ±0.75 octave: ×0.59 … ×1.68
            onePoleCoef(kHighPassBase * std::exp2(kHighPassOctaves * k.tone)),
            svfGain(kBandBase * std::exp2(kBandOctaves * k.tone)),
            decayCoef(kDecayBase + kDecayRange * (k.decay * k.decay))};
}

}  // namespace

// Only the envelope and attack restart; the square phases and filter memories run on from the
// previous hit.
void Cymbal::restart(Voice& v) {
    Slots s(v);
    s.env = 1.0f;
    s.attack = 0.0f;
}

bool Cymbal::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const float key[] = {k.tune, k.tone, k.decay};
    // work runs through v.coefficients keyed on the three knob values it reads, so its exp2 calls
    // can be skipped while the key repeats.
    const auto [r, c, bpGain, dec] = v.coefficients.get<Block>(key, 3, [&] { return work(k); });
    Slots s(v);
    // The increments are rewritten every block, so a TUNE change retunes the running phases
    // without a jump.
    for (int j = 0; j < 6; ++j) s.squareInc[j] = r * kBank[j];
    s.highPassCoef = c;
    s.bandPass.setCoefficients(bpGain, kBandDamping);

    // The squares and what feeds back (filter memories, attack ramp,
    // envelope) frame by frame, the rest four frames at a time.
    float xs[kBlockFrames], highs[kBlockFrames], bands[kBlockFrames], attacks[kBlockFrames],
        envs[kBlockFrames];
    // The bank writes each frame's square sum into xs, which the eachFrame below overwrites in
    // place with the square and noise mix.
    BankLanes bank = BankLanes::load(s.squarePhase);
    bank.run(BankLanes::load(s.squareInc), m, xs);
    eachFrame(
        m, xs, [](auto squares, auto n) { return kSquareLevel * squares + kNoiseLevel * n; }, xs,
        noise);
    // The filter, one-pole and envelopes run on locals, and the Voice state is written back once,
    // at the block's end.
    Svf svf = s.bandPass;
    float lp = s.highPassLp, env = s.env, attack = s.attack;
    for (int i = 0; i < m; ++i) {
        const float x = xs[i];
        // The attack rises before it is used, as in renderPlain, so the first frame after restart
        // sounds at kAttackRate, not 0. Starting from 0, it nears 1 without passing it.
        attack = attack + kAttackRate * (1.0f - attack);
        lp = lp + c * (x - lp);
        const float h = x - lp;
        highs[i] = h;
        bands[i] = svf.step(h).band;
        attacks[i] = attack;
        // The envelope is stored before it decays: frame i sounds at env·dec^i.
        envs[i] = env;
        env = env * dec;
    }
    eachFrame(
        m, out,
        [](auto h, auto band, auto a, auto e) {
            return a * e * (kBandLevel * band + kHighLevel * h);
        },
        highs, bands, attacks, envs);
    bank.store(s.squarePhase);
    s.bandPass = svf;
    s.highPassLp = lp;
    s.env = env;
    s.attack = attack;
    // Whether the voice lives rests on the envelope alone; the attack only scales the output.
    return env > kAliveEnv;
}

bool Cymbal::renderPlain(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const Block b = work(k);
    Slots s(v);
    for (int j = 0; j < 6; ++j) s.squareInc[j] = b.r * kBank[j];
    s.highPassCoef = b.c;
    s.bandPass.setCoefficients(b.bpGain, kBandDamping);
    for (int i = 0; i < m; ++i) {
        const int squares = stepSquares(s.squarePhase, s.squareInc);
        const float x = kSquareLevel * static_cast<float>(squares) + kNoiseLevel * noise[i];
        s.attack = s.attack + kAttackRate * (1.0f - s.attack);
        s.highPassLp = s.highPassLp + b.c * (x - s.highPassLp);
        const float h = x - s.highPassLp;
        const float band = s.bandPass.step(h).band;
        out[i] = s.attack * s.env * (kBandLevel * band + kHighLevel * h);
        s.env = s.env * b.dec;
    }
    return s.env > kAliveEnv;
}

bool Cymbal::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.env);
    check.memory(s.highPassLp);
    s.bandPass.settle(check);
    check.value(s.attack);
    check.value(s.highPassCoef);
    check.values(s.squarePhase);
    check.values(s.squareInc);
    return keepIfFinite(v, check);
}

}  // namespace zell
