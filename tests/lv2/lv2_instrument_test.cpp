// The LV2 instrument through a lilv host: its ports against the engine's own
// tables, its 48 kHz output against `zelldev render` of the same notes and
// kit, and its timing and spectrum at other host rates.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <complex>
#include <cstring>
#include <iostream>
#include <limits>
#include <set>

#include "cross/cross_compare.hpp"
#include "host/plugin_host.hpp"
#include "lv2/lv2_test_host.hpp"
#include "support/allocation_counter.hpp"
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
    std::string symbol, name, group;
    float minimum, maximum, defaultValue;
    std::vector<std::string> choices;
};

// What the tables say, in their order: a FILE list has no port (the voice's
// file is a path parameter), every other knob has one.
std::vector<ExpectedPort> expectedKnobPorts() {
    std::vector<ExpectedPort> ports;
    auto lower = [](std::string text) {
        for (char& c : text) c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
        return text;
    };
    auto add = [&](const zell::KnobInfo& knob, const std::string& prefix, const std::string& group) {
        const std::string symbol = lower(prefix + (prefix.empty() ? knob.name : knob.shortName));
        if (knob.kind != zell::KnobKind::Choice) {
            ports.push_back({symbol, knob.name, group, 0.0f, 1.0f, knob.defaultValue, {}});
            return;
        }
        // A choice port holds the position of its choice.
        const int last = knob.choiceCount - 1;
        ExpectedPort port{symbol, knob.name, group, 0.0f, static_cast<float>(last),
                          std::round(knob.defaultValue * static_cast<float>(last)), {}};
        for (int i = 0; i < knob.choiceCount; ++i) port.choices.emplace_back(knob.choices[i]);
        ports.push_back(port);
    };
    zell::Engine& engine = tableEngine();
    for (int k = 0; k < engine.knobCount(); ++k) add(engine.knobs()[k], "", "KIT");
    for (int d = 0; d < engine.drumCount(); ++d)
        for (int k = 0; k < engine.drumKnobCount(d); ++k)
            if (std::string(engine.drumKnobs(d)[k].shortName) != "FILE")
                add(engine.drumKnobs(d)[k], std::string(engine.drumShortName(d)) + "_", engine.drumName(d));
    return ports;
}

std::string text(const LilvNode* node) { return node != nullptr ? lilv_node_as_string(node) : ""; }

// The label of the group a port belongs to, "" for none.
std::string groupLabel(lv2test::World& world, const LilvPlugin* plugin, const LilvPort* port) {
    LilvNodes* groups = lilv_port_get_value(plugin, port, world.uri("http://lv2plug.in/ns/ext/port-groups#group"));
    std::string label;
    if (groups != nullptr && lilv_nodes_size(groups) == 1) {
        LilvNode* found = lilv_world_get(world.get(), lilv_nodes_get_first(groups), world.uri(LILV_NS_RDFS "label"), nullptr);
        label = text(found);
        lilv_node_free(found);
    }
    lilv_nodes_free(groups);
    return label;
}

constexpr std::uint32_t kFixedPorts = 6;

