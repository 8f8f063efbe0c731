/*
 * Turns a kit's JSON text into a Kit of settings and timed knob moves, warns about values that
 * clash, and builds the default kit as JSON. A KitReader walks the parsed root: "name" and
 * "comment" are texts, "global" and "drums" become settings, and each automation step becomes one
 * KnobMove per knob. Values are resolved through the KnobDirectory, and a drum's FILE knob also
 * through SampleFolders, so a sample can be named by its file. Errors throw InputError at the
 * value's JSON pointer. Clashes only warn, first while reading and then over the sorted moves.
 */
#include "host/zelldev/kits/kit.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/kits/json_file.hpp"
#include "host/zelldev/score/score.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

using Json = nlohmann::ordered_json;

// A knob counts as a sample list only when it is knob 0 of a drum, is a choice, and has the short
// name FILE as sameName compares it.
bool isFileKnob(const KnobDirectory& directory, KnobRef knob) {
    return knob.drum >= 0 && knob.knob == 0 && directory.info(knob).kind == zell::KnobKind::Choice &&
           sameName(directory.info(knob).shortName, "FILE");
}

// Orders KnobRefs by drum, then by knob, so global knobs (drum -1) come before every drum's; this
// lets KnobRef key a std::map.
struct KnobOrder {
    bool operator()(KnobRef a, KnobRef b) const { return a.drum != b.drum ? a.drum < b.drum : a.knob < b.knob; }
};

class KitReader {
public:
    KitReader(const std::string& file, const KnobDirectory& directory, const SampleFolders& samples)
        : file_(file), directory_(directory), samples_(samples) {}

    Kit read(const Json& root) {
        requireObject(root, "", "a kit: an object with \"global\", \"drums\" and \"automation\"");
        Kit kit;
        kit.file = file_;
        // One Seen covers both "global" and "drums" of the kit's own values, so the same knob
        // given twice anywhere among them warns; each automation step has its own Seen.
        Seen seen;
        for (const auto& [key, value] : root.items()) {
            const std::string place = jsonPointer("", key);
            if (key == "global" || key == "drums") {
                readKnobs(key, value, place, kit.settings, seen);
            } else if (key == "automation") {
                readAutomation(value, place, kit.moves);
            } else if (key == "name" || key == "comment") {
                if (!value.is_string()) fail(place, "expected a text");
                (key == "name" ? kit.name : kit.comment) = value.get<std::string>();
            } else {
                fail(place, "unknown member (expected \"name\", \"comment\", \"global\", \"drums\" or "
                            "\"automation\")");
            }
        }
        // warnAboutOverlaps relies on this start order, comparing each move with the previous move
        // on the same knob.
        std::stable_sort(kit.moves.begin(), kit.moves.end(),
                         [](const KnobMove& a, const KnobMove& b) { return a.start < b.start; });
        warnAboutOverlaps(kit.moves);
        return kit;
    }

private:
    // Where each knob of one group (the kit's own values, or one step) was set.
    using Seen = std::map<KnobRef, std::string, KnobOrder>;

    [[noreturn]] void fail(const std::string& place, const std::string& problem) const {
        throw InputError(file_, place.empty() ? "/" : place, problem);
    }

    void requireObject(const Json& json, const std::string& place, const std::string& what) const {
        if (!json.is_object()) fail(place, "expected " + what);
    }

    void add(KnobRef knob, const Json& value, const std::string& place, std::vector<KnobSetting>& out,
             Seen& seen) const {
        // The same key twice is the JSON reader's to say; the same knob by two names is ours.
        const auto [earlier, first] = seen.emplace(knob, place);
        // emplace keeps the first place for a knob, so a repeat warns naming where it was set
        // before. Both values stay in out, the later one after the earlier.
        if (!first)
            warn(file_ + ": " + place + ": " + directory_.name(knob) + " is already set at " + earlier->second +
                 "; the later value counts");
        // Records the newest place, so a third setting of the knob names the second one, not the
        // first.
        earlier->second = place;
        out.push_back(readValue(knob, value, place));
    }

