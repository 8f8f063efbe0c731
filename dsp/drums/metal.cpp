/*
 * Renders a metallic hit. Six square oscillators plus the noise feed go through a band-pass, and a
 * sine partial is added, both under an exponential envelope. work derives the bank scale,
 * band-pass gain, decay factor and partial increment from TUNE and DECAY. render does the
 * band-pass, phase and envelope frame by frame, then turns phases into sines and mixes four frames
 * at a time. renderPlain is the frame-by-frame reference. settle checks the state once per block.
 */
#include "dsp/drums/metal.hpp"

#include <cmath>

#include "dsp/square_bank.hpp"

namespace zell {

namespace {

// The bank's increments in cycles per frame at TUNE 0.5: 320, 474.464,
// 576.096, 814.848, 841.952 and 1246.976 Hz (ratios 1 : 1.4827 : 1.8003 :
// 2.5464 : 2.6311 : 3.8968).
constexpr float kBank[6] = {0.00666666683f, 0.00988466665f, 0.0120019997f,
                            0.0169760007f,  0.0175406653f,  0.0259786658f};
constexpr float kBandBase = 2600.0f;          // band-pass at TUNE 0.5
constexpr float kBandDamping = 0.333333343f;  // Q 3
constexpr float kPartialInc = 0.0108333332f;  // 520 Hz at TUNE 0.5
constexpr float kDecayBase = 0.03f;           // 30 ms at DECAY 0 …
constexpr float kDecayRange = 0.27f;          // … 300 ms at DECAY 1
constexpr float kSquareLevel = 0.13333334f;   // the six squares' sum into the band-pass
constexpr float kNoiseLevel = 0.2f;
constexpr float kBandLevel = 1.4f;
constexpr float kPartialLevel = 0.5f;

// r scales the bank, bpGain is the band-pass gain, dec is the per-frame envelope factor and sInc
// is the partial's phase increment.
struct Block {
    float r, bpGain, dec, sInc;
};

Block work(const Metal::Knobs& k) {
    return {std::exp2(2.0f * k.tune - 1.0f),  // bank ×0.5 … ×2
            svfGain(kBandBase * std::exp2(k.tune - 0.5f)),  // the band ±0.5 octave
            decayCoef(kDecayBase + kDecayRange * k.decay),
            std::exp2(1.5f * k.tune - 0.75f) * kPartialInc};  // the partial ±0.75 octave
}

}  // namespace

// The square phases and band-pass memories run on from the last hit; only the partial's phase and
// the envelope restart.
void Metal::restart(Voice& v) {
    Slots s(v);
    s.partialPhase = 0.0f;
    s.env = 1.0f;
}

bool Metal::render(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const float key[] = {k.tune, k.decay};
    // The key holds just tune and decay, the two knob values work reads.
    const auto [r, bpGain, dec, sInc] = v.coefficients.get<Block>(key, 2, [&] { return work(k); });
    Slots s(v);
    for (int j = 0; j < 6; ++j) s.squareInc[j] = r * kBank[j];
    s.bandPass.setCoefficients(bpGain, kBandDamping);

    // The squares and what feeds back (filter memories, phase, envelope)
    // frame by frame, the rest four frames at a time.
    float xs[kBlockFrames], bands[kBlockFrames], partial[kBlockFrames], envs[kBlockFrames];
    BankLanes bank = BankLanes::load(s.squarePhase);
    bank.run(BankLanes::load(s.squareInc), m, xs);
    eachFrame(
        m, xs, [](auto squares, auto n) { return kSquareLevel * squares + kNoiseLevel * n; }, xs,
        noise);
    Svf svf = s.bandPass;
    float phase = s.partialPhase, env = s.env;
    for (int i = 0; i < m; ++i) {
        bands[i] = svf.step(xs[i]).band;
        // sInc stays far below 1 (about 0.018 at TUNE 1), so one subtraction keeps the phase in
        // [0, 1). The phase advances before it is stored, so the first frame after restart already
        // uses sInc, as renderPlain does.
        phase = phase + sInc;
        if (phase >= 1.0f) phase -= 1.0f;
        partial[i] = phase;
        envs[i] = env;
        env = env * dec;
    }
    // Turns the stored phases into sines in place, so partial holds what renderPlain takes from
    // std::sin(kTwoPi·phase).
    scaledSines(kTwoPi, partial, m);
    eachFrame(
        m, out,
        [](auto band, auto sine, auto e) { return e * (kBandLevel * band + kPartialLevel * sine); },
        bands, partial, envs);
    bank.store(s.squarePhase);
    s.bandPass = svf;
    s.partialPhase = phase;
    s.env = env;
    return env > kAliveEnv;
}

bool Metal::renderPlain(Voice& v, const float* knobValues, int m, const float* noise, float* out) {
    const Knobs k = Knobs::of(knobValues);
    const Block b = work(k);
    Slots s(v);
    for (int j = 0; j < 6; ++j) s.squareInc[j] = b.r * kBank[j];
    s.bandPass.setCoefficients(b.bpGain, kBandDamping);
    for (int i = 0; i < m; ++i) {
        const int squares = stepSquares(s.squarePhase, s.squareInc);
        const float x = kSquareLevel * static_cast<float>(squares) + kNoiseLevel * noise[i];
        const float band = s.bandPass.step(x).band;
        s.partialPhase = s.partialPhase + b.sInc;
        if (s.partialPhase >= 1.0f) s.partialPhase -= 1.0f;
        out[i] = s.env * (kBandLevel * band + kPartialLevel * std::sin(kTwoPi * s.partialPhase));
        s.env = s.env * b.dec;
    }
    return s.env > kAliveEnv;
}

// The envelope and the band-pass memories go through memory checks, which may snap them to 0; the
// phases and increments only take part in the check that every value is a number.
bool Metal::settle(Voice& v) {
    Slots s(v);
    StateCheck check;
    check.memory(s.env);
    s.bandPass.settle(check);
    check.value(s.partialPhase);
    check.values(s.squarePhase);
    check.values(s.squareInc);
    return keepIfFinite(v, check);
}

}  // namespace zell
