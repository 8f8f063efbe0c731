// Which drum each MIDI note plays: the engine's own map, or a user's file
// that moves some notes to other drums.
//
//   { "35": "BD.A", "36": "MYRRH KICK", "42": "CH", "44": null }
//
// A note (0 to 127) names its drum by name or code, in any case; null
// leaves the note out. Notes the file does not name keep the engine's drum.
#pragma once

#include <array>
#include <string>

#include "host/zelldev/kits/knob_directory.hpp"

namespace zelldev {

struct NoteMap {
    std::array<int, 128> drums;  // -1: the note is not played
};

// drumForNote for every note.
NoteMap engineNoteMap(zell::Engine& engine);

// The engine's map with a file's notes moved; throws InputError naming the
// file and the note.
NoteMap loadNoteMap(const std::string& path, const KnobDirectory& directory);

}  // namespace zelldev
