// How loud a render came out: its peak, how many samples a fixed-point
// file clipped, and whether any sample is not a number at all; and the one
// line zelldev says about it.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

namespace zelldev {

class PeakMeter {
public:
    // One stereo stretch of `frames` frames.
    void add(const float* left, const float* right, int frames) {
        for (int i = 0; i < frames; ++i) {
            add(left[i]);
            add(right[i]);
            ++frames_;
        }
    }
    // Interleaved samples of `channels` channels.
    void addInterleaved(const float* samples, long long count, int channels) {
        for (long long i = 0; i < count; ++i) {
            add(samples[i]);
            if ((i + 1) % channels == 0) ++frames_;
        }
    }

    float peak() const { return peak_; }
    std::int64_t beyondFullScale() const { return beyondFullScale_; }
    // Samples that are NaN or infinite, and the frame of the first.
    std::int64_t nonFinite() const { return nonFinite_; }
    std::int64_t firstNonFiniteFrame() const { return firstNonFinite_; }

private:
    void add(float sample) {
        if (!std::isfinite(sample)) {
            if (nonFinite_++ == 0) firstNonFinite_ = frames_;
            return;
        }
        const float magnitude = std::fabs(sample);
        if (magnitude > peak_) peak_ = magnitude;
        // Full scale itself is written as it is; beyond it a fixed-point
        // file holds full scale instead.
        if (magnitude > 1.0f) ++beyondFullScale_;
    }

    float peak_ = 0.0f;
    std::int64_t beyondFullScale_ = 0;
    std::int64_t nonFinite_ = 0;
    std::int64_t firstNonFinite_ = -1;
    std::int64_t frames_ = 0;
};

// Decibels relative to full scale of a linear peak, and back.
double toDbfs(double peak);
float fromDbfs(double dbfs);

// "-3.1 dBFS", "+2.0 dBFS", "-inf dBFS" (silence).
std::string dbfsText(double peak);

}  // namespace zelldev
