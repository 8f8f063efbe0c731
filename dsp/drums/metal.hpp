// METAL: the voice's own bank of six square oscillators plus a little noise
// through a resonant band-pass, with a sine partial.
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct Metal {
    static constexpr NoiseFeed kFeed = NoiseFeed::Metal;

    struct Knobs {
        float tune;   // bank, band-pass and partial together, an octave either way
        float decay;  // 30 ms … 300 ms

        static Knobs of(const float* values) {
            return {values[ownKnob(kMetal, "TUNE")], values[ownKnob(kMetal, "DECAY")]};
        }
    };

    struct Slots {
        float& partialPhase;  // phase: the sine partial's, cycles
        float& env;           // amplitude envelope
        float (
            &squarePhase)[6];  // metalPhase: the bank's phases, cycles; they run on from hit to hit
        float (&squareInc)[6];  // metalInc
        Svf& bandPass;          // svf

        explicit Slots(Voice& v)
            : partialPhase(v.phase), env(v.env), squarePhase(v.metalPhase), squareInc(v.metalInc),
              bandPass(v.svf) {}
    };

    static void restart(Voice& v);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v);
};

}  // namespace zell
