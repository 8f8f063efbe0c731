// The shared noise source: xorshift32 white noise held for SAND frames, a
// bank of six square oscillators advancing with it, and the BRASS cross-fade.
#include "dsp/noise.hpp"

#include <cmath>
#include <cstring>

#include "dsp/clamp.hpp"
#include "dsp/fma_clones.hpp"
#include "dsp/square_bank.hpp"

namespace zell {

namespace {

// Phase increments of the shared square bank, cycles per frame:
// 410, 607.91, 738.12, 1044.02, 1078.75 and 1597.69 Hz.
constexpr float kBankIncrements[6] = {0.0085416669f, 0.0126647288f, 0.0153775616f,
                                      0.0217505004f, 0.0224739779f, 0.0332851671f};

// The same in the bank's lanes; the two idle lanes never move.
constexpr BankLanes kBankInc = {
    {kBankIncrements[0], kBankIncrements[1], kBankIncrements[2], kBankIncrements[3]},
    {kBankIncrements[4], kBankIncrements[5], 0.0f, 0.0f}};

// What a wrapping oscillator adds: its increment less one whole cycle,
// rounded to single precision.
constexpr BankLanes kBankWrapInc = {kBankInc.low - 1.0f, kBankInc.high - 1.0f};

// The bits that differ between the two increments: flipping them in the
// plain increment gives the wrapping one.
LaneMask incrementFlip(Lanes increment, Lanes wrapIncrement) {
    return reinterpret_cast<LaneMask>(increment) ^ reinterpret_cast<LaneMask>(wrapIncrement);
}

// One oscillator step in four lanes: a lane whose phase would reach a whole
// cycle adds the wrapping increment to its phase instead of the plain one.
// Choosing the increment by its bits and adding once is the same sum as
// adding each and choosing the result.
Lanes advance(Lanes phase, Lanes increment, Lanes wrapIncrement) {
    const LaneMask wraps = phase + increment >= 1.0f;
    const LaneMask chosen =
        reinterpret_cast<LaneMask>(increment) ^ (wraps & incrementFlip(increment, wrapIncrement));
    return phase + reinterpret_cast<Lanes>(chosen);
}

constexpr float kWhiteScale = 1.1920929e-7f;  // 2^-23: 24 random bits onto [0, 2)
constexpr float kSixth = 1.0f / 6.0f;         // the bank's mean of six ±1 squares
constexpr float kMaxHold = 22.0f;             // frames a value is held at SAND 1
constexpr float kMetalGain = 1.6f;            // level of the square cluster in the feeds

// The bank's value: the mean of its six squares.
float metalValue(const BankLanes& phase) { return kSixth * static_cast<float>(phase.squareSum()); }

// kMetalGain · metalValue of four frames, one lane each, from their
// BankLanes::below(): the same integer sums and the same two products.
Lanes gainedMetalOfFour(const LaneMask* up) {
    const LaneMask squareSums = BankLanes::squareSumsOfFour(up[0], up[1], up[2], up[3]);
    return kMetalGain * (kSixth * __builtin_convertvector(squareSums, Lanes));
}

// One draw: the xorshift32 state's next value and a step of the bank.
void draw(std::uint32_t& x, BankLanes& phase) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    phase.low = advance(phase.low, kBankInc.low, kBankWrapInc.low);
    phase.high = advance(phase.high, kBankInc.high, kBankWrapInc.high);
}

float whiteOf(std::uint32_t state) {
    return static_cast<float>(state >> 8) * kWhiteScale - 1.0f;
}

// Frames one pass of the every-frame path works on: the length of its
// scratch arrays, a whole number of lanes.
constexpr int kPass = 32;

// Lanes into out[k … k + 3], those of them before frame n.
void storeBefore(int n, Lanes lanes, float* out, int k) {
    if (k + 4 <= n) {
        std::memcpy(out + k, &lanes, sizeof lanes);
    } else {
        for (int j = 0; k + j < n; ++j) out[k + j] = lanes[j];
    }
}

using StateLanes = std::uint32_t __attribute__((vector_size(16)));

// whiteOf for states[0 … n − 1] into out, four at a time: a 24-bit integer
// converts to float exactly in a lane as in a scalar, and the product and
// difference are the same single operations. states holds n rounded up to
// four (the tail filled by the caller).
void whitesOf(const std::uint32_t* states, int n, float* out) {
    int k = 0;
    for (; k < n; k += 4) {
        StateLanes s;
        std::memcpy(&s, states + k, sizeof s);
        // Below 2^24 after the shift: the same number as a signed integer.
        const LaneMask bits = reinterpret_cast<LaneMask>(s >> 8);
        storeBefore(n, __builtin_convertvector(bits, Lanes) * kWhiteScale - 1.0f, out, k);
    }
}

// The recurrences of n frames without SAND's hold, from state x and the
// bank's phase: the state after each frame into states, and where metals
// is not null the bank's gained value after each frame into it. Answers the
// last state. Its clones for FMA CPUs also have AVX's three-operand and
// blend instructions, which take half the instructions per bank step.
FMA_CLONES std::uint32_t runRecurrences(std::uint32_t x, BankLanes& phase, int n,
                                        std::uint32_t* states, float* metals) {
    BankLanes p = phase;
    if (metals != nullptr) {
        LaneMask up[kPass];
#pragma GCC unroll 4
        for (int k = 0; k < n; ++k) {
            draw(x, p);
            states[k] = x;
            up[k] = p.below();
        }
        for (int k = n; k % 4 != 0; ++k) up[k] = LaneMask{};  // lanes past the end, never read
        for (int k = 0; k < n; k += 4) storeBefore(n, gainedMetalOfFour(up + k), metals, k);
    } else {
#pragma GCC unroll 4
        for (int k = 0; k < n; ++k) {
            draw(x, p);
            states[k] = x;
        }
    }
    phase = p;
    return x;
}

// The cross-fade of a white and a metal run into one feed: BRASS b moves it
// from `from` to `to`.
FMA_CLONES void crossFade(const float* from, const float* to, float b, int n, float* feed) {
    for (int k = 0; k < n; ++k) feed[k] = std::fma(to[k] - from[k], b, from[k]);
}

}  // namespace

