// A look-ahead peak limiter for a finished mix: zelldev's, applied to what
// the engine rendered, never inside it.
//
// For each frame the gain that would bring it to the ceiling is known
// `lookahead` frames in advance. The gain used is the moving average, over
// lookahead + 1 frames, of the smallest such gain within the next
// lookahead + 1 frames (held, then released slowly). Every frame the average
// covers saw the frame's own need within its window, so the average never
// exceeds it: the output stays at or below the ceiling without a step in the
// gain. The signal comes out `lookahead` frames late; `finish` lets the last
// frames out.
#pragma once

#include <deque>
#include <vector>

namespace zelldev {

class PeakLimiter {
public:
    // ceiling: linear peak, > 0. releaseFrames: time constant of the way
    // back to unity gain.
    PeakLimiter(float ceiling, int lookahead, double releaseFrames);

    // Takes `frames` frames and appends the frames that are ready to
    // outLeft/outRight.
    void process(const float* left, const float* right, int frames, std::vector<float>& outLeft,
                 std::vector<float>& outRight);
    // The last `lookahead` frames.
    void finish(std::vector<float>& outLeft, std::vector<float>& outRight);

private:
    void push(float left, float right, std::vector<float>& outLeft, std::vector<float>& outRight);

    float ceiling_;
    int lookahead_;
    double release_;  // per-frame step of the way back to 1
    long long taken_ = 0;
    std::deque<std::pair<long long, double>> minima_;  // (frame, needed gain), increasing gains
    std::deque<double> held_;                           // the last lookahead + 1 held minima
    double heldSum_;
    double lastHeld_ = 1.0;
    std::deque<std::pair<float, float>> delay_;
};

}  // namespace zelldev
