// The once-per-block look at a record's state: decayed memories are snapped
// to exact 0 so that tails end (and never linger as subnormal numbers), and
// anything that is no longer a number is noticed, so the record's owner can
// start it afresh instead of carrying the fault on forever.
#pragma once

#include <cmath>

namespace zell {

// −400 dB: a memory below this in magnitude is silence.
constexpr float kSilenceFloor = 1e-20f;

class StateCheck {
public:
    // A filter, envelope or delay memory: snapped to 0 once it has decayed
    // below the floor. A NaN fails the comparison and is kept, to be seen.
    void memory(float& x) {
        if (std::fabs(x) < kSilenceFloor) x = 0.0f;
        finite_ &= std::isfinite(x);
    }

    // Any other state (a phase, a coefficient, a count): only looked at.
    void value(float x) { finite_ &= std::isfinite(x); }
    void value(double x) { finite_ &= std::isfinite(x); }

    // Whether everything looked at was a number.
    bool finite() const { return finite_; }

private:
    bool finite_ = true;
};

}  // namespace zell
