// The two snares. Each renders m frames of a sounding voice into out and
// answers whether the voice is still alive at the end of the block.
//   MYRRH SNARE: two sine partials plus band-passed noise; SNARES near 0
//                removes the noise (a tom).
//   AMBER SNARE: two swept partials plus high-passed, low-passed noise;
//                TONE trades body for brightness.
#pragma once

#include "dsp/voice.hpp"

namespace zell {

// knobs: TUNE, SNARES.
bool renderMyrrhSnare(Voice& v, const float* knobs, int m, const float* noise, float* out);
// knobs: TUNE, TONE, SNAPPY.
bool renderAmberSnare(Voice& v, const float* knobs, int m, const float* noise, float* out);

}  // namespace zell
