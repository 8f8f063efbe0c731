#include "fx/master.hpp"

#include <cmath>

#include "dsp/clamp.hpp"
#include "dsp/tanh.hpp"

namespace zell {

namespace {

constexpr float kWrathDriveRange = 6.0f;  // drive 1 … 7
constexpr float kMakeupExponent = -0.6f;  // makeup = drive^-0.6
constexpr float kWrathOn = 0.001f;        // at or below: no saturation at all
constexpr float kMaxLevel = 0.9f;         // output level at WISHES 1

// WRATH and WISHES in one block.
struct Finish {
    bool saturate;
    float drive, makeup, level;

    static Finish of(const MasterKnobs& knobs) {
        const float w = clamp01(knobs.wrath);
        const float drive = 1.0f + kWrathDriveRange * (w * w);
        const bool saturate = w > kWrathOn;
        return {saturate, drive, saturate ? std::pow(drive, kMakeupExponent) : 1.0f,
                kMaxLevel * clamp01(knobs.wishes)};
    }
};

}  // namespace

void renderMaster(CarpetFilter& carpet, const MasterKnobs& knobs, const Buses& buses, int m,
                  float* left, float* right) {
    const Finish f = Finish::of(knobs);
    const CarpetFilter::Mode mode = carpet.setup(knobs.carpet, knobs.tassels);

    if (mode == CarpetFilter::Mode::Bypass && !f.saturate) {
        // Neither stage runs in this block: the sum at the kit level.
        for (int i = 0; i < m; ++i) {
            left[i] = f.level * (buses.sendLeft[i] + buses.dryLeft[i]);
            right[i] = f.level * (buses.sendRight[i] + buses.dryRight[i]);
        }
        return;
    }
    // The sums, through the CARPET filter where it runs.
    float sumLeft[kBlockFrames];
    float sumRight[kBlockFrames];
    for (int i = 0; i < m; ++i) {
        float l = buses.sendLeft[i] + buses.dryLeft[i];
        float r = buses.sendRight[i] + buses.dryRight[i];
        if (mode != CarpetFilter::Mode::Bypass) carpet.frame(mode, l, r);
        sumLeft[i] = l;
        sumRight[i] = r;
    }
    if (mode != CarpetFilter::Mode::Bypass) carpet.settle();
    // Saturation and level hold no state from frame to frame: they run over
    // the block afterwards, four frames at a time, each frame's value going
    // through level · (tanh(drive · x) · makeup) as it would alone.
    const auto finish = [&](auto x) {
        if (f.saturate) x = laneTanh(f.drive * x) * f.makeup;
        return f.level * x;
    };
    eachFrame(m, left, finish, sumLeft);
    eachFrame(m, right, finish, sumRight);
}

void renderMasterPlain(CarpetFilter& carpet, const MasterKnobs& knobs, const Buses& buses, int m,
                       float* left, float* right) {
    const Finish f = Finish::of(knobs);
    const CarpetFilter::Mode mode = carpet.setupPlain(knobs.carpet, knobs.tassels);
    for (int i = 0; i < m; ++i) {
        float l = buses.sendLeft[i] + buses.dryLeft[i];
        float r = buses.sendRight[i] + buses.dryRight[i];
        if (mode != CarpetFilter::Mode::Bypass) carpet.framePlain(mode, l, r);
        if (f.saturate) {
            l = laneTanh(f.drive * l) * f.makeup;
            r = laneTanh(f.drive * r) * f.makeup;
        }
        left[i] = f.level * l;
        right[i] = f.level * r;
    }
    if (mode != CarpetFilter::Mode::Bypass) carpet.settle();
}

}  // namespace zell