    void readKnobs(const std::string& section, const Json& json, const std::string& place,
                   std::vector<KnobSetting>& out, Seen& seen) const {
        if (section == "global") {
            requireObject(json, place, "an object of global knobs by name");
            for (const auto& [name, value] : json.items()) {
                const int knob = directory_.globalKnob(name);
                if (knob < 0)
                    fail(jsonPointer(place, name),
                         "unknown global knob (expected one of " + directory_.knobNames(-1) + ")");
                add({-1, knob}, value, jsonPointer(place, name), out, seen);
            }
            return;
        }
        requireObject(json, place, "an object of drums by name or code");
        for (const auto& [drumName, knobs] : json.items()) {
            const std::string drumPlace = jsonPointer(place, drumName);
            const int drum = directory_.drum(drumName);
            if (drum < 0) fail(drumPlace, "unknown drum (expected one of " + directory_.drumNames() + ")");
            requireObject(knobs, drumPlace, "an object of the drum's knobs by short name");
            for (const auto& [name, value] : knobs.items()) {
                const int knob = directory_.drumKnob(drum, name);
                if (knob < 0)
                    fail(jsonPointer(drumPlace, name),
                         "unknown knob (expected one of " + directory_.knobNames(drum) + ")");
                add({drum, knob}, value, jsonPointer(drumPlace, name), out, seen);
            }
        }
    }

    // For a choice knob, a whole number and a number with a decimal point mean different things: 1
    // is position 1, while 1.0 is the fraction 1.0, because the JSON library reads them as integer
    // and float.
    KnobSetting readValue(KnobRef knob, const Json& json, const std::string& place) const {
        const zell::KnobInfo& info = directory_.info(knob);
        if (info.kind != zell::KnobKind::Choice) {
            if (!json.is_number()) fail(place, "expected a number from 0 to 1");
            return {knob, readFraction(json, place, "a number from 0 to 1")};
        }
        const int count = info.choiceCount;
        // The message lists every form the knob accepts. count - 1 is the highest position, and
        // the file-name form is offered only for FILE knobs.
        const std::string expected = "a position from 0 to " + std::to_string(count - 1) +
                                     ", a number with a decimal point from 0 to 1, or one of " +
                                     directory_.choiceList(knob) + (isFileKnob(directory_, knob) ? " or a file name" : "");
        // A whole number is a position among the choices, as info lists them.
        if (json.is_number_integer() || json.is_number_unsigned()) {
            const long long position = json.get<long long>();
            if (position < 0 || position >= count) fail(place, "expected " + expected);
            // The position, not its text, picks the entry, so this works even among entries that
            // are shown alike.
            return {knob, directory_.choiceValue(knob, static_cast<int>(position))};
        }
        if (json.is_number()) return {knob, readFraction(json, place, expected)};
        if (!json.is_string()) fail(place, "expected " + expected);
        const std::string text = json.get<std::string>();
        // A FILE knob's text goes through readFile, which returns a position or throws. Other
        // choice knobs look their text up with choice, which gives a negative number when nothing
        // matches.
        if (isFileKnob(directory_, knob)) return {knob, directory_.choiceValue(knob, readFile(knob, text, place, expected))};
        const int choice = directory_.choice(knob, text);
        if (choice < 0) fail(place, "expected " + expected);
        return {knob, directory_.choiceValue(knob, choice)};
    }

    float readFraction(const Json& json, const std::string& place, const std::string& expected) const {
        const double value = json.get<double>();
        // The negated test also rejects NaN, which fails both comparisons.
        if (!(value >= 0.0 && value <= 1.0)) fail(place, "expected " + expected);
        return static_cast<float>(value);
    }

    // A sample by its file name (unambiguous), or by the name the plug-in
    // shows if only one entry shows it.
    int readFile(KnobRef knob, const std::string& text, const std::string& place, const std::string& expected) const {
        // Tries names in a fixed order: exact file names when the sample folders agree with the
        // knob's list, then the names the plug-in shows, then, for a known folder, files it does
        // not list. A name that matches more than one entry fails rather than picking one.
        const zell::KnobInfo& info = directory_.info(knob);
        // Without agreement the folder's entries are never consulted: file names are skipped, and
        // an ambiguous shown name is reported by count rather than by entry.
        const bool known = samples_.agreesWith(info);
        if (known) {
            const std::vector<int> files = samples_.byFileName(text);
            if (files.size() == 1) return files[0];
            if (files.size() > 1) fail(place, "\"" + validUtf8(text) + "\" names " + entryList(files) + "; name one by its position");
        }
        std::vector<int> shown;
        for (int i = 0; i < info.choiceCount; ++i)
            if (sameName(text, info.choices[i]) || sameName(text, validUtf8(info.choices[i]))) shown.push_back(i);
        if (shown.size() == 1) return shown[0];
        if (shown.size() > 1)
            fail(place, "\"" + validUtf8(text) + "\" is shown for " + (known ? entryList(shown) : std::to_string(shown.size()) + " samples") +
                            "; name one by its file name or position");
        const UnlistedFile* unlisted = known ? samples_.unlisted(text) : nullptr;
        // A file the folder holds but the plug-in does not list gets a message naming the convert
        // command instead of the plain list of choices.
        if (unlisted != nullptr)
            fail(place, validUtf8(unlisted->file) + " is " + (unlisted->type == "AIFF" ? "an " : "a ") + unlisted->type +
                            " file, which the plug-in does not list; `zelldev samples convert " +
                            validUtf8(unlisted->folder) + " NEW-FOLDER` makes a WAV copy of it");
        // fail never returns, so no value is needed after it.
        fail(place, "expected " + expected);
    }

