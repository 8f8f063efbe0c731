/*
 * Builds the score a render plays, deciding by the input's bytes what it is. A file starting with
 * a MIDI header goes to the MIDI path; otherwise a file of another recognised kind is refused;
 * anything else, or no input at all, is parsed as a step pattern, the demo's when no input is
 * given. Options that belong to the other kind of input are refused before any work is done on
 * them. Both paths can end the groove early at --seconds.
 */
#include "host/zelldev/score/groove.hpp"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/score/demo.hpp"
#include "host/zelldev/score/input_kind.hpp"
#include "host/zelldev/score/midi.hpp"
#include "host/zelldev/score/note_map.hpp"
#include "host/zelldev/score/pattern.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

// Ends the groove at `frame`: later hits are not played, and the tail
// follows from there.
void cutAt(Score& score, std::int64_t frame) {
    // A hit exactly on `frame` is dropped. The length becomes `frame` even when the groove was
    // shorter, so the cut can also lengthen it with silence.
    std::erase_if(score.hits, [&](const Hit& hit) { return hit.frame >= frame; });
    score.length = frame;
}

// The MIDI channels chosen by --channel, as a mask (bit c: channel c + 1).
std::uint16_t channelMask(const std::vector<std::string>& channels) {
    if (channels.empty()) return kDrumChannel;
    std::uint16_t mask = 0;
    // "all" sets all 16 bits; "10" sets bit 9.
    for (const std::string& channel : channels) mask |= channel == "all" ? 0xFFFF : 1u << (std::stoi(channel) - 1);
    return mask;
}

// "--channel 1 --channel 4", the options that choose these channels.
std::string channelOptions(std::uint16_t channels) {
    std::string text;
    // A mask with bits 0 and 3 set gives "--channel 1 --channel 4".
    for (int c = 0; c < 16; ++c)
        if (channels >> c & 1) text += (text.empty() ? "" : " ") + std::string("--channel ") + std::to_string(c + 1);
    return text;
}

// A MIDI file's groove, with a line on what it played and what it left out.
// A file with nothing to play on the chosen channels is refused: the
// render would be silence.
Score midiScore(const GrooveOptions& options, const std::string& bytes, const KnobDirectory& directory) {
    if (options.tempo || options.bars)
        throw UsageError("--tempo and --bars are for patterns; a MIDI file has its own");
    // With no --note-map the engine's own note map is used.
    const NoteMap map = options.noteMap.empty() ? engineNoteMap(directory.engine())
                                                : loadNoteMap(options.noteMap, directory);
    const std::uint16_t channels = channelMask(options.channels);
    MidiScore midi = loadMidi(options.input, bytes, map, channels);
    for (const std::string& warning : midi.warnings) warn(options.input + ": " + warning);
    std::uint16_t leftOut = 0;
    int leftOutNotes = 0;
    // A channel with any notes left out gets its bit in the mask; the counts are summed for the
    // summary line.
    for (int c = 0; c < 16; ++c) {
        if (midi.leftOut[c] > 0) leftOut |= 1u << c;
        leftOutNotes += midi.leftOut[c];
    }
    const std::string chosen = channels == 0xFFFF ? "all channels" : channelList(channels);
    // The refusal names one cause, checked in this order: the note map dropped every note on the
    // chosen channels, the notes are all on other channels, or the file has no notes at all.
    if (midi.score.hits.empty()) {
        std::string problem = "no notes to play on " + chosen;
        if (midi.mappedOut > 0)
            problem += ": the note map leaves out all " + counted(midi.mappedOut, "note") + " there";
        else if (leftOut != 0)
            problem += "; there are notes on " + channelList(leftOut) + " (" + channelOptions(leftOut) +
                       ", or --channel all)";
        else
            problem += "; the file holds no notes at all";
        throw InputError(options.input, "", problem);
    }
    std::string left;
    if (leftOut) left += counted(leftOutNotes, "note") + " on " + channelList(leftOut) + " (--channel chooses)";
    if (midi.mappedOut > 0)
        left += (left.empty() ? "" : " and ") + counted(midi.mappedOut, "note") + " the note map leaves out";
    // The count covers every note on the chosen channels, before --seconds cuts any.
    std::cout << options.input << ": " << counted(static_cast<long long>(midi.score.hits.size()), "note") << " on "
              << chosen << (left.empty() ? "" : "; left out " + left) << "\n";
    // The cut comes after the empty-file check, so a cut that removes every hit still renders.
    if (options.seconds) cutAt(midi.score, frameAt(*options.seconds));
    return std::move(midi.score);
}

}  // namespace

// MIDI is recognised by content first, so a MIDI file with any name takes the MIDI path; a MIDI
// extension on anything else is an error, not a pattern.
Score grooveScore(const GrooveOptions& options, const KnobDirectory& directory, const std::string& output) {
    std::string bytes;
    if (!options.input.empty()) {
        bytes = readInputFile(options.input);
        if (isMidiFile(bytes)) return midiScore(options, bytes, directory);
        if (hasMidiExtension(options.input))
            throw InputError(options.input, "", "not a Standard MIDI File (it does not begin with MThd)");
        const std::string kind = otherKind(bytes);
        if (!kind.empty()) throw InputError(options.input, "", kind + ", not a MIDI file or a pattern");
    }
    // Reached for patterns and the demo alike, so these MIDI options are refused for both.
    if (!options.channels.empty() || !options.noteMap.empty())
        throw UsageError("--channel and --note-map are for MIDI files");
    const Pattern pattern = options.input.empty() ? parsePattern(kDemoPattern, "demo groove", directory)
                                                  : parsePattern(bytes, options.input, directory);
    const double tempo = options.tempo.value_or(pattern.tempo);
    // Four beats to a bar: at tempo 104, 240 / 104 = 2.3077 s.
    const double barSeconds = 240.0 / tempo;
    // --seconds asks for enough whole bars to cover it, at least one: 5 s at 104 gives ceil(2.167)
    // = 3 bars, cut at 5 s below. Otherwise --bars, or the pattern's own bar count.
    const double bars = options.seconds ? std::max(1.0, std::ceil(*options.seconds / barSeconds))
                                        : options.bars.value_or(pattern.bars());
    // Checked before the hits are laid out, which would take as long.
    if (bars * barSeconds > kMaxRenderSeconds)
        throw std::runtime_error(output + ": the render would last more than an hour");
    Score score = scorePattern(pattern, tempo, static_cast<int>(bars));
    if (options.seconds) cutAt(score, frameAt(*options.seconds));
    return score;
}

}  // namespace zelldev
