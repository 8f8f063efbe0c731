// Writes the bundle's manifest.ttl and korravellin.ttl from a live engine's
// own knob tables, so the description can never disagree with the plug-in.
//
//   korravellin_turtle BUNDLE_DIR [USER_SAMPLE_DIR]
//
// The FILE knobs' choices are the samples the plug-in will list: the
// bundle's own (BUNDLE_DIR/samples), then those of USER_SAMPLE_DIR if given.
#include <charconv>
#include <stdexcept>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/sndfile_decoder.hpp"
#include "lv2/kit_engine.hpp"
#include "lv2/port_layout.hpp"

namespace korravellin_lv2 {

namespace {

// The shortest text that reads back as the same float, always as a decimal.
std::string number(float value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    std::string out(text, result.ptr);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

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

const char kPrefixes[] =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi: <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

std::string manifest() {
    std::ostringstream out;
    out << kPrefixes << "<" << kPluginUri << ">\n"
        << "    a lv2:Plugin, lv2:InstrumentPlugin ;\n"
        << "    lv2:binary <" << kBinaryName << "> ;\n"
        << "    rdfs:seeAlso <" << kPluginTurtle << "> .\n";
    return out.str();
}

std::string fixedPorts() {
    return "    lv2:port [\n"
           "        a lv2:InputPort, atom:AtomPort ;\n"
           "        atom:bufferType atom:Sequence ;\n"
           "        atom:supports midi:MidiEvent ;\n"
           "        lv2:designation lv2:control ;\n"
           "        lv2:index 0 ;\n"
           "        lv2:symbol \"midi_in\" ;\n"
           "        lv2:name \"MIDI IN\"\n"
           "    ] , [\n"
           "        a lv2:OutputPort, lv2:AudioPort ;\n"
           "        lv2:index 1 ;\n"
           "        lv2:symbol \"out_left\" ;\n"
           "        lv2:name \"LEFT\"\n"
           "    ] , [\n"
           "        a lv2:OutputPort, lv2:AudioPort ;\n"
           "        lv2:index 2 ;\n"
           "        lv2:symbol \"out_right\" ;\n"
           "        lv2:name \"RIGHT\"\n"
           "    ] , [\n"
           "        a lv2:OutputPort, lv2:ControlPort ;\n"
           "        lv2:designation lv2:latency ;\n"
           "        lv2:portProperty lv2:reportsLatency, lv2:integer ;\n"
           "        lv2:index 3 ;\n"
           "        lv2:symbol \"latency\" ;\n"
           "        lv2:name \"LATENCY\" ;\n"
           "        lv2:minimum 0 ;\n"
           "        lv2:maximum 4096\n"
           "    ] , [\n"
           "        a lv2:OutputPort, atom:AtomPort ;\n"
           "        atom:bufferType atom:Sequence ;\n"
           "        lv2:designation lv2:control ;\n"
           "        lv2:index 4 ;\n"
           "        lv2:symbol \"notify\" ;\n"
           "        lv2:name \"NOTIFY\"\n"
           "    ]";
}

std::string knobPort(const KnobPort& port, std::uint32_t index) {
    // A choice port's values are positions: integers.
    const auto value = [&](float v) {
        return port.isChoice() ? std::to_string(static_cast<int>(v)) : number(v);
    };
    std::ostringstream out;
    out << " , [\n"
        << "        a lv2:InputPort, lv2:ControlPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted(port.symbol) << " ;\n"
        << "        lv2:name " << quoted(port.info->name) << " ;\n"
        << "        lv2:default " << value(port.defaultValue()) << " ;\n"
        << "        lv2:minimum " << value(port.minimum()) << " ;\n"
        << "        lv2:maximum " << value(port.maximum());
    if (port.isChoice()) {
        out << " ;\n        lv2:portProperty lv2:integer, lv2:enumeration";
        for (int i = 0; i < port.info->choiceCount; ++i)
            out << " ;\n        lv2:scalePoint [ rdfs:label " << quoted(port.info->choices[i])
                << " ; rdf:value " << i << " ]";
    }
    out << "\n    ]";
    return out.str();
}

std::string pluginDescription(zell::Engine& engine) {
    std::ostringstream out;
    out << kPrefixes << "<" << kPluginUri << ">\n"
        << "    a lv2:Plugin, lv2:InstrumentPlugin ;\n"
        << "    doap:name " << quoted(engine.name()) << " ;\n"
        << "    rdfs:comment " << quoted(engine.description()) << " ;\n"
        << "    lv2:requiredFeature urid:map ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, log:log, work:schedule ;\n"
        << "    lv2:extensionData work:interface ;\n"
        << fixedPorts();
    std::uint32_t index = kFirstKnobPort;
    for (const KnobPort& port : knobPorts(engine)) out << knobPort(port, index++);
    out << " .\n";
    return out.str();
}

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
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: korravellin_turtle BUNDLE_DIR [USER_SAMPLE_DIR]\n";
        return 2;
    }
    try {
        const std::string bundle = argv[1];
        const auto engine =
            createEngine(bundleSampleDir(bundle), argc > 2 ? argv[2] : "", &zellhost::sndfileServices());
        writeFile(bundle + "/manifest.ttl", manifest());
        writeFile(bundle + "/" + kPluginTurtle, pluginDescription(*engine));
    } catch (const std::exception& error) {
        std::cerr << "korravellin_turtle: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
