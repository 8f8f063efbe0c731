/*
 * Builds the instrument's knob control ports and their groups from a live engine's own tables, and
 * converts each port's value into the engine's value. The global knobs come first, in group 0
 * ("kit"), and then each drum's knobs in drum order, in group drum + 1. Each drum's FILE list is
 * skipped. Symbols are made by lower-casing letters and digits and turning every other character
 * into an underscore. A choice knob's port holds an integer position, which choiceIndex derives
 * from the engine's 0..1 default and engineValue maps back.
 */
#include "lv2/port_layout.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string_view>

#include "knobs/choice_index.hpp"

namespace korravellin_lv2 {

namespace {

// "BD.M" + "TUNE" → "bd_m_tune": lower case, anything else an underscore.
std::string symbolOf(const std::string& text) {
    std::string symbol;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        symbol += std::isalnum(u) ? static_cast<char>(std::tolower(u)) : '_';
    }
    return symbol;
}

}  // namespace

float KnobPort::maximum() const {
    // With 5 choices the maximum is 4. A choice count of 0 or 1 is raised to 1, so the maximum
    // becomes 0 rather than negative.
    return isChoice() ? static_cast<float>(std::max(info->choiceCount, 1) - 1) : 1.0f;
}

float KnobPort::defaultValue() const {
    if (!isChoice()) return info->defaultValue;
    // The engine keeps a choice default as a 0..1 value, and choiceIndex turns it into the
    // position the port shows.
    return static_cast<float>(zell::choiceIndex(info->defaultValue, info->choiceCount));
}

float KnobPort::engineValue(float portValue) const {
    if (std::isnan(portValue)) portValue = defaultValue();
    const float value = std::clamp(portValue, minimum(), maximum());
    // A choice knob with fewer than two choices always gives the engine 0. A plain knob gives the
    // clamped value unchanged.
    if (!isChoice() || info->choiceCount < 2) return isChoice() ? 0.0f : value;
    // The value the engine's choice rule turns back into this position.
    return std::nearbyint(value) / static_cast<float>(info->choiceCount - 1);
}

bool isSampleList(zell::Engine& engine, int drum, int knob) {
    const zell::KnobInfo& info = engine.drumKnobs(drum)[knob];
    // Matched by kind and short name alone, so every choice knob whose short name is "FILE" loses
    // its port, on any drum.
    return info.kind == zell::KnobKind::Choice && std::string_view(info.shortName) == "FILE";
}

std::vector<PortGroup> portGroups(zell::Engine& engine) {
    std::vector<PortGroup> groups = {{"kit", "KIT"}};
    for (int d = 0; d < engine.drumCount(); ++d)
        groups.push_back({symbolOf(engine.drumShortName(d)), engine.drumName(d)});
    return groups;
}

std::vector<KnobPort> knobPorts(zell::Engine& engine) {
    std::vector<KnobPort> ports;
    const zell::KnobInfo* globals = engine.knobs();
    for (int k = 0; k < engine.knobCount(); ++k)
        ports.push_back({symbolOf(globals[k].name), &globals[k], -1, k, 0});
    for (int d = 0; d < engine.drumCount(); ++d) {
        const zell::KnobInfo* knobs = engine.drumKnobs(d);
        const std::string drum = engine.drumShortName(d);
        for (int k = 0; k < engine.drumKnobCount(d); ++k) {
            if (isSampleList(engine, d, k)) continue;
            // Group d + 1 follows portGroups, which pushes "kit" before the drums, so drum 0 falls
            // in group 1.
            ports.push_back({symbolOf(drum + "_" + knobs[k].shortName), &knobs[k], d, k, d + 1});
        }
    }
    return ports;
}

}  // namespace korravellin_lv2
