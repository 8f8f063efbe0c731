// CLOSED HAT and OPEN HAT: one model with two decay ranges, the noise feed
// high-passed and band-passed. A CLOSED HAT trigger chokes a ringing OPEN
// HAT: it closes with a 6 ms decay from its next block on.
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct Hat {
    static constexpr NoiseFeed kFeed = NoiseFeed::Drum;

    struct Knobs {
        float tone;   // high-pass 5 kHz … about 11.5 kHz
        float decay;  // closed 12 ms … 142 ms, open 120 ms … 1.02 s

        static Knobs of(const float* values) {
            return {values[ownKnob(kClosedHat, "TONE")], values[ownKnob(kClosedHat, "DECAY")]};
        }
    };
    static_assert(ownKnob(kClosedHat, "TONE") == ownKnob(kOpenHat, "TONE") &&
                      ownKnob(kClosedHat, "DECAY") == ownKnob(kOpenHat, "DECAY"),
                  "both hats read their knobs alike");

    struct Slots {
        float& env;           // amplitude envelope
        float& highPassLp;    // lp: the one-pole whose output the high-pass removes
        float& highPassCoef;  // lpCoef
        Svf& bandPass;        // svf

        explicit Slots(Voice& v)
            : env(v.env), highPassLp(v.lp), highPassCoef(v.lpCoef), bandPass(v.svf) {}
    };

    // One block of a hat whose envelope falls with time constant decayTime.
    static bool render(Voice& v, float tone, float decayTime, int m, const float* noise,
                       float* out);
    static bool renderPlain(Voice& v, float tone, float decayTime, int m, const float* noise,
                            float* out);
    static bool settle(Voice& v);
};

struct ClosedHat {
    static constexpr NoiseFeed kFeed = Hat::kFeed;

    // Restarts the closed hat and chokes the open one.
    static void restart(Voice& v, Voice& openHat);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v) { return Hat::settle(v); }
};

struct OpenHat {
    static constexpr NoiseFeed kFeed = Hat::kFeed;

    static void restart(Voice& v);
    static bool render(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool renderPlain(Voice& v, const float* knobs, int m, const float* noise, float* out);
    static bool settle(Voice& v) { return Hat::settle(v); }
};

}  // namespace zell
