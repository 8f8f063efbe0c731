// Kit files through build/zelldev: knob values change what is heard, choices
// go by their text, drums and knobs by either of their names, automation takes
// effect at its time, and `zelldev kit` writes the defaults that change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::frameAt;
using testsupport::TempDir;
using testsupport::Wav;

bool sameSamples(const Wav& a, const Wav& b) { return a.left == b.left && a.right == b.right; }

// Renders `pattern` with the kit text (none when empty) and half a second of
// tail, into files named `name` in the folder.
Wav renderWithKit(const TempDir& dir, const std::string& pattern, const std::string& kit,
                  const std::string& name) {
    const std::string groove = dir / (name + ".txt");
    testsupport::writeFile(groove, pattern);
    std::vector<std::string> args = {groove, "--tail", "0.5"};
    if (!kit.empty()) {
        testsupport::writeFile(dir / (name + ".json"), kit);
        args.push_back("--kit");
        args.push_back(dir / (name + ".json"));
    }
    return testsupport::renderWav(args, dir / (name + ".wav"));
}

// Every drum once, at its own step.
std::string everyDrumPattern() {
    std::string pattern = "tempo 120\nsteps 16\n";
    const nlohmann::json& drums = testsupport::pluginInfo().at("drums");
    for (size_t d = 0; d < drums.size(); ++d) {
        std::string row(16, '.');
        row[d % 16] = 'x';
        pattern += drums[d].at("code").get<std::string>() + " " + row + "\n";
    }
    return pattern;
}

TEST(ZelldevKit, LevelZeroSilencesADrum) {
    TempDir dir;
    const std::string hats = "CH x...x...\n";
    EXPECT_GT(renderWithKit(dir, hats, "", "plain").peak(), 0.01f);
    EXPECT_LT(renderWithKit(dir, hats, R"({"drums": {"CH": {"LEVEL": 0}}})", "silenced").peak(),
              1e-6f);
}

// One hat, its RUB DRY or LAMP, with the LAMP a ping-pong delay of long
// distance: dry, all is quiet once the hat has died away; on the LAMP its
// echo comes back in that quiet.
TEST(ZelldevKit, AHatOnThePingPongLampEchoesAfterItDiesAway) {
    TempDir dir;
    const std::string hat = "tempo 120\nsteps 16\nCH X...............\n";
    auto kitWith = [](const char* rub) {
        return std::string(R"({"global": {"LAMP": "PING-PONG", "SMOKE": 1, "SPELL": 0, "CHARM": 1},
                               "drums": {"CH": {"RUB": ")") +
               rub + R"("}}})";
    };
    const Wav dry = renderWithKit(dir, hat, kitWith("DRY"), "dry");
    const Wav lamp = renderWithKit(dir, hat, kitWith("LAMP"), "lamp");
    ASSERT_EQ(dry.frames(), lamp.frames());

    const long quiet = frameAt(0.6);  // a closed hat is long gone by then
    EXPECT_GT(dry.peak(0, quiet), 0.01f) << "the hat sounds";
    EXPECT_LT(dry.peak(quiet, dry.frames()), 1e-3f);
    EXPECT_GT(lamp.peak(quiet, lamp.frames()), 0.01f) << "no echo after the hat";
}

