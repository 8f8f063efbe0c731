// The bright voices. Each renders m frames of a sounding voice into out and
// answers whether the voice is still alive at the end of the block.
//   CLOSED HAT, OPEN HAT: one model, high-passed and band-passed noise, two
//                         decay ranges; a choked open hat closes in 6 ms.
//   METAL:  the voice's own six-square bank plus a little noise through a
//           resonant band-pass, with a sine partial.
//   CYMBAL: a second six-square bank plus noise, high- and band-passed, with
//           a soft attack and a long decay.
#pragma once

#include "dsp/voice.hpp"

namespace zell {

// knobs: TONE, DECAY. noise: the drum feed.
bool renderClosedHat(Voice& v, const float* knobs, int m, const float* noise, float* out);
bool renderOpenHat(Voice& v, const float* knobs, int m, const float* noise, float* out);
// knobs: TUNE, DECAY. noise: the metal feed.
bool renderMetal(Voice& v, const float* knobs, int m, const float* noise, float* out);
// knobs: TUNE, TONE, DECAY. noise: the metal feed.
bool renderCymbal(Voice& v, const float* knobs, int m, const float* noise, float* out);

}  // namespace zell
