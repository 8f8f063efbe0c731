// The process-wide per-drum knob tables: the kit's knobs with the sample
// library's entries as the FILE choices.
#pragma once

#include "knobs/knob_tables.hpp"

namespace zell {

// Builds the tables on first use (thread-safe; the entry point must have
// filled the sample library), then returns them.
const DrumKnobTables& drumKnobTables();

}  // namespace zell
