/*
 * Answers lookups against the engine's drum and knob tables by name, in any case through sameName,
 * and turns a choice knob's text or position into the 0-to-1 value the engine reads, and a value
 * back into a position. Each lookup walks its table in order and returns the first match or -1, so
 * where two entries share a name the earlier one wins. The list builders make the comma-separated
 * name texts that error messages show.
 */
#include "host/zelldev/kits/knob_directory.hpp"

#include <algorithm>

#include "host/zelldev/text.hpp"
#include "knobs/choice_index.hpp"

namespace zelldev {

namespace {

// Calls nameOf for 0 to count-1 and joins the results with ", "; a count of zero or less gives an
// empty text. Wrapping in std::string lets nameOf return either a C string or a std::string.
std::string joined(int count, auto nameOf) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? ", " : "") + std::string(nameOf(i));
    return text;
}

// "TASSELS (TASSEL)", or one name where the two are the same.
std::string bothNames(std::string_view name, std::string_view other) {
    return std::string(name) + (sameName(name, other) ? "" : " (" + std::string(other) + ")");
}

}  // namespace

// A negative engine count means no drums and one above kDrumCount is cut to it; every drum loop
// here uses this bound.
int KnobDirectory::drumCount() const { return std::clamp(engine_.drumCount(), 0, zell::kDrumCount); }

std::vector<int> KnobDirectory::sampleVoices() const {
    std::vector<int> voices;
    for (int d = 0; d < drumCount(); ++d) {
        // Checked before info({d, 0}) so that the table of a drum without knobs is never read at
        // index 0.
        if (engine_.drumKnobCount(d) < 1) continue;
        const zell::KnobInfo& first = info({d, 0});
        // The first knob must be a Choice whose short name is FILE in any case; a FILE elsewhere
        // does not count.
        if (first.kind == zell::KnobKind::Choice && sameName(first.shortName, "FILE")) voices.push_back(d);
    }
    return voices;
}

// Drums past the clamped count are never found, and each drum is tried by full name, then by code.
int KnobDirectory::drum(std::string_view nameOrCode) const {
    for (int d = 0; d < drumCount(); ++d)
        if (sameName(nameOrCode, engine_.drumName(d)) || sameName(nameOrCode, engine_.drumShortName(d)))
            return d;
    return -1;
}

int KnobDirectory::globalKnob(std::string_view name) const {
    const zell::KnobInfo* table = engine_.knobs();
    for (int k = 0; k < engine_.knobCount(); ++k)
        if (sameName(name, table[k].name) || sameName(name, table[k].shortName)) return k;
    return -1;
}

int KnobDirectory::drumKnob(int drum, std::string_view name) const {
    const zell::KnobInfo* table = engine_.drumKnobs(drum);
    for (int k = 0; k < engine_.drumKnobCount(drum); ++k)
        if (sameName(name, table[k].shortName) || sameName(name, table[k].name)) return k;
    return -1;
}

// No range check: the drum and knob must be valid indexes, as the lookups above return; any
// negative drum picks the global table.
const zell::KnobInfo& KnobDirectory::info(KnobRef knob) const {
    return knob.drum < 0 ? engine_.knobs()[knob.knob] : engine_.drumKnobs(knob.drum)[knob.knob];
}

std::string KnobDirectory::name(KnobRef knob) const { return info(knob).name; }

int KnobDirectory::choice(KnobRef knob, std::string_view text) const {
    const zell::KnobInfo& knobInfo = info(knob);
    if (knobInfo.kind != zell::KnobKind::Choice) return -1;
    for (int i = 0; i < knobInfo.choiceCount; ++i)
        if (sameName(text, knobInfo.choices[i])) return i;
    return -1;
}

// Choice i of n gives i / (n - 1): choice 2 of 5 gives 0.5. A knob with fewer than two choices
// always gives 0; the index is not checked against the count.
float KnobDirectory::choiceValue(KnobRef knob, int index) const {
    const int count = info(knob).choiceCount;
    return count < 2 ? 0.0f : static_cast<float>(index) / static_cast<float>(count - 1);
}

int KnobDirectory::choiceIndex(KnobRef knob, float value) const {
    // The engine's own rule, so the host predicts the sample the engine picks.
    return zell::choiceIndex(value, info(knob).choiceCount);
}

std::string KnobDirectory::drumNames() const {
    return joined(drumCount(), [&](int d) { return bothNames(engine_.drumName(d), engine_.drumShortName(d)); });
}

std::string KnobDirectory::knobNames(int drum) const {
    if (drum < 0)
        return joined(engine_.knobCount(),
                      [&](int k) { return bothNames(engine_.knobs()[k].name, engine_.knobs()[k].shortName); });
    // Drum knobs are listed by short name only.
    return joined(engine_.drumKnobCount(drum), [&](int k) { return engine_.drumKnobs(drum)[k].shortName; });
}

std::string KnobDirectory::choiceList(KnobRef knob) const {
    const zell::KnobInfo& knobInfo = info(knob);
    // Each choice is made valid UTF-8 and quoted, so a message never carries broken bytes from the
    // table.
    return joined(knobInfo.choiceCount, [&](int i) { return '"' + validUtf8(knobInfo.choices[i]) + '"'; });
}

}  // namespace zelldev
