// The development host's libsndfile decoder, on WAV files written here.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/plugin_host.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using testsupport::TempDir;

struct WavCase {
    const char* label;
    int subformat;
    int channels;
    int sampleRate;
};

// Full scale of each sample format as the decoder reads it back.
double fullScale(int subformat) {
    return subformat == SF_FORMAT_PCM_16 ? 32768.0 : subformat == SF_FORMAT_PCM_24 ? 8388608.0
                                                                                     : 1.0;
}

// Interleaved test values, each exactly representable in the file's format:
// integer steps of the format's resolution, both signs, every channel distinct.
std::vector<float> wavValues(const WavCase& c, int frames) {
    std::vector<float> values;
    for (int i = 0; i < frames; ++i)
        for (int ch = 0; ch < c.channels; ++ch) {
            const int step = (i * 7 + ch * 1001) % 4001 - 2000;
            values.push_back(static_cast<float>(step / (c.subformat == SF_FORMAT_FLOAT
                                                            ? 4096.0
                                                            : fullScale(c.subformat))));
        }
    return values;
}

// Writes the values as the format's own integers (or floats), so nothing
// depends on the library's float-to-integer scaling.
void writeExact(const std::string& path, const WavCase& c, const std::vector<float>& values) {
    SF_INFO info{};
    info.channels = c.channels;
    info.samplerate = c.sampleRate;
    info.format = SF_FORMAT_WAV | c.subformat;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const sf_count_t frames = static_cast<sf_count_t>(values.size()) / c.channels;
    if (c.subformat == SF_FORMAT_FLOAT) {
        ASSERT_EQ(sf_writef_float(file, values.data(), frames), frames);
    } else {
        // 24-bit samples travel in the top three bytes of an int.
        const double scale = c.subformat == SF_FORMAT_PCM_24 ? 8388608.0 * 256.0 : 2147483648.0;
        std::vector<int> ints;
        for (float v : values) ints.push_back(static_cast<int>(v * scale));
        ASSERT_EQ(sf_writef_int(file, ints.data(), frames), frames);
    }
    sf_close(file);
}

void PrintTo(const WavCase& c, std::ostream* out) { *out << c.label; }

class SndfileDecoder : public testing::TestWithParam<WavCase> {};

TEST_P(SndfileDecoder, DecodesEveryValueAtTheFilesOwnChannelsAndRate) {
    const WavCase c = GetParam();
    TempDir dir;
    const std::string path = dir / "t.wav";
    const std::vector<float> values = wavValues(c, 1000);
    writeExact(path, c, values);

    float* samples = nullptr;
    std::int32_t channels = 1;
    std::int32_t rate = 48000;
    ASSERT_EQ(zellhost::sndfileDecodeWav(path.c_str(), &samples, &channels, &rate), 1000);
    ASSERT_NE(samples, nullptr);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(rate, c.sampleRate);
    int mismatches = 0;
    for (std::size_t i = 0; i < values.size(); ++i) mismatches += samples[i] != values[i];
    EXPECT_EQ(mismatches, 0);
    zellhost::sndfileFreeDecoded(samples);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SndfileDecoder,
    testing::Values(WavCase{"Pcm16Mono44k", SF_FORMAT_PCM_16, 1, 44100},
                    WavCase{"Pcm16Stereo48k", SF_FORMAT_PCM_16, 2, 48000},
                    WavCase{"Pcm24Stereo96k", SF_FORMAT_PCM_24, 2, 96000},
                    WavCase{"Pcm24ThreeChannels48k", SF_FORMAT_PCM_24, 3, 48000},
                    WavCase{"FloatMono96k", SF_FORMAT_FLOAT, 1, 96000},
                    WavCase{"FloatSixChannels44k", SF_FORMAT_FLOAT, 6, 44100}),
    [](const testing::TestParamInfo<WavCase>& info) { return std::string(info.param.label); });

// Whatever the decoder answers for a file it must not play: no frames, no
// pointer, channel count and rate as the caller set them.
void expectNothing(const std::string& path) {
    float* samples = nullptr;
    std::int32_t channels = 1;
    std::int32_t rate = 48000;
    EXPECT_EQ(zellhost::sndfileDecodeWav(path.c_str(), &samples, &channels, &rate), 0) << path;
    EXPECT_EQ(samples, nullptr);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 48000);
}

TEST(SndfileDecoderFailures, AFileCutOffInItsDataDecodesToNothing) {
    for (int subformat : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_FLOAT}) {
        TempDir dir;
        const std::string path = dir / "cut.wav";
        const WavCase c{"", subformat, 2, 48000};
        writeExact(path, c, wavValues(c, 1000));
        // Keep the header and a fraction of the data.
        const auto size = std::filesystem::file_size(path);
        std::filesystem::resize_file(path, size - 3000);
        expectNothing(path);
    }
}

TEST(SndfileDecoderFailures, ACorruptOrMissingFileDecodesToNothing) {
    TempDir dir;
    std::ofstream(dir / "text.wav") << "this is not a WAV file, just some text";
    std::ofstream(dir / "empty.wav");
    std::string riffOnly("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    std::ofstream(dir / "header.wav", std::ios::binary) << riffOnly;
    for (const char* name : {"text.wav", "empty.wav", "header.wav", "missing.wav"})
        expectNothing(dir / name);
}

}  // namespace
