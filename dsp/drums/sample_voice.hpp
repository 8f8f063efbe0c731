// SAMPLE 1 and SAMPLE 2: the buffer taken at the trigger, played with linear
// interpolation at PITCH, under an exponential DECAY. What FILE selects is
// the sample loader's business: a sounding voice only says which entry its
// knob selects, and its next hit but one plays it.
#pragma once

#include "dsp/drums/drum.hpp"

namespace zell {

struct SampleVoice {
    static constexpr NoiseFeed kFeed = NoiseFeed::None;

    struct Knobs {
        float file;   // the sample library entry, a choice
        float pitch;  // two octaves either way of the sample's own
        float decay;  // time constant 50 ms … about 9.2 s; above 0.985 none

        static Knobs of(const float* values) {
            return {values[ownKnob(kSample1, "FILE")], values[ownKnob(kSample1, "PITCH")],
                    values[ownKnob(kSample1, "DECAY")]};
        }
    };
    static_assert(ownKnob(kSample1, "FILE") == ownKnob(kSample2, "FILE") &&
                      ownKnob(kSample1, "PITCH") == ownKnob(kSample2, "PITCH") &&
                      ownKnob(kSample1, "DECAY") == ownKnob(kSample2, "DECAY"),
                  "both sample voices read their knobs alike");

    struct Slots {
        float& env;         // amplitude
        SamplePtr& sample;  // the buffer being played, taken at the trigger
        double& position;   // samplePos: in source frames

        explicit Slots(Voice& v) : env(v.env), sample(v.sample), position(v.samplePos) {}
    };

    // buffer: the one the sample loader holds for this voice now. The
    // buffer the voice played before is let go of, never freed here: the
    // loader keeps every buffer it handed over until nobody holds it.
    static void restart(Voice& v, SamplePtr buffer);
    // Renders as the formulas read, frame by frame: there is no faster path.
    static bool render(Voice& v, const float* knobs, int m, float* out);
    static bool settle(Voice& v);
};

}  // namespace zell
