// What a render plays: drum hits at their frames, and how long the groove is.
#pragma once

#include <cstdint>
#include <vector>

namespace zelldev {

constexpr int kSampleRate = 48000;

// The longest render zelldev makes, groove and tail together.
constexpr int kMaxRenderSeconds = 3600;

// A frame no render reaches: where times too far out to count land.
constexpr std::int64_t kNeverFrame = INT64_MAX / 4;

struct Hit {
    std::int64_t frame;
    int drum;
    float velocity;
};

struct Score {
    std::vector<Hit> hits;     // in frame order once `sortHits` has run
    std::int64_t length = 0;   // frames of groove, not counting the tail
};

// The frame a time in seconds falls on, rounded to the nearest frame; a
// time beyond any render (or not a number) is kNeverFrame, a negative one
// frame 0.
std::int64_t frameAt(double seconds);

// Stable: hits on one frame keep the order they were written in.
void sortHits(Score& score);

}  // namespace zelldev
