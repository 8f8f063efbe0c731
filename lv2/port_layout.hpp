// The instrument's ports: the fixed MIDI, audio, latency and notify ports, then one
// control port per knob of the engine's own tables. The Turtle generator and
// the plug-in both build the list from a live engine, so the description a
// host reads and the ports the plug-in serves cannot drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/zell_api.hpp"

namespace korravellin_lv2 {

constexpr const char* kPluginUri = "urn:korravellin:lv2:drum-kit";
constexpr const char* kBinaryName = "korravellin_lv2.so";
constexpr const char* kPluginTurtle = "korravellin.ttl";

enum FixedPort : std::uint32_t {
    kMidiInPort = 0,
    kLeftOutPort = 1,
    kRightOutPort = 2,
    kLatencyPort = 3,
    kNotifyPort = 4,  // what the plug-in tells a UI: the drums it hits
    kFirstKnobPort = 5,
};

// One knob as a control port. A choice knob's port holds the choice's
// position (0, 1, 2 ...) rather than the engine's 0..1 value: a position
// keeps meaning the same entry when the sample list grows, where a fraction
// of the list's length would not.
struct KnobPort {
    std::string symbol;  // "carpet", "bd_m_tune", "s1_file"
    const zell::KnobInfo* info;
    int drum;  // -1 for a global knob
    int knob;  // position among the globals or among the drum's twelve values

    bool isChoice() const { return info->kind == zell::KnobKind::Choice; }
    float minimum() const { return 0.0f; }
    float maximum() const;
    float defaultValue() const;  // in the port's own units
    // The engine's value for a port value; out-of-range and NaN values are
    // brought to the nearest valid one (NaN to the default).
    float engineValue(float portValue) const;
};

// In port order, from kFirstKnobPort on: the globals, then each drum's knobs.
std::vector<KnobPort> knobPorts(zell::Engine& engine);

}  // namespace korravellin_lv2
