// The master stage: send and dry bus summed per channel, the CARPET filter,
// WRATH saturation and the WISHES level, into the host's outputs.
#pragma once

#include <cstddef>
#include <cstring>

#include "dsp/lanes.hpp"
#include "fx/carpet.hpp"
#include "plugin/zell_api.hpp"

namespace zell {

constexpr int kBusFrames = 24;  // one block at most

// The block's two stereo buses: voices routed into the LAMP, and dry ones.
struct Buses {
    float sendLeft[kBusFrames];
    float sendRight[kBusFrames];
    float dryLeft[kBusFrames];
    float dryRight[kBusFrames];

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

// Writes frames 0 … m − 1 of left and right.
void renderMaster(CarpetFilter& carpet, const GlobalKnobValues& globals, const Buses& buses,
                  int m, float* left, float* right);

}  // namespace zell
