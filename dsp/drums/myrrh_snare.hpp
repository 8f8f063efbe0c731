// MYRRH SNARE: two sine partials plus band-passed noise; SNARES sets the
// noise decay and, near zero, removes the noise (a tom).
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct MyrrhSnare {
    static constexpr NoiseFeed kFeed = NoiseFeed::Drum;

    struct Knobs {
        float tune;    // partials 170 and 316.2 Hz at 0.5, half an octave either way
        float snares;  // noise decay 30 ms … 630 ms; at or below 0.02 no noise

        static Knobs of(const float* values) {
            return {values[ownKnob(kMyrrhSnare, "TUNE")], values[ownKnob(kMyrrhSnare, "SNARES")]};
        }
    };

    struct Slots {
        float& phase1;    // first partial's phase, cycles (phase)
        float& phase2;    // second partial's phase, cycles
        float& toneEnv;   // env
        float& noiseEnv;  // env2
        float& pitchEnv;  // the first partial's small drop
        Svf& noiseBand;   // svf: the noise band-pass

        explicit Slots(Voice& v)
            : phase1(v.phase), phase2(v.phase2), toneEnv(v.env), noiseEnv(v.env2),
              pitchEnv(v.pitchEnv), noiseBand(v.svf) {}
    };

    static void restart(Voice& v);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v);
};

}  // namespace zell
