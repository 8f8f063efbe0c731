// CLAP and TAMB. Each renders m frames of a sounding voice into out and
// answers whether the voice is still alive at the end of the block.
//   CLAP: band-passed noise gated by four fast bursts and a reverberant tail.
//   TAMB: high-passed, band-passed noise with a jingle from two slow sines.
#pragma once

#include "dsp/voice.hpp"

namespace zell {

// knobs: TONE, TAIL.
bool renderClap(Voice& v, const float* knobs, int m, const float* noise, float* out);
// knobs: TONE, DECAY.
bool renderTamb(Voice& v, const float* knobs, int m, const float* noise, float* out);

}  // namespace zell
