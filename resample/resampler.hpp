// The engine's 48 kHz stereo output at another rate: a polyphase FIR
// resampler shared by the LV2 instrument (any host rate, in real time) and
// zelldev (`render --rate`).
//
// The filter is a Kaiser-windowed sinc, linear phase, designed when the
// resampler is made. From 44.1 kHz up it passes 0 to 20 kHz within 0.1 dB
// and holds everything from 24 kHz up at least 100 dB down: nothing the
// engine makes aliases into the audible band when it is decimated, and no
// image of it above 24 kHz is left when it is interpolated. Below 44.1 kHz
// the same shape is scaled to the output rate.
//
// Input goes into the resampler's own history (inputSpace, commit), output
// comes out in any number of frames (pull). Output frame j stands for input
// time j · 48000 / rate − delay, exactly: the delay is a whole number of
// output frames, chosen at construction. Nothing after construction
// allocates, locks or calls the system.
//
// Silence is free: once every input frame a window reaches is an exact zero
// the sum is not computed, and exact zeros come out, as computing it would
// give (each product is ±0 and a sum of zeros from +0 is +0).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace korravellin_resample {

class Resampler {
public:
    static constexpr int kInputRate = 48000;
    // The longest commit between two pulls. Larger blocks are split by the
    // caller.
    static constexpr std::size_t kMaxCommit = 4096;

    // outputRate: 8000 or more. delayFrames: output frames the output trails
    // the input by, at least minimumDelay(outputRate, lookahead).
    Resampler(int outputRate, std::int64_t delayFrames);

    // The least delay, in whole output frames, at which output frame j can be
    // pulled once input frames up to j · 48000 / rate + lookahead (input
    // frames, rounded either way) have been committed.
    static std::int64_t minimumDelay(int outputRate, double lookahead);

    int outputRate() const { return outputRate_; }
    std::int64_t delay() const { return delay_; }
    // Input frames either side of an output's time that reach it.
    int reach() const { return half_; }

    // Starts afresh: no input yet, everything before the first input frame
    // counted as silence.
    void reset();

    // Everything committed and not yet pulled, and the filter's memory,
    // become silence; the output keeps its timing.
    void silence();

    // Room for `frames` frames of input (at most kMaxCommit, and no more
    // than that committed between two pulls), left and right: write them
    // there, then commit.
    std::array<float*, 2> inputSpace(std::size_t frames);
    void commit(std::size_t frames);

    // Writes up to `frames` output frames, as many as the committed input
    // allows; answers how many.
    std::size_t pull(float* left, float* right, std::size_t frames);

    // Which code adds up each output frame's products. They give the same
    // bits; the tests hold them to it.
    enum class Sums {
        Fastest,    // the vector sums, AVX where the CPU has it
        Vector,     // the vector sums on the baseline instruction set
        Reference,  // one float at a time, as the formula reads
    };
    void useSums(Sums sums) { sums_ = sums; }
    // Whether frames whose window holds only zeros are written as zeros
    // without summing (the default); and how many were.
    void skipSilence(bool skip) { skipSilence_ = skip; }
    std::int64_t skippedFrames() const { return skipped_; }

private:
    static int halfTaps(int outputRate);
    template <bool Reference>
    std::size_t produce(float* left, float* right, std::size_t frames);
    std::size_t produceSilence(float* left, float* right, std::size_t frames);
    std::size_t available(std::size_t frames) const;
    void advance(std::size_t frames);

    int outputRate_;
    std::int64_t delay_;
    // Output frame j stands for input position j · M / L frames (rate · M =
    // 48000 · L, in lowest terms): a whole part and a phase of L.
    std::int64_t ratePhases_;  // L
    std::int64_t step_;        // M
    std::int64_t wholeStep_;   // M / L
    std::int64_t phaseStep_;   // M % L
    bool onGrid_;              // L is too large: rows on a grid, interpolated between
    std::int64_t phases_;      // the filter's rows: L, or the grid's size

    int half_;   // taps either side of the output's time
    int taps_;   // a multiple of eight; the first ones zero
    std::vector<float> coefficients_;  // rows of taps_: phases_, one more on a grid
    std::vector<const float*> rows_;   // where each row starts

    std::vector<float> history_[2];
    std::size_t primed_;      // zeros before the first input frame
    std::size_t filled_ = 0;  // frames in history_
    std::size_t zerosFrom_ = 0;  // every frame from here to filled_ is 0
    std::int64_t index_ = 0;     // history frame of the next output's whole position
    std::int64_t phase_ = 0;     // its phase, 0 to ratePhases_ − 1

    Sums sums_ = Sums::Fastest;
    bool skipSilence_ = true;
    std::int64_t skipped_ = 0;
};

}  // namespace korravellin_resample
