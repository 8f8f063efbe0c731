// The kit's shared noise source: decimated white noise and a bank of six
// square oscillators, cross-faded by BRASS into the two per-block feeds.
#pragma once

#include <cstdint>

#include "dsp/square_bank.hpp"
#include "dsp/voice.hpp"

namespace zell {

struct NoiseSource {
    std::uint32_t state = 1;  // xorshift32
    std::int32_t holdCounter = 0;
    float white = 0.0f;
    float metal = 0.0f;
    float metalPhase[6] = {kSquareBankStartPhases[0], kSquareBankStartPhases[1],
                           kSquareBankStartPhases[2], kSquareBankStartPhases[3],
                           kSquareBankStartPhases[4], kSquareBankStartPhases[5]};

    static constexpr std::uint32_t kStartSeed = 0x2545F491u;

    void seed() { state = kStartSeed; }

    // The white value the current state gives.
    float whiteValue() const;

    // Advances m frames and fills m frames of each feed that is not null;
    // a feed nobody listens to is not computed, but the state moves exactly
    // as it would. brass and sand are the raw global knob values.
    void render(float brass, float sand, int m, float* drumNoise, float* metalNoise);

    // The same, frame by frame as the formulas read, both feeds always
    // worked out: the reference render is held to.
    void renderPlain(float brass, float sand, int m, float* drumNoise, float* metalNoise);

private:
    bool moveOn(std::int32_t hold, BankLanes& phase);
    // n (at most one pass) frames without SAND's hold.
    void drawEveryFrame(float b, int n, float* drumNoise, float* metalNoise, bool whiteHeard,
                        bool metalHeard);
};

}  // namespace zell
