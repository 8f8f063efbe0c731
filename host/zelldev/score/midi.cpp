/*
 * Turns a Standard MIDI File into a score. The bytes first pass checkMidiStructure, whose safe
 * copy and warnings are what libsmf and the caller get. libsmf reads from memory while glib's
 * default log handler is captured, so its first message can go into the error. Each note-on with
 * nonzero velocity becomes a hit, unless its channel is not chosen or the note map drops it; each
 * case is counted separately. Hits are sorted by frame and the length covers both the file's
 * length and the last hit.
 */
#include "host/zelldev/score/midi.hpp"

#include <glib.h>
#include <smf.h>

#include <algorithm>
#include <climits>
#include <memory>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/score/midi_structure.hpp"

namespace zelldev {

namespace {

// libsmf explains itself through glib's log; a file zelldev has checked
// gives it nothing to say, and whatever it says is kept out of the output.
struct SmfLogCapture {
    // The handler is replaced for the capture's lifetime and the previous one is put back when it
    // goes out of scope.
    SmfLogCapture() { previous = g_log_set_default_handler(&keep, this); }
    ~SmfLogCapture() { g_log_set_default_handler(previous, nullptr); }

    static void keep(const gchar*, GLogLevelFlags, const gchar* text, gpointer self) {
        auto& capture = *static_cast<SmfLogCapture*>(self);
        // Only the first message is kept; later ones are dropped.
        if (text != nullptr && capture.first.empty()) capture.first = text;
    }

    std::string first;
    GLogFunc previous;
};

}  // namespace

// compare on a string shorter than four bytes compares only what is there, so it returns false.
bool isMidiFile(const std::string& bytes) { return bytes.compare(0, 4, "MThd") == 0; }

MidiScore loadMidi(const std::string& path, const std::string& bytes, const NoteMap& map,
                   std::uint16_t channels) {
    const CheckedMidi checked = checkMidiStructure(path, bytes);
    // smf_load_from_memory takes an int size, so anything beyond INT_MAX is refused before the
    // cast.
    if (checked.safe.size() > INT_MAX) throw InputError(path, "", "too large for a MIDI file");
    MidiScore midi;
    midi.warnings = checked.warnings;

    SmfLogCapture log;
    const std::unique_ptr<smf_t, void (*)(smf_t*)> smf(
        smf_load_from_memory(checked.safe.data(), static_cast<int>(checked.safe.size())), &smf_delete);
    if (!smf)
        throw InputError(path, "", "the MIDI reader could not read it" +
                                       (log.first.empty() ? std::string() : " (" + log.first + ")"));
    for (smf_event_t* event; (event = smf_get_next_event(smf.get())) != nullptr;) {
        if (smf_event_is_metadata(event) || event->midi_buffer_length < 3) continue;
        const unsigned char* message = event->midi_buffer;
        // Only note-on messages with nonzero velocity count; a note-on with velocity 0 acts as a
        // note-off.
        if ((message[0] & 0xF0) != 0x90 || message[2] == 0) continue;
        const int channel = message[0] & 0x0F;
        // The mask keeps the note number in 0 to 127 whatever the byte holds.
        const int drum = map.drums[message[1] & 0x7F];
        // The channel is tested before the map, so a note on an unchosen channel counts as left
        // out even when the map would also drop it.
        if ((channels >> channel & 1) == 0) {
            ++midi.leftOut[channel];
        } else if (drum < 0) {
            ++midi.mappedOut;
        } else {
            // Velocity scales to 0 to 1: 127 gives 1.0, 64 gives about 0.504.
            midi.score.hits.push_back(
                {frameAt(event->time_seconds), drum, static_cast<float>(message[2]) / 127.0f});
        }
    }
    Score& score = midi.score;
    sortHits(score);
    score.length = frameAt(smf_get_length_seconds(smf.get()));
    // The length never ends before the last hit's frame.
    if (!score.hits.empty()) score.length = std::max(score.length, score.hits.back().frame);
    return midi;
}

std::string channelList(std::uint16_t channels) {
    std::string text;
    int count = 0;
    for (int c = 0; c < 16; ++c) {
        if ((channels >> c & 1) == 0) continue;
        text += (count++ ? ", " : "") + std::to_string(c + 1);
    }
    // Bits 0 and 9 give "channels 1, 10"; a single bit 9 gives "channel 10".
    return (count == 1 ? "channel " : "channels ") + text;
}

}  // namespace zelldev
