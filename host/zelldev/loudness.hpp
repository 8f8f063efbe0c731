// How loud a render came out: its peak, and how many samples a fixed-point
// file clipped; and the one line zelldev says about it.
#pragma once

#include <cstdint>
#include <string>

namespace zelldev {

class PeakMeter {
public:
    void add(const float* samples, int count) {
        for (int i = 0; i < count; ++i) {
            const float magnitude = samples[i] < 0.0f ? -samples[i] : samples[i];
            if (magnitude > peak_) peak_ = magnitude;
            // Full scale itself is written as it is; beyond it a fixed-point
            // file holds full scale instead.
            if (magnitude > 1.0f) ++beyondFullScale_;
        }
    }
    float peak() const { return peak_; }
    std::int64_t beyondFullScale() const { return beyondFullScale_; }

private:
    float peak_ = 0.0f;
    std::int64_t beyondFullScale_ = 0;
};

// Decibels relative to full scale of a linear peak, and back.
double toDbfs(double peak);
float fromDbfs(double dbfs);

// "-3.1 dBFS", "+2.0 dBFS", "-inf dBFS" (silence).
std::string dbfsText(double peak);

}  // namespace zelldev