TEST(Lv2Ports, FollowTheEngineTablesGroupedByDrum) {
    lv2test::World world;
    const LilvPlugin* plugin = world.plugin();
    const std::vector<ExpectedPort> expected = expectedKnobPorts();
    ASSERT_EQ(expected.size(), 75u);  // ten globals and 65 drum knobs
    ASSERT_EQ(lilv_plugin_get_num_ports(plugin), kFixedPorts + expected.size());

    const LilvNode* audio = world.uri(LV2_CORE__AudioPort);
    const LilvNode* output = world.uri(LV2_CORE__OutputPort);
    const LilvNode* input = world.uri(LV2_CORE__InputPort);
    const LilvNode* atom = world.uri(LV2_ATOM__AtomPort);
    const LilvNode* midi = world.uri(LV2_MIDI__MidiEvent);
    const LilvNode* patchMessage = world.uri(LV2_PATCH__Message);
    const LilvPort* control = lilv_plugin_get_port_by_index(plugin, lv2test::kControlPort);
    EXPECT_TRUE(lilv_port_is_a(plugin, control, atom) && lilv_port_is_a(plugin, control, input));
    EXPECT_TRUE(lilv_port_supports_event(plugin, control, midi));
    EXPECT_TRUE(lilv_port_supports_event(plugin, control, patchMessage));
    const LilvPort* notify = lilv_plugin_get_port_by_index(plugin, lv2test::kNotifyPort);
    EXPECT_TRUE(lilv_port_is_a(plugin, notify, atom) && lilv_port_is_a(plugin, notify, output));
    EXPECT_TRUE(lilv_port_supports_event(plugin, notify, patchMessage));
    EXPECT_EQ(text(lilv_port_get_symbol(plugin, notify)), "notify");
    EXPECT_EQ(lilv_plugin_get_port_by_designation(plugin, output, world.uri(LV2_CORE__control)), notify);
    for (std::uint32_t i : {1u, 2u}) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, audio) && lilv_port_is_a(plugin, port, output)) << i;
        EXPECT_EQ(groupLabel(world, plugin, port), "OUT");
    }
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), 3u);

    std::vector<float> minimum(kFixedPorts + expected.size()), maximum(minimum.size()), defaults(minimum.size());
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    // The MIDI channel: omni by default, else one of sixteen.
    const LilvPort* channel = lilv_plugin_get_port_by_index(plugin, 5);
    EXPECT_EQ(text(lilv_port_get_symbol(plugin, channel)), "channel");
    EXPECT_EQ(defaults[5], 0.0f);
    EXPECT_EQ(maximum[5], 16.0f);
    EXPECT_EQ(groupLabel(world, plugin, channel), "KIT");

    std::set<std::string> symbols;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        const auto index = static_cast<std::uint32_t>(kFixedPorts + k);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_EQ(text(name), expected[k].name);
        lilv_node_free(name);
        EXPECT_EQ(text(lilv_port_get_symbol(plugin, port)), expected[k].symbol);
        symbols.insert(expected[k].symbol);
        EXPECT_EQ(groupLabel(world, plugin, port), expected[k].group) << expected[k].symbol;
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
    for (const char* symbol : {"carpet", "wishes", "bd_m_tune", "sd_a_snappy", "oh_decay", "s2_pitch"})
        EXPECT_TRUE(symbols.count(symbol)) << symbol;
    EXPECT_EQ(lilv_plugin_get_port_by_symbol(plugin, world.keep(lilv_new_string(world.get(), "s1_file"))), nullptr);
    EXPECT_EQ(text(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, kFixedPorts + 10))),
              "bd_m_tune");
}

