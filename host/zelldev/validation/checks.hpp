// The checks of `zelldev validate`, each run in a child process of its own.
#pragma once

#include "host/zelldev/validation/support.hpp"

namespace zelldev::validation {

// The descriptor's records and strings.
void checkDescriptor(Context& context);
// Every table and text the engine answers, for every index and beyond.
void checkTables(Context& context);
// Seeded random call sequences with hostile values, frame counts, drums,
// notes and velocities, into output buffers with guard zones.
void checkHostile(Context& context);
// Random in-range kits and grooves give no NaN, infinite or subnormal sample.
void checkFinite(Context& context);
// One bad block on one knob leaves no lasting mark.
void checkRecovery(Context& context);
// No allocation, free, lock, condition-variable or system call on the audio thread.
void checkRealtime(Context& context);
// A block deep in a tail costs not much more than a block of a fresh hit.
void checkTailCost(Context& context);
// Drawing and statusText on other threads while the audio thread runs.
void checkDrawing(Context& context);

}  // namespace zelldev::validation
