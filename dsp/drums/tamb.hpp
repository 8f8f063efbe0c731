// TAMB: high-passed, band-passed noise with a jingle from two slow sines.
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct Tamb {
    static constexpr NoiseFeed kFeed = NoiseFeed::Drum;

    struct Knobs {
        float tone;   // high-pass 4 kHz … 10 kHz
        float decay;  // 50 ms … 500 ms

        static Knobs of(const float* values) {
            return {values[ownKnob(kTamb, "TONE")], values[ownKnob(kTamb, "DECAY")]};
        }
    };

    struct Slots {
        float& time;          // seconds since the trigger: the jingle's clock
        float& env;           // amplitude envelope
        float& highPassLp;    // lp: the one-pole whose output the high-pass removes
        float& highPassCoef;  // lpCoef
        Svf& bandPass;        // svf

        explicit Slots(Voice& v)
            : time(v.time), env(v.env), highPassLp(v.lp), highPassCoef(v.lpCoef), bandPass(v.svf) {}
    };

    static void restart(Voice& v);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v);
};

}  // namespace zell