// The sample voices' files are path parameters hosts show with a file dialog.
TEST(Lv2Ports, EachSampleVoiceHasAWritableFileParameter) {
    lv2test::World world;
    const LilvPlugin* plugin = world.plugin();
    ASSERT_GT(lilv_plugin_get_num_ports(plugin), 0u);  // lilv reads the description on first use
    const LilvNode* writable = world.uri(LV2_PATCH__writable);
    const LilvNode* readable = world.uri(LV2_PATCH__readable);
    LilvNodes* written = lilv_world_find_nodes(world.get(), lilv_plugin_get_uri(plugin), writable, nullptr);
    LilvNodes* read = lilv_world_find_nodes(world.get(), lilv_plugin_get_uri(plugin), readable, nullptr);
    for (int k = 0; k < 2; ++k) {
        const LilvNode* file = world.uri(lv2test::kSampleFileUris[k]);
        EXPECT_TRUE(lilv_nodes_contains(written, file)) << k;
        EXPECT_TRUE(lilv_nodes_contains(read, file)) << k;
        LilvNode* range = lilv_world_get(world.get(), file, world.uri(LILV_NS_RDFS "range"), nullptr);
        EXPECT_EQ(text(range), LV2_ATOM__Path);
        lilv_node_free(range);
        LilvNode* label = lilv_world_get(world.get(), file, world.uri(LILV_NS_RDFS "label"), nullptr);
        EXPECT_EQ(text(label), "SAMPLE " + std::to_string(k + 1) + " FILE");
        lilv_node_free(label);
    }
    lilv_nodes_free(written);
    lilv_nodes_free(read);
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
#ifdef KORRAVELLIN_REFERENCE_ZELLDEV
    testsupport::Wav reference;  // the reference build's zelldev, same samples
#endif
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
#ifdef KORRAVELLIN_REFERENCE_ZELLDEV
        const testsupport::ProgramResult run = testsupport::runProgram(
            {KORRAVELLIN_REFERENCE_ZELLDEV, "render", dir / "groove.mid", "--kit", dir / "kit.json", "--tail",
             std::to_string(kTailSeconds), "--primary", KORRAVELLIN_LV2_BUNDLE "/samples", "-o",
             dir / "reference.wav"});
        EXPECT_EQ(run.status, 0) << run.err;
        if (run.status == 0) result.reference = testsupport::readWav(dir / "reference.wav");
#endif

        lv2test::World world;
        lv2test::Instance instance(world, 48000);
        setKit(instance);
        const long latency = 23;
        instance.moveTransport(1.0f);  // the song plays from its start, as zelldev renders it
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

#ifdef KORRAVELLIN_REFERENCE_ZELLDEV
// The device's instrument plays what the x86-64 build plays: its 48 kHz
// output against the reference build's zelldev render of the same notes and
// kit, from the same samples, within the cross builds' tolerance.
TEST(Lv2Playing, At48kHzMatchesTheReferenceBuild) {
    const Render48& render = render48();
    const testsupport::Wav& reference = render.reference;
    ASSERT_GT(reference.peak(), 0.1f);
    ASSERT_EQ(static_cast<long>(render.left.size()), reference.frames());
    const testsupport::LargestDifference largest =
        testsupport::largestDifference(render.left, render.right, reference.left, reference.right);
    std::cout << "largest difference Lv2At48kHz: " << largest.value << " at frame " << largest.frame << "\n";
    EXPECT_LE(largest.value, testsupport::kCrossTolerance) << "at frame " << largest.frame;
}
#endif

// run is the host's audio thread: nothing it does may allocate, with notes
// on every drum, a file chosen before and the resampler at work.
TEST(Lv2Playing, RunAllocatesNothing) {
    if (!testsupport::allocationCounting()) GTEST_SKIP() << "no allocation counter in this build";
    const std::vector<Note> notes = grooveNotes();
    const long total = notes.back().frame + 4800;
    for (const double rate : {48000.0, 44100.0, 96000.0, 8001.0}) {
        lv2test::World world;
        lv2test::Instance instance(world, rate);
        instance.setSampleFile(0, KORRAVELLIN_LV2_BUNDLE "/samples/crash.wav");
        instance.play({{10, 36, 100}}, 600, {512});  // the host maps its URIs on first use
        instance.left.reserve(instance.left.size() + total);
        instance.right.reserve(instance.right.size() + total);
        const std::vector<int> blocks = {1, 7, 24, 25, 512, 8192};
        const std::int64_t before = testsupport::threadAllocationCount();
        instance.play(notes, total, blocks);
        EXPECT_EQ(testsupport::threadAllocationCount() - before, 0) << rate << " Hz";
        EXPECT_GT(*std::max_element(instance.left.begin(), instance.left.end()), 0.01f);
    }
}

// ----------------------------------------------------------------- notify ----
// Each note-on is reported on the notify port as a Hit of the drum it plays,
// at the frame it was stamped (limited to its block as the note is), in time
// order, so a window can light that drum; a block without notes writes an
// empty sequence.
TEST(Lv2Notify, EachNoteOnIsReportedAsAHitOfTheDrumItPlays) {
    zell::Engine& engine = tableEngine();
    for (const double rate : {48000.0, 44100.0}) {
        lv2test::World world;
        lv2test::Instance instance(world, rate);
        instance.runBlock(256, {lv2test::atFrame(10, 35, 127), lv2test::atFrame(10, 38, 64), lv2test::atFrame(200, 42, 1)});
        instance.runBlock(256, {});
        instance.runBlock(128, {lv2test::atFrame(5, 60, 0), lv2test::atFrame(1000000, 49, 90), lv2test::atFrame(-7, 56, 100)});
        const std::vector<lv2test::Hit> expected = {
            {10, engine.drumForNote(35), 1.0f},
            {10, engine.drumForNote(38), 64.0f / 127.0f},
            {200, engine.drumForNote(42), 1.0f / 127.0f},
            // In time order, as a sequence must be, whatever order they came in.
            {512, engine.drumForNote(56), 100.0f / 127.0f},        // before the block: its first frame
            {512 + 127, engine.drumForNote(49), 90.0f / 127.0f},  // after it: its last
        };
        // A velocity of 0 is a note-off: no hit.
        ASSERT_EQ(instance.hits.size(), expected.size()) << rate;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(instance.hits[i].frame, expected[i].frame) << rate << " Hz, hit " << i;
            EXPECT_EQ(instance.hits[i].drum, expected[i].drum) << rate << " Hz, hit " << i;
            EXPECT_EQ(instance.hits[i].velocity, expected[i].velocity) << rate << " Hz, hit " << i;
        }
        EXPECT_EQ(instance.notifySequences, 3);
        EXPECT_EQ(instance.malformedNotifySequences, 0);
        EXPECT_EQ(instance.notifyOverruns, 0);
    }
}

