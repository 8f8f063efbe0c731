/*
 * Turns a kit's JSON text into a Kit of knob settings and timed knob moves, and builds the default
 * kit as JSON. parseKit or loadKit parses the text, then a KitReader walks the root. "global" and
 * "drums" become settings, each "automation" step becomes one KnobMove per knob it names, and the
 * moves are sorted by start frame. Every rejected value throws InputError through fail, with the
 * JSON pointer of that value. warnAboutLateAutomation checks the finished moves against a render
 * length.
 */
#include "host/zelldev/kit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "host/zelldev/input_error.hpp"
#include "host/zelldev/json_file.hpp"
#include "host/zelldev/score.hpp"
#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

using Json = nlohmann::ordered_json;

std::string pointer(const std::string& parent, const std::string& key) { return jsonPointer(parent, key); }
std::string pointer(const std::string& parent, size_t index) { return jsonPointer(parent, index); }

// Holds references to the file name and the directory, so a KitReader must not outlive them;
// parseKit builds and uses one within a single expression.
class KitReader {
public:
    KitReader(const std::string& file, const KnobDirectory& directory)
        : file_(file), directory_(directory) {}

    // Members are read in the order the object holds them, and any key other than the three throws
    // at once, so no Kit comes back from a root with an unknown member.
    Kit read(const Json& root) {
        requireObject(root, "", "a kit: an object with \"global\", \"drums\" and \"automation\"");
        Kit kit;
        kit.file = file_;
        for (const auto& [key, value] : root.items()) {
            const std::string place = pointer("", key);
            if (key == "global" || key == "drums") {
                readKnobs(key, value, place, kit.settings);
            } else if (key == "automation") {
                readAutomation(value, place, kit.moves);
            } else {
                fail(place, "unknown member (expected \"global\", \"drums\" or \"automation\")");
            }
        }
        // A stable sort keeps moves that start on the same frame in kit order, step by step and
        // knob by knob within a step, so a later step still follows an earlier one at the same
        // moment.
        std::stable_sort(kit.moves.begin(), kit.moves.end(),
                         [](const KnobMove& a, const KnobMove& b) { return a.start < b.start; });
        return kit;
    }

private:
    [[noreturn]] void fail(const std::string& place, const std::string& problem) const {
        // The root's pointer is the empty string, so it is shown as "/" to give every message a
        // place.
        throw InputError(file_, place.empty() ? "/" : place, problem);
    }

    void requireObject(const Json& json, const std::string& place, const std::string& what) const {
        if (!json.is_object()) fail(place, "expected " + what);
    }

    // Both sections append to out in the order the JSON lists them. A "global" object maps names
    // straight to knobs, with drum -1 in the KnobRef. A "drums" object first resolves each drum by
    // name or code, then its knobs by short name.
    void readKnobs(const std::string& section, const Json& json, const std::string& place,
                   std::vector<KnobSetting>& out) const {
        if (section == "global") {
            requireObject(json, place, "an object of global knobs by name");
            for (const auto& [name, value] : json.items()) {
                const int knob = directory_.globalKnob(name);
                if (knob < 0)
                    fail(pointer(place, name),
                         "unknown global knob (expected one of " + directory_.knobNames(-1) + ")");
                out.push_back(readValue({-1, knob}, value, pointer(place, name)));
            }
            return;
        }
        requireObject(json, place, "an object of drums by name or code");
        for (const auto& [drumName, knobs] : json.items()) {
            const std::string drumPlace = pointer(place, drumName);
            const int drum = directory_.drum(drumName);
            if (drum < 0)
                fail(drumPlace, "unknown drum (expected a drum name such as \"MYRRH KICK\" or a "
                                "code: " + directory_.drumCodes() + ")");
            requireObject(knobs, drumPlace, "an object of the drum's knobs by short name");
            for (const auto& [name, value] : knobs.items()) {
                const int knob = directory_.drumKnob(drum, name);
                if (knob < 0)
                    fail(pointer(drumPlace, name),
                         "unknown knob (expected one of " + directory_.knobNames(drum) + ")");
                out.push_back(readValue({drum, knob}, value, pointer(drumPlace, name)));
            }
        }
    }

    KnobSetting readValue(KnobRef knob, const Json& json, const std::string& place) const {
        const zell::KnobInfo& info = directory_.info(knob);
        const bool choice = info.kind == zell::KnobKind::Choice;
        // A sample list may hold two files cut to the same name: a whole
        // number picks an entry by its position (as info lists them).
        const bool sampleList = knob.drum >= 0 && std::string_view(info.shortName) == "FILE";
        // Only an integer for a drum's FILE knob takes this path. Position p of count entries maps
        // to p / (count - 1), so with 5 entries position 2 gives 0.5 and position 4 gives 1.0; a
        // list of one entry gives 0.
        if (sampleList && (json.is_number_integer() || json.is_number_unsigned())) {
            const long long position = json.get<long long>();
            const int count = info.choiceCount;
            if (position < 0 || position >= count)
                fail(place, "expected a position in the sample list, 0 to " + std::to_string(count - 1));
            return {knob, count < 2 ? 0.0f
                                    : static_cast<float>(position) / static_cast<float>(count - 1)};
        }
        const std::string expected =
            choice ? std::string(sampleList ? "a position, " : "") + "a number from 0 to 1 or one of " +
                         directory_.choiceList(knob)
                   : "a number from 0 to 1";
        if (json.is_string()) {
            // choiceValue gives a negative value for text it does not know, and that is the only
            // sign of failure here.
            const float value = directory_.choiceValue(knob, json.get<std::string>());
            if (value < 0.0f) fail(place, "expected " + expected);
            return {knob, value};
        }
        if (!json.is_number()) fail(place, "expected " + expected);
        const double value = json.get<double>();
        // Written as a negated range test so that NaN, which fails both comparisons, is rejected
        // as well.
        if (!(value >= 0.0 && value <= 1.0)) fail(place, "expected " + expected);
        return {knob, static_cast<float>(value)};
    }

