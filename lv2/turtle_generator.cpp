// Writes the bundle's manifest.ttl, korravellin.ttl and presets.ttl from a
// live engine's own tables and the factory kit files, so the description
// can never disagree with the plug-in, nor a preset with its kit file.
//
//   korravellin_turtle BUNDLE_DIR [KIT.json ...]
//
// Each kit becomes a preset setting every knob port (the kit's values, the
// defaults elsewhere) and both sample files, so a preset sounds the same
// whatever was loaded before it. The MIDI channel is left as it is.
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/sndfile_decoder.hpp"
#include "host/zelldev/input_error.hpp"
#include "host/zelldev/kits/kit.hpp"
#include "knobs/choice_index.hpp"
#include "knobs/knob_tables.hpp"
#include "library/sample_library.hpp"
#include "lv2/kit_engine.hpp"
#include "lv2/port_layout.hpp"

namespace korravellin_lv2 {

namespace {

// Whether the bundle holds the window's library: the build says.
#ifdef KORRAVELLIN_LV2_UI
constexpr bool kWithUi = true;
#else
// Without the UI library, the manifest has no UI entry and the plug-in description has no ui:ui
// line.
constexpr bool kWithUi = false;
#endif

// The shortest text that reads back as the same float, always as a decimal.
std::string number(float value) {
    char text[32];
    // to_chars gives the shortest text that reads back to the same float, choosing fixed or
    // exponent form, whichever is shorter.
    const auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    // Integral values come out without a point, for example 1.0f as "1". Appending ".0" makes
    // "1.0", so Turtle reads a decimal rather than an integer. "0.25" and "1e+20" are left as they
    // are.
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

// Makes a Turtle string literal: a quote or backslash gets a backslash before it, and a newline
// becomes the two characters \n.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// For example, uriOf("kit") gives <urn:korravellin:lv2:drum-kit#kit>, the node that the groups and
// ports refer to.
std::string uriOf(const std::string& fragment) { return "<" + std::string(kPluginUri) + "#" + fragment + ">"; }

// All three generated files open with this block, which ends in a blank line.
const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix patch: <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time: <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

// One factory kit as a preset.
struct Preset {
    std::string fragment;  // "preset-dub-echo"
    std::string label;
    std::string comment;
    // Indexed in knobPorts order, and presetDescriptions pairs value i with port i by that order
    // alone.
    std::vector<float> portValues;                 // per knob port, in port units
    // Written as relative IRIs, which resolve against presets.ttl, inside the bundle directory.
    std::string sampleFiles[kSampleVoices];        // relative to the bundle
};

// The window: X11 and cairo, animated by the host's idle calls, told of
// each hit and each sample file through the notify port.
std::string uiDescription() {
    std::ostringstream out;
    // The portNotification tells the host to send the notify port's atom events to the UI.
    out << "\n<" << kUiUri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary <" << kUiBinaryName << "> ;\n"
        << "    lv2:optionalFeature ui:idleInterface, ui:parent, ui:resize, ui:touch, opts:options, urid:map ;\n"
        << "    lv2:extensionData ui:idleInterface, ui:showInterface, ui:resize ;\n"
        << "    ui:portNotification [\n"
        << "        ui:plugin <" << kPluginUri << "> ;\n"
        << "        lv2:symbol \"notify\" ;\n"
        << "        ui:protocol atom:eventTransfer\n"
        << "    ] .\n";
    return out.str();
}

std::string manifest(const std::vector<Preset>& presets) {
    std::ostringstream out;
    out << kPrefixes << "<" << kPluginUri << ">\n"
        << "    a lv2:Plugin, lv2:InstrumentPlugin ;\n"
        << "    lv2:binary <" << kBinaryName << "> ;\n"
        << "    rdfs:seeAlso <" << kPluginTurtle << "> .\n";
    for (const Preset& preset : presets)
        out << "\n" << uriOf(preset.fragment) << "\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << kPluginUri << "> ;\n"
            << "    rdfs:label " << quoted(preset.label) << " ;\n"
            << "    rdfs:seeAlso <" << kPresetTurtle << "> .\n";
    if (kWithUi) out << uiDescription();
    return out.str();
}

// Port indices come from the FixedPort enum. The text ends after a closing bracket with no
// separator, so each knobPort string can continue the same lv2:port list with " , [".
std::string fixedPorts() {
    std::ostringstream out;
    out << "    lv2:port [\n"
           "        a lv2:InputPort, atom:AtomPort ;\n"
           "        atom:bufferType atom:Sequence ;\n"
           "        atom:supports midi:MidiEvent, patch:Message, time:Position ;\n"
           "        lv2:designation lv2:control ;\n"
           "        lv2:index "
        << kControlPort
        << " ;\n"
           "        lv2:symbol \"midi_in\" ;\n"
           "        lv2:name \"MIDI IN\"\n"
           "    ] , [\n"
           "        a lv2:OutputPort, lv2:AudioPort ;\n"
           "        lv2:index "
        << kLeftOutPort
        << " ;\n"
           "        lv2:symbol \"out_left\" ;\n"
           "        lv2:name \"LEFT\" ;\n"
           "        pg:group "
        << uriOf("out")
        << " ;\n"
           "        lv2:designation pg:left\n"
           "    ] , [\n"
           "        a lv2:OutputPort, lv2:AudioPort ;\n"
           "        lv2:index "
        << kRightOutPort
        << " ;\n"
           "        lv2:symbol \"out_right\" ;\n"
           "        lv2:name \"RIGHT\" ;\n"
           "        pg:group "
        << uriOf("out")
        << " ;\n"
           "        lv2:designation pg:right\n"
           "    ] , [\n"
           "        a lv2:OutputPort, lv2:ControlPort ;\n"
           "        lv2:designation lv2:latency ;\n"
           "        lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
           "        units:unit units:frame ;\n"
           "        lv2:index "
        << kLatencyPort
        << " ;\n"
           "        lv2:symbol \"latency\" ;\n"
           "        lv2:name \"LATENCY\" ;\n"
           "        lv2:minimum 0 ;\n"
           "        lv2:maximum 4096\n"
           "    ] , [\n"
           "        a lv2:OutputPort, atom:AtomPort ;\n"
           "        atom:bufferType atom:Sequence ;\n"
           "        atom:supports patch:Message ;\n"
           "        lv2:designation lv2:control ;\n"
           "        rsz:minimumSize 16384 ;\n"
           "        lv2:index "
        << kNotifyPort
        << " ;\n"
           "        lv2:symbol \"notify\" ;\n"
           "        lv2:name \"NOTIFY\" ;\n"
           "        rdfs:comment \"The sample files as patch:Set messages, and a Hit of its drum for every note-on\"\n"
           "    ] , [\n"
           "        a lv2:InputPort, lv2:ControlPort ;\n"
           "        lv2:index "
        << kChannelPort
        << " ;\n"
           "        lv2:symbol \"channel\" ;\n"
           "        lv2:name \"MIDI CHANNEL\" ;\n"
           "        pg:group "
        << uriOf("kit")
        << " ;\n"
           "        lv2:default 0 ;\n"
           "        lv2:minimum 0 ;\n"
           "        lv2:maximum "
        << kMaxChannel
        << " ;\n"
           "        lv2:portProperty lv2:integer, lv2:enumeration ;\n"
           "        lv2:scalePoint [ rdfs:label \"OMNI\" ; rdf:value 0 ]";
    // The channel port gets scale points OMNI for 0, then one for each channel number 1 to 16.
    for (int c = 1; c <= kMaxChannel; ++c)
        out << " ;\n        lv2:scalePoint [ rdfs:label \"" << c << "\" ; rdf:value " << c << " ]";
    out << "\n    ]";
    return out.str();
}

// The caller passes the index, and the string opens with " , [" to continue the list that
// fixedPorts began.
std::string knobPort(const KnobPort& port, const std::vector<PortGroup>& groups, std::uint32_t index) {
    // A choice port's values are positions: integers.
    const auto value = [&](float v) {
        // Choice values are cast to int. They are already whole numbers, since the minimum is 0,
        // the maximum is count - 1 and the default comes from choiceIndex.
        return port.isChoice() ? std::to_string(static_cast<int>(v)) : number(v);
    };
    std::ostringstream out;
    out << " , [\n"
        << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(port.symbol) << " ;\n"
        << "        lv2:name " << quoted(port.info->name) << " ;\n"
        << "        pg:group " << uriOf(groups[port.group].symbol) << " ;\n"
        << "        lv2:default " << value(port.defaultValue()) << " ;\n"
        << "        lv2:minimum " << value(port.minimum()) << " ;\n"
        << "        lv2:maximum " << value(port.maximum());
    if (port.isChoice()) {
        out << " ;\n        lv2:portProperty lv2:integer, lv2:enumeration";
        // Scale point i carries rdf:value i, the same position that engineValue divides by count -
        // 1.
        for (int i = 0; i < port.info->choiceCount; ++i)
            out << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(port.info->choices[i])
                << " ; rdf:value " << i << " ]";
    }
    out << "\n    ]";
    return out.str();
}

std::string pluginDescription(zell::Engine& engine, const std::string& version) {
    // "1.2.0": the minor and micro versions hosts compare for updates.
    int major = 0, minor = 0, micro = 0;
    // All three numbers must parse: "1.2" throws. Text after the micro number is not checked. Only
    // the minor and micro numbers are written.
    if (std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &micro) != 3)
        throw std::runtime_error("the plug-in's version \"" + version + "\" is not MAJOR.MINOR.MICRO");
    const std::vector<PortGroup> groups = portGroups(engine);
    std::ostringstream out;
    out << kPrefixes;
    // Each sample voice's file is a patch parameter with a path range, labelled with its drum's
    // name plus " FILE".
    for (int k = 0; k < kSampleVoices; ++k)
        out << "<" << kSampleFileUris[k] << ">\n"
            << "    a lv2:Parameter ;\n"
            << "    rdfs:label " << quoted(std::string(engine.drumName(zell::kSample1 + k)) + " FILE") << " ;\n"
            << "    rdfs:comment \"The sound file the voice plays: WAV, FLAC, AIFF, Ogg\" ;\n"
            << "    rdfs:range atom:Path .\n\n";
    out << uriOf("out") << "\n"
        << "    a pg:StereoGroup, pg:OutputGroup ;\n"
        << "    lv2:symbol \"out\" ;\n"
        << "    lv2:name \"OUT\" ;\n"
        << "    rdfs:label \"OUT\" .\n\n";
    // Writes one group node for each PortGroup, using the same symbols that uriOf gives each knob
    // port's pg:group.
    for (const PortGroup& group : groups)
        out << uriOf(group.symbol) << "\n"
            << "    a pg:Group ;\n"
            << "    lv2:symbol " << quoted(group.symbol) << " ;\n"
            // Ardour shows a group's rdfs:label, jalv.gtk3 its lv2:name.
            << "    lv2:name " << quoted(group.label) << " ;\n"
            << "    rdfs:label " << quoted(group.label) << " .\n\n";
    out << "<" << kPluginUri << ">\n"
        << "    a lv2:Plugin, lv2:InstrumentPlugin, doap:Project ;\n"
        << "    doap:name " << quoted(engine.name()) << " ;\n"
        << "    rdfs:comment " << quoted(engine.description()) << " ;\n"
        << "    doap:license <http://opensource.org/licenses/MIT> ;\n"
        << "    doap:maintainer [ a foaf:Person ; foaf:name \"The KORRAVELLIN developers\" ] ;\n"
        << "    lv2:minorVersion " << minor << " ;\n"
        << "    lv2:microVersion " << micro << " ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, log:log, work:schedule ;\n"
        << "    lv2:extensionData work:interface, state:interface ;\n"
        << "    pg:mainOutput " << uriOf("out") << " ;\n"
        << (kWithUi ? std::string("    ui:ui <") + kUiUri + "> ;\n" : std::string())
        << "    patch:writable <" << kSampleFileUris[0] << ">, <" << kSampleFileUris[1] << "> ;\n"
        << "    patch:readable <" << kSampleFileUris[0] << ">, <" << kSampleFileUris[1] << "> ;\n"
        << fixedPorts();
    // Indices count up from kFirstKnobPort in knobPorts order, the same order the plug-in serves,
    // so knob port i gets index kFirstKnobPort + i.
    std::uint32_t index = kFirstKnobPort;
    for (const KnobPort& port : knobPorts(engine)) out << knobPort(port, groups, index++);
    // The final " ." closes the plug-in subject that began with its URI.
    out << " .\n";
    return out.str();
}

// "kits/dub-echo.json" → "preset-dub-echo"
std::string presetFragment(const std::string& file) {
    // Takes the file's stem and lower-cases it, turning other characters into '-'. So "kits/Dub
    // Echo.json" becomes "preset-dub-echo", and two kits whose stems differ only this way share a
    // fragment.
    std::string fragment = "preset-";
    for (const char c : std::filesystem::path(file).stem().string())
        fragment += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    return fragment;
}

// Loads the kit by resolving its knob names against the engine's own tables. Kits with moves and
// kits with no name both throw, which stops the whole run.
Preset presetOf(zell::Engine& engine, const std::string& file, const std::string& bundle) {
    const zelldev::KnobDirectory directory(engine);
    const zelldev::Kit kit = zelldev::loadKit(file, directory);
    if (!kit.moves.empty()) throw std::runtime_error(file + ": a preset has no automation");
    if (kit.name.empty()) throw std::runtime_error(file + ": a factory kit needs a \"name\"");

    // The engine's value of every knob: defaults, then the kit's.
    std::vector<std::vector<float>> values(engine.drumCount() + 1);
    values[0].resize(engine.knobCount());
    for (int k = 0; k < engine.knobCount(); ++k) values[0][k] = engine.knobs()[k].defaultValue;
    for (int d = 0; d < engine.drumCount(); ++d)
        for (int k = 0; k < engine.drumKnobCount(d); ++k)
            values[d + 1].push_back(engine.drumKnobs(d)[k].defaultValue);
    // Each setting overwrites its knob's default. A knob set twice keeps the later value.
    for (const zelldev::KnobSetting& setting : kit.settings)
        values[setting.knob.drum + 1][setting.knob.knob] = setting.value;

    Preset preset{presetFragment(file), kit.name, kit.comment, {}, {}};
    for (const KnobPort& port : knobPorts(engine)) {
        const float value = values[port.drum + 1][port.knob];
        // Choice knobs are stored as positions, the same units the port uses. Plain knobs keep the
        // engine value.
        preset.portValues.push_back(
            port.isChoice() ? static_cast<float>(zell::choiceIndex(value, port.info->choiceCount)) : value);
    }
    // The FILE choice names one of the bundle's own samples.
    const zell::SampleLibrary& library = zell::sampleLibrary();
    for (int k = 0; k < kSampleVoices; ++k) {
        // The FILE knob has no port but is still in the value table. Knob 0 of each sample drum is
        // its FILE list, the same knob defaultSampleFiles reads.
        const float value = values[zell::kSample1 + k + 1][0];
        const std::string& path = library.paths[static_cast<std::size_t>(zell::choiceIndex(value, library.count()))];
        // The library paths lie under the bundle, since createEngine fixed the sample list from
        // <bundle>/samples. So "<bundle>/samples/F" becomes "samples/F".
        preset.sampleFiles[k] = std::filesystem::path(path).lexically_relative(bundle).generic_string();
    }
    return preset;
}

// Writes each preset's full state: both sample files inside state:state, then one lv2:port entry
// per knob port.
std::string presetDescriptions(zell::Engine& engine, const std::vector<Preset>& presets) {
    const std::vector<KnobPort> ports = knobPorts(engine);
    std::ostringstream out;
    out << kPrefixes;
    for (const Preset& preset : presets) {
        out << uriOf(preset.fragment) << "\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo <" << kPluginUri << "> ;\n"
            << "    rdfs:label " << quoted(preset.label) << " ;\n";
        if (!preset.comment.empty()) out << "    rdfs:comment " << quoted(preset.comment) << " ;\n";
        out << "    state:state [\n";
        // The last voice ends its line without " ;", so the state block closes cleanly.
        for (int k = 0; k < kSampleVoices; ++k)
            out << "        <" << kSampleFileUris[k] << "> <" << preset.sampleFiles[k] << ">"
                << (k + 1 < kSampleVoices ? " ;\n" : "\n");
        out << "    ]";
        // Pairs each value with a port by index alone, which assumes portValues was built from the
        // same knobPorts order.
        for (std::size_t i = 0; i < ports.size(); ++i) {
            const float value = preset.portValues[i];
            out << " ;\n    lv2:port [ lv2:symbol " << quoted(ports[i].symbol) << " ; pset:value "
                << number(value) << " ]";
        }
        out << " .\n\n";
    }
    return out.str();
}

// Binary mode leaves newlines untranslated. The stream is checked after close, so a failed final
// flush also throws.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) throw std::runtime_error(path + ": cannot write");
}

}  // namespace

}  // namespace korravellin_lv2

