// The master stage: send and dry bus summed per channel, the CARPET filter,
// WRATH saturation and the WISHES level, into the host's outputs.
#pragma once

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

    // Silences frames 0 … m − 1 of all four, the frames a block uses.
    void clear(int m) {
        for (int k = 0; k < m; ++k) sendLeft[k] = sendRight[k] = dryLeft[k] = dryRight[k] = 0.0f;
    }
};

// Writes frames 0 … m − 1 of left and right.
void renderMaster(CarpetFilter& carpet, const GlobalKnobValues& globals, const Buses& buses,
                  int m, float* left, float* right);

}  // namespace zell
