// CARPET: the kit's one-knob master filter, low-pass left of centre and
// high-pass right of centre, with a dead zone in the middle.
#pragma once

#include "dsp/svf.hpp"

namespace zell {

struct CarpetFilter {
    Svf left;
    Svf right;
};

}  // namespace zell
