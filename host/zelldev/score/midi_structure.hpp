// The structure of a Standard MIDI File, checked byte by byte before the
// MIDI library sees any of it.
//
// The library trusts the lengths a file states: a track longer than the
// file, a chunk header cut off or an event running past its track makes it
// read beyond its buffer or stop the process. So zelldev walks the chunks
// and the events itself and hands the library a file of its own making,
// which it reads safely: the header, and per track only what a render
// plays (note-ons with a velocity, tempo changes) and the end of the track,
// each event with its own status byte.
#pragma once

#include <string>
#include <vector>

namespace zelldev {

struct CheckedMidi {
    std::string safe;                   // the file handed to the MIDI library
    std::vector<std::string> warnings;  // what was left out, each naming its byte
};

// Checks the file at `path` (its `bytes`). A track cut off or damaged plays
// up to the fault, with a warning; a file whose header cannot be read is an
// InputError naming what is wrong and where.
CheckedMidi checkMidiStructure(const std::string& path, const std::string& bytes);

}  // namespace zelldev
