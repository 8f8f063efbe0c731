// The factory presets through a lilv host: each loads (its ports and both
// sample files) and plays the standard groove (kits/groove.txt, four bars)
// at 48 kHz. Their loudness (EBU R128 integrated, libebur128) lies within
// 2 LU of each other, no sample peaks above -1 dBFS, and no two sound alike:
// every pair differs by at least 1.5 dB on average across the third-octave
// bands of their long-term spectra, or by 3 dB on average in their level
// over time (50 ms windows), each curve taken relative to its own level so
// that loudness alone does not count.
#include <ebur128.h>
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <lv2/presets/presets.h>

#include "host/plugin_host.hpp"
#include "host/zelldev/score/pattern.hpp"
#include "lv2/lv2_test_host.hpp"

namespace {

using lv2test::Instance;
using lv2test::World;

constexpr double kRate = 48000.0;
constexpr int kBars = 4;
constexpr double kTailSeconds = 2.0;
constexpr double kMaxLoudnessRange = 2.0;  // LU, loudest minus quietest
constexpr double kMaxPeak = -1.0;          // dBFS
constexpr double kMinSpectralDistance = 1.5;  // dB
constexpr double kMinEnvelopeDistance = 3.0;  // dB

// The standard groove's notes, as zelldev plays them.
std::vector<lv2test::Note> standardGroove(long& length) {
    static zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, KORRAVELLIN_LV2_BUNDLE "/samples", nullptr);
    static const zellhost::EnginePtr engine = plugin.createEngine();
    const zelldev::KnobDirectory directory(*engine);
    std::ifstream file(KORRAVELLIN_KITS "/groove.txt");
    std::stringstream text;
    text << file.rdbuf();
    const zelldev::Pattern pattern = zelldev::parsePattern(text.str(), "groove.txt", directory);
    zelldev::Score score = zelldev::scorePattern(pattern, pattern.tempo, kBars);
    zelldev::sortHits(score);
    // The engine's note map: the first note of each drum plays it.
    std::vector<int> noteOf(zell::kDrumCount, -1);
    for (int note = 127; note >= 0; --note) noteOf[engine->drumForNote(note)] = note;
    std::vector<lv2test::Note> notes;
    for (const zelldev::Hit& hit : score.hits)
        notes.push_back({static_cast<long>(hit.frame), noteOf[hit.drum], static_cast<int>(std::lround(hit.velocity * 127.0f))});
    length = static_cast<long>(score.length + kTailSeconds * kRate);
    return notes;
}

struct Render {
    std::string label;
    std::vector<float> left, right;
    double loudness = 0.0;  // LUFS
    double peak = 0.0;      // dBFS
    std::vector<double> bands;     // dB, relative to their mean
    std::vector<double> envelope;  // dB, relative to the loudest window
};

double integratedLoudness(const std::vector<float>& left, const std::vector<float>& right) {
    ebur128_state* state = ebur128_init(2, static_cast<unsigned long>(kRate), EBUR128_MODE_I);
    std::vector<float> frames;
    for (std::size_t i = 0; i < left.size(); ++i) {
        frames.push_back(left[i]);
        frames.push_back(right[i]);
    }
    ebur128_add_frames_float(state, frames.data(), left.size());
    double loudness = 0.0;
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

// Third-octave band levels of the mid signal from 40 Hz to 16 kHz.
std::vector<double> bandLevels(const std::vector<float>& left, const std::vector<float>& right) {
    std::size_t n = 1;
    while (n < left.size()) n *= 2;
    std::vector<float> in(n, 0.0f);
    for (std::size_t i = 0; i < left.size(); ++i) in[i] = 0.5f * (left[i] + right[i]);
    std::vector<std::complex<float>> bins(n / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data(),
                                            reinterpret_cast<fftwf_complex*>(bins.data()), FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    std::vector<double> bands;
    for (double low = 40.0; low < 16000.0; low *= std::pow(2.0, 1.0 / 3.0)) {
        const double high = low * std::pow(2.0, 1.0 / 3.0);
        double energy = 1e-20;
        for (auto k = static_cast<std::size_t>(std::ceil(low * n / kRate)); k * kRate / n < high; ++k)
            energy += std::norm(std::complex<double>(bins[k]));
        bands.push_back(10.0 * std::log10(energy));
    }
    double mean = 0.0;
    for (const double b : bands) mean += b / bands.size();
    for (double& b : bands) b -= mean;
    return bands;
}

// RMS level in 50 ms windows, relative to the loudest, floored at -60 dB.
std::vector<double> envelopeOf(const std::vector<float>& left, const std::vector<float>& right) {
    const std::size_t window = static_cast<std::size_t>(0.05 * kRate);
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= left.size(); start += window) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i) sum += 0.5 * (left[i] * left[i] + right[i] * right[i]);
        levels.push_back(10.0 * std::log10(sum / window + 1e-30));
    }
    const double loudest = *std::max_element(levels.begin(), levels.end());
    for (double& level : levels) level = std::max(level - loudest, -60.0);
    return levels;
}

double meanAbsoluteDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += std::fabs(a[i] - b[i]);
    return sum / a.size();
}

TEST(Lv2Presets, TwelveOrMoreLoadAndSoundAlikeLoudButNotAlike) {
    World world;
    const LilvPlugin* plugin = world.plugin();
    LilvNodes* presets = lilv_plugin_get_related(plugin, world.uri(LV2_PRESETS__Preset));
    ASSERT_NE(presets, nullptr);
    long length = 0;
    const std::vector<lv2test::Note> notes = standardGroove(length);
    ASSERT_GT(notes.size(), 100u);

    std::vector<Render> renders;
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(world.get(), preset);
        LilvNode* label = lilv_world_get(world.get(), preset, world.uri(LILV_NS_RDFS "label"), nullptr);
        Render render;
        render.label = label != nullptr ? lilv_node_as_string(label) : lilv_node_as_uri(preset);
        lilv_node_free(label);

        Instance instance(world, kRate);
        instance.control("wishes") = -1.0f;  // a preset must set every knob: this one shows if it does not
        instance.loadPreset(preset);
        EXPECT_GE(instance.control("wishes"), 0.0f) << render.label;
        instance.askSampleFiles();
        instance.play(notes, length + 23, {512});
        for (const lv2test::LogEntry& entry : instance.logged) ADD_FAILURE() << render.label << ": " << entry.text;
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(instance.announced[k].size(), 1u) << render.label;
            EXPECT_NE(instance.announced[k][0].find("korravellin.lv2/samples/"), std::string::npos)
                << render.label << ": " << instance.announced[k][0];
        }
        render.left.assign(instance.left.begin() + 23, instance.left.end());
        render.right.assign(instance.right.begin() + 23, instance.right.end());
        render.loudness = integratedLoudness(render.left, render.right);
        float peak = 0.0f;
        for (const auto* channel : {&render.left, &render.right})
            for (const float x : *channel) peak = std::max(peak, std::fabs(x));
        render.peak = 20.0 * std::log10(peak);
        render.bands = bandLevels(render.left, render.right);
        render.envelope = envelopeOf(render.left, render.right);
        renders.push_back(std::move(render));
    }
    lilv_nodes_free(presets);
    ASSERT_GE(renders.size(), 12u);

    double quietest = 0.0, loudest = -100.0;
    for (const Render& render : renders) {
        quietest = std::min(quietest, render.loudness);
        loudest = std::max(loudest, render.loudness);
        EXPECT_LE(render.peak, kMaxPeak) << render.label;
    }
    EXPECT_LE(loudest - quietest, kMaxLoudnessRange) << "from " << quietest << " to " << loudest << " LUFS";

    // The table the closing note quotes: each preset, its figures and its
    // nearest neighbour by each measure.
    std::printf("%-16s %8s %8s  %-16s %6s  %-16s %6s\n", "preset", "LUFS", "peak", "nearest spectrum", "dB",
                "nearest envelope", "dB");
    for (std::size_t a = 0; a < renders.size(); ++a) {
        std::size_t bySpectrum = a, byEnvelope = a;
        double spectral = 1e9, envelope = 1e9;
        for (std::size_t b = 0; b < renders.size(); ++b) {
            if (b == a) continue;
            const double ds = meanAbsoluteDifference(renders[a].bands, renders[b].bands);
            const double de = meanAbsoluteDifference(renders[a].envelope, renders[b].envelope);
            if (ds < spectral) spectral = ds, bySpectrum = b;
            if (de < envelope) envelope = de, byEnvelope = b;
            if (b > a) {
                EXPECT_TRUE(ds >= kMinSpectralDistance || de >= kMinEnvelopeDistance)
                    << renders[a].label << " and " << renders[b].label << " sound alike: " << ds << " dB apart in "
                    << "spectrum, " << de << " dB in envelope";
            }
        }
        std::printf("%-16s %8.2f %8.2f  %-16s %6.2f  %-16s %6.2f\n", renders[a].label.c_str(), renders[a].loudness,
                    renders[a].peak, renders[bySpectrum].label.c_str(), spectral, renders[byEnvelope].label.c_str(),
                    envelope);
    }
}

}  // namespace
