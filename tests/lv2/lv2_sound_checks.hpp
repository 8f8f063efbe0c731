// What the LV2 tests write and measure: sample files of a known tone, and
// the questions asked of a render (is it silent from here, which tone does
// this hit play, is it exactly this file scaled).
#pragma once

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace lv2test {

// A mono 48 kHz float file: a sine of `hertz` at half scale for `seconds`,
// starting off zero so that its first frame is heard.
inline std::vector<float> toneValues(double hertz, double seconds, int rate = 48000) {
    std::vector<float> values(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * hertz * static_cast<double>(i) / rate + 0.5));
    return values;
}

inline void writeSoundFile(const std::string& path, const std::vector<float>& values, int rate = 48000,
                           int format = SF_FORMAT_WAV | SF_FORMAT_FLOAT) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    const sf_count_t frames = static_cast<sf_count_t>(values.size());
    const bool written = sf_writef_float(file, values.data(), frames) == frames;
    sf_close(file);
    if (!written) throw std::runtime_error("cannot write " + path);
}

inline void writeTone(const std::string& path, double hertz, double seconds) {
    writeSoundFile(path, toneValues(hertz, seconds));
}

// The first frame from `from` on that is not exactly 0, or -1.
inline long firstSound(const std::vector<float>& signal, long from = 0) {
    for (long k = from; k < static_cast<long>(signal.size()); ++k)
        if (signal[k] != 0.0f) return k;
    return -1;
}

// The frequency of a steady tone in signal[from, to), from the mean distance
// between its rising zero crossings; 0 if it crosses fewer than ten times.
// A window reaching past the signal is the test's mistake, said at once:
// read on, it would measure whatever the memory behind the signal holds.
inline double toneFrequency(const std::vector<float>& signal, long from, long to, double rate) {
    if (from < 0 || from > to || to > static_cast<long>(signal.size()))
        throw std::out_of_range("toneFrequency: frames " + std::to_string(from) + " to " + std::to_string(to) +
                                " of a signal of " + std::to_string(signal.size()));
    long first = -1;
    long last = -1;
    int crossings = 0;
    for (long k = from + 1; k < to; ++k) {
        if (!(signal[k - 1] < 0.0f && signal[k] >= 0.0f)) continue;
        if (first < 0) first = k;
        last = k;
        ++crossings;
    }
    if (crossings < 10) return 0.0;
    return rate * (crossings - 1) / static_cast<double>(last - first);
}

// Whether signal[from, from + values.size()) is values scaled by one
// constant, to the float rounding of one multiplication: the voice played
// exactly this file. The constant is what the loudest value gives.
inline bool isScaledCopy(const std::vector<float>& signal, long from, const std::vector<float>& values) {
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::fabs(values[i]) > std::fabs(values[loudest])) loudest = i;
    if (values[loudest] == 0.0f || from + static_cast<long>(values.size()) > static_cast<long>(signal.size()))
        return false;
    const double scale = static_cast<double>(signal[from + static_cast<long>(loudest)]) / values[loudest];
    if (scale == 0.0) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double expected = scale * values[i];
        if (std::fabs(signal[from + static_cast<long>(i)] - expected) > 1e-6 * std::fabs(scale) + 1e-9) return false;
    }
    return true;
}

}  // namespace lv2test
