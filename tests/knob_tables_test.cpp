// The knob tables a host reads: the global table, every drum's table, and
// how the FILE knobs follow the sample library.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "host/plugin_host.hpp"
#include "support/child_process.hpp"
#include "support/plugin_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

using zell::KnobKind;

// One expected drum knob. The full name is not stored because the test builds it from the drum
// name.
struct ExpectedKnob {
    const char* shortName;
    KnobKind kind;
    float defaultValue;
};

TEST(GlobalKnobs, TenKnobsInValueOrder) {
    zellhost::EnginePtr engine = testsupport::defaultPlugin().createEngine();
    // ASSERT the count before reading ten entries of the table.
    ASSERT_EQ(engine->knobCount(), 10);
    const zell::KnobInfo* table = engine->knobs();
    const struct {
        const char* name;
        const char* shortName;
        KnobKind kind;
        float defaultValue;
    } expected[10] = {{"CARPET", "CARPET", KnobKind::Bipolar, 0.5f},
                      {"TASSELS", "TASSEL", KnobKind::Plain, 0.25f},
                      {"BRASS", "BRASS", KnobKind::Plain, 0.0f},
                      {"SAND", "SAND", KnobKind::Plain, 0.0f},
                      {"LAMP", "LAMP", KnobKind::Choice, 0.0f},
                      {"SMOKE", "SMOKE", KnobKind::Plain, 0.3f},
                      {"SPELL", "SPELL", KnobKind::Plain, 0.45f},
                      {"CHARM", "CHARM", KnobKind::Plain, 0.3f},
                      {"WRATH", "WRATH", KnobKind::Plain, 0.0f},
                      {"WISHES", "WISHES", KnobKind::Plain, 0.8f}};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(table[i].name, expected[i].name);
        EXPECT_STREQ(table[i].shortName, expected[i].shortName);
        EXPECT_EQ(table[i].kind, expected[i].kind);
        EXPECT_EQ(table[i].defaultValue, expected[i].defaultValue);
        // Every entry except the one at zell::kLamp must have no choices.
        if (i != zell::kLamp) {
            EXPECT_EQ(table[i].choiceCount, 0);
            EXPECT_EQ(table[i].choices, nullptr);
        }
    }
    const char* effects[8] = {"GATED VERB", "HALL",     "SPRING",    "PING-PONG",
                              "FLANGER",    "RING MOD", "OVERDRIVE", "COMPRESSOR"};
    // The eight choices follow the same order as the LAMP names checked in StatusText.
    ASSERT_EQ(table[zell::kLamp].choiceCount, 8);
    for (int i = 0; i < 8; ++i) EXPECT_STREQ(table[zell::kLamp].choices[i], effects[i]);
}

