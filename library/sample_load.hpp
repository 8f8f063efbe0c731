// Decoding one sample library entry through the host.
#pragma once

#include <cstdint>
#include <string>

#include "library/sample_slot.hpp"
#include "plugin/zell_api.hpp"

namespace zell {

// Library entry `index` decoded through the host's decodeWav into a new
// buffer: mono, quantised to 12 bits, at most twelve seconds. Never null;
// empty on any failure (no host, no decoder, no such entry, the NONE entry,
// nothing decoded).
SamplePtr loadSample(const HostServices* host, std::int32_t index);

// Any file decoded the same way, for a front end that picks sample files by
// path rather than from the library. Never null; empty on any failure (no
// host, no decoder, an empty path, nothing decoded).
SamplePtr loadSampleFile(const HostServices* host, const std::string& path);

}  // namespace zell
