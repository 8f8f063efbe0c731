// The plug-in's binary interface as a host meets it: the exported symbol,
// the descriptor, the engine table and its constant and text entries.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/plugin_fixture.hpp"

namespace {

using testsupport::defaultPlugin;

// Runs a shell command through popen and returns everything it wrote to standard output. If the
// pipe cannot be opened, the result is an empty string rather than an error. Lines longer than the
// 512-byte buffer arrive in pieces and are appended in order, so the text comes back whole.
std::string commandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
    return text;
}

TEST(Exports, OnlyTheEntryPointLeavesTheSharedObject) {
    const std::string listing =
        commandOutput(std::string("nm -D --defined-only ") + KORRAVELLIN_PLUGIN);
    // The linker adds these names to a shared object by itself. They are skipped so that only the
    // plug-in's own exports are compared.
    const std::set<std::string> linkerOwn = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    std::vector<std::string> ours;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        // A line that does not split into three fields leaves `name` empty and is ignored.
        if (name.empty() || linkerOwn.count(name) != 0) continue;
        ours.push_back(type + " " + name);
    }
    // "T" marks a defined code symbol. The whole listing is printed on failure so that any extra
    // export shows up by name.
    EXPECT_EQ(ours, std::vector<std::string>{"T zell_plugin_entry"}) << listing;
}

TEST(Descriptor, IsOneConstantRecordOfferingTheDrumKit) {
    const zellhost::Plugin& plugin = defaultPlugin();
    // The entry point must return this one address whatever host init it receives.
    const zell::PluginDescriptor* first = &plugin.descriptor();
    // A null host init and one with a made-up number and nonexistent paths must both give the same
    // record, so the descriptor does not depend on what the host passes in.
    EXPECT_EQ(plugin.entry()(nullptr), first);
    const zell::HostInit other = {7, "/nonexistent-a", "/nonexistent-b"};
    EXPECT_EQ(plugin.entry()(&other), first);

    EXPECT_EQ(first->apiVersion, 4u);
    EXPECT_STREQ(first->name, "KORRAVELLIN");
    EXPECT_STREQ(first->version, "1.2.0");
    // ASSERT rather than EXPECT, so that engines[0] is never read when the count is wrong.
    ASSERT_EQ(first->engineCount, 1u);
    EXPECT_EQ(first->reserved1, nullptr);
    EXPECT_EQ(first->reserved2, nullptr);
    EXPECT_STREQ(first->engines[0].id, "korravellin");
    EXPECT_STREQ(first->engines[0].label, "DRUM KIT");
    ASSERT_NE(first->engines[0].create, nullptr);
}

TEST(Factory, CreatesIndependentEnginesThatAcceptANullHostTable) {
    const zellhost::Plugin& plugin = defaultPlugin();
    // Both engines get a null host table. Two calls must give two distinct objects.
    zellhost::EnginePtr a = plugin.createEngine(nullptr);
    zellhost::EnginePtr b = plugin.createEngine(nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a.get(), b.get());
    // The engine is started before process(). The globals are value-initialised, so every global
    // knob reads zero.
    a->start();
    float left[24], right[24];
    zell::GlobalKnobValues globals{};
    a->process(&globals, left, right, 24);  // no drum values yet: silence
    for (int i = 0; i < 24; ++i) EXPECT_EQ(left[i], 0.0f);
}

TEST(EngineTexts, AreTheKitsOwn) {
    zellhost::EnginePtr engine = defaultPlugin().createEngine();
    EXPECT_STREQ(engine->name(), "KORRAVELLIN");
    EXPECT_STREQ(engine->subtitle(), "12-VOICE DRUM KIT");
    EXPECT_STREQ(engine->description(),
                 "TWO KITS, ONE LAMP: 12 DRUMS,\nA FLYING CARPET AND THE LAMP FX");
    // Each help line reads "HEADING|text". A line with an empty heading ("|...") continues the
    // entry above it.
    EXPECT_STREQ(engine->help(),
                 "DRUMS|12 SUBTRACKS, EACH ITS OWN KNOBS + LANE\n"
                 "STRIP|UP FROM THE KNOBS: PICK KIT OR A DRUM\n"
                 "CARPET|MASTER FILTER: LEFT FLIES LOW (LOW-PASS),\n"
                 "|RIGHT FLIES HIGH (HIGH-PASS); TASSELS = RESONANCE\n"
                 "NOISE|BRASS WHITE<>METAL, SAND = GRIT\n"
                 "LAMP|8 FX: GATED, HALL, SPRING, PING-PONG,\n"
                 "|FLANGER, RING MOD, OVERDRIVE, COMPRESSOR\n"
                 "|SMOKE = MIX (DRIVE / THRESHOLD), SPELL + CHARM\n"
                 "RUB|PER DRUM: DRY OR INTO THE LAMP\n"
                 "WRATH|MASTER SATURATION; WISHES = KIT LEVEL\n"
                 "KICKS|MYRRH: PUSH LEVEL PAST 75 TO SATURATE\n"
                 "SNARE|MYRRH SNARES AT 0 = TOM; CH CHOKES OH\n"
                 "S1/S2|RIDE, CRASH OR ANY WAV IN samples/\n"
                 "TRACKS|TAKES 3: ITS OWN + THE NEXT TWO (LINKED)\n"
                 "SEQ|A ON THE TRACK NAME: 12 DRUM LANES");
    // The reserved text entry must be a non-null empty string, so a host can read it as text
    // without a null check.
    const char* empty = engine->reserved32();
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
}

