// The kit sounds the same on the device as on the machine it was made on.
// Each scenario is rendered by this build's zelldev and by the x86-64 build's
// (the reference, made in the same run) from the same samples, and the two
// WAV files compared sample by sample. Single precision with nothing
// contracted and every operation in its written order gives the same numbers
// on both, the engine's own tanh included; what is left is the last bits of
// the C library's single-precision tanf (CARPET's gain as it moves), which
// is the device's to choose.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "cross/cross_compare.hpp"
#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::TempDir;

// Every drum at three velocities in one bar, the next hit after the tail.
const char* const kDrumCodes[] = {"BD.M", "BD.A", "SD.M", "SD.A", "CLAP", "TAMB",
                                  "CH",   "OH",   "MTL",  "CYM",  "S1",   "S2"};

// A busy bar for what works on the whole mix.
const char kGroove[] =
    "tempo 240\n"
    "steps 16\n"
    "BD.M  x.......x.......\n"
    "SD.A  ....x.......X...\n"
    "CH    x.x.x.x.x.x.x.o.\n"
    "OH    ..............x.\n"
    "CLAP  ............X...\n"
    "MTL   ......x.........\n"
    "S2    ..........x.....\n";

struct Scenario {
    std::string name;  // a test name: letters, digits and underscores
    std::string pattern;
    std::string kit;
};

std::vector<Scenario> scenarios() {
    std::vector<Scenario> all;
    for (const std::string code : kDrumCodes) {
        std::string name = "Drum_" + code;
        std::replace(name.begin(), name.end(), '.', '_');
        all.push_back({name, "tempo 240\nsteps 16\n" + code + " X.......x......o\n",
                       R"({"drums": {")" + code + R"(": {"RUB": "DRY"}}})"});
    }
    const char* const effects[][2] = {{"GatedVerb", "GATED VERB"}, {"Hall", "HALL"},
                                      {"Spring", "SPRING"},        {"PingPong", "PING-PONG"},
                                      {"Flanger", "FLANGER"},      {"RingMod", "RING MOD"},
                                      {"Overdrive", "OVERDRIVE"},  {"Compressor", "COMPRESSOR"}};
    for (const auto& [name, choice] : effects) {
        all.push_back({std::string("Lamp_") + name, kGroove,
                       R"({"global": {"LAMP": ")" + std::string(choice) +
                           R"(", "SMOKE": 0.7, "SPELL": 0.6, "CHARM": 0.6},
                           "drums": {"BD.M": {"RUB": "LAMP"}, "SD.A": {"RUB": "LAMP"},
                                     "CH": {"RUB": "LAMP"}}})"});
    }
    all.push_back({"Carpet_LowPassFullResonance", kGroove,
                   R"({"global": {"CARPET": 0.15, "TASSELS": 1.0}})"});
    all.push_back({"Carpet_HighPassFullResonance", kGroove,
                   R"({"global": {"CARPET": 0.85, "TASSELS": 1.0}})"});
    all.push_back({"Carpet_SweepThroughBothModes", kGroove,
                   R"({"global": {"CARPET": 0.0, "TASSELS": 0.7},
                       "automation": [{"time": 0.0, "until": 2.0, "global": {"CARPET": 1.0}}]})"});
    all.push_back({"Wrath_Full", kGroove, R"({"global": {"WRATH": 1.0, "WISHES": 1.0}})"});
    all.push_back({"SampleVoices_BothFilesRepitched", "tempo 240\nsteps 16\nS1 x...x...\nS2 ..x...X.\n",
                   R"({"drums": {"S1": {"FILE": "CRASH", "PITCH": 0.7, "DECAY": 0.5},
                                 "S2": {"FILE": "RIDE", "PITCH": 0.3, "RUB": "LAMP"}}})"});
    return all;
}

// Test names say which scenario; the default would print the record's bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class RenderMatch : public testing::TestWithParam<Scenario> {};

TEST_P(RenderMatch, SameAsTheReferenceBuild) {
    const Scenario& scenario = GetParam();
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", scenario.pattern);
    testsupport::writeFile(dir / "kit.json", scenario.kit);
    // Both from the reference build's samples, so only the engines differ.
    const std::string samples =
        (std::filesystem::path(KORRAVELLIN_REFERENCE_ZELLDEV).parent_path() / "samples").string();
    const std::vector<std::string> render = {"render", dir / "groove.txt", "--kit", dir / "kit.json",
                                             "--format", "float", "--tail", "1.5",
                                             "--primary", samples, "-o"};

    std::vector<std::string> reference = {KORRAVELLIN_REFERENCE_ZELLDEV};
    reference.insert(reference.end(), render.begin(), render.end());
    reference.push_back(dir / "reference.wav");
    const testsupport::ProgramResult referenceRun = testsupport::runProgram(reference);
    ASSERT_EQ(referenceRun.status, 0) << referenceRun.err;

    std::vector<std::string> ours(render.begin(), render.end());
    ours.push_back(dir / "ours.wav");
    const testsupport::ProgramResult ourRun = testsupport::runZelldev(ours);
    ASSERT_EQ(ourRun.status, 0) << ourRun.err;

    const testsupport::Wav expected = testsupport::readWav(dir / "reference.wav");
    const testsupport::Wav got = testsupport::readWav(dir / "ours.wav");
    ASSERT_EQ(got.frames(), expected.frames());
    ASSERT_GT(expected.peak(), 0.01f) << "the scenario is silent";

    const testsupport::LargestDifference largest =
        testsupport::largestDifference(got.left, got.right, expected.left, expected.right);
    std::cout << "largest difference " << scenario.name << ": " << largest.value << " at frame "
              << largest.frame << " (peak " << expected.peak() << ")\n";
    RecordProperty("largest_difference", std::to_string(largest.value));
    EXPECT_LE(largest.value, testsupport::kCrossTolerance) << "at frame " << largest.frame;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, RenderMatch, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return info.param.name;
                         });

}  // namespace
