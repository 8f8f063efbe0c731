/*
 * Makes the shared sample directory once per process in a fresh temporary folder, fills it with
 * the entry files, and removes it when the static is destroyed at exit. samplePlugin() asks for
 * the directory before loading the plug-in, so the files exist before the plug-in's first
 * entry-point call. writeWav writes each test file through libsndfile.
 */
#include "tests/support/sample_dir.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

struct SampleDirectory {
    SampleDirectory() {
        // mkdtemp rewrites the XXXXXX in place, so pattern then holds the new path.
        char pattern[] = "/tmp/korravellin-samples-XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a temp directory");
        path = pattern;
        writeWav(path + "/" + sampleEntry(0), SF_FORMAT_FLOAT, 1, 48000, sampleFileValues());
        // Named .wav, but it holds plain text.
        std::ofstream(path + "/" + sampleEntry(1)) << "RIFF, but nothing a decoder can use";
        for (int i = 2; i < kSampleEntries; ++i)
            writeWav(path + "/" + sampleEntry(i), SF_FORMAT_PCM_16, 1, 48000,
                     std::vector<float>(64, 0.25f));
    }
    ~SampleDirectory() {
        // The error_code overload keeps the destructor from throwing during exit.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

}  // namespace

std::string sampleEntry(int index) {
    char name[16];
    // %02d pads to two digits: index 3 gives "e03.wav".
    std::snprintf(name, sizeof name, "e%02d.wav", index);
    return name;
}

float fileValue(int index) {
    // For 8 entries, index 0 gives 0, 3 gives 3/7 and 7 gives 1.
    return static_cast<float>(index) / static_cast<float>(kSampleEntries - 1);
}

const std::string& sampleDirectory() {
    static const SampleDirectory directory;
    return directory.path;
}

std::vector<float> sampleFileValues() {
    // A ramp with both signs, on the 12-bit grid so quantisation keeps it.
    std::vector<float> values(300);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(static_cast<int>(i % 100) * 37 - 1800) * (1.0f / 2047.0f);
    return values;
}

zellhost::Plugin& samplePlugin() {
    static zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, sampleDirectory().c_str(), nullptr);
    return plugin;
}

void writeWav(const std::string& path, int subformat, int channels, int sampleRate,
              const std::vector<float>& interleaved) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = sampleRate;
    info.format = SF_FORMAT_WAV | subformat;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    // Values beyond a whole frame are dropped: 5 values in 2 channels give 2 frames.
    const sf_count_t frames = static_cast<sf_count_t>(interleaved.size()) / channels;
    const sf_count_t written = sf_writef_float(file, interleaved.data(), frames);
    // Closed before the check, so a short write does not leave the file open.
    sf_close(file);
    if (written != frames) throw std::runtime_error(path + ": short write");
}

}  // namespace testsupport
