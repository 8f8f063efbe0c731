// The LV2 instrument through a lilv host: its ports against the engine's own
// tables, its 48 kHz output against `zelldev render` of the same notes and
// kit, and its timing and spectrum at other host rates.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "host/plugin_host.hpp"
#include "lv2/lv2_test_host.hpp"
#include "support/smf_writer.hpp"
#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using lv2test::Note;

// The engine's tables as the zell plug-in gives them, with the bundle's
// samples as its only sample folder (the tests run with an empty user folder).
zell::Engine& tableEngine() {
    static zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, KORRAVELLIN_LV2_BUNDLE "/samples", nullptr);
    static const zellhost::EnginePtr engine = plugin.createEngine();
    return *engine;
}

struct ExpectedPort {
    std::string name;
    float minimum, maximum, defaultValue;
    std::vector<std::string> choices;
};

std::vector<ExpectedPort> expectedKnobPorts() {
    std::vector<ExpectedPort> ports;
    auto add = [&](const zell::KnobInfo& knob) {
        if (knob.kind != zell::KnobKind::Choice) {
            ports.push_back({knob.name, 0.0f, 1.0f, knob.defaultValue, {}});
            return;
        }
        // A choice port holds the position of its choice.
        const int last = knob.choiceCount - 1;
        ExpectedPort port{knob.name, 0.0f, static_cast<float>(last),
                          std::round(knob.defaultValue * static_cast<float>(last)), {}};
        for (int i = 0; i < knob.choiceCount; ++i) port.choices.emplace_back(knob.choices[i]);
        ports.push_back(port);
    };
    zell::Engine& engine = tableEngine();
    for (int k = 0; k < engine.knobCount(); ++k) add(engine.knobs()[k]);
    for (int d = 0; d < engine.drumCount(); ++d)
        for (int k = 0; k < engine.drumKnobCount(d); ++k) add(engine.drumKnobs(d)[k]);
    return ports;
}

std::string text(const LilvNode* node) { return node != nullptr ? lilv_node_as_string(node) : ""; }

TEST(Lv2Ports, FollowTheEngineTables) {
    lv2test::World world;
    const LilvPlugin* plugin = world.plugin();
    const std::vector<ExpectedPort> expected = expectedKnobPorts();
    ASSERT_EQ(expected.size(), 77u);  // ten globals and 67 drum knobs
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), 4 + expected.size());

    const LilvNode* audio = world.uri(LV2_CORE__AudioPort);
    const LilvNode* output = world.uri(LV2_CORE__OutputPort);
    const LilvNode* atom = world.uri(LV2_ATOM__AtomPort);
    const LilvNode* midi = world.uri(LV2_MIDI__MidiEvent);
    const LilvPort* midiIn = lilv_plugin_get_port_by_index(plugin, 0);
    EXPECT_TRUE(lilv_port_is_a(plugin, midiIn, atom));
    EXPECT_TRUE(lilv_port_supports_event(plugin, midiIn, midi));
    for (std::uint32_t i : {1u, 2u}) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, audio) && lilv_port_is_a(plugin, port, output)) << i;
    }
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), 3u);

    std::vector<float> minimum(4 + expected.size()), maximum(minimum.size()), defaults(minimum.size());
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    std::set<std::string> symbols;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const auto index = static_cast<std::uint32_t>(4 + k);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(text(name), expected[k].name);
        lilv_node_free(name);
        symbols.insert(text(lilv_port_get_symbol(plugin, port)));
        EXPECT_EQ(minimum[index], expected[k].minimum) << expected[k].name;
        EXPECT_EQ(maximum[index], expected[k].maximum) << expected[k].name;
        EXPECT_EQ(defaults[index], expected[k].defaultValue) << expected[k].name;

        std::vector<std::string> labels(expected[k].choices.size());
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        LILV_FOREACH(scale_points, i, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
            ASSERT_TRUE(value >= 0 && value < labels.size() && value == std::floor(value)) << expected[k].name;
            labels[static_cast<std::size_t>(value)] = text(lilv_scale_point_get_label(point));
        }
        EXPECT_EQ(points != nullptr ? lilv_scale_points_size(points) : 0u, expected[k].choices.size());
        lilv_scale_points_free(points);
        EXPECT_EQ(labels, expected[k].choices) << expected[k].name;
    }
    EXPECT_EQ(symbols.size(), expected.size());  // no symbol twice
    for (const char* symbol : {"carpet", "wishes", "bd_m_tune", "sd_a_snappy", "oh_decay", "s2_file"})
        EXPECT_TRUE(symbols.count(symbol)) << symbol;
    EXPECT_EQ(text(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, 4 + 10))),
              "bd_m_tune");
}