float NoiseSource::whiteValue() const { return whiteOf(state); }

// One frame on: a fresh white value and a step of the bank once the
// current value has been held for SAND's frames. True when it drew.
bool NoiseSource::moveOn(std::int32_t hold, BankLanes& phase) {
    if (holdCounter < hold) {
        ++holdCounter;  // SAND holds the metal bank as well as the noise
        return false;
    }
    draw(state, phase);
    holdCounter = 0;
    return true;
}

// Without SAND's hold every frame draws, whatever the counter holds, and
// the counter ends at 0. The frames run in two
// loops: the recurrences (the state and the bank) and then the values they
// give, which do not depend on each other and run four frames at a time.
void NoiseSource::drawEveryFrame(float b, int n, float* drumNoise, float* metalNoise,
                                 bool whiteHeard, bool metalHeard) {
    std::uint32_t states[kPass];
    float whites[kPass];
    float metals[kPass];
    // At BRASS 0 each feed is one of the runs itself (the fused multiply-add
    // would add an exact ±0 to it), so that run is written straight into it.
    const bool blended = b != 0.0f;
    float* whiteRun = drumNoise != nullptr && !blended ? drumNoise : whites;
    float* metalRun = metalNoise != nullptr && !blended ? metalNoise : metals;

    BankLanes phase = BankLanes::load(metalPhase);
    const std::uint32_t x =
        runRecurrences(state, phase, n, states, metalHeard ? metalRun : nullptr);
    state = x;
    holdCounter = 0;
    phase.store(metalPhase);
    white = whiteOf(x);
    metal = metalValue(phase);

    if (whiteHeard) {
        for (int k = n; k % 4 != 0; ++k) states[k] = 0;  // lanes past the end, never read
        whitesOf(states, n, whiteRun);
    }
    if (blended) {
        if (drumNoise != nullptr) crossFade(whites, metals, b, n, drumNoise);
        if (metalNoise != nullptr) crossFade(metals, whites, b, n, metalNoise);
    }
}

