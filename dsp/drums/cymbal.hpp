// CYMBAL: a second six-square bank plus noise, high-passed and band-passed,
// with a soft attack and a long decay.
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct Cymbal {
    static constexpr NoiseFeed kFeed = NoiseFeed::Metal;

    struct Knobs {
        float tune;   // the bank, about ×0.59 … ×1.68
        float tone;   // high-pass 3.5 … 10.6 kHz, band-pass 7 … 12.2 kHz
        float decay;  // 0.25 s … 2.75 s

        static Knobs of(const float* values) {
            return {values[ownKnob(kCymbal, "TUNE")], values[ownKnob(kCymbal, "TONE")],
                    values[ownKnob(kCymbal, "DECAY")]};
        }
    };

    struct Slots {
        float& env;     // amplitude envelope
        float& attack;  // the 4 ms rise from 0 after a trigger
        float (
            &squarePhase)[6];  // metalPhase: the bank's phases, cycles; they run on from hit to hit
        float (&squareInc)[6];  // metalInc
        float& highPassLp;      // lp: the one-pole whose output the high-pass removes
        float& highPassCoef;    // lpCoef
        Svf& bandPass;          // svf

        explicit Slots(Voice& v)
            : env(v.env), attack(v.attack), squarePhase(v.metalPhase), squareInc(v.metalInc),
              highPassLp(v.lp), highPassCoef(v.lpCoef), bandPass(v.svf) {}
    };

    static void restart(Voice& v);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v);
};

}  // namespace zell
