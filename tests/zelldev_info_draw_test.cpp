// zelldev info and zelldev draw through build/zelldev: the kit as the
// plug-in describes it, and the display and icon as PNG files.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/png_picture.hpp"
#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::TempDir;

// Twelve drums, each with its own knobs ending in LEVEL, PAN and RUB (DRY or
// LAMP); every MIDI note belongs to exactly one drum; ten global knobs, LAMP
// with its eight effects.
TEST(ZelldevInfo, JsonDescribesTwelveDrumsTheirNotesAndTheGlobalKnobs) {
    const nlohmann::json& info = testsupport::pluginInfo();

    const nlohmann::json& drums = info.at("drums");
    ASSERT_EQ(drums.size(), 12u);
    std::set<std::string> names;
    std::set<std::string> codes;
    std::vector<int> owners(128, 0);
    for (const nlohmann::json& drum : drums) {
        const std::string name = drum.at("name");
        SCOPED_TRACE(name);
        names.insert(name);
        codes.insert(drum.at("code").get<std::string>());
        for (const nlohmann::json& note : drum.at("notes")) {
            ASSERT_TRUE(note.get<int>() >= 0 && note.get<int>() < 128) << note;
            ++owners[note.get<int>()];
        }
        const nlohmann::json& knobs = drum.at("knobs");
        ASSERT_GE(knobs.size(), 3u);
        EXPECT_EQ(knobs[knobs.size() - 3].at("shortName"), "LEVEL");
        EXPECT_EQ(knobs[knobs.size() - 2].at("shortName"), "PAN");
        EXPECT_EQ(knobs[knobs.size() - 1].at("shortName"), "RUB");
        EXPECT_EQ(knobs[knobs.size() - 1].at("choices"), nlohmann::json({"DRY", "LAMP"}));
        for (const nlohmann::json& knob : knobs) {
            const double value = knob.at("default").get<double>();
            EXPECT_TRUE(value >= 0.0 && value <= 1.0) << knob.at("shortName") << " " << value;
        }
    }
    EXPECT_EQ(names.size(), 12u) << "drum names repeat";
    EXPECT_EQ(codes.size(), 12u) << "drum codes repeat";
    for (const char* name : {"MYRRH KICK", "AMBER KICK", "CLAP", "TAMB", "METAL", "CYMBAL"})
        EXPECT_EQ(names.count(name), 1u) << name;
    for (int note = 0; note < 128; ++note) EXPECT_EQ(owners[note], 1) << "note " << note;

    std::vector<std::string> globals;
    for (const nlohmann::json& knob : info.at("globalKnobs")) {
        globals.push_back(knob.at("name"));
        if (knob.at("name") == "LAMP") {
            EXPECT_EQ(knob.at("choices").size(), 8u);
        }
    }
    EXPECT_EQ(globals, (std::vector<std::string>{"CARPET", "TASSELS", "BRASS", "SAND", "LAMP",
                                                 "SMOKE", "SPELL", "CHARM", "WRATH", "WISHES"}));
}

