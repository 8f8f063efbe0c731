/*
 * Holds the tables a host is shown: the global knobs, the drums' full and short names, each drum's
 * LEVEL, PAN and RUB defaults, and the help text. buildDrumKnobTables turns kDrumDefs into one
 * knob table per drum. Each table holds the drum's own knobs, with FILE taking its choices from
 * the caller's file list, followed by LEVEL, PAN and RUB. Names live in strings owned by the
 * tables.
 */
#include "knobs/knob_tables.hpp"

namespace zell {

const char* const kLampChoices[8] = {"GATED VERB", "HALL",     "SPRING",    "PING-PONG",
                                     "FLANGER",    "RING MOD", "OVERDRIVE", "COMPRESSOR"};

// RUB's two choices: a value of 1 selects LAMP, since floor(1·1 + 0.5) = 1.
const char* const kRubChoices[2] = {"DRY", "LAMP"};

// Entry order is the index of each value in the global knob values; only LAMP is a Choice knob.
const KnobInfo kGlobalKnobTable[kGlobalKnobCount] = {
    {"CARPET", "CARPET", KnobKind::Bipolar, 0.5f, 0, nullptr},
    {"TASSELS", "TASSEL", KnobKind::Plain, 0.25f, 0, nullptr},
    {"BRASS", "BRASS", KnobKind::Plain, 0.0f, 0, nullptr},
    {"SAND", "SAND", KnobKind::Plain, 0.0f, 0, nullptr},
    {"LAMP", "LAMP", KnobKind::Choice, 0.0f, 8, kLampChoices},
    {"SMOKE", "SMOKE", KnobKind::Plain, 0.3f, 0, nullptr},
    {"SPELL", "SPELL", KnobKind::Plain, 0.45f, 0, nullptr},
    {"CHARM", "CHARM", KnobKind::Plain, 0.3f, 0, nullptr},
    {"WRATH", "WRATH", KnobKind::Plain, 0.0f, 0, nullptr},
    {"WISHES", "WISHES", KnobKind::Plain, 0.8f, 0, nullptr},
};

// Both name arrays follow the Drum enum's order, so index d names drum d.
const char* const kDrumNames[kDrumCount] = {
    "MYRRH KICK", "AMBER KICK", "MYRRH SNARE", "AMBER SNARE", "CLAP",     "TAMB",
    "CLOSED HAT", "OPEN HAT",   "METAL",       "CYMBAL",      "SAMPLE 1", "SAMPLE 2"};

const char* const kDrumShortNames[kDrumCount] = {"BD.M", "BD.A", "SD.M", "SD.A", "CLAP", "TAMB",
                                                 "CH",   "OH",   "MTL",  "CYM",  "S1",   "S2"};

// LEVEL, PAN and RUB defaults, one per drum in enum order, placed after each drum's own knobs.
const float kLevelDefaults[kDrumCount] = {0.8f,  0.8f, 0.7f,  0.7f, 0.65f, 0.5f,
                                          0.55f, 0.5f, 0.5f,  0.42f, 0.45f, 0.42f};
const float kPanDefaults[kDrumCount] = {0.5f, 0.5f, 0.47f, 0.53f, 0.5f,  0.64f,
                                        0.58f, 0.6f, 0.4f,  0.42f, 0.62f, 0.38f};
// The 1.0 entries start CLAP, METAL and SAMPLE 2 routed into the LAMP.
const float kRubDefaults[kDrumCount] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f,
                                        0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};

// Each line holds a '|' between a heading and its text; some lines have an empty heading.
const char kHelpText[] =
    "DRUMS|12 SUBTRACKS, EACH ITS OWN KNOBS + LANE\n"
    "STRIP|UP FROM THE KNOBS: PICK KIT OR A DRUM\n"
    "CARPET|MASTER FILTER: LEFT FLIES LOW (LOW-PASS),\n"
    "|RIGHT FLIES HIGH (HIGH-PASS); TASSELS = RESONANCE\n"
    "NOISE|BRASS WHITE<>METAL, SAND = GRIT\n"
    "LAMP|8 FX: GATED, HALL, SPRING, PING-PONG,\n"
    "|FLANGER, RING MOD, OVERDRIVE, COMPRESSOR\n"
    "|SMOKE = MIX (DRIVE / THRESHOLD), SPELL + CHARM\n"
    "RUB|PER DRUM: DRY OR INTO THE LAMP\n"
    "WRATH|MASTER SATURATION; WISHES = KIT LEVEL\n"
    "KICKS|MYRRH: PUSH LEVEL PAST 75 TO SATURATE\n"
    "SNARE|MYRRH SNARES AT 0 = TOM; CH CHOKES OH\n"
    "S1/S2|RIDE, CRASH OR ANY WAV IN samples/\n"
    "TRACKS|TAKES 3: ITS OWN + THE NEXT TWO (LINKED)\n"
    "SEQ|A ON THE TRACK NAME: 12 DRUM LANES";

// Rebuilds all drum tables from scratch. Each entry's name points into tables.names and its
// choices point into fileChoices' buffer, so that vector must outlive the tables and stay
// unchanged.
void buildDrumKnobTables(DrumKnobTables& tables, const std::vector<const char*>& fileChoices) {
    tables.names.clear();
    // Once reserved, the pushes below never reallocate while each drum adds at most kKnobsPerDrum
    // knobs. Every c_str() handed out therefore stays valid.
    tables.names.reserve(kDrumCount * kKnobsPerDrum);  // no stored text may ever move

    // The number of sample files offered; zero or one leaves FILE with a single choice.
    const auto libraryChoices = static_cast<std::int32_t>(fileChoices.size());

    for (int d = 0; d < kDrumCount; ++d) {
        int i = 0;
        // Full names join the drum and knob names, e.g. "MYRRH KICK TUNE"; the short name is the
        // bare knob name.
        auto addKnob = [&](const char* knobName, KnobKind kind, float defaultValue,
                           std::int32_t choiceCount, const char* const* choices) {
            tables.names.push_back(std::string(kDrumNames[d]) + " " + knobName);
            tables.knobs[d][i] = {tables.names.back().c_str(), knobName, kind, defaultValue,
                                  choiceCount, choices};
            ++i;
        };

        const DrumDef& def = kDrumDefs[d];
        for (int k = 0; k < def.knobCount; ++k) {
            const auto kind = static_cast<KnobKind>(def.knobKinds[k]);
            if (kind == KnobKind::Choice) {
                // SAMPLE 1 starts on the first entry, SAMPLE 2 on the second.
                const bool several = libraryChoices > 1;
                const float defaultValue =
                    several && d == kSample2 ? 1.0f / static_cast<float>(libraryChoices - 1) : 0.0f;
                addKnob(def.knobNames[k], kind, defaultValue, several ? libraryChoices : 1,
                        fileChoices.data());
            } else {
                addKnob(def.knobNames[k], kind, def.knobDefaults[k], 0, nullptr);
            }
        }
        // The three common knobs come right after the drum's own ones, matching the order
        // CommonKnobs::of reads them in.
        addKnob("LEVEL", KnobKind::Plain, kLevelDefaults[d], 0, nullptr);
        addKnob("PAN", KnobKind::Bipolar, kPanDefaults[d], 0, nullptr);
        addKnob("RUB", KnobKind::Choice, kRubDefaults[d], 2, kRubChoices);
        // Each drum's count is its own knobs plus these three, the same as knobCount(d).
        tables.counts[d] = i;
    }
}

}  // namespace zell
