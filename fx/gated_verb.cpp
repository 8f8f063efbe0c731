// GATED VERB: a short dense reverb whose output opens on a transient, holds
// 160 ms after the last peak above the threshold, then closes.
// SMOKE mix, SPELL decay time, CHARM gate threshold.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>

#include "dsp/lanes.hpp"
#include "fx/lamp.hpp"

namespace zell {

namespace {

constexpr ReverbNetwork::Voicing kGatedVoicing = {
    {1284.3f, 1599.3f, 1856.7f, 2142.9f},
    {0.08026874f, 0.09995624f, 0.11604374f, 0.13393123f},
    0.69213605f,  // one-pole at 9 kHz
};

constexpr float kShortestDecay = 0.5f;   // T60 at SPELL 0, seconds …
constexpr float kDecayRange = 3.0f;      // … 3.5 s at SPELL 1
constexpr float kDecayFloor = 0.05f;
constexpr float kLowestThreshold = 0.002f;  // the gate's threshold at CHARM 0 …
constexpr float kThresholdRange = 0.25f;    // … rising with CHARM²
constexpr float kPeakFall = 0.9995834f;  // peak follower falling with a 50 ms time constant
constexpr float kHoldFrames = 7680.0f;   // 160 ms hold
constexpr float kOpenRate = 0.02f;       // gate gain step towards open, per frame
constexpr float kCloseRate = 0.004f;     // gate gain step towards closed, per frame
constexpr float kWetLevel = 0.9f;

float t60Of(float spell) { return std::max(kShortestDecay + kDecayRange * spell, kDecayFloor); }

float thresholdOf(float charm) { return kLowestThreshold + kThresholdRange * (charm * charm); }

// The gate, one frame on from the level of the mono sum: the peak follower,
// the hold after a peak above the threshold, and the gain moving towards
// open while held and towards closed after.
void stepGate(float level, float threshold, float& peak, float& hold, float& gain) {
    const float falling = peak * kPeakFall;
    peak = level < falling ? falling : level;
    if (peak > threshold) {
        hold = kHoldFrames;
    } else if (hold > 0.0f) {
        hold = hold - 1.0f;
    }
    if (hold > 0.0f) {
        gain = gain + kOpenRate * (1.0f - gain);
    } else {
        gain = gain + kCloseRate * (0.0f - gain);
    }
}

// The mono sum the network hears.
template <class T>
T monoOf(T left, T right) {
    return (left + right) * 0.5f;
}

}  // namespace

void LampSlot::runGatedVerb(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float dry = 1.0f - smoke;
    const float threshold = thresholdOf(controls.charm);
    reverb.configure(kGatedVoicing, t60Of(controls.spell));

    // The network always hears the ungated signal; only its output is gated.
    float mono[kBlockFrames];
    eachFrame(m, mono, [](auto l, auto r) { return monoOf(l, r); }, left, right);
    float wetLeft[kBlockFrames];
    float wetRight[kBlockFrames];
    reverb.run(mono, wetLeft, wetRight, m);

    // In silence a closed gate whose peak is 0 and whose gain no longer
    // moves stays exactly as it is: only the output mix runs.
    const float closing = gateGain + kCloseRate * (0.0f - gateGain);
    if (allZero(mono, m) && gatePeak == 0.0f && !(gateHold > 0.0f) &&
        std::bit_cast<std::uint32_t>(closing) == std::bit_cast<std::uint32_t>(gateGain)) {
        gatePeak = 0.0f;
        const float wetGain = gateGain * kWetLevel * smoke;
        auto mix = [wetGain, dry](auto wet, auto bus) { return wetGain * wet + dry * bus; };
        eachFrame(m, left, mix, wetLeft, left);
        eachFrame(m, right, mix, wetRight, right);
        return;
    }

    // The gate frame by frame, then the mix with its gains.
    float wetGain[kBlockFrames];
    for (int k = 0; k < m; ++k) {
        stepGate(std::fabs(mono[k]), threshold, gatePeak, gateHold, gateGain);
        wetGain[k] = gateGain * kWetLevel * smoke;
    }
    auto mix = [dry](auto gain, auto wet, auto bus) { return gain * wet + dry * bus; };
    eachFrame(m, left, mix, wetGain, wetLeft, left);
    eachFrame(m, right, mix, wetGain, wetRight, right);
}

void LampSlot::runGatedVerbPlain(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float threshold = thresholdOf(controls.charm);
    reverb.configure(kGatedVoicing, t60Of(controls.spell));
    for (int k = 0; k < m; ++k) {
        const float mono = monoOf(left[k], right[k]);
        stepGate(std::fabs(mono), threshold, gatePeak, gateHold, gateGain);
        const StereoSample wet = reverb.step(mono);
        left[k] = gateGain * kWetLevel * smoke * wet.left + (1.0f - smoke) * left[k];
        right[k] = gateGain * kWetLevel * smoke * wet.right + (1.0f - smoke) * right[k];
    }
}

}  // namespace zell