TEST(EngineRecords, TagAndThemeComeBackByValue) {
    zellhost::EnginePtr engine = defaultPlugin().createEngine();
    // tag() and theme() return their records by value, so the test keeps copies and not pointers
    // into the engine.
    const zell::EngineTag tag = engine->tag();
    EXPECT_EQ(tag.color, 0x00E3B341u);
    EXPECT_STREQ(tag.id, "korravellin");
    const zell::Theme theme = engine->theme();
    const std::uint32_t colors[5] = {0x0015111F, 0x00251D33, 0x00F0CF7A, 0x00A8884A, 0x000C0A12};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(theme.colors[i], colors[i]) << i;
    EXPECT_EQ(theme.styleValues[0], 2);
    EXPECT_EQ(theme.styleValues[1], 2);
}

// The host calls entries by their place in the table, not by name: call the
// integer entries straight out of the table at the positions the host uses.
// (Itanium layout: the destructor fills slots 0 and 1, entry n sits in slot n.)
TEST(EngineTable, IntegerEntriesSitAtTheirPositions) {
    zellhost::EnginePtr engine = defaultPlugin().createEngine();
    // Reads the object's first word as the address of its table of function pointers, the way the
    // host reaches the entries.
    auto table = *reinterpret_cast<void* const* const*>(engine.get());
    // Casts a slot to a function that takes only the engine and returns int. Each slot listed
    // below must really have that signature for the call to be valid.
    auto callInt = [&](int entry) {
        return reinterpret_cast<int (*)(zell::Engine*)>(table[entry])(engine.get());
    };
    const struct {
        int entry;
        int value;
    } cases[] = {{7, 10}, {9, 4}, {14, 0}, {15, 0}, {16, 12}, {26, 3}, {29, 0}, {31, 0}};
    for (const auto& c : cases) EXPECT_EQ(callInt(c.entry), c.value) << "entry " << c.entry;

    // Slot 2 must be name(), giving the same text that EngineTexts checks through the class.
    auto name = reinterpret_cast<const char* (*)(zell::Engine*)>(table[2])(engine.get());
    EXPECT_STREQ(name, "KORRAVELLIN");
    // Slot 21 takes a note number. Note 36 must give drum 1, matching the {36, 1} pair in the
    // NoteMap fixed table.
    auto note = reinterpret_cast<int (*)(zell::Engine*, std::int32_t)>(table[21])(engine.get(), 36);
    EXPECT_EQ(note, 1);
}

TEST(Drums, NamesAndCodesWithClampedIndexes) {
    zellhost::EnginePtr engine = defaultPlugin().createEngine();
    const char* names[12] = {"MYRRH KICK", "AMBER KICK", "MYRRH SNARE", "AMBER SNARE",
                             "CLAP",       "TAMB",       "CLOSED HAT",  "OPEN HAT",
                             "METAL",      "CYMBAL",     "SAMPLE 1",    "SAMPLE 2"};
    const char* codes[12] = {"BD.M", "BD.A", "SD.M", "SD.A", "CLAP", "TAMB",
                             "CH",   "OH",   "MTL",  "CYM",  "S1",   "S2"};
    for (int d = 0; d < 12; ++d) {
        EXPECT_STREQ(engine->drumName(d), names[d]);
        EXPECT_STREQ(engine->drumShortName(d), codes[d]);
    }
    // Indexes below 0 clamp to drum 0. INT_MIN checks that the clamp does not overflow.
    for (std::int32_t below : {-1, -3, INT_MIN}) {
        EXPECT_STREQ(engine->drumName(below), "MYRRH KICK");
        EXPECT_STREQ(engine->drumShortName(below), "BD.M");
        // Clamping returns the very same knob table pointer, not an equal copy.
        EXPECT_EQ(engine->drumKnobs(below), engine->drumKnobs(0));
        // Drum 0 has six knobs: its three own knobs plus LEVEL, PAN and RUB.
        EXPECT_EQ(engine->drumKnobCount(below), 6);
    }
    // Indexes above 11 clamp to drum 11, up to INT_MAX.
    for (std::int32_t above : {12, 40, INT_MAX}) {
        EXPECT_STREQ(engine->drumName(above), "SAMPLE 2");
        EXPECT_STREQ(engine->drumShortName(above), "S2");
        EXPECT_EQ(engine->drumKnobs(above), engine->drumKnobs(11));
    }
}