void NoiseSource::render(float brass, float sand, int m, float* drumNoise, float* metalNoise) {
    const float b = clamp01(brass);
    const float s = clamp01(sand);
    // s is in [0, 1], so the product is in [0, 22]: a safe truncation.
    const std::int32_t hold = static_cast<std::int32_t>(s * s * kMaxHold);
    // Each held value is worked out at every draw only where a heard feed
    // reads it: the drum feed reads white (and metal, at BRASS above 0), the
    // metal feed metal (and white, at BRASS above 0).
    const bool blended = b != 0.0f;
    const bool whiteHeard = drumNoise != nullptr || (metalNoise != nullptr && blended);
    const bool metalHeard = metalNoise != nullptr || (drumNoise != nullptr && blended);

    if (hold == 0) {
        for (int done = 0; done < m; done += kPass) {
            drawEveryFrame(b, m - done < kPass ? m - done : kPass,
                           drumNoise != nullptr ? drumNoise + done : nullptr,
                           metalNoise != nullptr ? metalNoise + done : nullptr, whiteHeard,
                           metalHeard);
        }
        return;
    }

    BankLanes phase = BankLanes::load(metalPhase);
    bool drawn = false;
    if (!whiteHeard && !metalHeard) {
        for (int k = 0; k < m; ++k) drawn |= moveOn(hold, phase);
    } else {
        for (int k = 0; k < m; ++k) {
            if (moveOn(hold, phase)) {
                drawn = true;
                if (whiteHeard) white = whiteValue();
                if (metalHeard) metal = metalValue(phase);
            }
            const float w = white;
            const float mtl = kMetalGain * metal;
            // At BRASS 0 each fused multiply-add adds an exact ±0 to its last
            // operand: the feeds are w and mtl themselves.
            if (drumNoise != nullptr) drumNoise[k] = b == 0.0f ? w : std::fma(mtl - w, b, w);
            if (metalNoise != nullptr)
                metalNoise[k] = b == 0.0f ? mtl : std::fma(w - mtl, b, mtl);
        }
    }
    phase.store(metalPhase);
    // Unheard, a held value is only needed from the last draw on.
    if (drawn && !whiteHeard) white = whiteValue();
    if (drawn && !metalHeard) metal = metalValue(phase);
}

void NoiseSource::renderPlain(float brass, float sand, int m, float* drumNoise,
                              float* metalNoise) {
    const float b = clamp01(brass);
    const float s = clamp01(sand);
    const auto hold = static_cast<std::int32_t>(s * s * kMaxHold);
    for (int k = 0; k < m; ++k) {
        if (holdCounter >= hold) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            white = whiteOf(state);
            holdCounter = 0;
            // A wrapping oscillator adds its increment less one whole cycle.
            int squares = 0;
            for (int j = 0; j < 6; ++j) {
                const float inc = kBankIncrements[j];
                metalPhase[j] = metalPhase[j] + inc >= 1.0f ? metalPhase[j] + (inc - 1.0f)
                                                            : metalPhase[j] + inc;
                squares += metalPhase[j] < 0.5f ? 1 : -1;
            }
            metal = kSixth * static_cast<float>(squares);
        } else {
            ++holdCounter;
        }
        const float w = white;
        const float mtl = kMetalGain * metal;
        const float drum = std::fma(mtl - w, b, w);
        const float metallic = std::fma(w - mtl, b, mtl);
        if (drumNoise != nullptr) drumNoise[k] = drum;
        if (metalNoise != nullptr) metalNoise[k] = metallic;
    }
}

}  // namespace zell
