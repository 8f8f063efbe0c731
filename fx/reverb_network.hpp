// The four-line feedback delay network behind GATED VERB and HALL: two
// all-pass diffusers into four damped lines mixed by a scaled Hadamard matrix.
#pragma once

#include <bit>
#include <cstdint>

#include "dsp/lanes.hpp"
#include "fx/delay_line.hpp"

namespace zell {

// True when x[0 … m − 1] are all zero (of either sign). Four at a time.
inline bool allZero(const float* x, int m) {
    LaneMask lanes = {};
    int k = 0;
    for (; k + 4 <= m; k += 4) lanes |= (LaneMask)loadLanes(x + k);
    std::int32_t bits = lanes[0] | lanes[1] | lanes[2] | lanes[3];
    for (; k < m; ++k) bits |= std::bit_cast<std::int32_t>(x[k]);
    return (bits & 0x7FFFFFFF) == 0;
}

struct StereoSample {
    float left;
    float right;
};

struct ReverbNetwork {
    static constexpr std::int32_t kLineLength = 8192;      // covers the longest HALL delay
    static constexpr std::int32_t kDiffuserLength = 1024;  // covers both diffuser distances

    // One reverb's fixed character: read distances in samples (each more
    // than 32: run reads up to 32 frames' cells before it writes any), the
    // decay constants k = 3·delay/48000 (the 60 dB rule) and the in-loop
    // damping.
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
    // fall by 60 dB in t60 seconds. Does nothing when voicing and t60 are
    // the ones it was last given.
    void configure(const Voicing& voicing, float t60);

    // Advances the network by one sample of mono input.
    StereoSample step(float x);

    // Advances the network by m samples, exactly as m steps would. A network
    // that holds nothing but zeros and hears only zeros stays so and sends
    // zeros: such blocks only move the write points.
    void run(const float* in, float* wetLeft, float* wetRight, int m);

    // After run: settles the damping memories and the cells written in the
    // block (run writes them settled), and notes whether the network has
    // gone silent.
    void settle(StateCheck& check, std::int32_t frames);

    // m steps, and then the block's settling as the formulas have it: every
    // cell written in the block and every damping memory snapped. The
    // reference run and settle are held to, bit for bit.
    void runPlain(const float* in, float* wetLeft, float* wetRight, int m);
    void settlePlain(StateCheck& check, std::int32_t frames);

    // Silent again: every cell and damping memory 0.
    void clear();

    // Every line, diffuser and damping memory has just been set to 0.
    void markSilent() { silentFrames = kLineLength; }

    // Holds nothing but +0 in every cell and memory.
    bool idle() const;

private:

    const Voicing* configuredVoicing = nullptr;
    float configuredT60 = 0.0f;
    // Frames since anything but +0 was written into a line or diffuser (at
    // most kLineLength, where every cell is +0 again).
    std::int32_t silentFrames = 0;
    bool heardSilence = false;  // the last block's input was all zeros
    bool skipped = false;       // the last block only moved the write points
    std::uint32_t writtenBits = 0;  // every bit the last block wrote, or-ed together
    bool writtenFinite = true;      // the last block wrote only numbers
};

}  // namespace zell