TEST(NoteMap, GeneralMidiPercussionNotesHaveTheirDrums) {
    zellhost::EnginePtr engine = defaultPlugin().createEngine();
    // Pairs of (note, drum) for the fixed percussion notes. Several notes share a drum, for
    // example 42 and 44 both give drum 6, and 51 and 59 both give drum 10.
    const int fixed[][2] = {{35, 0}, {36, 1}, {37, 8},  {38, 3},  {39, 4},  {40, 2},
                            {42, 6}, {44, 6}, {46, 7},  {49, 11}, {51, 10}, {52, 9},
                            {54, 5}, {55, 9}, {56, 8},  {57, 11}, {59, 10}};
    for (const auto& [note, drum] : fixed) EXPECT_EQ(engine->drumForNote(note), drum) << note;
}

TEST(NoteMap, EveryOtherNoteGoesByPitchClass) {
    zellhost::EnginePtr engine = defaultPlugin().createEngine();
    // Indexed by pitch class. Class 0 (for example notes 48 and 60) gives drum 1. Note 127 has
    // class 7 and gives drum 8.
    const int byPitchClass[12] = {1, 0, 3, 4, 2, 5, 6, 8, 7, 9, 10, 11};
    const int examples[][2] = {{48, 1}, {60, 1}, {-1, 11}, {41, 5}, {53, 5}, {58, 10},
                               {43, 8}, {45, 9}, {47, 11}, {50, 3}, {0, 1},  {127, 8}};
    for (const auto& [note, drum] : examples) EXPECT_EQ(engine->drumForNote(note), drum) << note;

    const std::set<int> fixedNotes = {35, 36, 37, 38, 39, 40, 42, 44, 46,
                                      49, 51, 52, 54, 55, 56, 57, 59};
    std::vector<std::int64_t> notes;
    // The notes are kept as int64 so the remainder arithmetic below cannot overflow at the int
    // limits.
    for (int n = -1000; n <= 1000; ++n) notes.push_back(n);
    for (std::int64_t n : {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX}) notes.push_back(n);
    for (std::int64_t n : notes) {
        // The fixed notes follow the table above, not the pitch-class rule.
        if (fixedNotes.count(static_cast<int>(n)) != 0) continue;
        // `%` keeps the sign of a negative note, so 12 is added before the second `%`. For -1: -1
        // % 12 = -1, plus 12 is 11, so class 11. For INT_MIN: the remainder is -8, plus 12 is 4,
        // so drum 2.
        const int pitchClass = static_cast<int>(((n % 12) + 12) % 12);
        // ASSERT stops at the first wrong note instead of reporting up to two thousand failures.
        ASSERT_EQ(engine->drumForNote(static_cast<std::int32_t>(n)), byPitchClass[pitchClass]) << n;
    }
}

TEST(StatusText, NamesTheLampEffect) {
    zellhost::EnginePtr engine = defaultPlugin().createEngine();
    zell::GlobalKnobValues globals{};
    const struct {
        float lamp;
        const char* text;
    } cases[] = {{0.0f, "LAMP: GATED VERB"},        {1.0f / 7, "LAMP: HALL"},
                 {2.0f / 7, "LAMP: SPRING"},        {3.0f / 7, "LAMP: PING-PONG"},
                 {4.0f / 7, "LAMP: FLANGER"},       {5.0f / 7, "LAMP: RING MOD"},
                 {6.0f / 7, "LAMP: OVERDRIVE"},     {1.0f, "LAMP: COMPRESSOR"},
                 {-3.0f, "LAMP: GATED VERB"},       {0.07f, "LAMP: GATED VERB"},
                 {0.072f, "LAMP: HALL"},            {1e30f, "LAMP: COMPRESSOR"},
                 {-1e30f, "LAMP: GATED VERB"},
                 {std::numeric_limits<float>::infinity(), "LAMP: COMPRESSOR"}};
    for (const auto& c : cases) {
        globals.values[zell::kLamp] = c.lamp;
        EXPECT_EQ(engine->statusText(&globals), c.text) << c.lamp;
    }
    // NaN is only required to give some LAMP text, without a particular effect.
    globals.values[zell::kLamp] = std::nanf("");
    EXPECT_EQ(engine->statusText(&globals).rfind("LAMP: ", 0), 0u);
}

