/*
 * Draws a render's percentage on stderr, throttled by frames and by time, and clears the line when
 * done.
 */
#include "host/zelldev/render/progress.hpp"

#include <cstdio>

#include "host/zelldev/score/score.hpp"

namespace zelldev {

Progress::~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
}

void Progress::update(std::int64_t done) {
    // The clock is read only after a tenth of a second of frames.
    if (!enabled_ || done - lastCheck_ < kSampleRate / 10) return;
    lastCheck_ = done;
    const auto now = Clock::now();
    // Nothing is shown in the first second, and at most ten updates a second.
    if (now - start_ < std::chrono::seconds(1) || now - lastShown_ < std::chrono::milliseconds(100)) return;
    lastShown_ = now;
    shown_ = true;
    std::fprintf(stderr, "\rzelldev: rendering %3d%%  (%.1f of %.1f s)", static_cast<int>(100 * done / total_),
                 static_cast<double>(done) / kSampleRate, static_cast<double>(total_) / kSampleRate);
    std::fflush(stderr);
}

}  // namespace zelldev
