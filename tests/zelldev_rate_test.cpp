// `zelldev render --rate R`: files at the project's other rates, through the
// resampler the LV2 instrument uses; 48000, the default, changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::TempDir;
using testsupport::Wav;

const char kPattern[] =
    "tempo 120\n"
    "steps 16\n"
    "BD.M x...x...x...x...\n"
    "CLAP ....x.......x...\n"
    "CH   x.x.x.x.x.x.x.x.\n";

// Where sound first reaches a tenth of the render's peak, in seconds.
double firstLoudSecond(const Wav& wav) {
    const float threshold = 0.1f * wav.peak();
    for (long k = 0; k < wav.frames(); ++k)
        if (std::fabs(wav.left[k]) >= threshold || std::fabs(wav.right[k]) >= threshold)
            return static_cast<double>(k) / wav.sampleRate;
    return -1.0;
}

TEST(ZelldevRate, FilesAtOtherRatesLastAsLongAndSoundAtTheSameTimesAndLevel) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", kPattern);
    const Wav at48 = testsupport::renderWav({dir / "groove.txt", "--tail", "0.5"}, dir / "48.wav");
    ASSERT_EQ(at48.sampleRate, 48000);
    ASSERT_GT(at48.peak(), 0.1f);

    // The default rate, asked for: the same file.
    const Wav again = testsupport::renderWav({dir / "groove.txt", "--tail", "0.5", "--rate", "48000"}, dir / "again.wav");
    ASSERT_EQ(again.frames(), at48.frames());
    EXPECT_EQ(std::memcmp(again.left.data(), at48.left.data(), at48.left.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(again.right.data(), at48.right.data(), at48.right.size() * sizeof(float)), 0);

    for (const int rate : {44100, 96000, 22050}) {
        const std::string out = dir / (std::to_string(rate) + ".wav");
        const Wav wav = testsupport::renderWav({dir / "groove.txt", "--tail", "0.5", "--rate", std::to_string(rate)}, out);
        EXPECT_EQ(wav.sampleRate, rate);
        // As long as the 48 kHz render, to the frame: no delay, no tail cut.
        EXPECT_EQ(wav.frames(), (at48.frames() * rate + 47999) / 48000) << rate;
        EXPECT_NEAR(firstLoudSecond(wav), firstLoudSecond(at48), 2.0 / rate) << rate;
        // Below 11 kHz nothing is lost at any of these rates: the kick and
        // clap set the peak.
        EXPECT_NEAR(20.0 * std::log10(wav.peak() / at48.peak()), 0.0, 0.5) << rate;
    }
}

TEST(ZelldevRate, TheLimitHoldsAtTheFilesRateAndARateOutOfRangeIsRefused) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", kPattern);
    const Wav limited = testsupport::renderWav(
        {dir / "groove.txt", "--tail", "0.2", "--rate", "44100", "--limit=-12"}, dir / "limited.wav");
    EXPECT_EQ(limited.sampleRate, 44100);
    EXPECT_LE(limited.peak(), std::pow(10.0f, -12.0f / 20.0f) * 1.0001f);
    EXPECT_GT(limited.peak(), std::pow(10.0f, -13.0f / 20.0f));

    for (const char* rate : {"7999", "384001", "fast"}) {
        const testsupport::ProgramResult run =
            testsupport::runZelldev({"render", dir / "groove.txt", "--rate", rate, "-o", dir / "x.wav"});
        EXPECT_EQ(run.status, 2) << rate;
        EXPECT_NE(run.err.find("--rate"), std::string::npos) << run.err;
    }
}

}  // namespace