TEST(RenderSilence, ZeroesExactlyTheFramesAskedFor) {
    zellhost::EnginePtr engine = defaultPlugin().createEngine();
    zell::GlobalKnobValues globals{};
    std::vector<float> left(600, 9.0f), right(600, 9.0f);
    // Asks for 512 of the 600 frames. The 9.0 fill shows exactly which frames were written.
    engine->renderSilence(&globals, left.data(), right.data(), 512);
    for (int i = 0; i < 600; ++i) {
        ASSERT_EQ(left[i], i < 512 ? 0.0f : 9.0f) << i;
        ASSERT_EQ(right[i], i < 512 ? 0.0f : 9.0f) << i;
    }
    // Only `left` is refilled and checked afterwards.
    std::fill(left.begin(), left.end(), 9.0f);
    // A zero or negative frame count must write nothing, both in renderSilence() and in process().
    for (std::int32_t frames : {0, -1, INT_MIN}) {
        engine->renderSilence(&globals, left.data(), right.data(), frames);
        engine->process(&globals, left.data(), right.data(), frames);
    }
    for (float v : left) ASSERT_EQ(v, 9.0f);
}

}  // namespace

namespace {

// One started engine with default knob values, triggered and rendered.
std::vector<float> renderAfterTriggers(const std::vector<std::pair<std::int32_t, float>>& hits,
                                       bool knobValuesFirst = true) {
    // A fresh engine for each call, so that two renders of the same hits can be compared exactly.
    zellhost::EnginePtr engine = defaultPlugin().createEngine(nullptr);
    engine->start();
    zellhost::EngineSession session(*engine);  // hands over the knob values
    // With knobValuesFirst false, the knob values are withdrawn before the triggers and handed
    // back after them. The triggers therefore arrive while the engine holds no drum knob values.
    if (!knobValuesFirst) engine->setDrumKnobValues(nullptr);
    for (const auto& [drum, velocity] : hits) engine->trigger(drum, velocity);
    if (!knobValuesFirst) engine->setDrumKnobValues(&session.drums);
    std::vector<float> left, right;
    session.render(480, left, right);
    // The right channel is appended after the left, so one vector compares both channels.
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

bool silent(const std::vector<float>& samples) {
    // Exact comparison with zero: any nonzero sample counts as sound.
    for (float s : samples)
        if (s != 0.0f) return false;
    return true;
}

TEST(Trigger, IgnoresDrumsOutsideTheKit) {
    // ASSERT first that drum 0 sounds, so the silence below cannot come from a render that is
    // silent anyway.
    ASSERT_FALSE(silent(renderAfterTriggers({{0, 1.0f}})));
    // Unlike drumName(), trigger() does not clamp: indexes outside 0..11, including the int
    // limits, are dropped.
    EXPECT_TRUE(silent(renderAfterTriggers({{12, 1.0f}, {-1, 1.0f}, {INT_MIN, 1.0f}, {INT_MAX, 1.0f}})));
}

TEST(Trigger, IsLostBeforeTheHostHandsOverKnobValues) {
    EXPECT_TRUE(silent(renderAfterTriggers({{0, 1.0f}}, false)));
}

TEST(Trigger, LimitsVelocityToTheKitsRange) {
    const float nan = std::nanf("");
    const struct {
        float given;
        float same;
    } cases[] = {{0.0f, 0.05f}, {-4.0f, 0.05f}, {7.0f, 1.0f}, {1e30f, 1.0f}, {nan, 0.05f}};
    for (const auto& c : cases) {
        EXPECT_EQ(renderAfterTriggers({{3, c.given}}), renderAfterTriggers({{3, c.same}})) << c.given;
    }
    // Shows that velocity does change the output, so the equalities above cannot hold trivially.
    EXPECT_NE(renderAfterTriggers({{3, 0.05f}}), renderAfterTriggers({{3, 0.5f}}));
}

}  // namespace
