/*
 * Carries rendered stereo audio through a sequence of stages chosen by the caller (resampling,
 * peak limiting, fixed gain) into an optional SoundWriter, metering it before and after. append
 * sends each block through every stage in order. Each stage writes into its own reusable buffer,
 * and that buffer becomes the next stage's input. finish must come last: it flushes each stage's
 * held frames, in order, through the stages after it, then finishes the writer.
 */
#include "host/zelldev/output/output_chain.hpp"

#include <algorithm>
#include <cstdint>

#include "host/zelldev/score/score.hpp"
#include "resample/resampler.hpp"

namespace zelldev {

namespace {

class ResamplerStage final : public OutputStage {
public:
    explicit ResamplerStage(int rate) : resampler_(rate, 0) {}
    void process(const float* left, const float* right, int frames, StereoFrames& out) override {
        for (int done = 0; done < frames;) {
            // Input is committed in pieces of at most kMaxCommit frames, and all ready output is
            // pulled after each piece.
            const auto n = std::min<std::size_t>(static_cast<std::size_t>(frames - done), Resampler::kMaxCommit);
            const auto space = resampler_.inputSpace(n);
            std::copy_n(left + done, n, space[0]);
            std::copy_n(right + done, n, space[1]);
            resampler_.commit(n);
            done += static_cast<int>(n);
            pull(out, SIZE_MAX);
        }
        in_ += frames;
    }
    void finish(StereoFrames& out) override {
        // The last frames' filters reach past the render's end, into silence.
        const auto tail = static_cast<std::size_t>(resampler_.reach() + 1);
        const auto space = resampler_.inputSpace(tail);
        std::fill_n(space[0], tail, 0.0f);
        std::fill_n(space[1], tail, 0.0f);
        resampler_.commit(tail);
        const std::int64_t rate = resampler_.outputRate();
        // The output length is the input length scaled by outputRate / kInputRate and rounded up:
        // with outputRate half of kInputRate, 3 input frames give 2 output frames, not 1.
        const std::int64_t frames = (in_ * rate + Resampler::kInputRate - 1) / Resampler::kInputRate;
        // Only the frames still owed are pulled, so output made from the zero padding past that
        // length is never handed on.
        pull(out, static_cast<std::size_t>(frames - out_));
    }

private:
    using Resampler = korravellin_resample::Resampler;

    // Appends up to most frames in chunks of 1024 and stops early once the resampler has nothing
    // more ready.
    void pull(StereoFrames& out, std::size_t most) {
        float left[1024];
        float right[1024];
        while (most > 0) {
            const std::size_t got = resampler_.pull(left, right, std::min<std::size_t>(most, 1024));
            if (got == 0) return;
            out.left.insert(out.left.end(), left, left + got);
            out.right.insert(out.right.end(), right, right + got);
            out_ += static_cast<std::int64_t>(got);
            most -= got;
        }
    }

    Resampler resampler_;
    std::int64_t in_ = 0;   // frames taken
    std::int64_t out_ = 0;  // frames handed on
};

class LimiterStage final : public OutputStage {
public:
    // The lookahead is rate / 200 frames and the release time constant is rate / 20 frames: at
    // 48000 Hz, 240 frames (5 ms) and 2400 frames (50 ms).
    LimiterStage(float ceiling, int rate) : limiter_(ceiling, rate / 200, rate / 20.0) {}
    void process(const float* left, const float* right, int frames, StereoFrames& out) override {
        limiter_.process(left, right, frames, out.left, out.right);
    }
    void finish(StereoFrames& out) override { limiter_.finish(out.left, out.right); }

private:
    PeakLimiter limiter_;
};

class GainStage final : public OutputStage {
public:
    explicit GainStage(float gain) : gain_(gain) {}
    void process(const float* left, const float* right, int frames, StereoFrames& out) override {
        for (int i = 0; i < frames; ++i) {
            out.left.push_back(left[i] * gain_);
            out.right.push_back(right[i] * gain_);
        }
    }

private:
    float gain_;
};

}  // namespace

std::unique_ptr<OutputStage> resamplerStage(int rate) { return std::make_unique<ResamplerStage>(rate); }

std::unique_ptr<OutputStage> limiterStage(float ceiling, int rate) {
    return std::make_unique<LimiterStage>(ceiling, rate);
}

std::unique_ptr<OutputStage> gainStage(float gain) { return std::make_unique<GainStage>(gain); }

OutputChain::OutputChain(std::vector<std::unique_ptr<OutputStage>> stages, SoundWriter* writer)
    : stages_(std::move(stages)), between_(stages_.size()), writer_(writer) {}

void OutputChain::append(const float* left, const float* right, int frames) {
    engine_.add(left, right, frames);
    pass(0, left, right, frames);
}

void OutputChain::pass(size_t first, const float* left, const float* right, int frames) {
    for (size_t k = first; k < stages_.size(); ++k) {
        StereoFrames& out = between_[k];
        // Clearing here leaves the incoming pointers valid, because they point into the previous
        // stage's buffer, not this one.
        out.clear();
        stages_[k]->process(left, right, frames, out);
        left = out.left.data();
        right = out.right.data();
        frames = out.frames();
    }
    // written_ meters what reaches the writer after every stage, while engine_ in append meters
    // the input before any stage.
    written_.add(left, right, frames);
    if (writer_ != nullptr) writer_->append(left, right, frames);
}

void OutputChain::finish() {
    for (size_t k = 0; k < stages_.size(); ++k) {
        StereoFrames held;
        // Stage k's flushed frames pass through stages k+1 onward before those stages are finished
        // themselves, so each later stage takes in all earlier output before it flushes.
        stages_[k]->finish(held);
        pass(k + 1, held.left.data(), held.right.data(), held.frames());
    }
    if (writer_ != nullptr) writer_->finish();
}

}  // namespace zelldev
