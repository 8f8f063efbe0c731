// What the zelldev tests share: running build/zelldev, reading the WAV files
// it writes, finding where drum hits start, and the plug-in's own description
// of its drums and knobs (from `zelldev info --json`).
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.hpp"

namespace testsupport {

constexpr int kRate = 48000;

// Runs build/zelldev; `environment` adds or replaces variables ("NAME=value").
inline ProgramResult runZelldev(std::vector<std::string> args, const std::vector<std::string>& environment = {}) {
    args.insert(args.begin(), ZELLDEV_PROGRAM);
    return runProgram(args, environment);
}

inline void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary);
    file << contents;
    if (!file) throw std::runtime_error("cannot write " + path);
}

// The names in a folder, sorted: what a command left behind.
inline std::vector<std::string> folderListing(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Wav {
    int sampleRate = 0;
    int channels = 0;
    int format = 0;  // libsndfile's SF_FORMAT_* word, major type and subtype
    std::vector<float> left;
    std::vector<float> right;

    long frames() const { return static_cast<long>(left.size()); }

    // The largest magnitude in either channel over frames [from, to).
    float peak(long from, long to) const {
        float loudest = 0.0f;
        for (long k = std::max(0L, from); k < std::min(to, frames()); ++k)
            loudest = std::max({loudest, std::fabs(left[k]), std::fabs(right[k])});
        return loudest;
    }
    float peak() const { return peak(0, frames()); }
};

// Reads a stereo WAV file; libsndfile scales integer formats to -1 … 1.
inline Wav readWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        throw std::runtime_error("cannot read " + path + ": " + sf_strerror(nullptr));
    Wav wav;
    wav.sampleRate = info.samplerate;
    wav.channels = info.channels;
    wav.format = info.format;
    std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t got = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (got != info.frames) throw std::runtime_error("short read from " + path);
    if (info.channels != 2) return wav;
    for (sf_count_t k = 0; k < info.frames; ++k) {
        wav.left.push_back(interleaved[2 * k]);
        wav.right.push_back(interleaved[2 * k + 1]);
    }
    return wav;
}

// Renders with the given arguments (after "render", and the program's own
// options before it) into `output` and reads the result; a failed render
// throws with what zelldev said, so the test fails with the reason instead of
// a confusing comparison.
inline Wav renderWav(std::vector<std::string> args, const std::string& output,
                     const std::vector<std::string>& programOptions = {}) {
    args.insert(args.begin(), "render");
    args.insert(args.begin(), programOptions.begin(), programOptions.end());
    args.push_back("-o");
    args.push_back(output);
    const ProgramResult run = runZelldev(args);
    if (run.status != 0)
        throw std::runtime_error("zelldev render exited with " + std::to_string(run.status) + ": " +
                                 run.err);
    // Progress goes to stderr only on a terminal; here stderr is a pipe. A
    // render beyond full scale is warned about, which is not these tests' concern.
    std::string err;
    for (size_t start = 0; start < run.err.size();) {
        const size_t end = std::min(run.err.find('\n', start), run.err.size());
        const std::string line = run.err.substr(start, end - start);
        if (line.find(" is above full scale") == std::string::npos) err += line + "\n";
        start = end + 1;
    }
    if (!err.empty()) throw std::runtime_error("zelldev render wrote to stderr: " + err);
    return readWav(output);
}

// Where hits start: the frames whose magnitude (either channel) exceeds
// `threshold` after at least `quietFrames` frames at or below it (the start
// of the file counts as quiet). Hits must be spaced so each one's tail has
// died away below the threshold before the next.
inline std::vector<long> onsets(const Wav& wav, float threshold = 1e-3f, long quietFrames = 1200) {
    std::vector<long> found;
    long quiet = quietFrames;
    for (long k = 0; k < wav.frames(); ++k) {
        const bool loud = std::fabs(wav.left[k]) > threshold || std::fabs(wav.right[k]) > threshold;
        if (loud && quiet >= quietFrames) found.push_back(k);
        quiet = loud ? 0 : quiet + 1;
    }
    return found;
}

inline long frameAt(double seconds) { return std::lround(seconds * kRate); }

// `zelldev info --json`, read once per test process.
inline const nlohmann::json& pluginInfo() {
    static const nlohmann::json info = [] {
        const ProgramResult run = runZelldev({"info", "--json"});
        if (run.status != 0) throw std::runtime_error("zelldev info --json failed: " + run.err);
        return nlohmann::json::parse(run.out);
    }();
    return info;
}

// The drum entry ("name", "code", "notes", "knobs") with this code.
inline const nlohmann::json& drumWithCode(const std::string& code) {
    for (const nlohmann::json& drum : pluginInfo().at("drums"))
        if (drum.at("code") == code) return drum;
    throw std::runtime_error("no drum with code " + code);
}

}  // namespace testsupport
