// AMBER SNARE: two swept sine partials plus noise through a high-pass and a
// tunable low-pass; TONE trades body for brightness.
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct AmberSnare {
    static constexpr NoiseFeed kFeed = NoiseFeed::Drum;

    struct Knobs {
        float tune;    // partials 185 and 299.7 Hz at 0.5, half an octave either way
        float tone;    // shorter, quieter body and brighter, louder noise
        float snappy;  // noise decay 50 ms … 500 ms

        static Knobs of(const float* values) {
            return {values[ownKnob(kAmberSnare, "TUNE")], values[ownKnob(kAmberSnare, "TONE")],
                    values[ownKnob(kAmberSnare, "SNAPPY")]};
        }
    };

    struct Slots {
        float& phase1;    // first partial's phase, cycles (phase)
        float& phase2;    // second partial's phase, cycles
        float& toneEnv;   // env
        float& noiseEnv;  // env2
        float& pitchEnv;  // both partials' sweep
        Svf& noiseHigh;   // svf: the noise high-pass at 900 Hz
        Svf& noiseLow;    // svf2: the noise low-pass TONE tunes

        explicit Slots(Voice& v)
            : phase1(v.phase), phase2(v.phase2), toneEnv(v.env), noiseEnv(v.env2),
              pitchEnv(v.pitchEnv), noiseHigh(v.svf), noiseLow(v.svf2) {}
    };

    static void restart(Voice& v);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v);
};

}  // namespace zell
