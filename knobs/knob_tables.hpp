// The knob tables the host reads: the global table, the per-drum tables
// built from each drum's own knobs (drum_knobs.hpp), and the help text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "knobs/drum_knobs.hpp"
#include "plugin/zell_api.hpp"

namespace zell {

static_assert(kKitDrums == kDrumCount && kKnobValuesPerDrum == kKnobsPerDrum,
              "the host's knob arrays hold the kit");
static_assert(kPlainKnob == static_cast<std::int32_t>(KnobKind::Plain) &&
              kChoiceKnob == static_cast<std::int32_t>(KnobKind::Choice) &&
              kPitchKnob == static_cast<std::int32_t>(KnobKind::Pitch));

extern const KnobInfo kGlobalKnobTable[kGlobalKnobCount];
extern const char* const kLampChoices[8];
extern const char* const kRubChoices[2];
extern const char* const kDrumNames[kDrumCount];
extern const char* const kDrumShortNames[kDrumCount];
extern const float kLevelDefaults[kDrumCount];
extern const float kPanDefaults[kDrumCount];
extern const float kRubDefaults[kDrumCount];
extern const char kHelpText[];

// Process-wide per-drum tables, built once from the constant tables and the
// sample library's choice list (plugin/drum_tables.hpp keeps them).
struct DrumKnobTables {
    KnobInfo knobs[kDrumCount][kKnobsPerDrum] = {};
    std::int32_t counts[kDrumCount] = {};
    std::vector<std::string> names;  // full knob names; room for all 144 is reserved first
};

// fileChoices: the FILE knobs' choice texts, the sample library's entries
// (at least one); the tables point into it, so it must outlive them.
void buildDrumKnobTables(DrumKnobTables& tables, const std::vector<const char*>& fileChoices);

inline std::int32_t clampDrum(std::int32_t drum) {
    return drum < 0 ? 0 : (drum > kDrumCount - 1 ? kDrumCount - 1 : drum);
}

}  // namespace zell
