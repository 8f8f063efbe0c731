#include "host/zelldev/output/output_chain.hpp"

#include "host/zelldev/score/score.hpp"

namespace zelldev {

namespace {

class LimiterStage final : public OutputStage {
public:
    explicit LimiterStage(float ceiling) : limiter_(ceiling, kSampleRate / 200, kSampleRate / 20.0) {}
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

std::unique_ptr<OutputStage> limiterStage(float ceiling) { return std::make_unique<LimiterStage>(ceiling); }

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
        out.clear();
        stages_[k]->process(left, right, frames, out);
        left = out.left.data();
        right = out.right.data();
        frames = out.frames();
    }
    written_.add(left, right, frames);
    if (writer_ != nullptr) writer_->append(left, right, frames);
}

void OutputChain::finish() {
    for (size_t k = 0; k < stages_.size(); ++k) {
        StereoFrames held;
        stages_[k]->finish(held);
        pass(k + 1, held.left.data(), held.right.data(), held.frames());
    }
    if (writer_ != nullptr) writer_->finish();
}

}  // namespace zelldev
