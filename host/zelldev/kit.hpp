// Kit files: knob values by the plug-in's own names, and their automation.
//
//   {
//     "global": { "CARPET": 0.5, "LAMP": "HALL" },
//     "drums": { "CLAP": { "TONE": 0.7, "RUB": "LAMP" }, "S1": { "FILE": "RIDE" } },
//     "automation": [
//       { "time": 2.0, "global": { "LAMP": "PING-PONG" } },
//       { "time": 4.0, "until": 6.0, "global": { "CARPET": 0.1 } }
//     ]
//   }
//
// A value is a number from 0 to 1, or, for a choice knob, one of its choice
// texts. An automation step sets its values at "time" seconds or, with
// "until", moves each knob in a straight line from wherever it stands at
// "time" to the value given, reaching it at "until".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/zelldev/knob_directory.hpp"

namespace zelldev {

struct KnobSetting {
    KnobRef knob;
    float value;
};

struct KnobMove {
    std::int64_t start;  // frame the move begins (or the jump happens)
    std::int64_t end;    // frame the target is reached; == start for a jump
    KnobSetting target;
    double startSeconds;  // as the kit gives them, for messages
    double endSeconds;
    size_t step;        // its place in the kit's automation
    std::string place;  // the step's JSON pointer, "/automation/2"
};

struct Kit {
    std::string file;                   // where it was read from, for messages
    std::vector<KnobSetting> settings;  // applied before the engine starts
    std::vector<KnobMove> moves;        // in start order
};

// Warns about each automation step at or after `totalFrames`, the end of
// the render, which is never applied, and each glide cut short by it.
void warnAboutLateAutomation(const Kit& kit, std::int64_t totalFrames);

// Reads a kit file; throws InputError naming the file and the place.
Kit loadKit(const std::string& path, const KnobDirectory& directory);
// The same from text already in memory; `file` names it in errors.
Kit parseKit(const std::string& text, const std::string& file, const KnobDirectory& directory);

// Every knob at its default, choice knobs by their choice text.
nlohmann::ordered_json defaultKit(const KnobDirectory& directory);

}  // namespace zelldev
