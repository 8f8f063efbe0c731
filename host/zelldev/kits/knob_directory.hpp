// The plug-in's own names for its drums and knobs, as its tables give them,
// so that files written by hand can say "CLAP" and "TONE" instead of indexes.
// Every name matches in any case ("clap", "tassels"), by name or by code.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "plugin/zell_api.hpp"

namespace zelldev {

// A knob: a global one (drum < 0) or a drum's own, LEVEL, PAN or RUB.
struct KnobRef {
    int drum;
    int knob;
};

class KnobDirectory {
public:
    explicit KnobDirectory(zell::Engine& engine) : engine_(engine) {}

    // The drums a host can address: the plug-in's, at most kDrumCount.
    int drumCount() const;
    // The drums that play samples: their first knob is the FILE choice.
    std::vector<int> sampleVoices() const;

    // A drum by its name ("MYRRH KICK") or its code ("BD.M"); -1 if none.
    int drum(std::string_view nameOrCode) const;
    // A global knob by its name or short name ("TASSELS", "TASSEL"); -1 if none.
    int globalKnob(std::string_view name) const;
    // One of a drum's knobs by its short name or name ("TONE", "CLAP TONE"); -1 if none.
    int drumKnob(int drum, std::string_view name) const;

    const zell::KnobInfo& info(KnobRef knob) const;
    std::string name(KnobRef knob) const;  // "CARPET", "CLAP TONE"
    // The choice a choice knob's text names, in any case; -1 if none.
    int choice(KnobRef knob, std::string_view text) const;
    // The value that selects choice `index` of a choice knob: index / (n - 1).
    float choiceValue(KnobRef knob, int index) const;
    // The choice a choice knob's value selects, as the engine reads it.
    int choiceIndex(KnobRef knob, float value) const;

    // For error messages, the names a user would type: "MYRRH KICK (BD.M),
    // AMBER KICK (BD.A), …", "CARPET, TASSELS (TASSEL), …", "TUNE, TAIL, …"
    // and "\"GATED VERB\", \"HALL\", …".
    std::string drumNames() const;
    std::string knobNames(int drum) const;  // drum < 0: the global knobs
    std::string choiceList(KnobRef knob) const;

    zell::Engine& engine() const { return engine_; }

private:
    zell::Engine& engine_;
};

}  // namespace zelldev