int main(int argc, char** argv) {
    using namespace korravellin_lv2;
    // Exit status 2 is for usage errors, 1 for any thrown failure and 0 for success.
    if (argc < 2) {
        std::cerr << "usage: korravellin_turtle BUNDLE_DIR [KIT.json ...]\n";
        return 2;
    }
    try {
        std::string bundle = std::filesystem::absolute(argv[1]).lexically_normal().string();
        // lexically_normal keeps a trailing slash, for example "dir/". The slash is dropped so
        // later paths join with a single '/', but a bare "/" is kept.
        if (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
        // Decodes with the sndfile services. This first engine fixes the sample list from the
        // bundle's samples, and presetOf then reads that list.
        const auto engine = createEngine(bundle, &zellhost::sndfileServices());
        std::vector<Preset> presets;
        // Every preset is built before any file is written, so a bad kit leaves the files
        // untouched by this run.
        for (int i = 2; i < argc; ++i) presets.push_back(presetOf(*engine, argv[i], bundle));
        // The files are written in this order, and a failed write throws before the later ones are
        // written.
        writeFile(bundle + "/manifest.ttl", manifest(presets));
        writeFile(bundle + "/" + kPluginTurtle, pluginDescription(*engine, pluginVersion(bundle)));
        writeFile(bundle + "/" + kPresetTurtle, presetDescriptions(*engine, presets));
    } catch (const std::exception& error) {
        std::cerr << "korravellin_turtle: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
