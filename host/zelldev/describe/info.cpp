/*
 * Builds the description behind `zelldev info` as a single JSON object and, for text output, lays
 * that object out for reading. describePlugin reads the first entry of the descriptor's engine
 * table and creates an engine. From that engine it gathers every knob through describeKnob, the
 * drums with their notes, the note map and the sample list. formatDescription reads only that JSON
 * and never the engine, so the text and --json outputs always carry the same data. infoCommand
 * chooses between the two forms.
 */
#include "host/zelldev/describe/info.hpp"

#include <iostream>
#include <sstream>

#include "host/zelldev/text.hpp"

namespace zelldev {

namespace {

const char* kindName(zell::KnobKind kind) {
    switch (kind) {
        case zell::KnobKind::Plain: return "plain";
        case zell::KnobKind::Bipolar: return "bipolar";
        case zell::KnobKind::Choice: return "choice";
        case zell::KnobKind::Pitch: return "pitch";
    }
    // Reached only for a kind value outside the four listed cases.
    return "unknown";
}

nlohmann::json describeKnob(const zell::KnobInfo& knob) {
    nlohmann::json json = {{"name", knob.name},
                           {"shortName", knob.shortName},
                           {"kind", kindName(knob.kind)},
                           {"default", shortestDouble(knob.defaultValue)}};
    // Only Choice knobs get a "choices" array; its entries pass through validUtf8 so that the JSON
    // holds valid text.
    if (knob.kind == zell::KnobKind::Choice) {
        nlohmann::json choices = nlohmann::json::array();
        for (int i = 0; i < knob.choiceCount; ++i) choices.push_back(validUtf8(knob.choices[i]));
        json["choices"] = choices;
    }
    return json;
}

}  // namespace

nlohmann::json describePlugin(const zellhost::Plugin& plugin) {
    const zell::PluginDescriptor& descriptor = plugin.descriptor();
    // Only the first engine in the descriptor is described.
    const zell::EngineInfo& info = descriptor.engines[0];
    zellhost::EnginePtr engine = plugin.createEngine();

    nlohmann::json json;
    json["plugin"] = {{"path", plugin.path()},
                      {"apiVersion", descriptor.apiVersion},
                      {"name", descriptor.name},
                      {"version", descriptor.version}};
    json["engine"] = {{"id", info.id},
                      {"label", info.label},
                      {"name", engine->name()},
                      {"subtitle", engine->subtitle()},
                      {"description", engine->description()}};

    nlohmann::json globals = nlohmann::json::array();
    for (int i = 0; i < engine->knobCount(); ++i) globals.push_back(describeKnob(engine->knobs()[i]));
    json["globalKnobs"] = globals;

    std::vector<std::vector<int>> notesOf(engine->drumCount());
    // Each of the 128 MIDI notes is filed under the drum it plays. This relies on drumForNote
    // returning an index below drumCount, because notesOf has exactly that many slots.
    for (int note = 0; note < 128; ++note) notesOf[engine->drumForNote(note)].push_back(note);

    nlohmann::json drums = nlohmann::json::array();
    for (int d = 0; d < engine->drumCount(); ++d) {
        nlohmann::json knobs = nlohmann::json::array();
        const zell::KnobInfo* table = engine->drumKnobs(d);
        for (int k = 0; k < engine->drumKnobCount(d); ++k) knobs.push_back(describeKnob(table[k]));
        drums.push_back({{"index", d},
                         {"name", engine->drumName(d)},
                         {"code", engine->drumShortName(d)},
                         {"notes", notesOf[d]},
                         {"knobs", knobs}});
    }
    json["drums"] = drums;

    // The same map note by note, in the form --note-map reads.
    nlohmann::json noteMap = nlohmann::json::object();
    for (int note = 0; note < 128; ++note)
        noteMap[std::to_string(note)] = engine->drumShortName(engine->drumForNote(note));
    json["noteMap"] = noteMap;

    // The FILE knob of SAMPLE 1 lists the plug-in's sample library.
    const zell::KnobInfo& file = engine->drumKnobs(10)[0];
    nlohmann::json samples = nlohmann::json::array();
    for (int i = 0; i < file.choiceCount; ++i) samples.push_back(validUtf8(file.choices[i]));
    json["samples"] = samples;
    return json;
}

std::string formatDescription(const nlohmann::json& d) {
    std::ostringstream out;
    out << d["plugin"]["name"].get<std::string>() << " " << d["plugin"]["version"].get<std::string>()
        << "  (api " << d["plugin"]["apiVersion"] << ", " << d["plugin"]["path"].get<std::string>()
        << ")\n";
    out << "engine " << d["engine"]["id"].get<std::string>() << " \""
        << d["engine"]["label"].get<std::string>() << "\": " << d["engine"]["subtitle"].get<std::string>()
        << "\n\n";

    auto knobLine = [&](const nlohmann::json& knob) {
        // The default is read back as a float, so the text shows float precision even though the
        // JSON holds a double.
        out << "    " << knob["shortName"].get<std::string>() << "  default "
            << knob["default"].get<float>() << "  (" << knob["kind"].get<std::string>();
        if (knob.contains("choices")) {
            out << ":";
            for (const auto& choice : knob["choices"]) out << " " << choice.get<std::string>() << ",";
            // Steps back one character so that ")" overwrites the last comma. For example, choices
            // "a" and "b" give "(choice: a, b," and end as "(choice: a, b)". An empty list
            // overwrites the colon instead and ends as "(choice)".
            out.seekp(-1, std::ios_base::cur);
        }
        out << ")\n";
    };

    out << "global knobs\n";
    for (const auto& knob : d["globalKnobs"]) knobLine(knob);
    out << "\ndrums\n";
    for (const auto& drum : d["drums"]) {
        out << "  " << drum["index"] << " " << drum["code"].get<std::string>() << "  "
            << drum["name"].get<std::string>() << "  notes";
        for (const auto& note : drum["notes"]) out << " " << note;
        out << "\n";
        for (const auto& knob : drum["knobs"]) knobLine(knob);
    }
    out << "\nsamples\n";
    int i = 0;
    // Samples are numbered from 0 in list order, which is their position in the FILE knob's
    // choices.
    for (const auto& sample : d["samples"]) out << "  " << i++ << " " << sample.get<std::string>() << "\n";
    return out.str();
}

void infoCommand(const zellhost::Plugin& plugin, bool asJson) {
    const nlohmann::json description = describePlugin(plugin);
    // JSON output is indented by two and given its own final newline; the text form already ends
    // with one.
    std::cout << (asJson ? description.dump(2) + "\n" : formatDescription(description));
}

}  // namespace zelldev
