// How loud a render comes out: zelldev says its peak, warns beyond full
// scale and counts what a fixed-point file clipped; --normalize scales the
// render to a peak and --limit keeps every sample under a ceiling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::TempDir;
using testsupport::Wav;

// Six drums at once at full LEVEL and WISHES: well beyond full scale.
struct LoudGroove {
    explicit LoudGroove(const TempDir& dir) : pattern(dir / "loud.txt"), kit(dir / "loud.json") {
        testsupport::writeFile(pattern,
                               "tempo 120\nsteps 4\nBD.M X...\nBD.A X...\nSD.M X...\nSD.A X...\n"
                               "CLAP X...\nTAMB X...\n");
        testsupport::writeFile(kit, R"({"global": {"WISHES": 1}, "drums": {"BD.M": {"LEVEL": 1},
            "BD.A": {"LEVEL": 1}, "SD.M": {"LEVEL": 1}, "SD.A": {"LEVEL": 1}, "CLAP": {"LEVEL": 1},
            "TAMB": {"LEVEL": 1}}})");
    }
    std::vector<std::string> render(const std::string& output,
                                    const std::vector<std::string>& options = {}) const {
        std::vector<std::string> args = {"render", pattern, "--kit", kit, "--tail", "0.2", "-o", output};
        args.insert(args.end(), options.begin(), options.end());
        return args;
    }
    std::string pattern;
    std::string kit;
};

long samplesBeyondFullScale(const Wav& wav) {
    long count = 0;
    for (long k = 0; k < wav.frames(); ++k)
        count += (std::fabs(wav.left[k]) > 1.0f ? 1 : 0) + (std::fabs(wav.right[k]) > 1.0f ? 1 : 0);
    return count;
}

double dbfs(float peak) { return 20.0 * std::log10(static_cast<double>(peak)); }

}  // namespace

// The float render is the truth: its peak is the one printed, and the
// samples beyond full scale in it are the ones the 16-bit file clips.
TEST(ZelldevLoudness, ALoudRenderSaysItsPeakWarnsAndCountsClippedSamples) {
    TempDir dir;
    const LoudGroove loud(dir);
    const testsupport::ProgramResult asFloat = testsupport::runZelldev(loud.render(dir / "f.wav"));
    ASSERT_EQ(asFloat.status, 0) << asFloat.err;
    const Wav wav = testsupport::readWav(dir / "f.wav");
    ASSERT_GT(wav.peak(), 1.0f) << "not loud enough to test with";
    char peak[32];
    std::snprintf(peak, sizeof peak, "peak %+.1f dBFS", dbfs(wav.peak()));
    EXPECT_NE(asFloat.out.find(dir / "f.wav" + ": " + peak), std::string::npos) << asFloat.out;
    EXPECT_EQ(asFloat.err.rfind("zelldev: warning: " + dir / "f.wav" + ": ", 0), 0u) << asFloat.err;

    const testsupport::ProgramResult as16 =
        testsupport::runZelldev(loud.render(dir / "i.wav", {"--format", "16"}));
    ASSERT_EQ(as16.status, 0) << as16.err;
    const std::string clipped = std::to_string(samplesBeyondFullScale(wav)) + " samples clipped";
    EXPECT_NE(as16.out.find(clipped), std::string::npos) << as16.out;
    EXPECT_NE(as16.err.find(clipped), std::string::npos) << as16.err;

    // A quiet render says its peak and nothing on stderr.
    testsupport::writeFile(dir / "quiet.txt", "CH x...\n");
    const testsupport::ProgramResult quiet =
        testsupport::runZelldev({"render", dir / "quiet.txt", "-o", dir / "q.wav"});
    EXPECT_EQ(quiet.err, "");
    EXPECT_NE(quiet.out.find(dir / "q.wav: peak -"), std::string::npos) << quiet.out;
}

// --normalize reaches its peak (by default -1 dBFS) from above and from
// below, and scales everything by the same factor.
TEST(ZelldevLoudness, NormalizeScalesTheWholeRenderToItsPeak) {
    TempDir dir;
    const LoudGroove loud(dir);
    ASSERT_EQ(testsupport::runZelldev(loud.render(dir / "plain.wav")).status, 0);
    const Wav plain = testsupport::readWav(dir / "plain.wav");
    struct Case {
        std::vector<std::string> options;
        double peakDbfs;
    };
    for (const Case& c : {Case{{"--normalize"}, -1.0}, Case{{"--normalize", "-12.5"}, -12.5},
                          Case{{"--normalize=-0.1"}, -0.1}}) {
        SCOPED_TRACE(c.options.back());
        const testsupport::ProgramResult run = testsupport::runZelldev(loud.render(dir / "n.wav", c.options));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Wav normalized = testsupport::readWav(dir / "n.wav");
        EXPECT_NEAR(dbfs(normalized.peak()), c.peakDbfs, 0.001);
        const double gain = std::pow(10.0, c.peakDbfs / 20.0) / plain.peak();
        ASSERT_EQ(normalized.frames(), plain.frames());
        for (long k = 0; k < plain.frames(); k += 97)
            ASSERT_NEAR(normalized.left[k], plain.left[k] * gain, 1e-6) << "frame " << k;
    }
}

// --limit keeps every sample at or below its ceiling, and leaves a render
// that never reaches the ceiling exactly as it was.
TEST(ZelldevLoudness, LimitKeepsEverySampleAtOrBelowTheCeiling) {
    TempDir dir;
    const LoudGroove loud(dir);
    for (const std::string& ceiling : {std::string("-1"), std::string("-6")}) {
        SCOPED_TRACE(ceiling);
        std::vector<std::string> options = {"--limit"};
        if (ceiling != "-1") options.push_back(ceiling);  // -1 is the default
        const testsupport::ProgramResult run = testsupport::runZelldev(loud.render(dir / "l.wav", options));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const Wav limited = testsupport::readWav(dir / "l.wav");
        const float most = static_cast<float>(std::pow(10.0, std::stod(ceiling) / 20.0));
        EXPECT_LE(limited.peak(), most);
        EXPECT_GT(limited.peak(), 0.9f * most) << "limited far below the ceiling";
    }

    testsupport::writeFile(dir / "quiet.txt", "CH x...\nSD.M ..x.\n");
    const Wav plain = testsupport::renderWav({dir / "quiet.txt"}, dir / "plain.wav");
    const Wav limited = testsupport::renderWav({dir / "quiet.txt", "--limit"}, dir / "limited.wav");
    ASSERT_LT(plain.peak(), 0.8f);
    EXPECT_TRUE(plain.left == limited.left && plain.right == limited.right);
}
