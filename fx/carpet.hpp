// CARPET: the kit's one-knob master filter, low-pass left of centre and
// high-pass right of centre, with a dead zone in the middle.
#pragma once

#include "dsp/coefficient_memo.hpp"
#include "dsp/lanes.hpp"
#include "dsp/svf.hpp"

namespace zell {

struct CarpetFilter {
    enum class Mode { Bypass, LowPass, HighPass };

    // The two channels' filters side by side: left in lane 0, right in
    // lane 1, lanes 2 and 3 idle at 0. Each lane steps exactly as an Svf
    // does, operation for operation, so the lanes give the Svf's bits.
    Lanes ic1 = {};  // the integrator memories of Svf
    Lanes ic2 = {};
    Lanes a1 = {};  // its coefficients, the same in every lane
    Lanes a2 = {};
    Lanes a3 = {};
    float k = 1.0f;  // the damping, the same for both
    CoefficientMemo memo;  // the coefficients, from CARPET and TASSELS

    // Once per block, from the raw CARPET and TASSELS values. In Bypass
    // nothing is computed or stored, and frame() must not be called.
    Mode setup(float carpet, float tassels);
    // The same, the coefficients worked out afresh every time.
    Mode setupPlain(float carpet, float tassels);

    // After a filtered block: settles both channels; should either have
    // stopped being numbers, both start afresh, so the fault costs one block.
    void settle();

    // Both channels' memories to 0: nothing rings on (a panic).
    void silence() {
        ic1 = Lanes{};
        ic2 = Lanes{};
    }

    // One frame of both channels, filtered in place; mode from setup().
    void frame(Mode mode, float& l, float& r) {
        const Lanes x = {l, r, 0.0f, 0.0f};
        Lanes band, low;
        Svf::step(x, ic1, ic2, a1, a2, a3, band, low);
        const Lanes out = mode == Mode::LowPass ? low : Svf::highPass(x, band, low, k);
        l = out[0];
        r = out[1];
    }

    // The same, one channel after the other, each an Svf step as the
    // formula reads: the reference frame() is held to.
    void framePlain(Mode mode, float& l, float& r) {
        float* const channel[2] = {&l, &r};
        for (int c = 0; c < 2; ++c) {
            Svf svf;
            svf.ic1 = ic1[c];
            svf.ic2 = ic2[c];
            svf.setCoefficients({a1[c], a2[c], a3[c], k});
            const float x = *channel[c];
            const Svf::Out out = svf.step(x);
            *channel[c] = mode == Mode::LowPass ? out.low : svf.highPass(x, out);
            ic1[c] = svf.ic1;
            ic2[c] = svf.ic2;
        }
    }
};

}  // namespace zell
