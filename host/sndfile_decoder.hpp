// The host's WAV decoder for the plug-in: libsndfile behind the two
// HostServices entries. Shared by the host stand-in and the LV2 instrument.
#pragma once

#include <cstdint>

#include "plugin/zell_api.hpp"

namespace zellhost {

// HostServices whose decoder is libsndfile: any format it reads, as
// interleaved floats at the file's own channel count and rate; a file it
// cannot read (or reads only in part) gives 0 frames and no pointer.
const zell::HostServices& sndfileServices();
std::int32_t sndfileDecodeWav(const char* path, float** samples, std::int32_t* channels,
                              std::int32_t* sampleRate);
void sndfileFreeDecoded(float* samples);

}  // namespace zellhost
