// Standard MIDI Files as grooves: every note-on is a hit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/zelldev/score/note_map.hpp"
#include "host/zelldev/score/score.hpp"
#include "plugin/zell_api.hpp"

namespace zelldev {

// A MIDI file's hits, and what was left out of them.
struct MidiScore {
    Score score;
    int leftOut[16] = {};  // note-ons on channels not chosen, by channel (0 = channel 1)
    int mappedOut = 0;     // note-ons on chosen channels that the note map leaves out
    std::vector<std::string> warnings;  // why only part of the file was played, if it was
};

// The General MIDI drum channel, 10, as a channel mask.
constexpr std::uint16_t kDrumChannel = 1u << 9;

// Reads a Standard MIDI File: each note-on with a velocity above 0 on one
// of `channels` (bit c: channel c + 1) triggers the drum `map` gives its
// note, at velocity / 127, at its time under the file's tempo map. The
// groove lasts as long as the file. `bytes` is the file at `path`. A track
// cut short or damaged plays up to the fault, with a warning. Throws
// InputError if it is not a MIDI file zelldev can read.
MidiScore loadMidi(const std::string& path, const std::string& bytes, const NoteMap& map,
                   std::uint16_t channels);

// Whether a file's bytes are a Standard MIDI File's: they begin "MThd".
bool isMidiFile(const std::string& bytes);

// "channel 10", "channels 1, 2, 10".
std::string channelList(std::uint16_t channels);

}  // namespace zelldev
