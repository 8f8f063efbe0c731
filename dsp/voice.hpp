// The synthesis record of one drum. Its generic slots mean different things
// to different drum models: each model names the slots it uses in a view of
// its own (dsp/drums/), so that `env2` reads as the tail envelope where CLAP
// uses it.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/coefficient_memo.hpp"
#include "dsp/sample_buf.hpp"
#include "dsp/svf.hpp"

namespace zell {

// Start phases of a six-oscillator square bank (the shared one and each
// METAL/CYMBAL voice's own).
inline constexpr float kSquareBankStartPhases[6] = {0.1f, 0.37f, 0.61f, 0.83f, 0.27f, 0.55f};

struct Voice {
    std::uint8_t active = 0;
    std::uint8_t choked = 0;  // OPEN HAT only: a CLOSED HAT trigger has cut it
    float velocity = 1.0f;
    float time = 0.0f;        // seconds since trigger
    float phase = 0.0f;       // cycles
    float phase2 = 0.0f;      // cycles
    float env = 0.0f;
    float env2 = 0.0f;
    float pitchEnv = 0.0f;
    float clickEnv = 0.0f;
    float attack = 0.0f;
    Svf svf;
    Svf svf2;
    float lp = 0.0f;
    float lpCoef = 0.0f;
    float metalPhase[6] = {kSquareBankStartPhases[0], kSquareBankStartPhases[1],
                           kSquareBankStartPhases[2], kSquareBankStartPhases[3],
                           kSquareBankStartPhases[4], kSquareBankStartPhases[5]};
    float metalInc[6] = {};
    SamplePtr sample;
    double samplePos = 0.0;  // source frames
    CoefficientMemo coefficients;  // what the drum works out from its knobs per block

    // Back to the state after start, except that the sample reference is
    // kept: dropping it could free the buffer, which the audio thread must
    // not do. The voice is silent until its next trigger.
    void restartKeepingSample() {
        SamplePtr kept = std::move(sample);
        *this = Voice{};
        sample = std::move(kept);
    }
};

}  // namespace zell
