/*
 * Rounds seconds to the nearest frame at kSampleRate, and sorts hits by frame, keeping same-frame
 * hits in their order.
 */
#include "host/zelldev/score.hpp"

#include <algorithm>
#include <cmath>

namespace zelldev {

std::int64_t frameAt(double seconds) { return std::llround(seconds * kSampleRate); }

void sortHits(Score& score) {
    std::stable_sort(score.hits.begin(), score.hits.end(),
                     [](const Hit& a, const Hit& b) { return a.frame < b.frame; });
}

}  // namespace zelldev
