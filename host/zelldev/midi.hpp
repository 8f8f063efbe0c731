// Standard MIDI Files as grooves: every note-on is a hit.
#pragma once

#include <string>

#include "host/zelldev/score.hpp"
#include "plugin/zell_api.hpp"

namespace zelldev {

// Reads a Standard MIDI File: each note-on with a velocity above 0, on any
// channel, triggers the drum the engine's own note map gives, at velocity /
// 127, at its time under the file's tempo map. The groove lasts as long as
// the file. Throws InputError if the file cannot be read or is not a MIDI file.
Score loadMidi(const std::string& path, zell::Engine& engine);

// Whether a path names a MIDI file by its extension (.mid or .midi, any case).
bool isMidiPath(const std::string& path);

}  // namespace zelldev
