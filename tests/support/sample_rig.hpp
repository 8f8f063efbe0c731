// An engine on the fake decoder, driven like a host: knob values at their
// defaults except that both SAMPLE voices sit in the middle and play dry, so
// a hit at velocity 1 reaches both outputs as voice × 1.25·LEVEL² × 0.72
// (the master stage at its defaults passes 0.9 × WISHES 0.8).
#pragma once

#include <memory>
#include <vector>

#include "host/plugin_host.hpp"
#include "knobs/knob_tables.hpp"
#include "tests/support/fake_decoder.hpp"
#include "tests/support/sample_dir.hpp"

namespace testsupport {

constexpr float kMasterGain = 0.72f;  // 0.9 · WISHES default 0.8

struct SampleRig {
    explicit SampleRig(const zell::HostServices* services = &FakeDecoder::services());

    float& file(int drum) { return session->drumKnob(drum, 0); }
    float& pitch(int drum) { return session->drumKnob(drum, 1); }
    float& decay(int drum) { return session->drumKnob(drum, 2); }

    // The gain from voice output to either host output.
    double gain(int drum) {
        const double level = session->level(drum);
        return 1.25 * level * level * kMasterGain;
    }

    // Triggers the drum at velocity 1 and renders `frames` frames in blocks
    // of `block`; answers the left output (the right one is checked equal).
    std::vector<float> hit(int drum, int frames, int block = 24);
    // Renders without a new trigger.
    std::vector<float> render(int frames, int block = 24);

    zellhost::EnginePtr engine;
    std::unique_ptr<zellhost::EngineSession> session;
};

// The decoder's answer for entry i: a 48 kHz mono sample of `frames` frames,
// all at sampleLevel(i), a distinct value on the 12-bit grid.
float sampleLevel(int entry);
void answerAllEntries(int frames);

// Answers the level a block of output plays at, as a multiple of the rig's
// gain for the drum (0 when silent).
double playedLevel(SampleRig& rig, int drum, const std::vector<float>& out);

}  // namespace testsupport
