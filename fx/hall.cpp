// HALL: a long, darker reverb on the same network, fed through a one-pole
// high-pass so that the low end stays dry.
// SMOKE mix, SPELL decay time, CHARM input high-pass cut-off.
#include <algorithm>
#include <cmath>

#include "dsp/lanes.hpp"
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
    // The cut-off's library calls only when CHARM moves.
    hallInput.coefficient = hallInputMemo.get<float>(&controls.charm, 1, [&] {
        return onePoleCoef(20.0f * std::pow(50.0f, controls.charm));  // 20 Hz to 1 kHz
    });

    float input[kBlockFrames];
    eachFrame(m, input, [](auto l, auto r) { return (l + r) * 0.5f; }, left, right);
    for (int k = 0; k < m; ++k) {
        const float mono = input[k];
        const float lowEnd = hallInput.step(mono);
        input[k] = mono - lowEnd;
    }
    float wetLeft[kBlockFrames];
    float wetRight[kBlockFrames];
    reverb.run(input, wetLeft, wetRight, m);

    auto mix = [smoke, dry](auto wet, auto bus) { return smoke * wet + dry * bus; };
    eachFrame(m, left, mix, wetLeft, left);
    eachFrame(m, right, mix, wetRight, right);
}

}  // namespace zell
