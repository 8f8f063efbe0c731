#include "dsp/mix.hpp"

#include <cmath>

#include "dsp/fma_clones.hpp"

namespace zell {

namespace {

constexpr int kMixRun = 8;         // frames mixed side by side

// Every frame is its own fused multiply-add, so eight at a time is the same
// arithmetic: the FMA clone does each run of eight as one vector
// instruction (the baseline clone still calls the library per frame).
FMA_CLONES void mixRuns(MixGains g, const float* __restrict voice, int m, float* __restrict left,
                        float* __restrict right) {
    int k = 0;
    for (; k + kMixRun <= m; k += kMixRun) {
#pragma GCC unroll 8
        for (int j = 0; j < kMixRun; ++j) left[k + j] = std::fma(g.left, voice[k + j], left[k + j]);
#pragma GCC unroll 8
        for (int j = 0; j < kMixRun; ++j)
            right[k + j] = std::fma(g.right, voice[k + j], right[k + j]);
    }
    for (; k < m; ++k) {
        left[k] = std::fma(g.left, voice[k], left[k]);
        right[k] = std::fma(g.right, voice[k], right[k]);
    }
}

}  // namespace

void mixInto(MixGains g, const float* voice, int m, float* left, float* right) {
    mixRuns(g, voice, m, left, right);
}

void mixIntoPlain(MixGains g, const float* voice, int m, float* left, float* right) {
    for (int k = 0; k < m; ++k) {
        left[k] = std::fma(g.left, voice[k], left[k]);
        right[k] = std::fma(g.right, voice[k], right[k]);
    }
}

}  // namespace zell