    // "HatClosed-Harder.wav (position 1) and HatClosed-Hardest.wav (position 2)".
    std::string entryList(const std::vector<int>& entries) const {
        // Joins the entries with commas and puts " and " before the last, so entries 1, 2 and 4
        // read "a (position 1), b (position 2) and c (position 4)"; a single entry reads as
        // itself.
        std::string text;
        for (size_t i = 0; i < entries.size(); ++i)
            text += std::string(i == 0 ? "" : i + 1 == entries.size() ? " and " : ", ") +
                    validUtf8(samples_.entries()[static_cast<size_t>(entries[i])].path) + " (position " +
                    std::to_string(entries[i]) + ")";
        return text;
    }

    double readTime(const Json& json, const std::string& place) const {
        // Rejects non-numbers, negatives, NaN and infinity; the accepted seconds are returned as
        // given.
        if (!json.is_number() || !(json.get<double>() >= 0.0) || !std::isfinite(json.get<double>()))
            fail(place, "expected a time in seconds, 0 or more");
        return json.get<double>();
    }

    void readAutomation(const Json& json, const std::string& place, std::vector<KnobMove>& out) const {
        if (!json.is_array()) fail(place, "expected an array of automation steps");
        for (size_t i = 0; i < json.size(); ++i) {
            const Json& step = json[i];
            const std::string stepPlace = jsonPointer(place, i);
            requireObject(step, stepPlace, "an automation step: {\"time\": seconds, \"global\" or \"drums\": …}");
            if (!step.contains("time")) fail(stepPlace, "missing \"time\" (seconds)");
            const double time = readTime(step["time"], jsonPointer(stepPlace, "time"));
            // Without "until" the step is a jump at "time"; an "until" equal to "time" is accepted
            // and gives the same.
            double until = time;
            if (step.contains("until")) {
                until = readTime(step["until"], jsonPointer(stepPlace, "until"));
                if (until < time) fail(jsonPointer(stepPlace, "until"), "expected a time after \"time\"");
            }
            std::vector<KnobSetting> settings;
            // A fresh Seen per step means a knob set by two names within one step warns, while the
            // same knob in different steps is left to warnAboutOverlaps.
            Seen seen;
            for (const auto& [key, value] : step.items()) {
                if (key == "time" || key == "until") continue;
                if (key != "global" && key != "drums")
                    fail(jsonPointer(stepPlace, key),
                         "unknown member (expected \"time\", \"until\", \"global\" or \"drums\")");
                readKnobs(key, value, jsonPointer(stepPlace, key), settings, seen);
            }
            for (const KnobSetting& setting : settings) {
                // A choice has no values between its choices to glide through.
                const bool choice = directory_.info(setting.knob).kind == zell::KnobKind::Choice;
                // Only a real glide warns; with equal times the choice jumps as asked.
                if (choice && until > time)
                    warn(file_ + ": " + seen.at(setting.knob) + ": " + directory_.name(setting.knob) +
                         " is a choice and does not glide; it changes at \"time\" (" + secondsText(time) + " s)");
                // end, not until, goes into the move, so a choice's end always equals its start
                // and warnAboutLateAutomation never reports its "until".
                const double end = choice ? time : until;
                out.push_back({frameAt(time), frameAt(end), setting, time, end, i, stepPlace});
            }
        }
    }

    // A step on a knob that an earlier step still moves, or sets at the same
    // moment, takes it over from there.
    void warnAboutOverlaps(const std::vector<KnobMove>& moves) const {
        // Keeps the latest move per knob while walking in start order. A glide from 4 s to 6 s
        // followed by a step at 5 s on the same knob warns that it is still gliding, and two jumps
        // at 2 s warn that the later one counts. A move that starts exactly where a glide ends
        // warns about neither.
        std::map<KnobRef, const KnobMove*, KnobOrder> last;
        for (const KnobMove& move : moves) {
            const auto [earlier, first] = last.emplace(move.target.knob, &move);
            if (!first) {
                const KnobMove& before = *earlier->second;
                const std::string knob = directory_.name(move.target.knob);
                if (move.start < before.end)
                    warn(file_ + ": " + move.place + ": " + knob + " is still gliding (" + before.place + ", until " +
                         secondsText(before.endSeconds) + " s); this step takes it over at " +
                         secondsText(move.startSeconds) + " s");
                else if (move.start == before.start)
                    warn(file_ + ": " + move.place + ": " + knob + " is also set at " + secondsText(move.startSeconds) +
                         " s by " + before.place + "; this step counts");
            }
            // The pointers into moves stay valid because the vector is not changed during the
            // walk; the next move on this knob is compared with this one.
            earlier->second = &move;
        }
    }