// A host may offer little room: the hits that fit are written, the rest
// dropped, and the sequence stays whole and inside its room.
TEST(Lv2Notify, HitsBeyondTheRoomGivenAreDropped) {
    lv2test::World world;
    lv2test::Instance instance(world, 48000);
    const std::vector<lv2test::Event> burst = {lv2test::atFrame(1, 36), lv2test::atFrame(2, 38), lv2test::atFrame(3, 42), lv2test::atFrame(4, 46)};
    // A sequence header alone, then one hit's worth (a header, one event of
    // a time and an object with two properties: 16 + 8 + 8 + 8 + 2·24 bytes).
    for (const std::uint32_t room : {16u, 88u, 100u}) {
        instance.notifyCapacity = room;
        instance.hits.clear();
        instance.runBlock(64, burst);
        EXPECT_EQ(instance.hits.size(), room < 88 ? 0u : 1u) << room;
    }
    instance.notifyCapacity = lv2test::Instance::kNotifyBytes;
    instance.hits.clear();
    instance.runBlock(64, burst);
    EXPECT_EQ(instance.hits.size(), burst.size());
    EXPECT_EQ(instance.malformedNotifySequences, 0);
    EXPECT_EQ(instance.notifyOverruns, 0);
}

// ------------------------------------------------------------ event times ----
// Whatever stamps a host writes, a note plays inside the block it arrives
// in, in time order: each case is played against a well-formed sequence of
// the notes it should mean, and must come out the same to the bit.

using lv2test::atBeat;
using lv2test::atFrame;
using lv2test::Event;

constexpr std::uint32_t kEventBlock = 512;

struct EventBlock {
    std::vector<Event> events;
    const char* unit = nullptr;  // the sequence's unit: none given
};

struct EventRender {
    std::vector<float> left, right;
    std::vector<lv2test::LogEntry> logged;
};

// Plays the blocks, then blocks without events up to `total` frames.
EventRender playBlocks(double rate, const std::vector<EventBlock>& blocks, long total) {
    lv2test::World world;
    lv2test::Instance instance(world, rate);
    long played = 0;
    for (const EventBlock& block : blocks) {
        instance.runBlock(kEventBlock, block.events, block.unit);
        played += kEventBlock;
    }
    for (; played < total; played += kEventBlock) instance.runBlock(kEventBlock, {});
    return {std::move(instance.left), std::move(instance.right), std::move(instance.logged)};
}

// The first frame at which two renders differ, or -1.
long firstDifference(const EventRender& a, const EventRender& b) {
    if (a.left.size() != b.left.size()) return 0;
    for (std::size_t k = 0; k < a.left.size(); ++k)
        if (std::memcmp(&a.left[k], &b.left[k], sizeof(float)) != 0 ||
            std::memcmp(&a.right[k], &b.right[k], sizeof(float)) != 0)
            return static_cast<long>(k);
    return -1;
}

// What follows the block under test: notes on later blocks, which must
// sound where they are stamped.
std::vector<EventBlock> withLaterNotes(std::vector<EventBlock> blocks) {
    blocks.push_back({{atFrame(100, 39)}});
    blocks.push_back({});
    blocks.push_back({{atFrame(0, 38, 70), atFrame(511, 46)}});
    return blocks;
}

constexpr long kEventTotal = 24000;

