// Sample folders as a user brings them: files the plug-in cannot list are
// warned about (and can be converted), FILE choices go by name in any case
// or by position, and names that are not ASCII never break the output.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/zelldev_support.hpp"

namespace {

using testsupport::TempDir;
using testsupport::Wav;

// A short decaying tone of the given type, rate and channel count.
void writeSound(const std::string& path, int format, int rate = 44100, int channels = 1) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    std::vector<float> samples;
    for (int k = 0; k < rate / 10; ++k)
        for (int c = 0; c < channels; ++c)
            samples.push_back(0.5f * std::exp(-k / 800.0f) * std::sin(0.05f * static_cast<float>(k * (c + 1))));
    sf_writef_float(file, samples.data(), rate / 10);
    sf_close(file);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::vector<float> samplesOf(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + path);
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

}  // namespace

// A folder of FLAC and AIFF files lists nothing: zelldev says so once, naming
// the folder; `samples convert` makes WAV files the plug-in lists, holding
// the same samples.
TEST(ZelldevSamples, UnlistedFilesAreWarnedAboutAndConvert) {
    TempDir dir;
    const std::string flacs = dir / "kit";
    std::filesystem::create_directory(flacs);
    writeSound(flacs + "/kick.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    writeSound(flacs + "/snare.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 2);
    writeSound(flacs + "/hat.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050);

    const testsupport::ProgramResult info = testsupport::runZelldev({"--primary", flacs, "info", "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(occurrences(info.err, flacs + ": 1 AIFF and 2 FLAC files here are not listed (hat.aiff, "
                                            "kick.flac, snare.flac); the plug-in lists .wav files only"),
              1u)
        << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out).at("samples"), nlohmann::json({"NONE"}));

    const std::string wavs = dir / "wavs";
    std::filesystem::create_directory(wavs);
    const testsupport::ProgramResult convert = testsupport::runZelldev({"samples", "convert", flacs, wavs});
    ASSERT_EQ(convert.status, 0) << convert.err;
    EXPECT_EQ(testsupport::folderListing(wavs),
              (std::vector<std::string>{"hat.wav", "kick.wav", "snare.wav"}));
    for (const char* name : {"kick", "hat"})
        EXPECT_EQ(samplesOf(wavs + "/" + name + ".wav"),
                  samplesOf(flacs + "/" + name + (name == std::string("hat") ? ".aiff" : ".flac")))
            << name;
    const testsupport::ProgramResult listed = testsupport::runZelldev({"--primary", wavs, "info", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    EXPECT_EQ(nlohmann::json::parse(listed.out).at("samples"),
              nlohmann::json({"HAT", "KICK", "SNARE"}));
}

// The plug-in lists 62 files: beyond that zelldev says how many are left out.
TEST(ZelldevSamples, MoreThanTheListHoldsIsWarnedAbout) {
    TempDir dir;
    const std::string many = dir / "many";
    std::filesystem::create_directory(many);
    for (int i = 0; i < 65; ++i) writeSound(many + "/s" + std::to_string(100 + i) + ".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000);
    const testsupport::ProgramResult run = testsupport::runZelldev({"--primary", many, "info", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(many + ": 65 .wav files here; the plug-in lists 62 in all, so 3 are left out "
                                  "(s162.wav, s163.wav, s164.wav)"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out).at("samples").size(), 62u);
}

// FILE by name in any case, by position, or by value: the same file.
TEST(ZelldevSamples, FileChoicesByNameInAnyCaseOrByPosition) {
    TempDir dir;
    testsupport::writeFile(dir / "groove.txt", "tempo 120\nsteps 8\nS1 x...x...\n");
    const nlohmann::json& samples = testsupport::pluginInfo().at("samples");
    const auto crash = std::find(samples.begin(), samples.end(), "CRASH");
    ASSERT_NE(crash, samples.end());
    const long position = crash - samples.begin();
    ASSERT_GT(position, 0) << "CRASH must not be the default to show anything";

    std::vector<Wav> renders;
    for (const nlohmann::json& choice : {nlohmann::json("CRASH"), nlohmann::json("Crash"),
                                         nlohmann::json(position)}) {
        testsupport::writeFile(dir / "kit.json", nlohmann::json{{"drums", {{"S1", {{"FILE", choice}}}}}}.dump());
        renders.push_back(testsupport::renderWav({dir / "groove.txt", "--kit", dir / "kit.json"},
                                                 dir / "out.wav"));
    }
    const Wav plain = testsupport::renderWav({dir / "groove.txt"}, dir / "plain.wav");
    EXPECT_FALSE(renders[0].left == plain.left) << "the choice is not heard";
    for (size_t i = 1; i < renders.size(); ++i) EXPECT_TRUE(renders[i].left == renders[0].left) << i;

    testsupport::writeFile(dir / "kit.json", R"({"drums": {"S1": {"FILE": 99}}})");
    const testsupport::ProgramResult beyond =
        testsupport::runZelldev({"render", dir / "groove.txt", "--kit", dir / "kit.json", "-o", dir / "x.wav"});
    EXPECT_EQ(beyond.status, 1);
    EXPECT_NE(beyond.err.find(dir / "kit.json: /drums/S1/FILE: expected a position"), std::string::npos)
        << beyond.err;
}

// A file name whose 14-byte display name ends inside a UTF-8 character:
// info --json still writes valid JSON, the broken byte replaced, and kit
// names the file by its own name, which is valid UTF-8.
TEST(ZelldevSamples, NamesThatAreNotAsciiKeepTheJsonValid) {
    TempDir dir;
    const std::string folder = dir / "samples";
    std::filesystem::create_directory(folder);
    writeSound(folder + "/abcdefghijklm\xC3\xA9.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);  // "…mé"

    const testsupport::ProgramResult info = testsupport::runZelldev({"--primary", folder, "info", "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    const nlohmann::json parsed = nlohmann::json::parse(info.out);  // throws if not valid
    EXPECT_EQ(parsed.at("samples"), nlohmann::json({"ABCDEFGHIJKLM\xEF\xBF\xBD"}));

    const testsupport::ProgramResult kit = testsupport::runZelldev({"--primary", folder, "kit", "-o", "-"});
    ASSERT_EQ(kit.status, 0) << kit.err;
    EXPECT_EQ(nlohmann::json::parse(kit.out).at("drums").at("SAMPLE 1").at("FILE"), "abcdefghijklm\xC3\xA9.wav");

    const testsupport::ProgramResult text = testsupport::runZelldev({"--primary", folder, "info"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("ABCDEFGHIJKLM\xEF\xBF\xBD"), std::string::npos);
}
