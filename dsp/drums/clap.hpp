// CLAP: band-passed noise gated by four fast bursts and a reverberant tail.
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct Clap {
    static constexpr NoiseFeed kFeed = NoiseFeed::Drum;

    struct Knobs {
        float tone;  // band-pass 900 Hz … about 2730 Hz
        float tail;  // tail decay 80 ms … 630 ms

        static Knobs of(const float* values) {
            return {values[ownKnob(kClap, "TONE")], values[ownKnob(kClap, "TAIL")]};
        }
    };

    struct Slots {
        float& time;      // seconds since the trigger
        float& burstEnv;  // env: the bursts' envelope, back at 1 at each onset
        float& tailEnv;   // env2: the tail's envelope
        Svf& bandPass;    // svf: the noise band-pass

        explicit Slots(Voice& v)
            : time(v.time), burstEnv(v.env), tailEnv(v.env2), bandPass(v.svf) {}
    };

    static void restart(Voice& v);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v);
};

}  // namespace zell
