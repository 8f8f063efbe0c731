// The shared noise source: xorshift32 white noise held for SAND frames, a
// bank of six square oscillators advancing with it, and the BRASS cross-fade.
#include "dsp/noise.hpp"

#include <cmath>

#include "dsp/clamp.hpp"
#include "dsp/square_bank.hpp"

namespace zell {

namespace {

// Phase increments of the shared square bank, cycles per frame:
// 410, 607.91, 738.12, 1044.02, 1078.75 and 1597.69 Hz.
// The two idle lanes never move.
constexpr BankLanes kBankInc = {{0.0085416669f, 0.0126647288f, 0.0153775616f, 0.0217505004f},
                                {0.0224739779f, 0.0332851671f, 0.0f, 0.0f}};

// What a wrapping oscillator adds: its increment less one whole cycle,
// rounded to single precision.
constexpr BankLanes kBankWrapInc = {kBankInc.low - 1.0f, kBankInc.high - 1.0f};

// One oscillator step in four lanes.
Lanes advance(Lanes phase, Lanes increment, Lanes wrapIncrement) {
    const Lanes p = phase + increment;
    return p >= 1.0f ? phase + wrapIncrement : p;
}

constexpr float kWhiteScale = 1.1920929e-7f;  // 2^-23: 24 random bits onto [0, 2)
constexpr float kSixth = 1.0f / 6.0f;         // the bank's mean of six ±1 squares
constexpr float kMaxHold = 22.0f;             // frames a value is held at SAND 1
constexpr float kMetalGain = 1.6f;            // level of the square cluster in the feeds

// The bank's value: the mean of its six squares.
float metalValue(const BankLanes& phase) { return kSixth * static_cast<float>(phase.squareSum()); }

}  // namespace

float NoiseSource::whiteValue() const {
    return static_cast<float>(state >> 8) * kWhiteScale - 1.0f;
}

// One frame on: a fresh white value and a step of the bank once the
// current value has been held for SAND's frames. True when it drew.
bool NoiseSource::moveOn(std::int32_t hold, BankLanes& phase) {
    if (holdCounter < hold) {
        ++holdCounter;  // SAND holds the metal bank as well as the noise
        return false;
    }
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    holdCounter = 0;
    phase.low = advance(phase.low, kBankInc.low, kBankWrapInc.low);
    phase.high = advance(phase.high, kBankInc.high, kBankWrapInc.high);
    return true;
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

}  // namespace zell
