// process: the render loop. Clears the outputs, runs the noise source, lets
// every sounding voice render one block and mixes it into the send or dry
// bus, then hands the buses to the LAMP and the master stage.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/clamp.hpp"
#include "dsp/clap_tamb.hpp"
#include "dsp/flush_to_zero.hpp"
#include "dsp/fma_clones.hpp"
#include "dsp/hats.hpp"
#include "dsp/kicks.hpp"
#include "dsp/lanes.hpp"
#include "dsp/snares.hpp"
#include "fx/master.hpp"
#include "knobs/knob_tables.hpp"
#include "plugin/drum_tables.hpp"
#include "plugin/engine.hpp"

namespace zell {

namespace {

constexpr float kMixGain = 1.25f;        // voice gain at velocity 1, LEVEL 1
constexpr float kMyrrhLevelMax = 0.75f;  // MYRRH KICK's LEVEL beyond this drives it instead
constexpr float kRubLamp = 0.5f;         // RUB above this: into the LAMP
constexpr int kMixRun = 8;               // frames mixed side by side

// Mixes one voice's block into a stereo bus with its level curve, velocity
// and pan.
FMA_CLONES void mixVoice(int drum, const Voice& v, float level, float pan,
                         const float* __restrict voiceOut, int m, float* __restrict busLeft,
                         float* __restrict busRight) {
    float curve;
    if (drum == kMyrrhKick) {
        const float l = std::min(level, kMyrrhLevelMax);
        curve = l * l;
    } else {
        curve = level * level;
    }
    const float g = v.velocity * kMixGain * curve;
    const float gLeft = g * std::min(2.0f - 2.0f * pan, 1.0f);
    const float gRight = g * std::min(2.0f * pan, 1.0f);
    // Every frame is its own fused multiply-add, so eight at a time is the
    // same arithmetic: the FMA clone does each run of eight as one vector
    // instruction (the baseline clone still calls the library per frame).
    int k = 0;
    for (; k + kMixRun <= m; k += kMixRun) {
#pragma GCC unroll 8
        for (int j = 0; j < kMixRun; ++j)
            busLeft[k + j] = std::fma(gLeft, voiceOut[k + j], busLeft[k + j]);
#pragma GCC unroll 8
        for (int j = 0; j < kMixRun; ++j)
            busRight[k + j] = std::fma(gRight, voiceOut[k + j], busRight[k + j]);
    }
    for (; k < m; ++k) {
        busLeft[k] = std::fma(gLeft, voiceOut[k], busLeft[k]);
        busRight[k] = std::fma(gRight, voiceOut[k], busRight[k]);
    }
}

// A drum's twelve values as its model and the mixing read them: NaN counts
// as 0 and everything else is limited to [0, 1], so a bad value from the
// host cannot reach a filter memory. Values in range pass bit for bit.
// Four at a time, each lane giving clamp01's answer: a positive value
// (not NaN, not ±0) limited to 1, else +0.
void safeDrumKnobs(const float* values, float* safe) {
    static_assert(kKnobsPerDrum % 4 == 0);
    constexpr Lanes kZeros = {0.0f, 0.0f, 0.0f, 0.0f};
    constexpr Lanes kOnes = {1.0f, 1.0f, 1.0f, 1.0f};
#pragma GCC unroll 3
    for (int i = 0; i < kKnobsPerDrum; i += 4) {
        Lanes x;
        std::memcpy(&x, values + i, sizeof x);
        const Lanes positive = x > 0.0f ? x : kZeros;
        const Lanes clamped = positive < 1.0f ? positive : kOnes;
        std::memcpy(safe + i, &clamped, sizeof clamped);
    }
}

}  // namespace

void Korravellin::process(const GlobalKnobValues* globals, float* left, float* right,
                          std::int32_t frames) {
    if (frames < 1) return;
    const FlushToZero flushToZero;
    // Builds the per-drum tables if this is their first use (the only time
    // the audio path may allocate).
    drumKnobTables();
    if (drumKnobValues == nullptr) {
        for (std::int32_t i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
        return;
    }

    const int m = frames < kBlockFrames ? frames : kBlockFrames;
    // The master stage writes frames 0 … m − 1; the rest of a longer block
    // stays silent.
    for (std::int32_t i = m; i < frames; ++i) left[i] = right[i] = 0.0f;

    // The sounding drums, one bit each, looked at once for the whole block:
    // no drum's rendering changes another's.
    std::uint32_t sounding = 0;
#pragma GCC unroll 12
    for (int d = 0; d < kDrumCount; ++d) sounding |= std::uint32_t{voices[d].active != 0} << d;
    constexpr std::uint32_t kDrumFeedReaders = (1u << (kOpenHat + 1)) - (1u << kMyrrhKick);
    constexpr std::uint32_t kMetalFeedReaders = (1u << kMetal) | (1u << kCymbal);

    float drumNoise[kBlockFrames];
    float metalNoise[kBlockFrames];
    // A feed no sounding drum reads is not computed; the noise moves on.
    noise.render(globals->values[kBrass], globals->values[kSand], m,
                 (sounding & kDrumFeedReaders) != 0 ? drumNoise : nullptr,
                 (sounding & kMetalFeedReaders) != 0 ? metalNoise : nullptr);

    Buses buses;
    buses.clear();
    for (; sounding != 0; sounding &= sounding - 1) {
        const int d = std::countr_zero(sounding);
        Voice& v = voices[d];
        float knobs[kKnobsPerDrum];
        safeDrumKnobs(&drumKnobValues->values[d * kKnobsPerDrum], knobs);
        float voiceOut[kBlockFrames];
        bool alive;
        switch (d) {
            case kMyrrhKick: alive = renderMyrrhKick(v, knobs, m, drumNoise, voiceOut); break;
            case kAmberKick: alive = renderAmberKick(v, knobs, m, drumNoise, voiceOut); break;
            case kMyrrhSnare: alive = renderMyrrhSnare(v, knobs, m, drumNoise, voiceOut); break;
            case kAmberSnare: alive = renderAmberSnare(v, knobs, m, drumNoise, voiceOut); break;
            case kClap: alive = renderClap(v, knobs, m, drumNoise, voiceOut); break;
            case kTamb: alive = renderTamb(v, knobs, m, drumNoise, voiceOut); break;
            case kClosedHat: alive = renderClosedHat(v, knobs, m, drumNoise, voiceOut); break;
            case kOpenHat: alive = renderOpenHat(v, knobs, m, drumNoise, voiceOut); break;
            case kMetal: alive = renderMetal(v, knobs, m, metalNoise, voiceOut); break;
            case kCymbal: alive = renderCymbal(v, knobs, m, metalNoise, voiceOut); break;
            default: alive = renderSampleVoice(d - kSample1, v, knobs, m, voiceOut); break;
        }
        // A voice whose state stopped being numbers, by a fault nobody
        // foresaw, starts afresh and its block is dropped: the fault costs
        // this one block and never reaches the buses.
        if (!v.settle()) {
            v.restartKeepingSample();
            continue;
        }
        if (!alive) {
            v.active = 0;
            continue;
        }
        const CommonKnobs common = CommonKnobs::of(d, knobs);
        const bool toLamp = common.rub > kRubLamp;
        mixVoice(d, v, common.level, common.pan, voiceOut, m,
                 toLamp ? buses.sendLeft : buses.dryLeft,
                 toLamp ? buses.sendRight : buses.dryRight);
    }

    const float* g = globals->values;
    lamp.process({g[kLamp], g[kSmoke], g[kSpell], g[kCharm]}, buses.sendLeft, buses.sendRight, m);
    renderMaster(carpet, {g[kCarpet], g[kTassels], g[kWrath], g[kWishes]}, buses, m, left, right);
}

}  // namespace zell
