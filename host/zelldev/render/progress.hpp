// A long render's progress on the terminal.
#pragma once

#include <chrono>
#include <cstdint>

namespace zelldev {

// "rendering  42%" on the terminal, once the render has taken a second.
class Progress {
public:
    explicit Progress(bool enabled, std::int64_t total) : enabled_(enabled), total_(total) {}
    // Clears the line if it was shown.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` frames of the render's total are rendered.
    void update(std::int64_t done);

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    std::int64_t total_;
    std::int64_t lastCheck_ = 0;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastShown_{};
    bool shown_ = false;
};

}  // namespace zelldev
