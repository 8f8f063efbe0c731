// The master stage: send and dry bus summed per channel, the CARPET filter,
// WRATH saturation and the WISHES level, into the host's outputs.
#pragma once

#include "dsp/block.hpp"
#include "fx/carpet.hpp"

namespace zell {

// The master stage's knobs in one block, as the host sent them.
struct MasterKnobs {
    float carpet;
    float tassels;  // CARPET's resonance
    float wrath;    // saturation
    float wishes;   // kit level
};

// Writes frames 0 … m − 1 of left and right.
void renderMaster(CarpetFilter& carpet, const MasterKnobs& knobs, const Buses& buses, int m,
                  float* left, float* right);

// The same, frame by frame as the formulas read: the reference renderMaster
// is held to.
void renderMasterPlain(CarpetFilter& carpet, const MasterKnobs& knobs, const Buses& buses, int m,
                       float* left, float* right);

}  // namespace zell
