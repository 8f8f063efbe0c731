// Where a render's frames go after the engine: through the output stages
// (the peak limiter, the normalising gain), into the meter and the file.
// Each stage takes what the one before hands on and may hand on more or
// fewer frames than it took, so another stage (a resampler, say) goes in as
// one more in the list.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "host/zelldev/output/limiter.hpp"
#include "host/zelldev/output/loudness.hpp"
#include "host/zelldev/output/sound_file.hpp"

namespace zelldev {

struct StereoFrames {
    std::vector<float> left;
    std::vector<float> right;

    int frames() const { return static_cast<int>(left.size()); }
    void clear() {
        left.clear();
        right.clear();
    }
};

// One step between the engine and the file.
class OutputStage {
public:
    virtual ~OutputStage() = default;
    // Takes `frames` frames and appends to `out` what it hands on.
    virtual void process(const float* left, const float* right, int frames, StereoFrames& out) = 0;
    // At the end of the render: appends what it still holds.
    virtual void finish(StereoFrames&) {}
};

// The engine's 48 kHz frames at another rate, through the resampler the
// LV2 instrument uses, without delay: the file starts where the render does
// and lasts as long.
std::unique_ptr<OutputStage> resamplerStage(int rate);
// The look-ahead limiter at a ceiling (linear): 5 ms ahead, back to unity
// over some 50 ms, at the given rate.
std::unique_ptr<OutputStage> limiterStage(float ceiling, int rate);
// A fixed gain.
std::unique_ptr<OutputStage> gainStage(float gain);

class OutputChain {
public:
    // writer may be null: a pass that only measures.
    OutputChain(std::vector<std::unique_ptr<OutputStage>> stages, SoundWriter* writer);

    // The engine's frames.
    void append(const float* left, const float* right, int frames);
    void finish();

    // What the engine put out (before any stage), and what reached the file.
    const PeakMeter& engineMeter() const { return engine_; }
    const PeakMeter& writtenMeter() const { return written_; }

private:
    // Hands frames on from stage `first`, through the rest, to the file.
    void pass(size_t first, const float* left, const float* right, int frames);

    std::vector<std::unique_ptr<OutputStage>> stages_;
    std::vector<StereoFrames> between_;  // each stage's output
    SoundWriter* writer_;
    PeakMeter engine_;
    PeakMeter written_;
};

}  // namespace zelldev
