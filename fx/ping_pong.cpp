// PING-PONG: a stereo echo. The mono input enters line A, heard on the left;
// line A feeds line B, heard on the right, which feeds line A again.
// SMOKE mix, SPELL feedback, CHARM delay time.
#include <cmath>

#include "fx/lamp.hpp"

namespace zell {

namespace {

constexpr float kDamping = 0.5440619f;  // one-pole at 6 kHz on what is fed onward
constexpr float kMostFeedback = 0.92f;   // feedback at SPELL 1
constexpr float kShortestDistance = 1440.0f;  // samples at CHARM 0 (30 ms), plus one …
constexpr float kDistanceRange = 40.0f;       // … 1.2 s at CHARM 1

}  // namespace

void LampSlot::runPingPong(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float dry = 1.0f - smoke;
    const float feedback = kMostFeedback * controls.spell;
    const float distance = 1.0f + kShortestDistance * std::pow(kDistanceRange, controls.charm);
    pingPongDampingB.coefficient = kDamping;
    pingPongDampingA.coefficient = kDamping;

    DelayLine& lineA = pingPongLines[0];
    DelayLine& lineB = pingPongLines[1];
    for (int k = 0; k < m; ++k) {
        const float xL = left[k];
        const float xR = right[k];
        const float b = lineB.readFractional(static_cast<float>(lineB.position) - distance);
        const float a = lineA.readFractional(static_cast<float>(lineA.position) - distance);

        const float fromB = pingPongDampingB.step(b);
        lineA.write((xL + xR) * 0.5f + feedback * fromB);
        const float fromA = pingPongDampingA.step(a);
        lineB.write(feedback * fromA);

        // The echoes are the undamped line outputs.
        left[k] = smoke * a + dry * xL;
        right[k] = smoke * b + dry * xR;
    }
}

}  // namespace zell
