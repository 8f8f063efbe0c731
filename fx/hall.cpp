// HALL: a long, darker reverb on the same network, fed through a one-pole
// high-pass so that the low end stays dry.
// SMOKE mix, SPELL decay time, CHARM input high-pass cut-off.
#include <algorithm>
#include <cmath>

#include "dsp/svf.hpp"
#include "fx/lamp.hpp"

namespace zell {

namespace {

constexpr ReverbNetwork::Voicing kHallVoicing = {
    {2069.15f, 2576.65f, 2991.35f, 3452.45f},
    {0.12932187f, 0.16104062f, 0.18695937f, 0.21577813f},
    0.5440619f,  // one-pole at 6 kHz
};

}  // namespace

void LampSlot::runHall(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float dry = 1.0f - smoke;
    const float spell = controls.spell;
    const float t60 = std::max(0.8f + 7.0f * (spell * spell), 0.05f);  // 0.8 s to 7.8 s
    reverb.configure(kHallVoicing, t60);
    hallInput.coefficient = onePoleCoef(20.0f * std::pow(50.0f, controls.charm));  // 20 Hz to 1 kHz

    float input[kMaxFrames];
    for (int k = 0; k < m; ++k) {
        const float mono = (left[k] + right[k]) * 0.5f;
        const float lowEnd = hallInput.step(mono);
        input[k] = mono - lowEnd;
    }
    float wetLeft[kMaxFrames];
    float wetRight[kMaxFrames];
    reverb.run(input, wetLeft, wetRight, m);

    for (int k = 0; k < m; ++k) {
        left[k] = smoke * wetLeft[k] + dry * left[k];
        right[k] = smoke * wetRight[k] + dry * right[k];
    }
}

}  // namespace zell
