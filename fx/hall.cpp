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

constexpr float kShortestDecay = 0.8f;  // T60 at SPELL 0, seconds …
constexpr float kDecayRange = 7.0f;     // … 7.8 s at SPELL 1, by SPELL²
constexpr float kDecayFloor = 0.05f;
constexpr float kLowestCut = 20.0f;     // input high-pass at CHARM 0 …
constexpr float kCutRange = 50.0f;      // … 1 kHz at CHARM 1

float t60Of(float spell) {
    return std::max(kShortestDecay + kDecayRange * (spell * spell), kDecayFloor);
}

float inputCoefficientOf(float charm) {
    return onePoleCoef(kLowestCut * std::pow(kCutRange, charm));
}

}  // namespace

void LampSlot::runHall(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float dry = 1.0f - smoke;
    reverb.configure(kHallVoicing, t60Of(controls.spell));
    // The cut-off's library calls only when CHARM moves.
    hallInput.coefficient = hallInputMemo.get<float>(
        &controls.charm, 1, [&] { return inputCoefficientOf(controls.charm); });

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

void LampSlot::runHallPlain(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    reverb.configure(kHallVoicing, t60Of(controls.spell));
    hallInput.coefficient = inputCoefficientOf(controls.charm);
    for (int k = 0; k < m; ++k) {
        const float mono = (left[k] + right[k]) * 0.5f;
        const float lowEnd = hallInput.step(mono);
        const StereoSample wet = reverb.step(mono - lowEnd);
        left[k] = smoke * wet.left + (1.0f - smoke) * left[k];
        right[k] = smoke * wet.right + (1.0f - smoke) * right[k];
    }
}

}  // namespace zell
