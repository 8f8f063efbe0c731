// FLANGER: a short swept delay with feedback; the right channel's sweep runs
// a quarter cycle ahead of the left's (cosine against sine).
// SMOKE mix, SPELL sweep rate, CHARM feedback.
#include <cmath>

#include "dsp/svf.hpp"
#include "fx/lamp.hpp"

namespace zell {

namespace {

constexpr float kCentreDelay = 159.4f;  // samples, 3.3 ms
constexpr float kSweepDepth = 144.0f;   // samples either side: 15.4 to 303.4
constexpr float kWetLevel = 0.6f;
constexpr float kSlowestSweep = 1.0416667e-6f;  // cycles per sample at SPELL 0 (0.05 Hz) …
constexpr float kSweepRange = 100.0f;           // … 5 Hz at SPELL 1
constexpr float kFeedbackRange = 1.8f;          // feedback −0.9 at CHARM 0 … +0.9 at 1
constexpr float kMostNegativeFeedback = 0.9f;

}  // namespace

void LampSlot::runFlanger(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float increment = kSlowestSweep * std::pow(kSweepRange, controls.spell);
    const float feedback = kFeedbackRange * controls.charm - kMostNegativeFeedback;

    DelayLine& lineL = flangerLines[0];
    DelayLine& lineR = flangerLines[1];
    for (int k = 0; k < m; ++k) {
        lfoPhase = lfoPhase + increment;
        if (lfoPhase >= 1.0f) lfoPhase = lfoPhase - 1.0f;
        const float angle = kTwoPi * lfoPhase;

        const float xL = left[k];
        const float readL =
            static_cast<float>(lineL.position) - kCentreDelay - kSweepDepth * std::sin(angle);
        const float dL = lineL.readFractional(readL);
        lineL.write(xL + feedback * dL);
        left[k] = xL + smoke * (kWetLevel * (xL + dL) - xL);

        const float xR = right[k];
        const float readR =
            static_cast<float>(lineR.position) - kCentreDelay - kSweepDepth * std::cos(angle);
        const float dR = lineR.readFractional(readR);
        lineR.write(xR + feedback * dR);
        right[k] = xR + smoke * (kWetLevel * (xR + dR) - xR);
    }
}

}  // namespace zell
