// What every drum model of the kit is made of.
//
// A model is a record of static operations on the drum's Voice, with the
// drum's knobs and Voice slots under the names they have for that drum:
//   Knobs               the drum's own knob values by name, read from its
//                       twelve (knobs/drum_knobs.hpp gives the positions)
//   Slots               the Voice fields the drum uses, named for what they
//                       are to it
//   restart(v, …)       the restart values a trigger writes
//   render(v, knobs, m, noise, out)
//                       one block of m frames into out; answers whether the
//                       voice is still alive at the block's end
//   renderPlain(…)      the same, frame by frame as the formulas read: the
//                       reference the render is held to, bit for bit, where
//                       render takes a faster path
//   settle(v)           once per rendered block: snaps decayed memories to
//                       0, and starts a voice whose state stopped being
//                       numbers afresh (the answer is then false)
//   kFeed               the noise feed it listens to
#pragma once

#include "dsp/block.hpp"
#include "dsp/lanes.hpp"
#include "dsp/state_check.hpp"
#include "dsp/svf.hpp"
#include "dsp/tanh.hpp"
#include "dsp/voice.hpp"
#include "knobs/drum_knobs.hpp"

namespace zell {

// The two noise feeds of a block (dsp/noise.hpp): white noise and the
// square cluster, cross-faded by BRASS.
enum class NoiseFeed { None, Drum, Metal };

// −80 dB: an envelope at or below this at a block's end ends the voice.
inline constexpr float kAliveEnv = 1e-4f;

// The end of every settle: a voice whose state is all numbers stays as it
// is; any other starts afresh, silent until its next trigger, and its block
// is dropped, so a fault nobody foresaw costs this one block.
inline bool keepIfFinite(Voice& v, const StateCheck& check) {
    if (check.finite()) return true;
    v.restartKeepingSample();
    return false;
}

// The kicks' saturator, x → tanh(x · drive) · norm, over out[0 … m − 1]. It
// holds no state from frame to frame, so it runs four frames at a time.
inline void saturate(float drive, float norm, int m, float* out) {
    eachFrame(
        m, out, [drive, norm](auto x) { return laneTanh(x * drive) * norm; }, out);
}

}  // namespace zell
