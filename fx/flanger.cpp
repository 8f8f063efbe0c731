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

}  // namespace

void LampSlot::runFlanger(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float increment = 1.0416667e-6f * std::pow(100.0f, controls.spell);  // 0.05 to 5 Hz
    const float feedback = 1.8f * controls.charm - 0.9f;                      // −0.9 to +0.9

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
