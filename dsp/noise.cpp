// The shared noise source: xorshift32 white noise held for SAND frames, a
// bank of six square oscillators advancing with it, and the BRASS cross-fade.
#include "dsp/noise.hpp"

#include <cmath>

#include "dsp/clamp.hpp"

namespace zell {

namespace {

// Phase increments of the shared square bank, cycles per frame:
// 410, 607.91, 738.12, 1044.02, 1078.75 and 1597.69 Hz.
constexpr float kBankInc[6] = {0.0085416669f, 0.0126647288f, 0.0153775616f,
                               0.0217505004f, 0.0224739779f, 0.0332851671f};

// What a wrapping oscillator adds: its increment less one whole cycle,
// rounded to single precision.
constexpr float kBankWrapInc[6] = {kBankInc[0] - 1.0f, kBankInc[1] - 1.0f, kBankInc[2] - 1.0f,
                                   kBankInc[3] - 1.0f, kBankInc[4] - 1.0f, kBankInc[5] - 1.0f};

constexpr float kWhiteScale = 1.1920929e-7f;  // 2^-23: 24 random bits onto [0, 2)
constexpr float kSixth = 1.0f / 6.0f;         // the bank's mean of six ±1 squares
constexpr float kMaxHold = 22.0f;             // frames a value is held at SAND 1
constexpr float kMetalGain = 1.6f;            // level of the square cluster in the feeds

}  // namespace

void NoiseSource::render(float brass, float sand, int m, float* drumNoise, float* metalNoise) {
    const float b = clamp01(brass);
    const float s = clamp01(sand);
    // s is in [0, 1], so the product is in [0, 22]: a safe truncation.
    const std::int32_t hold = static_cast<std::int32_t>(s * s * kMaxHold);

    for (int k = 0; k < m; ++k) {
        if (holdCounter >= hold) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            white = static_cast<float>(state >> 8) * kWhiteScale - 1.0f;
            holdCounter = 0;

            int sum = 0;
            for (int j = 0; j < 6; ++j) {
                const float p = metalPhase[j] + kBankInc[j];
                metalPhase[j] = p >= 1.0f ? metalPhase[j] + kBankWrapInc[j] : p;
                sum += metalPhase[j] < 0.5f ? 1 : -1;
            }
            metal = kSixth * static_cast<float>(sum);
        } else {
            ++holdCounter;  // SAND holds the metal bank as well as the noise
        }

        const float w = white;
        const float mtl = kMetalGain * metal;
        drumNoise[k] = std::fma(mtl - w, b, w);
        metalNoise[k] = std::fma(w - mtl, b, mtl);
    }
}

}  // namespace zell