TEST(ZelldevInfo, TextNamesEveryDrum) {
    const testsupport::ProgramResult run = testsupport::runZelldev({"info"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const nlohmann::json& drum : testsupport::pluginInfo().at("drums")) {
        EXPECT_NE(run.out.find(drum.at("name").get<std::string>()), std::string::npos)
            << drum.at("name");
        EXPECT_NE(run.out.find(drum.at("code").get<std::string>()), std::string::npos)
            << drum.at("code");
    }
}

// A tenth of a second of a quiet sine, mono, 48 kHz: a sample the library lists.
void writeTone(const std::string& path) {
    SF_INFO info{};
    info.samplerate = testsupport::kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << path;
    std::vector<float> tone(testsupport::kRate / 10);
    for (size_t k = 0; k < tone.size(); ++k)
        tone[k] = 0.25f * std::sin(0.06f * static_cast<float>(k));
    sf_writef_float(file, tone.data(), static_cast<sf_count_t>(tone.size()));
    sf_close(file);
}

// --plugin, --primary and --secondary are the program's options, taken before
// or after the subcommand alike: the sample list is built from the folders
// given, and which plug-in is loaded is the one named.
TEST(ZelldevInfo, GlobalOptionsGoBeforeOrAfterTheSubcommand) {
    TempDir dir;
    const std::string primary = dir / "primary";
    const std::string secondary = dir / "secondary";
    std::filesystem::create_directory(primary);
    std::filesystem::create_directory(secondary);
    writeTone(primary + "/zap.wav");
    writeTone(secondary + "/hum.wav");
    const std::vector<std::string> options = {"--plugin", KORRAVELLIN_PLUGIN, "--primary",
                                              primary,    "--secondary",      secondary};

    std::vector<std::string> before = options;
    before.insert(before.end(), {"info", "--json"});
    std::vector<std::string> after = {"info", "--json"};
    after.insert(after.end(), options.begin(), options.end());
    for (const std::vector<std::string>* args : {&before, &after}) {
        SCOPED_TRACE(args == &before ? "before" : "after");
        const testsupport::ProgramResult run = testsupport::runZelldev(*args);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json info = nlohmann::json::parse(run.out);
        const nlohmann::json& samples = info.at("samples");
        EXPECT_NE(std::find(samples.begin(), samples.end(), "ZAP"), samples.end()) << samples;
        EXPECT_NE(std::find(samples.begin(), samples.end(), "HUM"), samples.end()) << samples;
        EXPECT_EQ(std::find(samples.begin(), samples.end(), "RIDE"), samples.end())
            << "the build's samples listed though another folder was given";
        EXPECT_EQ(std::filesystem::path(info.at("plugin").at("path").get<std::string>()),
                  std::filesystem::path(KORRAVELLIN_PLUGIN));
    }
}

using testsupport::loadPng;
using testsupport::Picture;

// Each picture is a PNG of the size asked for (or the default size), with
// something drawn on it (not one colour all over); the icon's colour is the
// one asked for, so another colour gives another picture.
TEST(ZelldevDraw, WritesPngsOfTheRequestedSize) {
    struct Case {
        std::vector<std::string> options;
        int width;
        int height;
    };
    const std::vector<Case> cases = {
        {{}, 480, 270},
        {{"--width", "320", "--height", "200"}, 320, 200},
        {{"--time", "1.5", "--smoke", "0.9", "--spell", "0.1"}, 480, 270},
        {{"--icon"}, 64, 64},
        {{"--icon", "--size", "100"}, 100, 100},
        {{"--icon", "--color", "0x3080FF"}, 64, 64},
    };
    TempDir dir;
    std::vector<Picture> pictures;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string shown = "draw";
        for (const std::string& word : cases[i].options) shown += " " + word;
        SCOPED_TRACE(shown);
        const std::string png = dir / ("picture" + std::to_string(i) + ".png");
        std::vector<std::string> args = {"draw", "-o", png};
        args.insert(args.end(), cases[i].options.begin(), cases[i].options.end());
        const testsupport::ProgramResult run = testsupport::runZelldev(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");

        pictures.push_back(loadPng(png));
        const Picture& picture = pictures.back();
        EXPECT_EQ(picture.width, cases[i].width);
        EXPECT_EQ(picture.height, cases[i].height);
        ASSERT_FALSE(picture.pixels.empty()) << "not a PNG that cairo reads";
        EXPECT_NE(std::count(picture.pixels.begin(), picture.pixels.end(), picture.pixels[0]),
                  static_cast<long>(picture.pixels.size()))
            << "nothing drawn";
    }
    EXPECT_NE(pictures[3].pixels, pictures[5].pixels) << "the icon's colour makes no difference";
    EXPECT_EQ(testsupport::folderListing(dir.path()).size(), cases.size())
        << "stray files beside the pictures";
}

}  // namespace

// Knob values print as the shortest decimal that reads back as the same
// float: 0.4f as 0.4, never as 0.4000000059604645.
TEST(ZelldevInfo, KnobValuesPrintAsTheirShortestDecimal) {
    const testsupport::ProgramResult run = testsupport::runZelldev({"info", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const nlohmann::json info = nlohmann::json::parse(run.out);
    int checked = 0;
    auto check = [&](const nlohmann::json& knob) {
        const double shown = knob.at("default").get<double>();
        const float value = static_cast<float>(shown);
        char shortest[32];
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, value);
        EXPECT_EQ(shown, std::stod(std::string(shortest, end.ptr))) << knob.at("name");
        ++checked;
    };
    for (const nlohmann::json& knob : info.at("globalKnobs")) check(knob);
    for (const nlohmann::json& drum : info.at("drums"))
        for (const nlohmann::json& knob : drum.at("knobs")) check(knob);
    EXPECT_GT(checked, 60);
    EXPECT_EQ(run.out.find("0000000"), std::string::npos);
}
