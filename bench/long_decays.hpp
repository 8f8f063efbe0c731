// The longest decay of every synthesised drum, shared by the benchmarks
// that keep the whole kit sounding.
#pragma once

#include "host/plugin_host.hpp"
#include "knobs/knob_tables.hpp"

namespace bench {

inline void setLongDecays(zellhost::EngineSession& s) {
    s.drumKnob(zell::kMyrrhKick, 1) = 1.0f;
    s.drumKnob(zell::kAmberKick, 3) = 1.0f;
    s.drumKnob(zell::kMyrrhSnare, 1) = 1.0f;
    s.drumKnob(zell::kAmberSnare, 2) = 1.0f;
    s.drumKnob(zell::kClap, 1) = 1.0f;
    s.drumKnob(zell::kTamb, 1) = 1.0f;
    s.drumKnob(zell::kClosedHat, 1) = 1.0f;
    s.drumKnob(zell::kOpenHat, 1) = 1.0f;
    s.drumKnob(zell::kMetal, 1) = 1.0f;
    s.drumKnob(zell::kCymbal, 2) = 1.0f;
}

}  // namespace bench
