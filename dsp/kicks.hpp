// The two bass drums. Each renders m frames of a sounding voice into out
// and answers whether the voice is still alive at the end of the block.
//   MYRRH KICK: sine with a 30 % pitch drop, filtered-noise click, and a
//               saturator that LEVEL drives past three quarters.
//   AMBER KICK: triangle-to-sine with a pitch sweep, drive, raw-noise click.
#pragma once

#include "dsp/voice.hpp"

namespace zell {

// knobs: TUNE, TAIL, CLICK, LEVEL.
bool renderMyrrhKick(Voice& v, const float* knobs, int m, const float* noise, float* out);
// knobs: TUNE, PITCH, DRIVE, TAIL.
bool renderAmberKick(Voice& v, const float* knobs, int m, const float* noise, float* out);

}  // namespace zell
