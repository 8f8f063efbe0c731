/*
 * Builds the 128-entry table from MIDI note to drum. engineNoteMap asks the engine for each note's
 * drum. loadNoteMap starts from that table and overwrites only the notes a JSON object names,
 * either with a drum the directory finds or with -1 for null.
 */
#include "host/zelldev/score/note_map.hpp"

#include <charconv>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/kits/json_file.hpp"

namespace zelldev {

NoteMap engineNoteMap(zell::Engine& engine) {
    NoteMap map;
    for (int note = 0; note < 128; ++note) map.drums[note] = engine.drumForNote(note);
    return map;
}

NoteMap loadNoteMap(const std::string& path, const KnobDirectory& directory) {
    const nlohmann::ordered_json root = parseJson(readInputFile(path), path);
    if (!root.is_object())
        throw InputError(path, "/", "expected an object from MIDI notes to drums, such as {\"36\": \"BD.M\"}");
    NoteMap map = engineNoteMap(directory.engine());
    // The place where each note was last set; an empty string means no key has named that note
    // yet.
    std::string placeOf[128];
    for (const auto& [key, value] : root.items()) {
        const std::string place = jsonPointer("", key);
        int note = -1;
        // from_chars must use up the whole key: "36x" or "+36" fails, "036" reads as 36, and "-1"
        // parses but then fails the range test.
        const auto read = std::from_chars(key.data(), key.data() + key.size(), note);
        if (read.ec != std::errc() || read.ptr != key.data() + key.size() || note < 0 || note > 127)
            throw InputError(path, place, "expected a MIDI note number from 0 to 127");
        // "36" and "036" are one note.
        if (!placeOf[note].empty())
            warn(path + ": " + place + ": note " + std::to_string(note) + " is already given at " + placeOf[note] +
                 "; the later drum counts");
        placeOf[note] = place;
        if (value.is_null()) {
            map.drums[note] = -1;
            continue;
        }
        // A value that is neither null nor a string, such as a number, becomes -1 and gets the
        // same error as an unknown name.
        const int drum = value.is_string() ? directory.drum(value.get<std::string>()) : -1;
        if (drum < 0)
            throw InputError(path, place, "expected a drum (" + directory.drumNames() + ") or null");
        map.drums[note] = drum;
    }
    return map;
}

}  // namespace zelldev
