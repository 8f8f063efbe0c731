/*
 * Converts seconds to 48 kHz sample frames, sending huge or NaN times to kNeverFrame, and sorts a
 * score's hits by frame.
 */
#include "host/zelldev/score/score.hpp"

#include <algorithm>
#include <cmath>

namespace zelldev {

std::int64_t frameAt(double seconds) {
    const double frames = seconds * kSampleRate;
    if (!(frames < static_cast<double>(kNeverFrame))) return kNeverFrame;
    return frames > 0.0 ? std::llround(frames) : 0;
}

void sortHits(Score& score) {
    std::stable_sort(score.hits.begin(), score.hits.end(),
                     [](const Hit& a, const Hit& b) { return a.frame < b.frame; });
}

}  // namespace zelldev
