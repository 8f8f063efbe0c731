// The engine's block: what one process call renders, and the buses it is
// mixed into on its way from the voices through the LAMP to the master.
#pragma once

#include <cstddef>
#include <cstring>

#include "dsp/lanes.hpp"

namespace zell {

// One process call renders at most this many frames; every per-block
// buffer of the voices, the LAMP and the master stage holds this many.
inline constexpr int kBlockFrames = 24;

// The block's two stereo buses: voices routed into the LAMP, and dry ones.
struct Buses {
    float sendLeft[kBlockFrames];
    float sendRight[kBlockFrames];
    float dryLeft[kBlockFrames];
    float dryRight[kBlockFrames];

    // Every frame of all four 0, four frames a store: 24 stores, where the
    // compiler makes a repeated string store (slow to start) of a plain
    // clearing this size.
    void clear() {
        static_assert(sizeof(Buses) % sizeof(Lanes) == 0);
        constexpr Lanes kZeros = {0.0f, 0.0f, 0.0f, 0.0f};
        char* bytes = reinterpret_cast<char*>(this);
#pragma GCC unroll 24
        for (std::size_t i = 0; i < sizeof(Buses); i += sizeof kZeros)
            std::memcpy(bytes + i, &kZeros, sizeof kZeros);
    }
};

}  // namespace zell