// Choice i of n is the value i / (n - 1): naming a choice by its text and
// giving its value are the same thing; and the choice is heard.
TEST(ZelldevKit, ChoicesByTextAreTheirValues) {
    struct Case {
        const char* what;
        std::string byText;
        std::string byValue;
    };
    const std::vector<Case> cases = {
        {"LAMP PING-PONG (3 of 0..7), RUB LAMP",
         R"({"global": {"LAMP": "PING-PONG"}, "drums": {"CH": {"RUB": "LAMP"}}})",
         R"({"global": {"LAMP": 0.42857142857142855}, "drums": {"CH": {"RUB": 1}}})"},
        {"LAMP COMPRESSOR (7 of 0..7), RUB DRY",
         R"({"global": {"LAMP": "COMPRESSOR"}, "drums": {"CLAP": {"RUB": "DRY"}}})",
         R"({"global": {"LAMP": 1.0}, "drums": {"CLAP": {"RUB": 0}}})"},
    };
    TempDir dir;
    const std::string pattern = "tempo 120\nsteps 16\nCH x.......\nCLAP ....x...........\n";
    const Wav plain = renderWithKit(dir, pattern, "", "plain");
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Wav byText = renderWithKit(dir, pattern, cases[i].byText, "text" + std::to_string(i));
        const Wav byValue =
            renderWithKit(dir, pattern, cases[i].byValue, "value" + std::to_string(i));
        EXPECT_TRUE(sameSamples(byText, byValue));
        EXPECT_FALSE(sameSamples(byText, plain)) << "the choice is not heard";
    }
}

// A sample voice plays the file its FILE names in the kit from its very first
// hit, as it plays that file when it is the only one in the library (and so
// the voice's default). To load it zelldev runs one silent frame before the
// render, so the LAMP that S2 is sent to runs a frame on: a trace of it, far
// below the difference another file would make, is allowed. The FILE knob's choices are the sample list,
// choice i of n being i / (n - 1): by name or by value, the same file. The
// build's samples are ride.wav and crash.wav beside zelldev, listed by their
// names in capitals.
TEST(ZelldevKit, SampleVoicesPlayTheKitsFileFromTheirFirstHit) {
    const std::filesystem::path buildSamples =
        std::filesystem::path(ZELLDEV_PROGRAM).parent_path() / "samples";
    const nlohmann::json& samples = testsupport::pluginInfo().at("samples");
    TempDir dir;
    for (const auto& [voice, file] : {std::pair<std::string, std::string>{"S1", "crash"},
                                      std::pair<std::string, std::string>{"S2", "ride"}}) {
        SCOPED_TRACE(voice + " " + file);
        std::string name = file;
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const auto found = std::find(samples.begin(), samples.end(), name);
        ASSERT_NE(found, samples.end()) << "not in the sample list: " << samples;
        const double value =
            static_cast<double>(found - samples.begin()) / static_cast<double>(samples.size() - 1);

        const std::string alone = dir / (file + "-alone");
        std::filesystem::create_directory(alone);
        std::filesystem::copy_file(buildSamples / (file + ".wav"), alone + "/" + file + ".wav");
        const std::string pattern = dir / (voice + ".txt");
        testsupport::writeFile(pattern, "tempo 120\nsteps 16\n" + voice + " x.......x.......\n");
        const Wav reference = testsupport::renderWav({pattern, "--tail", "0.5"}, dir / "alone.wav",
                                                     {"--primary", alone});
        EXPECT_GT(reference.peak(0, frameAt(1.0)), 0.01f) << "the first hit is silent";

        for (const nlohmann::json& choice : {nlohmann::json(name), nlohmann::json(value)}) {
            SCOPED_TRACE(choice.dump());
            const std::string kit = dir / "kit.json";
            testsupport::writeFile(kit,
                                   nlohmann::json{{"drums", {{voice, {{"FILE", choice}}}}}}.dump());
            const Wav chosen = testsupport::renderWav({pattern, "--tail", "0.5", "--kit", kit},
                                                      dir / "chosen.wav");
            ASSERT_EQ(chosen.frames(), reference.frames());
            float apart = 0.0f;
            for (long k = 0; k < chosen.frames(); ++k)
                apart = std::max({apart, std::fabs(chosen.left[k] - reference.left[k]),
                                  std::fabs(chosen.right[k] - reference.right[k])});
            EXPECT_LT(apart, 1e-5f) << "another sound than the file's";
        }
    }
}

