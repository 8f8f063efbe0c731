// The kit's drums and the knobs of each: the constant definitions the sound
// engine reads a drum's knob values by (own knobs by their names, then
// LEVEL, PAN and RUB), and which the host's knob tables are built from.
#pragma once

#include <cstdint>
#include <string_view>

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

inline constexpr int kKitDrums = 12;           // drums, in index order
inline constexpr int kKnobValuesPerDrum = 12;  // a drum's stretch of the knob values

// How a knob is presented, as the host's KnobKind numbers it.
inline constexpr std::int32_t kPlainKnob = 0;
inline constexpr std::int32_t kChoiceKnob = 2;
inline constexpr std::int32_t kPitchKnob = 3;

// The plug-in's constant definition of one drum's own knobs.
struct DrumDef {
    const char* knobNames[9];
    float knobDefaults[9];
    std::int32_t knobKinds[9];
    std::int32_t knobCount;
};

inline constexpr DrumDef kDrumDefs[kKitDrums] = {
    {{"TUNE", "TAIL", "CLICK"}, {0.4f, 0.5f, 0.3f}, {kPlainKnob, kPlainKnob, kPlainKnob}, 3},
    {{"TUNE", "PITCH", "DRIVE", "TAIL"},
     {0.45f, 0.5f, 0.4f, 0.45f},
     {kPlainKnob, kPlainKnob, kPlainKnob, kPlainKnob},
     4},
    {{"TUNE", "SNARES"}, {0.5f, 0.5f}, {kPlainKnob, kPlainKnob}, 2},
    {{"TUNE", "TONE", "SNAPPY"}, {0.5f, 0.5f, 0.5f}, {kPlainKnob, kPlainKnob, kPlainKnob}, 3},
    {{"TONE", "TAIL"}, {0.5f, 0.4f}, {kPlainKnob, kPlainKnob}, 2},
    {{"TONE", "DECAY"}, {0.6f, 0.4f}, {kPlainKnob, kPlainKnob}, 2},
    {{"TONE", "DECAY"}, {0.6f, 0.3f}, {kPlainKnob, kPlainKnob}, 2},
    {{"TONE", "DECAY"}, {0.6f, 0.45f}, {kPlainKnob, kPlainKnob}, 2},
    {{"TUNE", "DECAY"}, {0.5f, 0.35f}, {kPlainKnob, kPlainKnob}, 2},
    {{"TUNE", "TONE", "DECAY"}, {0.5f, 0.5f, 0.6f}, {kPlainKnob, kPlainKnob, kPlainKnob}, 3},
    {{"FILE", "PITCH", "DECAY"}, {0.0f, 0.5f, 0.85f}, {kChoiceKnob, kPitchKnob, kPlainKnob}, 3},
    {{"FILE", "PITCH", "DECAY"}, {0.0f, 0.5f, 0.95f}, {kChoiceKnob, kPitchKnob, kPlainKnob}, 3},
};

// Where a drum's own knob of this name sits among its values. Only ever
// evaluated at compile time: a name the drum does not have stops the build.
consteval int ownKnob(Drum drum, std::string_view name) {
    const DrumDef& def = kDrumDefs[drum];
    for (int k = 0; k < def.knobCount; ++k)
        if (name == def.knobNames[k]) return k;
    throw "the drum has no knob of that name";
}

// LEVEL, PAN and RUB come right after a drum's own knobs.
struct CommonKnobs {
    float level;
    float pan;
    float rub;  // above one half: into the LAMP

    static CommonKnobs of(int drum, const float* values) {
        const int n = kDrumDefs[drum].knobCount;
        return {values[n], values[n + 1], values[n + 2]};
    }
};

// A drum's knob count as the host sees it: its own knobs and the three.
constexpr int knobCount(int drum) { return kDrumDefs[drum].knobCount + 3; }

}  // namespace zell
