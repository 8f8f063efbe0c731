// Decoding one sample library entry through the host.
#pragma once

#include <cstdint>

#include "library/sample_slot.hpp"
#include "plugin/zell_api.hpp"

namespace zell {

// Library entry `index` decoded through the host's decodeWav into a new
// buffer: mono, quantised to 12 bits, at most twelve seconds. Never null;
// empty on any failure (no host, no decoder, no such entry, the NONE entry,
// nothing decoded).
SamplePtr loadSample(const HostServices* host, std::int32_t index);

}  // namespace zell
