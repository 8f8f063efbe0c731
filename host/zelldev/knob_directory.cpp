/*
 * Looks up drums and knobs in the engine's tables and turns a choice knob's text into its 0-to-1
 * value. Drum and knob names must match byte for byte; only choice texts are compared ignoring
 * ASCII case. Each lookup returns the first match or -1, and the list builders make the
 * comma-separated texts that error messages show.
 */
#include "host/zelldev/knob_directory.hpp"

#include <algorithm>

#include "host/zelldev/text.hpp"
#include "knobs/choice_index.hpp"

namespace zelldev {

namespace {

// Calls nameOf for 0 to count-1 and joins with ", "; a count of zero or less gives an empty text.
std::string joined(int count, auto nameOf) {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? ", " : "") + std::string(nameOf(i));
    return text;
}

}  // namespace

// A negative engine count means no drums and one above kDrumCount is cut to it.
int KnobDirectory::drumCount() const { return std::clamp(engine_.drumCount(), 0, zell::kDrumCount); }

std::vector<int> KnobDirectory::sampleVoices() const {
    std::vector<int> voices;
    for (int d = 0; d < drumCount(); ++d) {
        const zell::KnobInfo& first = info({d, 0});
        // The short name must be exactly "FILE" and the knob a Choice.
        if (engine_.drumKnobCount(d) > 0 && first.kind == zell::KnobKind::Choice &&
            std::string_view(first.shortName) == "FILE")
            voices.push_back(d);
    }
    return voices;
}

int KnobDirectory::drum(std::string_view nameOrCode) const {
    for (int d = 0; d < engine_.drumCount(); ++d)
        if (nameOrCode == engine_.drumName(d) || nameOrCode == engine_.drumShortName(d)) return d;
    return -1;
}

// Full name or short name, exactly; the first knob matching either wins.
int KnobDirectory::globalKnob(std::string_view name) const {
    const zell::KnobInfo* table = engine_.knobs();
    for (int k = 0; k < engine_.knobCount(); ++k)
        if (name == table[k].name || name == table[k].shortName) return k;
    return -1;
}

// Only the exact short name: "TONE" is found, "CLAP TONE" or "tone" is not.
int KnobDirectory::drumKnob(int drum, std::string_view shortName) const {
    const zell::KnobInfo* table = engine_.drumKnobs(drum);
    for (int k = 0; k < engine_.drumKnobCount(drum); ++k)
        if (shortName == table[k].shortName) return k;
    return -1;
}

const zell::KnobInfo& KnobDirectory::info(KnobRef knob) const {
    return knob.drum < 0 ? engine_.knobs()[knob.knob] : engine_.drumKnobs(knob.drum)[knob.knob];
}

std::string KnobDirectory::name(KnobRef knob) const { return info(knob).name; }

// Returns -1 for a knob that is not a choice and for text that names no choice. Otherwise choice i
// of n gives i / (n - 1): the second of three gives 0.5, and a knob with fewer than two choices
// gives 0.
float KnobDirectory::choiceValue(KnobRef knob, std::string_view choice) const {
    const zell::KnobInfo& knobInfo = info(knob);
    if (knobInfo.kind != zell::KnobKind::Choice) return -1.0f;
    // In any case: the plug-in shows its choices in capitals.
    auto upper = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    };
    const int count = knobInfo.choiceCount;
    for (int i = 0; i < count; ++i)
        if (upper(choice) == upper(knobInfo.choices[i]))
            return count < 2 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
    return -1.0f;
}

int KnobDirectory::choiceIndex(KnobRef knob, float value) const {
    // The engine's own rule, so the host predicts the sample the engine picks.
    return zell::choiceIndex(value, info(knob).choiceCount);
}

std::string KnobDirectory::drumCodes() const {
    return joined(engine_.drumCount(), [&](int d) { return engine_.drumShortName(d); });
}

std::string KnobDirectory::knobNames(int drum) const {
    // Global knobs are listed by full name, drum knobs by short name.
    if (drum < 0) return joined(engine_.knobCount(), [&](int k) { return engine_.knobs()[k].name; });
    return joined(engine_.drumKnobCount(drum),
                  [&](int k) { return engine_.drumKnobs(drum)[k].shortName; });
}

std::string KnobDirectory::choiceList(KnobRef knob) const {
    const zell::KnobInfo& knobInfo = info(knob);
    // Each choice is made valid UTF-8 and quoted, so a message never carries broken bytes.
    return joined(knobInfo.choiceCount,
                  [&](int i) { return '"' + validUtf8(knobInfo.choices[i]) + '"'; });
}

}  // namespace zelldev