TEST(Lv2EventTimes, AStampOutsideItsBlockMovesOnlyItsOwnNote) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const struct {
        std::int64_t stamp;
        std::int64_t heardAt;  // the block's frame it must play on
    } cases[] = {
        {512, 511},     {1000000, 511}, {1000000000000, 511}, {kMax, 511},
        {kMax - 1, 511}, {-1, 0},       {-1000000, 0},        {kMin, 0},
    };
    for (const double rate : {48000.0, 44100.0}) {
        for (const auto& c : cases) {
            // The stray hat arrives between a kick and a snare.
            const EventRender heard = playBlocks(
                rate, withLaterNotes({{{atFrame(0, 36), atFrame(c.stamp, 42), atFrame(300, 38)}}}),
                kEventTotal);
            std::vector<Event> meant = {atFrame(0, 36), atFrame(300, 38)};
            meant.insert(c.heardAt == 0 ? meant.begin() + 1 : meant.end(), atFrame(c.heardAt, 42));
            const EventRender reference = playBlocks(rate, withLaterNotes({{meant}}), kEventTotal);
            ASSERT_GT(*std::max_element(reference.left.begin(), reference.left.end()), 0.1f);
            EXPECT_EQ(firstDifference(heard, reference), -1)
                << "stamp " << c.stamp << " at " << rate << " Hz";
        }
    }
}

TEST(Lv2EventTimes, NotesPlayInTimeOrderAndEqualStampsInArrivalOrder) {
    // The open hat and the closed hat on one frame: the one triggered last
    // chokes the other, so their order is heard.
    const EventRender reversed = playBlocks(
        48000, withLaterNotes({{{atFrame(400, 38), atFrame(200, 42), atFrame(50, 46), atFrame(50, 44),
                                 atFrame(0, 36)}}}),
        kEventTotal);
    const EventRender inOrder = playBlocks(
        48000, withLaterNotes({{{atFrame(0, 36), atFrame(50, 46), atFrame(50, 44), atFrame(200, 42),
                                 atFrame(400, 38)}}}),
        kEventTotal);
    const EventRender hatsSwapped = playBlocks(
        48000, withLaterNotes({{{atFrame(0, 36), atFrame(50, 44), atFrame(50, 46), atFrame(200, 42),
                                 atFrame(400, 38)}}}),
        kEventTotal);
    EXPECT_EQ(firstDifference(reversed, inOrder), -1);
    EXPECT_NE(firstDifference(hatsSwapped, inOrder), -1) << "the hats' order is not heard";
}

TEST(Lv2EventTimes, ABeatStampedSequenceIsRefusedWithOneWarningAndFrameStampsPlay) {
    // Stamps in beats need the host's tempo and position, which the
    // instrument is not given: such a sequence plays nothing and says so.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const EventBlock inBeats = {{atBeat(0.5, 42), atBeat(1e300, 38), atBeat(-1e300, 46), atBeat(nan, 49)},
                                LV2_UNITS__beat};
    const EventRender heard = playBlocks(
        48000, withLaterNotes({{{atFrame(10, 36)}}, inBeats, inBeats, {{atFrame(7, 39)}, LV2_UNITS__frame}}),
        kEventTotal);
    const EventRender reference =
        playBlocks(48000, withLaterNotes({{{atFrame(10, 36)}}, {}, {}, {{atFrame(7, 39)}}}), kEventTotal);
    EXPECT_EQ(firstDifference(heard, reference), -1);

    ASSERT_EQ(heard.logged.size(), 1u) << "one warning, not one per block";
    EXPECT_EQ(heard.logged[0].type, LV2_LOG__Warning);
    EXPECT_NE(heard.logged[0].text.find("beats"), std::string::npos) << heard.logged[0].text;
    EXPECT_TRUE(reference.logged.empty());
}

// Ardour 7 never writes the sequence's unit: it holds whatever the buffer
// held. Anything but beats is frames, and plays.
TEST(Lv2EventTimes, ASequenceWhoseUnitIsAnythingButBeatsPlaysInFrames) {
    const EventRender heard = playBlocks(
        48000, withLaterNotes({{{atFrame(10, 36), atFrame(300, 38)}, "urn:korravellin:test:left-over-bytes"}}),
        kEventTotal);
    const EventRender reference =
        playBlocks(48000, withLaterNotes({{{atFrame(10, 36), atFrame(300, 38)}}}), kEventTotal);
    ASSERT_GT(*std::max_element(reference.left.begin(), reference.left.end()), 0.1f);
    EXPECT_EQ(firstDifference(heard, reference), -1);
    EXPECT_TRUE(heard.logged.empty());
}

// ------------------------------------------------------ other host rates ----

constexpr double kAudibleTop = 16000.0;  // Hz: where the comparisons stop

