// Kit files: knob values by the plug-in's own names, and their automation.
//
//   {
//     "name": "DUB ECHO", "comment": "what it sounds like",
//     "global": { "CARPET": 0.5, "LAMP": "HALL" },
//     "drums": { "CLAP": { "TONE": 0.7, "RUB": "LAMP" }, "S1": { "FILE": "RIDE" } },
//     "automation": [
//       { "time": 2.0, "global": { "LAMP": "PING-PONG" } },
//       { "time": 4.0, "until": 6.0, "global": { "CARPET": 0.1 } }
//     ]
//   }
//
// A value is a number from 0 to 1 or, for a choice knob, one of its choice
// texts or its position among them (a whole number); a FILE also by its
// file name. An automation step sets its values at "time" seconds or, with
// "until", moves each knob in a straight line from wherever it stands at
// "time" to the value given, reaching it at "until". Names match in any case.
// "name" and "comment" are for people (and the LV2 presets made from the
// factory kits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/zelldev/kits/knob_directory.hpp"
#include "host/zelldev/kits/sample_list.hpp"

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
    std::string name;
    std::string comment;
    std::vector<KnobSetting> settings;  // applied before the engine starts
    std::vector<KnobMove> moves;        // in start order
};

// Reads a kit file; throws InputError naming the file and the place, and
// warns, naming the place, about what it takes but does not do as written:
// a knob set twice, a glide of a choice knob (it changes at "time"), a step
// on a knob that an earlier glide is still moving (the later step takes
// over). `samples` finds a FILE by its file name.
Kit loadKit(const std::string& path, const KnobDirectory& directory,
            const SampleFolders& samples = SampleFolders());
// The same from text already in memory; `file` names it in messages.
Kit parseKit(const std::string& text, const std::string& file, const KnobDirectory& directory,
             const SampleFolders& samples = SampleFolders());

// Warns about each automation step at or after `totalFrames`, the end of
// the render, which is never applied, and each glide cut short by it.
void warnAboutLateAutomation(const Kit& kit, std::int64_t totalFrames);

// Every knob at its default, choice knobs by their choice text; a FILE by
// its file name where its shown name is not unique or not valid UTF-8, so
// that the kit reads back as the same entries.
nlohmann::ordered_json defaultKit(const KnobDirectory& directory, const SampleFolders& samples);

}  // namespace zelldev
