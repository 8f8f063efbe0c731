// The kit: the shared noise source and the twelve drum voices. It restarts
// a drum on a trigger (the CLOSED HAT choking the OPEN HAT), and renders one
// block of every sounding drum into the send and dry buses, with each drum's
// LEVEL, PAN and RUB.
#pragma once

#include <cstdint>

#include "dsp/block.hpp"
#include "dsp/noise.hpp"
#include "dsp/sample_buf.hpp"
#include "dsp/voice.hpp"
#include "knobs/drum_knobs.hpp"

namespace zell {

// The knob values one block reads, as the host sent them.
struct KitKnobs {
    float brass;         // noise colour: white noise … the square cluster
    float sand;          // noise grit: frames each noise value is held
    const float* drums;  // kKnobValuesPerDrum values per drum, in drum order
};

// What the block's sounding sample voices ask of the sample loader: the
// value of each one's FILE knob, which selects a library entry.
struct FileRequests {
    unsigned asked = 0;  // bit k: sample voice k (SAMPLE 1, SAMPLE 2) sounded in this block
    float file[2];       // where asked
};

class Kit {
public:
    // Every voice back to its start values; the noise source reseeded.
    void start();

    // Audio thread: every voice silent at once (a panic), as after start
    // but for the sample references, which the voices keep: dropping one
    // could free a buffer. The noise source runs on.
    void silence();

    // Restarts drum d (0 … 11) at the velocity, limited to [0.05, 1] (a NaN
    // counts as the softest hit). A sample voice takes `sample`, the buffer
    // its loader holds now.
    void trigger(int drum, float velocity, SamplePtr sample = nullptr);

    // Renders m frames (1 … kBlockFrames) of every sounding drum into the
    // buses, which it clears first, and notes in `requests` the FILE knob
    // of every sample voice that sounded (FileRequests starts empty).
    void render(const KitKnobs& knobs, int m, Buses& buses, FileRequests& requests);

    const Voice& voice(int drum) const { return voices_[drum]; }

private:
    Voice voices_[kKitDrums];
    NoiseSource noise_;
    // The drums whose voice is active, one bit each: kept with the voices'
    // own flags, so that a block need not look at twelve records to find
    // the few that sound.
    std::uint32_t sounding_ = 0;
};

}  // namespace zell