// Hits on six drums a second apart, so that each is measured alone, on
// frames that fall on whole frames at 44.1 and 96 kHz too (multiples of
// 160): there the engine plays each hit on the same frame as at 48 kHz, with
// the same noise.
std::vector<Note> spacedNotes() {
    std::vector<Note> notes;
    long frame = 1920;
    for (const int note : {36, 38, 42, 39, 56, 35}) {
        notes.push_back({frame, note, 110});
        frame += 48000;
    }
    return notes;
}

// Plays notes given on the 48 kHz time line at `rate`, each on the host
// frame nearest its time; the output keeps the plug-in's latency.
struct RateRender {
    std::vector<float> left;
    long latency;
    std::vector<long> noteFrames;
};

RateRender renderAt(double rate, const std::vector<Note>& notes48, long frames48) {
    lv2test::World world;
    lv2test::Instance instance(world, rate);
    RateRender render;
    std::vector<Note> notes;
    for (const Note& note : notes48) {
        notes.push_back({std::lround(note.frame * rate / 48000.0), note.note, note.velocity});
        render.noteFrames.push_back(notes.back().frame);
    }
    instance.play(notes, std::lround(frames48 * rate / 48000.0) + 2048, {1, 7, 24, 25, 512});
    render.latency = std::lround(instance.control("latency"));
    render.left = std::move(instance.left);
    return render;
}

// Where a hit starts in [from, to): the point at which the window has
// gathered 1 % of its energy, interpolated between frames. Energy rises
// steadily where a threshold on the waveform would jump between cycles.
double onset(const std::vector<float>& signal, long from, long to) {
    double total = 0.0;
    for (long k = from; k < to; ++k) total += double{signal[k]} * signal[k];
    double sum = 0.0;
    for (long k = from; k < to; ++k) {
        const double next = sum + double{signal[k]} * signal[k];
        // Frame k stands for the time from k − ½ to k + ½.
        if (next >= 0.01 * total) return static_cast<double>(k) - 0.5 + (0.01 * total - sum) / (next - sum);
        sum = next;
    }
    return -1.0;
}

// The signal's spectrum, zero-padded to a power of two.
struct Spectrum {
    std::size_t n;
    std::vector<std::complex<float>> bins;  // FFTW's own layout for fftwf_complex
};