    double readTime(const Json& json, const std::string& place) const {
        // Rejects non-numbers, negatives, NaN (which fails >= 0) and infinity; an accepted time is
        // returned unchanged, in seconds.
        if (!json.is_number() || !(json.get<double>() >= 0.0) ||
            !std::isfinite(json.get<double>()))
            fail(place, "expected a time in seconds, 0 or more");
        return json.get<double>();
    }

    void readAutomation(const Json& json, const std::string& place,
                        std::vector<KnobMove>& out) const {
        if (!json.is_array()) fail(place, "expected an array of automation steps");
        for (size_t i = 0; i < json.size(); ++i) {
            const Json& step = json[i];
            const std::string stepPlace = pointer(place, i);
            requireObject(step, stepPlace,
                          "an automation step: {\"time\": seconds, \"global\" or \"drums\": …}");
            if (!step.contains("time")) fail(stepPlace, "missing \"time\" (seconds)");
            const double time = readTime(step["time"], pointer(stepPlace, "time"));
            // Without "until" the end equals the start, which makes every move of the step a jump;
            // an "until" equal to "time" is accepted and gives the same.
            double until = time;
            if (step.contains("until")) {
                until = readTime(step["until"], pointer(stepPlace, "until"));
                if (until < time) fail(pointer(stepPlace, "until"), "expected a time after \"time\"");
            }
            // All settings of a step are collected first, so a bad member anywhere in the step
            // throws before any of its moves is added.
            std::vector<KnobSetting> settings;
            for (const auto& [key, value] : step.items()) {
                if (key == "time" || key == "until") continue;
                if (key != "global" && key != "drums")
                    fail(pointer(stepPlace, key),
                         "unknown member (expected \"time\", \"until\", \"global\" or \"drums\")");
                readKnobs(key, value, pointer(stepPlace, key), settings);
            }
            for (const KnobSetting& setting : settings)
                out.push_back({frameAt(time), frameAt(until), setting, time, until, i, stepPlace});
        }
    }

    const std::string& file_;
    const KnobDirectory& directory_;
};

// The shortest decimal that reads back as the same float, so a default kit
// says 0.45 rather than 0.44999998807907104.
Json defaultValue(const KnobDirectory& directory, KnobRef knob) {
    // A choice knob with at least one choice is written as the text of the choice that choiceIndex
    // finds for its default, passed through validUtf8; every other knob is written as a number.
    const zell::KnobInfo& info = directory.info(knob);
    if (info.kind == zell::KnobKind::Choice && info.choiceCount > 0)
        return validUtf8(info.choices[directory.choiceIndex(knob, info.defaultValue)]);
    return shortestDouble(info.defaultValue);
}

}  // namespace

Kit parseKit(const std::string& text, const std::string& file, const KnobDirectory& directory) {
    // The whole text is parsed as JSON before the kit is read, so a syntax error is reported ahead
    // of any kit error.
    return KitReader(file, directory).read(parseJson(text, file));
}

Kit loadKit(const std::string& path, const KnobDirectory& directory) {
    return parseKit(readInputFile(path), path, directory);
}

void warnAboutLateAutomation(const Kit& kit, std::int64_t totalFrames) {
    // The render's end in seconds is totalFrames divided by kSampleRate, formatted once and reused
    // in every message.
    const std::string end = secondsText(static_cast<double>(totalFrames) / kSampleRate) + " s";
    // One warning per step, however many knobs it moves, in the kit's order.
    std::map<size_t, std::string> warnings;
    for (const KnobMove& move : kit.moves) {
        // A move starting at or past the end is never applied; otherwise a move ending past it is
        // a glide cut short. A jump inside the render matches neither case.
        if (move.start >= totalFrames)
            warnings[move.step] = move.place + "/time: " + secondsText(move.startSeconds) +
                                  " s is not within the render, which ends at " + end + "; the step is not applied";
        else if (move.end > totalFrames)
            warnings[move.step] = move.place + "/until: " + secondsText(move.endSeconds) +
                                  " s is not within the render, which ends at " + end + "; the glide stops part-way";
    }
    // The map is ordered by step index, so warnings follow the kit's automation order even though
    // the moves were sorted by start.
    for (const auto& [step, warning] : warnings) warn(kit.file + ": " + warning);
}

nlohmann::ordered_json defaultKit(const KnobDirectory& directory) {
    // Knobs and drums are taken in the engine's order, and ordered_json keeps that order in the
    // output. Global knobs are keyed by name, drum knobs by short name and drums by drum name, and
    // automation is an empty array.
    zell::Engine& engine = directory.engine();
    Json global = Json::object();
    for (int k = 0; k < engine.knobCount(); ++k)
        global[engine.knobs()[k].name] = defaultValue(directory, {-1, k});
    Json drums = Json::object();
    for (int d = 0; d < engine.drumCount(); ++d) {
        Json knobs = Json::object();
        for (int k = 0; k < engine.drumKnobCount(d); ++k)
            knobs[engine.drumKnobs(d)[k].shortName] = defaultValue(directory, {d, k});
        drums[engine.drumName(d)] = knobs;
    }
    return Json{{"global", global}, {"drums", drums}, {"automation", Json::array()}};
}

}  // namespace zelldev
