// Stems (each sounding drum alone, as in the mix) and the output file types.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::TempDir;
using testsupport::Wav;

}  // namespace

// One stem per drum that is hit, named by its code, beside nothing else, in
// a folder zelldev makes; on a linear master chain (a delay LAMP, WRATH at 0)
// the stems add up to the mix. The hat goes through the LAMP, the others dry.
TEST(ZelldevStems, OneFilePerSoundingDrumAddingUpToTheMix) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt",
                           "tempo 120\nsteps 8\nBD.M x...x...\nSD.M ..x...x.\nCH xxxxxxxx\n");
    testsupport::writeFile(dir / "kit.json",
                           R"({"global": {"LAMP": "PING-PONG", "WRATH": 0}, "drums": {"CH": {"RUB": "LAMP"}}})");
    const Wav mix = testsupport::renderWav(
        {dir / "groove.txt", "--kit", dir / "kit.json", "--tail", "0.5", "--stems", dir / "stems"},
        dir / "mix.wav");
    EXPECT_EQ(testsupport::folderListing(dir / "stems"),
              (std::vector<std::string>{"BD.M.wav", "CH.wav", "SD.M.wav"}));

    std::vector<float> left(mix.left.size(), 0.0f);
    std::vector<float> right(mix.right.size(), 0.0f);
    for (const std::string& name : testsupport::folderListing(dir / "stems")) {
        SCOPED_TRACE(name);
        const Wav stem = testsupport::readWav(dir / ("stems/" + name));
        ASSERT_EQ(stem.frames(), mix.frames());
        EXPECT_GT(stem.peak(), 0.01f) << "a silent stem";
        for (long k = 0; k < mix.frames(); ++k) {
            left[k] += stem.left[k];
            right[k] += stem.right[k];
        }
    }
    float apart = 0.0f;
    for (long k = 0; k < mix.frames(); ++k)
        apart = std::max({apart, std::fabs(left[k] - mix.left[k]), std::fabs(right[k] - mix.right[k])});
    EXPECT_LT(apart, 1e-5f);
    EXPECT_GT(mix.peak(), 0.05f);
}

// The file's extension picks its type; the samples read back are the WAV
// render's, to within the type's own precision.
TEST(ZelldevFormats, TheExtensionChoosesTheTypeAndUnknownOnesAreRefused) {
    struct Case {
        const char* file;
        std::vector<std::string> options;
        int major;
        int subtype;  // 0: any
        float within;  // largest difference from the WAV; a lossy type: its peak within 1 dB
    };
    const std::vector<Case> cases = {
        {"out.flac", {}, SF_FORMAT_FLAC, SF_FORMAT_PCM_24, 2.0f / 8388608.0f},
        {"out.FLAC", {"--format", "16"}, SF_FORMAT_FLAC, SF_FORMAT_PCM_16, 2.0f / 32768.0f},
        {"out.aiff", {"--format", "float"}, SF_FORMAT_AIFF, SF_FORMAT_FLOAT, 0.0f},
        {"out.ogg", {}, SF_FORMAT_OGG, 0, -1.0f},
    };
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", "CH x...x...\nSD.M ..x.\n");
    const Wav reference = testsupport::renderWav({dir / "groove.txt"}, dir / "reference.wav");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {dir / "groove.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Wav wav = testsupport::renderWav(args, dir / c.file);
        EXPECT_EQ(wav.format & SF_FORMAT_TYPEMASK, c.major) << std::hex << wav.format;
        if (c.subtype != 0) {
            EXPECT_EQ(wav.format & SF_FORMAT_SUBMASK, c.subtype) << std::hex << wav.format;
        }
        ASSERT_EQ(wav.frames(), reference.frames());
        if (c.within < 0.0f) {
            EXPECT_NEAR(std::log10(wav.peak() / reference.peak()), 0.0, 0.05);
            continue;
        }
        float apart = 0.0f;
        for (long k = 0; k < wav.frames(); ++k) apart = std::max(apart, std::fabs(wav.left[k] - reference.left[k]));
        EXPECT_LE(apart, c.within);
    }

    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"render", dir / "groove.txt", "-o", dir / "out.mp3"},
          std::vector<std::string>{"render", dir / "groove.txt", "-o", dir / "out.flac", "--format", "float"},
          std::vector<std::string>{"draw", "-o", dir / "display.jpg"}}) {
        const testsupport::ProgramResult run = testsupport::runZelldev(refused);
        EXPECT_EQ(run.status, 2);  // the command line's mistake
        EXPECT_EQ(run.err.rfind("zelldev: " + refused[refused[0] == "draw" ? 2 : 3] + ": ", 0), 0u)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mp3"));
    EXPECT_FALSE(std::filesystem::exists(dir / "display.jpg"));
}

// Rendering twice writes the same bytes, float WAV included (no time stamp
// in the file); the float WAV's format chunk is the extensible one.
TEST(ZelldevFormats, TheSameRenderWritesTheSameBytes) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", "CH x...x...\n");
    testsupport::renderWav({dir / "groove.txt"}, dir / "a.wav");
    testsupport::renderWav({dir / "groove.txt"}, dir / "b.wav");
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string a = bytes(dir / "a.wav");
    EXPECT_EQ(a, bytes(dir / "b.wav"));
    EXPECT_EQ(a.find("PEAK"), std::string::npos);
    // fmt chunk: 40 bytes, format tag 0xFFFE (extensible).
    const size_t fmt = a.find("fmt ");
    ASSERT_NE(fmt, std::string::npos);
    EXPECT_EQ(a.substr(fmt + 4, 4), std::string("\x28\x00\x00\x00", 4));
    EXPECT_EQ(a.substr(fmt + 8, 2), std::string("\xFE\xFF", 2));
}
