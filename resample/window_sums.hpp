// The sums at the heart of the resampler: each output frame is, for left
// and right, the products of one row of the filter's taps with the window
// of input frames under it, added up. Here once as the formula reads, one
// float at a time, and once in vector lanes (with an AVX loop for the
// common filter where the CPU has AVX); a test holds them to the same bits.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korravellin_resample {

// Where the next output frame's window starts in the input history, the
// phase (row) its taps come from, and how both move per output frame.
struct Cursor {
    std::int64_t index;
    std::int64_t phase;
};

struct Stepping {
    std::int64_t phases;  // L of output rate · M = 48000 · L
    std::int64_t whole;   // M / L
    std::int64_t part;    // M % L
};

inline void step(Cursor& at, const Stepping& by) {
    at.index += by.whole;
    at.phase += by.part;
    if (at.phase >= by.phases) {
        at.phase -= by.phases;
        ++at.index;
    }
}

// One output frame's two sums over `taps` (a multiple of eight) products:
// lane j of eight adds the products of taps j, j + 8, j + 16 …; then
// neighbouring lanes (s0 + s1, s2 + s3, s4 + s5, s6 + s7), those as
// (s01 + s45) and (s23 + s67), and those two.
void referenceSums(const float* taps, const float* left, const float* right, int count, float* out);
void vectorSums(const float* taps, const float* left, const float* right, int count, float* out);

// n output frames from the cursor on, each from row rows[phase] and the
// window at left/right + index, with the vector sums; `fastest` lets a CPU
// with AVX take its own loop for the 72-tap filter.
void filterFrames(const float* const* rows, int count, const Stepping& by, const float* left,
                  const float* right, Cursor& at, float* outLeft, float* outRight, std::size_t n,
                  bool fastest);

}  // namespace korravellin_resample