// Notes on every drum, some alone, some together, some on consecutive frames,
// with rests long enough for voices to die inside a block.
std::vector<Note> grooveNotes() {
    const int notes[] = {36, 35, 38, 40, 39, 54, 42, 46, 56, 49, 60, 61, 37, 51, 44, 41};
    std::vector<Note> groove;
    long frame = 3;
    for (int i = 0; i < 40; ++i) {
        groove.push_back({frame, notes[i % 16], 30 + (i * 37) % 98});
        if (i % 7 == 3) groove.push_back({frame, notes[(i + 5) % 16], 100});
        if (i % 5 == 1) groove.push_back({frame + 1, notes[(i + 9) % 16], 64});
        frame += 517 + (i * 1031) % 6011;
    }
    return groove;
}

// A MIDI file that puts each note on the same 48 kHz frame: 24000 ticks a
// quarter at 120 BPM is one tick a frame.
std::string midiFileOf(const std::vector<Note>& notes, long end) {
    testsupport::SmfTrack track;
    track.tempo(0, 500000);
    for (const Note& note : notes) track.noteOn(static_cast<std::uint32_t>(note.frame), 9, note.note, note.velocity);
    track.endAt(static_cast<std::uint32_t>(end));
    return testsupport::standardMidiFile(0, 24000, {track});
}

constexpr double kTailSeconds = 1.5;

// The same kit twice: as a zelldev kit file and as control port values.
const char kKitJson[] = R"({
  "global": { "LAMP": "HALL", "SMOKE": 0.5, "CARPET": 0.4, "SAND": 0.2 },
  "drums": { "CLAP": { "RUB": "LAMP" }, "BD.M": { "LEVEL": 0.9 }, "CYM": { "RUB": "DRY" } }
})";

void setKit(lv2test::Instance& instance) {
    instance.control("lamp") = 1;  // HALL
    instance.control("smoke") = 0.5f;
    instance.control("carpet") = 0.4f;
    instance.control("sand") = 0.2f;
    instance.control("clap_rub") = 1;  // LAMP
    instance.control("bd_m_level") = 0.9f;
    instance.control("cym_rub") = 0;
}

struct Render48 {
    testsupport::Wav zelldev;
    std::vector<float> left, right;  // the plug-in's, latency removed
};

const Render48& render48() {
    static const Render48 render = [] {
        const std::vector<Note> notes = grooveNotes();
        const long end = notes.back().frame + 1;
        testsupport::TempDir dir;
        testsupport::writeFile(dir / "groove.mid", midiFileOf(notes, end));
        testsupport::writeFile(dir / "kit.json", kKitJson);
        Render48 result;
        result.zelldev = testsupport::renderWav(
            {dir / "groove.mid", "--kit", dir / "kit.json", "--tail", std::to_string(kTailSeconds)},
            dir / "groove.wav");

        lv2test::World world;
        lv2test::Instance instance(world, 48000);
        setKit(instance);
        const long latency = 23;
        instance.play(notes, result.zelldev.frames() + latency, {1, 7, 24, 25, 512});
        EXPECT_EQ(instance.control("latency"), latency);
        result.left.assign(instance.left.begin() + latency, instance.left.end());
        result.right.assign(instance.right.begin() + latency, instance.right.end());
        return result;
    }();
    return render;
}

TEST(Lv2Playing, At48kHzIsZelldevRenderBitForBit) {
    const Render48& render = render48();
    const testsupport::Wav& reference = render.zelldev;
    ASSERT_GT(reference.frames(), 48000);
    ASSERT_EQ(static_cast<long>(render.left.size()), reference.frames());
    ASSERT_GT(reference.peak(), 0.1f);
    long differing = 0;
    for (long k = 0; k < reference.frames(); ++k) {
        if (std::memcmp(&render.left[k], &reference.left[k], sizeof(float)) != 0 ||
            std::memcmp(&render.right[k], &reference.right[k], sizeof(float)) != 0) {
            if (differing++ == 0)
                ADD_FAILURE() << "first difference at frame " << k << ": " << render.left[k] << " vs "
                              << reference.left[k];
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
