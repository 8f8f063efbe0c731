#include "host/zelldev/output/limiter.hpp"

#include <algorithm>
#include <cmath>

namespace zelldev {

PeakLimiter::PeakLimiter(float ceiling, int lookahead, double releaseFrames)
    : ceiling_(ceiling),
      lookahead_(lookahead),
      release_(1.0 - std::exp(-1.0 / releaseFrames)),
      held_(static_cast<size_t>(lookahead) + 1, 1.0),
      heldSum_(static_cast<double>(lookahead) + 1.0) {}

void PeakLimiter::push(float left, float right, std::vector<float>& outLeft,
                       std::vector<float>& outRight) {
    const long long now = taken_++;
    const double peak = std::max(std::fabs(left), std::fabs(right));
    const double need = peak > ceiling_ ? ceiling_ / peak : 1.0;
    // Sliding minimum over frames now - lookahead … now.
    while (!minima_.empty() && minima_.back().second >= need) minima_.pop_back();
    minima_.emplace_back(now, need);
    while (minima_.front().first < now - lookahead_) minima_.pop_front();
    delay_.emplace_back(left, right);
    if (now < lookahead_) return;

    // The smallest need from frame now - lookahead on, held against a quick
    // return to unity, then averaged over the last lookahead + 1 frames.
    const double released = lastHeld_ + (1.0 - lastHeld_) * release_;
    lastHeld_ = std::min(minima_.front().second, released);
    heldSum_ += lastHeld_ - held_.front();
    held_.pop_front();
    held_.push_back(lastHeld_);
    const double gain = heldSum_ / static_cast<double>(lookahead_ + 1);

    const auto [inLeft, inRight] = delay_.front();
    delay_.pop_front();
    // The running sum may drift by a rounding step; the ceiling is a promise.
    auto limited = [&](float x) {
        const float y = static_cast<float>(x * gain);
        return std::fabs(y) > ceiling_ ? std::copysign(ceiling_, y) : y;
    };
    outLeft.push_back(limited(inLeft));
    outRight.push_back(limited(inRight));
}

void PeakLimiter::process(const float* left, const float* right, int frames,
                          std::vector<float>& outLeft, std::vector<float>& outRight) {
    for (int i = 0; i < frames; ++i) push(left[i], right[i], outLeft, outRight);
}

void PeakLimiter::finish(std::vector<float>& outLeft, std::vector<float>& outRight) {
    if (taken_ == 0) return;
    const long long frames = taken_;
    while (taken_ < frames + lookahead_) push(0.0f, 0.0f, outLeft, outRight);
}

}  // namespace zelldev
