// The demo samples the build synthesises into its samples folder, read back
// as a sample voice would get them: rate, length, level, a clean tail, a
// decay, and brightness.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;

struct DemoSample {
    const char* file;
    double minSeconds;
    double maxSeconds;
    double minBrightnessHz;  // over the first second, from the zero-crossing rate
};

void PrintTo(const DemoSample& s, std::ostream* os) { *os << s.file; }

double rms(const std::vector<double>& x, std::size_t begin, std::size_t end) {
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double dbfs(double amplitude) { return 20.0 * std::log10(amplitude); }

class DemoSamples : public testing::TestWithParam<DemoSample> {};

TEST_P(DemoSamples, AreCleanDecayingCymbalsAtTheEnginesRate) {
    const DemoSample& s = GetParam();
    const std::string path = std::string(KORRAVELLIN_DEMO_SAMPLES) + "/" + s.file;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    std::vector<double> interleaved(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_double(file, interleaved.data(), info.frames);
    sf_close(file);
    ASSERT_EQ(read, info.frames);
    ASSERT_GE(info.channels, 1);

    // The loudest channel at each frame: a fault in either shows.
    std::vector<double> x(static_cast<std::size_t>(info.frames));
    for (std::size_t i = 0; i < x.size(); ++i)
        for (int ch = 0; ch < info.channels; ++ch) {
            const double v = interleaved[i * info.channels + ch];
            if (std::abs(v) > std::abs(x[i])) x[i] = v;
        }

    EXPECT_EQ(info.samplerate, kRate);
    const double seconds = static_cast<double>(x.size()) / kRate;
    EXPECT_GE(seconds, s.minSeconds);
    EXPECT_LE(seconds, s.maxSeconds);
    ASSERT_GE(x.size(), static_cast<std::size_t>(2 * kRate));

    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::abs(v));
    EXPECT_LE(peak, 1.0);  // nothing beyond full scale
    EXPECT_GE(dbfs(peak), -6.0);

    // No click at either end: it starts from nothing and has faded out.
    EXPECT_LT(std::abs(x.front()), 1e-3);
    const std::size_t tenMs = kRate / 100;
    double tailPeak = 0.0;
    for (std::size_t i = x.size() - tenMs; i < x.size(); ++i)
        tailPeak = std::max(tailPeak, std::abs(x[i]));
    EXPECT_LT(tailPeak, 1e-3) << "last 10 ms";

    const std::size_t second = kRate;
    const double firstRms = rms(x, 0, second);
    const double lastRms = rms(x, x.size() - second, x.size());
    EXPECT_LT(dbfs(lastRms), dbfs(firstRms) - 30.0) << "the last second against the first";

    // Crossings per second over two is the signal's RMS frequency for noise
    // (Rice): a cymbal's sits well up in the kHz.
    int crossings = 0;
    for (std::size_t i = 1; i < second; ++i) crossings += (x[i - 1] < 0.0) != (x[i] < 0.0);
    EXPECT_GE(crossings / 2.0, s.minBrightnessHz);
}

INSTANTIATE_TEST_SUITE_P(Build, DemoSamples,
                         testing::Values(DemoSample{"ride.wav", 3.0, 5.0, 1500.0},
                                         DemoSample{"crash.wav", 2.5, 5.0, 4000.0}),
                         [](const testing::TestParamInfo<DemoSample>& info) {
                             const std::string file = info.param.file;
                             return file.substr(0, file.find('.'));
                         });

}  // namespace
