// AMBER KICK: a triangle-to-sine kick with an adjustable pitch sweep that
// hard hits deepen, a drive knob that crossfades triangle to sine and then
// saturates, and a raw-noise click.
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct AmberKick {
    static constexpr NoiseFeed kFeed = NoiseFeed::Drum;

    struct Knobs {
        float tune;   // base 40 Hz … 80 Hz
        float pitch;  // depth of the pitch sweep
        float drive;  // triangle → sine below 0.5, saturation above
        float tail;   // decay 100 ms … 1.2 s

        static Knobs of(const float* values) {
            return {values[ownKnob(kAmberKick, "TUNE")], values[ownKnob(kAmberKick, "PITCH")],
                    values[ownKnob(kAmberKick, "DRIVE")], values[ownKnob(kAmberKick, "TAIL")]};
        }
    };

    struct Slots {
        float& velocity;  // hits above 0.8 sweep deeper
        float& phase;     // oscillator phase, cycles
        float& env;       // amplitude envelope
        float& pitchEnv;  // sweep envelope
        float& clickEnv;  // click envelope

        explicit Slots(Voice& v)
            : velocity(v.velocity), phase(v.phase), env(v.env), pitchEnv(v.pitchEnv),
              clickEnv(v.clickEnv) {}
    };

    static void restart(Voice& v);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v);
};

}  // namespace zell