// A drum by its name or its code, a global knob by its name or its short
// name: the same knobs, and they are heard.
TEST(ZelldevKit, DrumsByNameOrCodeAndGlobalKnobsByNameOrShortName) {
    TempDir dir;
    const std::string pattern = "tempo 120\nsteps 16\nBD.M x.......\nCH ..x...x.........\n";
    const Wav byNames = renderWithKit(
        dir, pattern,
        R"({"global": {"TASSELS": 0.9}, "drums": {"MYRRH KICK": {"TUNE": 0.9}, "CLOSED HAT": {"DECAY": 0.9}}})",
        "names");
    const Wav byCodes = renderWithKit(
        dir, pattern,
        R"({"global": {"TASSEL": 0.9}, "drums": {"BD.M": {"TUNE": 0.9}, "CH": {"DECAY": 0.9}}})",
        "codes");
    const Wav plain = renderWithKit(dir, pattern, "", "plain");
    EXPECT_TRUE(sameSamples(byNames, byCodes));
    EXPECT_FALSE(sameSamples(byNames, plain)) << "the knobs are not heard";
}

// `zelldev kit` writes every knob at the default `info --json` gives it, and
// rendering with that file changes nothing.
TEST(ZelldevKit, DefaultKitFileHoldsEveryDefaultAndRendersLikeNoKit) {
    TempDir dir;
    const std::string kitFile = dir / "default.json";
    const testsupport::ProgramResult run = testsupport::runZelldev({"kit", "-o", kitFile});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(testsupport::folderListing(dir.path()), std::vector<std::string>{"default.json"});
    std::ifstream in(kitFile);
    const nlohmann::json kit = nlohmann::json::parse(in);

    // The value written for a knob: its default, or for a choice knob the text
    // of the choice its default selects (i / (n - 1)).
    auto expectDefault = [](const nlohmann::json& values, const nlohmann::json& knob,
                            const std::vector<std::string>& keys) {
        int present = 0;
        for (const std::string& key : std::set<std::string>(keys.begin(), keys.end()))
            present += values.contains(key) ? 1 : 0;
        ASSERT_EQ(present, 1) << "exactly one of its names: " << keys[0];
        const nlohmann::json& value =
            values.contains(keys[0]) ? values.at(keys[0]) : values.at(keys.back());
        const double byDefault = knob.at("default").get<double>();
        if (knob.contains("choices")) {
            const nlohmann::json& choices = knob.at("choices");
            const long index = std::lround(byDefault * static_cast<double>(choices.size() - 1));
            EXPECT_EQ(value, choices.at(index)) << keys[0];
        } else {
            ASSERT_TRUE(value.is_number()) << keys[0];
            EXPECT_NEAR(value.get<double>(), byDefault, 1e-6) << keys[0];
        }
    };

    const nlohmann::json& info = testsupport::pluginInfo();
    ASSERT_TRUE(kit.contains("global") && kit.contains("drums") && kit.contains("automation"));
    EXPECT_EQ(kit.at("automation"), nlohmann::json::array());

    const nlohmann::json& globals = kit.at("global");
    EXPECT_EQ(globals.size(), info.at("globalKnobs").size());
    for (const nlohmann::json& knob : info.at("globalKnobs"))
        expectDefault(
            globals, knob,
            {knob.at("name").get<std::string>(), knob.at("shortName").get<std::string>()});

    const nlohmann::json& drums = kit.at("drums");
    EXPECT_EQ(drums.size(), info.at("drums").size());
    for (const nlohmann::json& drum : info.at("drums")) {
        const std::string name = drum.at("name");
        const std::string code = drum.at("code");
        SCOPED_TRACE(name);
        ASSERT_EQ((drums.contains(name) ? 1 : 0) + (name != code && drums.contains(code) ? 1 : 0),
                  1);
        const nlohmann::json& values = drums.contains(name) ? drums.at(name) : drums.at(code);
        EXPECT_EQ(values.size(), drum.at("knobs").size());
        for (const nlohmann::json& knob : drum.at("knobs"))
            expectDefault(values, knob, {knob.at("shortName").get<std::string>()});
    }

    const std::string pattern = everyDrumPattern();
    const Wav plain = renderWithKit(dir, pattern, "", "plain");
    const Wav withKit = testsupport::renderWav(
        {dir / "plain.txt", "--tail", "0.5", "--kit", kitFile}, dir / "kit.wav");
    EXPECT_GT(plain.peak(), 0.05f);
    ASSERT_EQ(withKit.frames(), plain.frames());
    EXPECT_TRUE(sameSamples(withKit, plain));
}

