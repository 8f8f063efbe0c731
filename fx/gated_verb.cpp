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

constexpr float kPeakFall = 0.9995834f;  // peak follower falling with a 50 ms time constant
constexpr float kHoldFrames = 7680.0f;   // 160 ms hold
constexpr float kOpenRate = 0.02f;       // gate gain step towards open, per frame
constexpr float kCloseRate = 0.004f;     // gate gain step towards closed, per frame
constexpr float kWetLevel = 0.9f;

}  // namespace

void LampSlot::runGatedVerb(const Controls& controls, float* left, float* right, int m) {
    const float smoke = controls.smoke;
    const float dry = 1.0f - smoke;
    const float t60 = std::max(0.5f + 3.0f * controls.spell, 0.05f);  // 0.5 s to 3.5 s
    const float threshold = 0.002f + 0.25f * (controls.charm * controls.charm);
    reverb.configure(kGatedVoicing, t60);

    // The network always hears the ungated signal; only its output is gated.
    float mono[kBlockFrames];
    eachFrame(m, mono, [](auto l, auto r) { return (l + r) * 0.5f; }, left, right);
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
        const float level = std::fabs(mono[k]);
        const float falling = gatePeak * kPeakFall;
        gatePeak = level < falling ? falling : level;

        if (gatePeak > threshold) {
            gateHold = kHoldFrames;
        } else if (gateHold > 0.0f) {
            gateHold = gateHold - 1.0f;
        }
        if (gateHold > 0.0f) {
            gateGain = gateGain + kOpenRate * (1.0f - gateGain);
        } else {
            gateGain = gateGain + kCloseRate * (0.0f - gateGain);
        }
        wetGain[k] = gateGain * kWetLevel * smoke;
    }
    auto mix = [dry](auto gain, auto wet, auto bus) { return gain * wet + dry * bus; };
    eachFrame(m, left, mix, wetGain, wetLeft, left);
    eachFrame(m, right, mix, wetGain, wetRight, right);
}

}  // namespace zell
