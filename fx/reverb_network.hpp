// The four-line feedback delay network behind GATED VERB and HALL: two
// all-pass diffusers into four damped lines mixed by a scaled Hadamard matrix.
#pragma once

#include <cstdint>

#include "fx/delay_line.hpp"

namespace zell {

struct StereoSample {
    float left;
    float right;
};

struct ReverbNetwork {
    static constexpr std::int32_t kLineLength = 8192;      // covers the longest HALL delay
    static constexpr std::int32_t kDiffuserLength = 1024;  // covers both diffuser distances

    // One reverb's fixed character: read distances in samples, the decay
    // constants k = 3·delay/48000 (the 60 dB rule) and the in-loop damping.
    struct Voicing {
        float delay[4];
        float k[4];
        float dampingCoefficient;
    };

    DelayLine lines[4];
    DelayLine diffusers[2];
    float delay[4] = {};
    float gain[4] = {};
    OnePole damping[4];

    // Sets delays, damping coefficients and the gains that make every line
    // fall by 60 dB in t60 seconds.
    void configure(const Voicing& voicing, float t60);

    // Advances the network by one sample of mono input.
    StereoSample step(float x);

    // After a block of `frames` steps: settles the damping memories and the
    // cells written in the block.
    void settle(StateCheck& check, std::int32_t frames);

    // Silent again: every cell and damping memory 0 (the read distances,
    // gains and coefficients are set again by every block that runs).
    void clear();
};

}  // namespace zell
