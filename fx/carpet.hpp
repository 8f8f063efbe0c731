// CARPET: the kit's one-knob master filter, low-pass left of centre and
// high-pass right of centre, with a dead zone in the middle.
#pragma once

#include "dsp/svf.hpp"

namespace zell {

struct CarpetFilter {
    enum class Mode { Bypass, LowPass, HighPass };

    Svf left;
    Svf right;

    // Once per block, from the raw CARPET and TASSELS values. In Bypass
    // nothing is computed or stored, and frame() must not be called.
    Mode setup(float carpet, float tassels);

    // After a filtered block: settles both records; should either have
    // stopped being numbers, both start afresh, so the fault costs one block.
    void settle() {
        StateCheck check;
        left.settle(check);
        right.settle(check);
        if (!check.finite()) *this = CarpetFilter{};
    }

    // One frame of both channels, filtered in place; mode from setup().
    void frame(Mode mode, float& l, float& r) {
        const Svf::Out outL = left.step(l);
        const Svf::Out outR = right.step(r);
        if (mode == Mode::LowPass) {
            l = outL.low;
            r = outR.low;
        } else {
            l = left.highPass(l, outL);
            r = right.highPass(r, outR);
        }
    }
};

}  // namespace zell
