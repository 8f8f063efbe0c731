// The instrument's ports: the fixed ones (MIDI and messages in, stereo out,
// latency, notifications out, MIDI channel), then one control port per knob
// of the engine's own tables. The Turtle generator and the plug-in both build
// the list from a live engine, so the description a host reads and the ports
// the plug-in serves cannot drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin/zell_api.hpp"

namespace korravellin_lv2 {

constexpr const char* kPluginUri = "urn:korravellin:lv2:drum-kit";
constexpr const char* kBinaryName = "korravellin_lv2.so";
constexpr const char* kPluginTurtle = "korravellin.ttl";
constexpr const char* kPresetTurtle = "presets.ttl";

// The sample voices' files, as parameters a host sets with patch:Set
// messages on the control port and shows with a file dialog.
constexpr int kSampleVoices = 2;
constexpr const char* kSampleFileUris[kSampleVoices] = {"urn:korravellin:lv2:drum-kit#s1_file",
                                                        "urn:korravellin:lv2:drum-kit#s2_file"};
// The instrument's window: an X11 UI in its own library.
constexpr const char* kUiUri = "urn:korravellin:lv2:drum-kit#ui";
constexpr const char* kUiBinaryName = "korravellin_lv2_ui.so";

enum FixedPort : std::uint32_t {
    kControlPort = 0,  // MIDI events and patch messages in
    kLeftOutPort = 1,
    kRightOutPort = 2,
    kLatencyPort = 3,
    kNotifyPort = 4,   // out: the files as patch:Set messages, a Hit for each note-on
    kChannelPort = 5,  // 0: every MIDI channel; 1 to 16: that one only
    kFirstKnobPort = 6,
};
constexpr int kMaxChannel = 16;

// A group of knob ports as hosts show it: the globals, or one drum.
struct PortGroup {
    std::string symbol;  // "kit", "bd_m"
    std::string label;   // "KIT", "MYRRH KICK"
};

// One knob as a control port. A choice knob's port holds the choice's
// position (0, 1, 2 ...) rather than the engine's 0..1 value: what a host
// shows and what the engine plays then name the same choice.
struct KnobPort {
    std::string symbol;  // "carpet", "bd_m_tune"
    const zell::KnobInfo* info;
    int drum;   // -1 for a global knob
    int knob;   // position among the globals or among the drum's twelve values
    int group;  // index into the groups portGroups() gives

    bool isChoice() const { return info->kind == zell::KnobKind::Choice; }
    float minimum() const { return 0.0f; }
    float maximum() const;
    float defaultValue() const;  // in the port's own units
    // The engine's value for a port value; out-of-range and NaN values are
    // brought to the nearest valid one (NaN to the default).
    float engineValue(float portValue) const;
};

// Whether drum knob `knob` is a sample voice's FILE list. It has no port:
// the voice plays the file its path parameter names, so no list a host
// shows can disagree with what plays.
bool isSampleList(zell::Engine& engine, int drum, int knob);

// The globals' group first, then one per drum in drum order.
std::vector<PortGroup> portGroups(zell::Engine& engine);

// In port order, from kFirstKnobPort on: the globals, then each drum's knobs.
std::vector<KnobPort> knobPorts(zell::Engine& engine);

}  // namespace korravellin_lv2