// WISHES is the kit's output level, applied after everything else: with it
// at 0 the output is silent, and wherever it is back at its default the
// output is the plain render's, sample for sample. Through a ramp the output
// is the plain render scaled by how far the ramp has come. Automation may
// take effect at the block it falls in.
TEST(ZelldevAutomation, GlobalJumpAndRampTakeEffectFromTheirTimes) {
    constexpr long kBlock = 24;
    const std::string pattern =
        "tempo 120\nsteps 16\n"
        "BD.M x...x...x...x...|x...x...x...x...\n"
        "CH   ..x...x...x...x.|..x...x...x...x.\n"
        "SD.M ....x.......x...|....x.......x...\n";
    TempDir dir;
    const Wav plain = renderWithKit(dir, pattern, "", "plain");
    const Wav jump = renderWithKit(
        dir, pattern,
        R"({"global": {"WISHES": 0}, "automation": [{"time": 1.0, "global": {"WISHES": 0.8}}]})",
        "jump");
    const Wav ramp = renderWithKit(
        dir, pattern,
        R"({"global": {"WISHES": 0}, "automation": [{"time": 1.0, "until": 2.0, "global": {"WISHES": 0.8}}]})",
        "ramp");
    ASSERT_EQ(jump.frames(), plain.frames());
    ASSERT_EQ(ramp.frames(), plain.frames());
    ASSERT_GT(plain.peak(0, frameAt(1.0)), 0.05f);

    const long start = frameAt(1.0);
    const long end = frameAt(2.0);
    EXPECT_EQ(jump.peak(0, start - kBlock), 0.0f) << "sound before the jump";
    EXPECT_EQ(ramp.peak(0, start - kBlock), 0.0f) << "sound before the ramp";
    for (long k = start + kBlock; k < plain.frames(); ++k) {
        ASSERT_EQ(jump.left[k], plain.left[k]) << "frame " << k;
        ASSERT_EQ(jump.right[k], plain.right[k]) << "frame " << k;
    }
    for (long k = end + kBlock; k < plain.frames(); ++k) {
        ASSERT_EQ(ramp.left[k], plain.left[k]) << "frame " << k;
        ASSERT_EQ(ramp.right[k], plain.right[k]) << "frame " << k;
    }
    int compared = 0;
    for (long k = start + kBlock; k < end - kBlock; ++k) {
        const double along = static_cast<double>(k - start) / static_cast<double>(end - start);
        for (const auto* channel : {&plain.left, &plain.right}) {
            const float reference = (*channel)[k];
            if (std::fabs(reference) < 0.01f) continue;
            const float scaled = (channel == &plain.left ? ramp.left : ramp.right)[k];
            ASSERT_NEAR(scaled / reference, along, 0.002) << "frame " << k;
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
}

// A drum's LEVEL, 0 in the kit and 1 from the one-second mark: the hats
// before it are silent, the ones after it sound at their steps.
TEST(ZelldevAutomation, DrumLevelJumpsAtItsTime) {
    TempDir dir;
    const Wav wav = renderWithKit(
        dir, "tempo 120\nsteps 16\nCH x...x.....x...x.\n",
        R"({"drums": {"CH": {"LEVEL": 0}}, "automation": [{"time": 1.0, "drums": {"CH": {"LEVEL": 1}}}]})",
        "hats");
    EXPECT_LT(wav.peak(0, frameAt(1.0)), 1e-6f) << "the hats at 0 s and 0.5 s sound";
    const std::vector<long> found = testsupport::onsets(wav);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0], frameAt(1.25) + 1, 1);
    EXPECT_NEAR(found[1], frameAt(1.75) + 1, 1);
}

}  // namespace