TEST(DrumKnobs, EachDrumHasItsOwnKnobsThenLevelPanRub) {
    zellhost::EnginePtr engine = testsupport::defaultPlugin().createEngine();
    // One-letter kinds keep the twelve rows of the table readable.
    const KnobKind P = KnobKind::Plain, C = KnobKind::Choice, T = KnobKind::Pitch;
    // Each drum's own knobs, in table order. LEVEL, PAN and RUB are appended to every drum below.
    const std::vector<std::vector<ExpectedKnob>> own = {
        {{"TUNE", P, 0.4f}, {"TAIL", P, 0.5f}, {"CLICK", P, 0.3f}},
        {{"TUNE", P, 0.45f}, {"PITCH", P, 0.5f}, {"DRIVE", P, 0.4f}, {"TAIL", P, 0.45f}},
        {{"TUNE", P, 0.5f}, {"SNARES", P, 0.5f}},
        {{"TUNE", P, 0.5f}, {"TONE", P, 0.5f}, {"SNAPPY", P, 0.5f}},
        {{"TONE", P, 0.5f}, {"TAIL", P, 0.4f}},
        {{"TONE", P, 0.6f}, {"DECAY", P, 0.4f}},
        {{"TONE", P, 0.6f}, {"DECAY", P, 0.3f}},
        {{"TONE", P, 0.6f}, {"DECAY", P, 0.45f}},
        {{"TUNE", P, 0.5f}, {"DECAY", P, 0.35f}},
        {{"TUNE", P, 0.5f}, {"TONE", P, 0.5f}, {"DECAY", P, 0.6f}},
        {{"FILE", C, 0.0f}, {"PITCH", T, 0.5f}, {"DECAY", P, 0.85f}},
        {{"FILE", C, 0.0f}, {"PITCH", T, 0.5f}, {"DECAY", P, 0.95f}},
    };
    const float level[12] = {0.8f, 0.8f, 0.7f, 0.7f, 0.65f, 0.5f, 0.55f, 0.5f, 0.5f, 0.42f, 0.45f, 0.42f};
    const float pan[12] = {0.5f, 0.5f, 0.47f, 0.53f, 0.5f, 0.64f, 0.58f, 0.6f, 0.4f, 0.42f, 0.62f, 0.38f};
    const float rub[12] = {0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1};
    // Each count is the drum's own knobs plus three. Drum 0 has 3 + 3 = 6, and drum 1 has 4 + 3 =
    // 7.
    const int counts[12] = {6, 7, 5, 6, 5, 5, 5, 5, 5, 6, 6, 6};

    for (int d = 0; d < 12; ++d) {
        SCOPED_TRACE(engine->drumName(d));
        ASSERT_EQ(engine->drumKnobCount(d), counts[d]);
        std::vector<ExpectedKnob> knobs = own[d];
        knobs.push_back({"LEVEL", P, level[d]});
        knobs.push_back({"PAN", KnobKind::Bipolar, pan[d]});
        knobs.push_back({"RUB", C, rub[d]});
        const zell::KnobInfo* table = engine->drumKnobs(d);
        for (int k = 0; k < counts[d]; ++k) {
            // The full name is the drum name, a space and the short name, for example "SAMPLE 1
            // PITCH", which is checked directly at the end.
            EXPECT_EQ(std::string(table[k].name),
                      std::string(engine->drumName(d)) + " " + knobs[k].shortName);
            EXPECT_STREQ(table[k].shortName, knobs[k].shortName);
            EXPECT_EQ(table[k].kind, knobs[k].kind);
            // FILE defaults depend on the sample library, so FileKnobsOfferTheSampleLibrary checks
            // them.
            if (std::string(knobs[k].shortName) != "FILE") {
                EXPECT_EQ(table[k].defaultValue, knobs[k].defaultValue) << knobs[k].shortName;
            }
        }
        // RUB is always the last filled entry, and its value picks one of two choices.
        const zell::KnobInfo& rubKnob = table[counts[d] - 1];
        ASSERT_EQ(rubKnob.choiceCount, 2);
        EXPECT_STREQ(rubKnob.choices[0], "DRY");
        EXPECT_STREQ(rubKnob.choices[1], "LAMP");
        // Every drum's table has twelve slots. Slots past the drum's count must be all-zero.
        for (int k = counts[d]; k < 12; ++k) {  // unfilled entries stay all-zero
            EXPECT_EQ(table[k].name, nullptr);
            EXPECT_EQ(table[k].choices, nullptr);
            EXPECT_EQ(table[k].defaultValue, 0.0f);
        }
    }
    EXPECT_STREQ(engine->drumKnobs(10)[1].name, "SAMPLE 1 PITCH");
    EXPECT_STREQ(engine->drumKnobs(10)[1].shortName, "PITCH");
}

// The FILE knobs of a plug-in whose library holds `files` (in a process of
// its own): choice count, both defaults and the choices.
nlohmann::json fileKnobsWith(const std::vector<std::string>& files) {
    // Creates an empty file for each name. The directory path is copied into a string the child
    // lambda can capture.
    testsupport::TempDir dir;
    for (const std::string& file : files) dir.touch(file);
    const std::string path = dir.str();
    // runInChild runs the lambda in a separate process and returns its string. The result travels
    // as JSON text and is parsed here.
    return nlohmann::json::parse(testsupport::runInChild([&] {
        // The plug-in is loaded with the temporary directory as its library path, so the FILE
        // choices reflect exactly `files`.
        const zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, path.c_str(), nullptr);
        zellhost::EnginePtr engine = plugin.createEngine();
        nlohmann::json result;
        // Drums 10 and 11 are SAMPLE 1 and SAMPLE 2, and knob 0 of each is FILE.
        for (int d : {10, 11}) {
            const zell::KnobInfo& file = engine->drumKnobs(d)[0];
            nlohmann::json choices = nlohmann::json::array();
            for (int i = 0; i < file.choiceCount; ++i) choices.push_back(file.choices[i]);
            // One array entry per drum, so knobs[0] is SAMPLE 1 and knobs[1] is SAMPLE 2.
            result.push_back({{"count", file.choiceCount},
                              {"default", file.defaultValue},
                              {"choices", choices}});
        }
        return result.dump();
    }));
}

TEST(DrumKnobs, FileKnobsOfferTheSampleLibrary) {
    const struct {
        std::vector<std::string> files;
        int count;
        float sample2Default;
        std::vector<std::string> choices;
    } cases[] = {
        {{}, 1, 0.0f, {"NONE"}},
        {{"one.wav"}, 1, 0.0f, {"ONE"}},
        {{"crash.wav", "ride.wav"}, 2, 1.0f, {"RIDE", "CRASH"}},
        {{"a.wav", "b.wav", "c.wav", "d.wav", "e.wav"}, 5, 0.25f, {"A", "B", "C", "D", "E"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const nlohmann::json knobs = fileKnobsWith(c.files);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(knobs[k]["count"], c.count);
            EXPECT_EQ(knobs[k]["choices"], nlohmann::json(c.choices));
        }
        // SAMPLE 1 starts on the first choice in every library.
        EXPECT_EQ(knobs[0]["default"].get<float>(), 0.0f);
        EXPECT_EQ(knobs[1]["default"].get<float>(), c.sample2Default);
    }
}

}  // namespace
