// The groove a render plays: the demo, a MIDI file or a step pattern, told
// apart by their contents, with the command line's choices for each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/zelldev/kits/knob_directory.hpp"
#include "host/zelldev/score/score.hpp"

namespace zelldev {

struct GrooveOptions {
    std::string input;                  // empty: the demo groove
    std::vector<std::string> channels;  // "1" … "16" or "all"; none: channel 10
    std::string noteMap;                // a note-map file, or none
    std::optional<double> tempo;        // for a pattern
    std::optional<int> bars;            // for a pattern
    std::optional<double> seconds;      // the groove cut here
};

// The score of the groove. A MIDI file's summary line goes to standard
// output and its warnings to standard error; a MIDI file with no notes to
// play is refused. Throws InputError for bad input and UsageError for an
// option the input has no use for. `output` names the render in messages.
Score grooveScore(const GrooveOptions& options, const KnobDirectory& directory, const std::string& output);

}  // namespace zelldev