Spectrum spectrumOf(const std::vector<float>& signal) {
    Spectrum spectrum{1, {}};
    while (spectrum.n < signal.size()) spectrum.n *= 2;
    std::vector<float> in(spectrum.n, 0.0f);
    std::copy(signal.begin(), signal.end(), in.begin());
    spectrum.bins.resize(spectrum.n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(spectrum.n), in.data(),
                                            reinterpret_cast<fftwf_complex*>(spectrum.bins.data()), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    return spectrum;
}

// The signal without what lies above `cutoff` Hz: where a 48 kHz render and
// a resampled one are comparable at all.
std::vector<float> lowPassed(const std::vector<float>& signal, double rate, double cutoff) {
    Spectrum spectrum = spectrumOf(signal);
    for (std::size_t k = 0; k < spectrum.bins.size(); ++k) {
        if (k * rate / spectrum.n < cutoff) continue;
        spectrum.bins[k] = 0.0f;
    }
    std::vector<float> out(spectrum.n);
    fftwf_plan plan = fftwf_plan_dft_c2r_1d(static_cast<int>(spectrum.n),
                                            reinterpret_cast<fftwf_complex*>(spectrum.bins.data()),
                                            out.data(), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    out.resize(signal.size());
    for (float& x : out) x /= static_cast<float>(spectrum.n);
    return out;
}

// Energy in third-octave bands from 50 Hz to 16 kHz, per second of signal.
std::vector<double> bandEnergies(const std::vector<float>& signal, double rate) {
    const Spectrum spectrum = spectrumOf(signal);
    const std::size_t n = spectrum.n;
    std::vector<double> bands;
    for (double low = 50.0; low < kAudibleTop; low *= std::pow(2.0, 1.0 / 3.0)) {
        const double high = low * std::pow(2.0, 1.0 / 3.0);
        double energy = 0.0;
        for (auto k = static_cast<std::size_t>(std::ceil(low * n / rate)); k < n / 2 && k * rate / n < high; ++k)
            energy += std::norm(std::complex<double>(spectrum.bins[k]));
        bands.push_back(2.0 * energy / (static_cast<double>(n) * rate));
    }
    return bands;
}

class Lv2OtherRate : public testing::TestWithParam<double> {};

TEST_P(Lv2OtherRate, HitsLandWhereTheLatencySaysAndSoundTheSame) {
    const double rate = GetParam();
    const std::vector<Note> notes = spacedNotes();
    const long frames48 = notes.back().frame + 48000;

    lv2test::World world;
    lv2test::Instance reference(world, 48000);
    reference.play(notes, frames48 + 23, {512});
    const std::vector<float> signal48(reference.left.begin() + 23, reference.left.end());
    const std::vector<float> heard48 = lowPassed(signal48, 48000.0, kAudibleTop);

    const RateRender render = renderAt(rate, notes, frames48);
    const std::vector<float> heard = lowPassed(render.left, rate, kAudibleTop);
    const double scale = rate / 48000.0;
    // The resampler's filter is about a millisecond either side.
    EXPECT_GT(render.latency, 23 * scale);
    EXPECT_LT(render.latency, 0.005 * rate);

    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double at48 = onset(heard48, notes[i].frame - 24, notes[i].frame + 4800) - notes[i].frame;
        const long start = render.noteFrames[i] + render.latency;
        const double expected = start + at48 * scale;
        const double measured =
            onset(heard, start - std::lround(24 * scale), start + std::lround(4800 * scale));
        EXPECT_NEAR(measured, expected, 1.0) << "note " << notes[i].note << " at " << rate << " Hz";
    }

    const std::vector<float> signal(render.left.begin() + render.latency,
                                    render.left.begin() + render.latency + std::lround(frames48 * scale));
    const std::vector<double> bands48 = bandEnergies(signal48, 48000.0);
    const std::vector<double> bands = bandEnergies(signal, rate);
    ASSERT_EQ(bands.size(), bands48.size());
    for (std::size_t b = 0; b < bands.size(); ++b) {
        ASSERT_GT(bands48[b], 0.0) << "band " << b;
        EXPECT_NEAR(10.0 * std::log10(bands[b] / bands48[b]), 0.0, 0.25)
            << "third-octave band " << b << " (from " << 50.0 * std::pow(2.0, b / 3.0) << " Hz)";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Lv2OtherRate, testing::Values(44100.0, 96000.0));

// The rates at the ends of the range, and rates whose ratio to 48 kHz is in
// large numbers, in blocks of one frame to 8192: every hit sounds, on time
// and finite, with the latency the port reports.
TEST(Lv2HostileRates, PlayEveryHitOnTimeInAnyBlockLength) {
    for (const double rate : {8000.0, 8001.0, 22050.0, 383999.0, 384000.0}) {
        const std::vector<Note> notes = spacedNotes();
        lv2test::World world;
        lv2test::Instance instance(world, rate);
        std::vector<Note> atRate;
        for (const Note& note : notes) atRate.push_back({std::lround(note.frame * rate / 48000.0), note.note, 110});
        const long total = std::lround((notes.back().frame + 24000) * rate / 48000.0);
        instance.play(atRate, total, {1, 8192, 300, 1, 1, 4097});
        const long latency = std::lround(instance.control("latency"));
        EXPECT_GT(latency, 23 * rate / 48000.0) << rate;
        EXPECT_LT(latency, 0.006 * rate) << rate;
        ASSERT_EQ(static_cast<long>(instance.left.size()), total);
        for (long k = 0; k < total; ++k)
            ASSERT_TRUE(std::isfinite(instance.left[k]) && std::isfinite(instance.right[k])) << rate << " Hz, frame " << k;
        for (const Note& note : atRate) {
            // Below 16 kHz the closed hat lies almost wholly above the band.
            if (note.note == 42 && rate < 16000.0) continue;
            // Each hit starts where the latency says: the 50 ms from its frame
            // plus the latency hold several times the energy of the 50 ms that
            // end 5 ms before it (the filter's reach, at most 4 ms at 8 kHz).
            const long at = note.frame + latency;
            const long span = std::lround(0.05 * rate);
            const auto energy = [&](long from) {
                double sum = 0.0;
                for (long k = std::max(0L, from); k < from + span; ++k) sum += double{instance.left[k]} * instance.left[k];
                return sum;
            };
            EXPECT_GT(energy(at), 4.0 * energy(at - std::lround(0.005 * rate) - span))
                << rate << " Hz, note " << note.note;
        }
    }
}

}  // namespace
