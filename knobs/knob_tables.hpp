// The knob model: the global table, each drum's own knobs, the per-drum
// tables the host reads, and the help text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/zell_api.hpp"

namespace zell {

enum Drum : int {
    kMyrrhKick = 0,
    kAmberKick = 1,
    kMyrrhSnare = 2,
    kAmberSnare = 3,
    kClap = 4,
    kTamb = 5,
    kClosedHat = 6,
    kOpenHat = 7,
    kMetal = 8,
    kCymbal = 9,
    kSample1 = 10,
    kSample2 = 11,
};

// The plug-in's constant definition of one drum's own knobs.
struct DrumDef {
    const char* knobNames[9];
    float knobDefaults[9];
    std::int32_t knobKinds[9];
    std::int32_t knobCount;
};

extern const KnobInfo kGlobalKnobTable[kGlobalKnobCount];
extern const char* const kLampChoices[8];
extern const char* const kRubChoices[2];
extern const DrumDef kDrumDefs[kDrumCount];
extern const char* const kDrumNames[kDrumCount];
extern const char* const kDrumShortNames[kDrumCount];
extern const float kLevelDefaults[kDrumCount];
extern const float kPanDefaults[kDrumCount];
extern const float kRubDefaults[kDrumCount];
extern const char kHelpText[];

// Process-wide per-drum tables, built once from the constant tables and the
// sample library's choice list.
struct DrumKnobTables {
    KnobInfo knobs[kDrumCount][kKnobsPerDrum] = {};
    std::int32_t counts[kDrumCount] = {};
    std::vector<std::string> names;  // full knob names; room for all 144 is reserved first
};

void buildDrumKnobTables(DrumKnobTables& tables);

// Builds the tables on first use (thread-safe), then returns them.
const DrumKnobTables& drumKnobTables();

inline std::int32_t clampDrum(std::int32_t drum) {
    return drum < 0 ? 0 : (drum > kDrumCount - 1 ? kDrumCount - 1 : drum);
}

}  // namespace zell
