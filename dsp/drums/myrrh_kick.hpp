// MYRRH KICK: a sine whose pitch starts 30 % above its base and falls back
// within a few milliseconds, a filtered-noise click, and a saturator that
// LEVEL drives past three quarters of its travel.
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct MyrrhKick {
    static constexpr NoiseFeed kFeed = NoiseFeed::Drum;

    struct Knobs {
        float tune;   // base 32 Hz … about 97 Hz
        float tail;   // decay 80 ms … 1.2 s
        float click;  // level of the noise click
        float level;  // LEVEL: past 0.75 it drives the saturator

        static Knobs of(const float* values) {
            return {values[ownKnob(kMyrrhKick, "TUNE")], values[ownKnob(kMyrrhKick, "TAIL")],
                    values[ownKnob(kMyrrhKick, "CLICK")],
                    CommonKnobs::of(kMyrrhKick, values).level};
        }
    };

    struct Slots {
        float& phase;        // sine phase, cycles
        float& env;          // amplitude envelope
        float& pitchEnv;     // how far above the base the pitch still is
        float& clickEnv;     // click envelope
        float& clickLp;      // the click's noise low-pass memory (lp)
        float& clickLpCoef;  // its coefficient (lpCoef)

        explicit Slots(Voice& v)
            : phase(v.phase), env(v.env), pitchEnv(v.pitchEnv), clickEnv(v.clickEnv), clickLp(v.lp),
              clickLpCoef(v.lpCoef) {}
    };

    static void restart(Voice& v);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v);

    // The mix's level curve: LEVEL² up to 0.75, where it stays while the
    // rest of the knob's travel drives the saturator instead.
    static float levelCurve(float level);
};

}  // namespace zell