    const std::string& file_;
    const KnobDirectory& directory_;
    const SampleFolders& samples_;
};

// The shortest decimal that reads back as the same float, so a default kit
// says 0.45 rather than 0.44999998807907104.
Json defaultValue(const KnobDirectory& directory, const SampleFolders& samples, KnobRef knob) {
    // Writes a number for a non-choice knob or one without choices. A choice knob gives its shown
    // text when exactly one choice shows it and it is valid UTF-8, otherwise the sample's file
    // name when that alone names an entry, otherwise the position.
    const zell::KnobInfo& info = directory.info(knob);
    if (info.kind != zell::KnobKind::Choice || info.choiceCount < 1) return shortestDouble(info.defaultValue);
    const int index = directory.choiceIndex(knob, info.defaultValue);
    const std::string shown = info.choices[index];
    int sharing = 0;
    // The count includes the default's own choice, so 1 means no other choice shows the same name.
    for (int i = 0; i < info.choiceCount; ++i) sharing += sameName(shown, info.choices[i]) ? 1 : 0;
    if (sharing == 1 && isValidUtf8(shown)) return shown;
    // Two samples shown alike, or a name cut inside a character: the file's
    // own name says which, or else its position.
    if (isFileKnob(directory, knob) && samples.agreesWith(info)) {
        // index is a position in the plug-in's list. It indexes samples.entries() only after
        // agreesWith, and the file name is used only when byFileName finds exactly one entry for
        // it.
        const std::string& file = samples.entries()[static_cast<size_t>(index)].file;
        if (isValidUtf8(file) && samples.byFileName(file).size() == 1) return file;
    }
    // Returned as a JSON integer, which readValue reads as a position rather than a fraction.
    return index;
}

}  // namespace

Kit parseKit(const std::string& text, const std::string& file, const KnobDirectory& directory,
             const SampleFolders& samples) {
    // The JSON is parsed in full before the reader starts, so a syntax error is reported before
    // any kit error.
    return KitReader(file, directory, samples).read(parseJson(text, file));
}

Kit loadKit(const std::string& path, const KnobDirectory& directory, const SampleFolders& samples) {
    return parseKit(readInputFile(path), path, directory, samples);
}

void warnAboutLateAutomation(const Kit& kit, std::int64_t totalFrames) {
    // The render's end in seconds, totalFrames divided by kSampleRate, is formatted once for all
    // messages.
    const std::string end = secondsText(static_cast<double>(totalFrames) / kSampleRate) + " s";
    // One warning per step, however many knobs it moves, in the kit's order.
    std::map<size_t, std::string> warnings;
    for (const KnobMove& move : kit.moves) {
        // A move starting at or after the end is never applied; one starting inside but ending
        // past it is a glide cut short; a jump inside matches neither.
        if (move.start >= totalFrames)
            warnings[move.step] = move.place + "/time: " + secondsText(move.startSeconds) +
                                  " s is not within the render, which ends at " + end + "; the step is not applied";
        else if (move.end > totalFrames)
            warnings[move.step] = move.place + "/until: " + secondsText(move.endSeconds) +
                                  " s is not within the render, which ends at " + end + "; the glide stops part-way";
    }
    // Keyed by step index, the map emits one warning per step in automation order, not in the
    // start order of the moves.
    for (const auto& [step, warning] : warnings) warn(kit.file + ": " + warning);
}

// Drums are counted by the directory and their knobs by the engine. Global knobs are keyed by
// name, drum knobs by short name and drums by drum name, in that order, and automation is an empty
// array.
nlohmann::ordered_json defaultKit(const KnobDirectory& directory, const SampleFolders& samples) {
    zell::Engine& engine = directory.engine();
    Json global = Json::object();
    for (int k = 0; k < engine.knobCount(); ++k)
        global[engine.knobs()[k].name] = defaultValue(directory, samples, {-1, k});
    Json drums = Json::object();
    for (int d = 0; d < directory.drumCount(); ++d) {
        Json knobs = Json::object();
        for (int k = 0; k < engine.drumKnobCount(d); ++k)
            knobs[engine.drumKnobs(d)[k].shortName] = defaultValue(directory, samples, {d, k});
        drums[engine.drumName(d)] = knobs;
    }
    return Json{{"global", global}, {"drums", drums}, {"automation", Json::array()}};
}

}  // namespace zelldev
