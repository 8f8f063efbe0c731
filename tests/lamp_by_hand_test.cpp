// Every LAMP effect, and CARPET with WRATH and WISHES, against its
// description worked out by hand in double precision: delays in samples as
// the description gives them, decays from their T60 by the 60 dB rule,
// filters from their cut-off, mixes as the description writes them. A
// delay a few samples longer, a decay a tenth shorter or a gain a decibel
// up moves the output far beyond the rounding these allow for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fx/lamp.hpp"
#include "fx/master.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 24;

double onePoleOf(double f) {
    return 1.0 - std::exp(-2.0 * kPi * std::clamp(f, 5.0, 21600.0) / kRate);
}

// A delay line: `behind(k)` is the value written k samples ago, `at(p)`
// the linear interpolation at a real-valued number of samples ago.
struct Line {
    std::vector<double> cells = std::vector<double>(1 << 17, 0.0);
    long written = 0;

    // The linear interpolation at a read point given, as the effects give
    // it, in single precision from the write position within a line of
    // `length` cells (so its fraction has the resolution a float has there).
    double atPoint(float point, long length) const {
        const long position = written % length;
        return at(static_cast<double>(position) - static_cast<double>(point));
    }

    void write(double x) { cells[static_cast<std::size_t>(written++) % cells.size()] = x; }
    double behind(long k) const {
        return written - k < 0 ? 0.0 : cells[static_cast<std::size_t>(written - k) % cells.size()];
    }
    double at(double samplesAgo) const {
        const double point = static_cast<double>(written) - samplesAgo;
        const double below = std::floor(point);
        const long ago = written - static_cast<long>(below);
        const double f = point - below;
        return behind(ago) + (behind(ago - 1) - behind(ago)) * f;
    }
};

// The network of GATED VERB and HALL: two Schroeder all-passes, then four
// damped lines of 8192 cells read delay + 1 samples back (the read point in
// single precision from the write position), mixed by the Hadamard matrix
// over two, each line's gain making it fall 60 dB in t60 seconds.
struct Network {
    static constexpr long kLength = 8192;
    double delay[4];
    double gain[4];
    double damping;
    double state[4] = {};
    Line first, second, lines[4];

    Network(const double (&delays)[4], double dampingHz, double t60)
        : damping(onePoleOf(dampingHz)) {
        for (int i = 0; i < 4; ++i) {
            delay[i] = delays[i];
            gain[i] = std::pow(10.0, -3.0 * delays[i] / kRate / t60);
        }
    }

    static double allPass(Line& line, long distance, double x) {
        const double d = line.behind(distance);
        const double v = x + 0.6 * d;
        line.write(v);
        return d - 0.6 * v;
    }

    void step(double x, double& left, double& right) {
        const double z = allPass(second, 380, allPass(first, 143, x));
        double c[4];
        for (int i = 0; i < 4; ++i) {
            const float point = static_cast<float>(lines[i].written % kLength) - 1.0f -
                                static_cast<float>(delay[i]);
            state[i] += damping * (lines[i].atPoint(point, kLength) - state[i]);
            c[i] = state[i] * gain[i];
        }
        lines[0].write(z + 0.5 * (c[0] + c[1] + c[2] + c[3]));
        lines[1].write(z + 0.5 * (c[0] - c[1] + c[2] - c[3]));
        lines[2].write(z + 0.5 * (c[0] + c[1] - c[2] - c[3]));
        lines[3].write(z + 0.5 * (c[0] - c[1] - c[2] + c[3]));
        left = c[0] + 0.6 * c[2];
        right = c[1] + 0.6 * c[3];
    }
};

// An effect worked out by hand: the next stereo frame from the send bus's.
using Effect = std::function<void(double& left, double& right)>;

Effect gatedVerb(double smoke, double spell, double charm) {
    const double threshold = 0.002 + 0.25 * charm * charm;
    struct State {
        Network net{{1284.3, 1599.3, 1856.7, 2142.9}, 9000.0, 0.5 + 3.0 * 0.45};
        // The gate's decisions on single-precision values, as the effect
        // makes them, so that it opens and closes on the same frames.
        float peak = 0.0f, hold = 0.0f;
        double gate = 0.0;
    };
    State start;
    start.net =
        Network({1284.3, 1599.3, 1856.7, 2142.9}, 9000.0, std::max(0.5 + 3.0 * spell, 0.05));
    const auto peakFall = static_cast<float>(std::exp(-1.0 / (kRate * 0.05)));
    return [=, s = start](double& l, double& r) mutable {
        const double mono = (l + r) * 0.5;
        const auto level = static_cast<float>(std::fabs(mono));
        s.peak = std::max(level, s.peak * peakFall);
        if (s.peak > threshold) {
            s.hold = 0.16 * kRate;  // held 160 ms after the last peak above it
        } else if (s.hold > 0.0f) {
            s.hold -= 1.0f;
        }
        s.gate += s.hold > 0.0f ? 0.02 * (1.0 - s.gate) : 0.004 * (0.0 - s.gate);
        double wetLeft, wetRight;
        s.net.step(mono, wetLeft, wetRight);
        l = s.gate * 0.9 * smoke * wetLeft + (1.0 - smoke) * l;
        r = s.gate * 0.9 * smoke * wetRight + (1.0 - smoke) * r;
    };
}

Effect hall(double smoke, double spell, double charm) {
    const double c = onePoleOf(20.0 * std::pow(50.0, charm));
    struct State {
        Network net;
        double lowEnd = 0.0;
    };
    const State start{Network({2069.15, 2576.65, 2991.35, 3452.45}, 6000.0,
                              std::max(0.8 + 7.0 * spell * spell, 0.05))};
    return [=, s = start](double& l, double& r) mutable {
        const double mono = (l + r) * 0.5;
        s.lowEnd += c * (mono - s.lowEnd);
        double wetLeft, wetRight;
        s.net.step(mono - s.lowEnd, wetLeft, wetRight);
        l = smoke * wetLeft + (1.0 - smoke) * l;
        r = smoke * wetRight + (1.0 - smoke) * r;
    };
}

Effect spring(double smoke, double spell, double charm) {
    const double decaySamples = 24000.0 + 168000.0 * spell;  // 0.5 s … 4 s
    const double damping = onePoleOf(1500.0 + 5000.0 * charm);
    struct Channel {
        long distance;
        double gain;
        double allPass[10] = {};
        double damped = 0.0;
        Line line;
    };
    struct State {
        Channel channel[2];
    };
    State start;
    for (int ch = 0; ch < 2; ++ch) {
        const long distance = ch == 0 ? 2161 : 2545;
        start.channel[ch].distance = distance;
        // 60 dB over the decay time for a loop of distance − 1 samples.
        start.channel[ch].gain =
            std::pow(10.0, -3.0 * static_cast<double>(distance - 1) / decaySamples);
    }
    return [=, s = start](double& l, double& r) mutable {
        double* bus[2] = {&l, &r};
        for (int ch = 0; ch < 2; ++ch) {
            Channel& c = s.channel[ch];
            const double x = *bus[ch];
            double a = x;
            for (double& state : c.allPass) {
                const double y = state - 0.62 * a;
                state = a + 0.62 * y;
                a = y;
            }
            c.damped += damping * (c.line.behind(c.distance) - c.damped);
            const double fb = c.damped * c.gain;
            c.line.write(fb + a);
            *bus[ch] = x + smoke * (1.6 * fb - x);
        }
    };
}

Effect pingPong(double smoke, double spell, double charm) {
    const double feedback = 0.92 * spell;
    const auto distance =
        static_cast<float>(1.0 + 0.03 * kRate * std::pow(40.0, charm));  // 30 ms … 1.2 s
    const double damping = onePoleOf(6000.0);
    constexpr long kLength = 65536;
    struct State {
        Line a, b;
        double dampedA = 0.0, dampedB = 0.0;
    };
    return [=, s = State{}](double& l, double& r) mutable {
        const double fromB =
            s.b.atPoint(static_cast<float>(s.b.written % kLength) - distance, kLength);
        const double fromA =
            s.a.atPoint(static_cast<float>(s.a.written % kLength) - distance, kLength);
        s.dampedB += damping * (fromB - s.dampedB);
        s.a.write((l + r) * 0.5 + feedback * s.dampedB);
        s.dampedA += damping * (fromA - s.dampedA);
        s.b.write(feedback * s.dampedA);
        l = smoke * fromA + (1.0 - smoke) * l;
        r = smoke * fromB + (1.0 - smoke) * r;
    };
}

Effect flanger(double smoke, double spell, double charm) {
    // The sweep's phase and read points in single precision, as the effect
    // steps them: a float phase moves by its increment's rounding, which
    // at 0.05 Hz is a few per cent of the step.
    const auto rate = static_cast<float>(0.05 * std::pow(100.0, spell) / kRate);  // 0.05 … 5 Hz
    const double feedback = 1.8 * charm - 0.9;
    constexpr long kLength = 1024;
    struct State {
        float lfo = 0.0f;
        Line left, right;
    };
    return [=, s = State{}](double& l, double& r) mutable {
        s.lfo = s.lfo + rate;
        if (s.lfo >= 1.0f) s.lfo = s.lfo - 1.0f;
        const float angle = static_cast<float>(2.0 * kPi) * s.lfo;
        // 15.4 … 303.4 samples back, the right channel a quarter cycle ahead.
        const auto point = [](const Line& line, float sweep) {
            return static_cast<float>(line.written % kLength) - 159.4f - 144.0f * sweep;
        };
        const double dl = s.left.atPoint(point(s.left, std::sin(angle)), kLength);
        s.left.write(l + feedback * dl);
        l = l + smoke * (0.6 * (l + dl) - l);
        const double dr = s.right.atPoint(point(s.right, std::cos(angle)), kLength);
        s.right.write(r + feedback * dr);
        r = r + smoke * (0.6 * (r + dr) - r);
    };
}

Effect ringMod(double smoke, double spell, double charm) {
    // Both phases in single precision, as the effect steps them.
    const auto carrier =
        static_cast<float>(30.0 * std::pow(100.0, spell) / kRate);  // 30 Hz … 3 kHz
    const auto depth = static_cast<float>(0.5 * charm);
    const auto vibrato = static_cast<float>(0.3 / kRate);  // a 0.3 Hz vibrato
    const auto twoPi = static_cast<float>(2.0 * kPi);
    struct State {
        float lfo = 0.0f, phase = 0.0f;
    };
    return [=, s = State{}](double& l, double& r) mutable {
        s.lfo = s.lfo + vibrato;
        if (s.lfo >= 1.0f) s.lfo = s.lfo - 1.0f;
        s.phase = s.phase + carrier * (1.0f + depth * std::sin(twoPi * s.lfo));
        if (s.phase >= 1.0f) s.phase = s.phase - 1.0f;
        const double gain = (1.0 - smoke) + smoke * std::sin(2.0 * kPi * s.phase);
        l *= gain;
        r *= gain;
    };
}

Effect overdrive(double smoke, double spell, double charm) {
    const double drive = 1.0 + 40.0 * smoke * smoke;
    const double level = 1.6 / (1.0 + 2.2 * smoke);
    const double bias = 0.8 * charm - 0.4;
    const double tone = onePoleOf(800.0 * std::exp2(4.5 * spell));
    struct State {
        double left = 0.0, right = 0.0;
    };
    return [=, s = State{}](double& l, double& r) mutable {
        s.left += tone * (level * (std::tanh(drive * l + bias) - std::tanh(bias)) - s.left);
        s.right += tone * (level * (std::tanh(drive * r + bias) - std::tanh(bias)) - s.right);
        l = s.left;
        r = s.right;
    };
}

Effect compressor(double smoke, double spell, double charm) {
    const double slope = 1.0 - 1.0 / (1.0 + 19.0 * spell);  // ratio 1:1 … 20:1
    const double thresholdDb = -40.0 * smoke;
    const double makeUpDb = 12.0 * smoke * slope;
    const double attack = 1.0 - std::exp(-1.0 / (kRate * 0.001 * std::pow(100.0, charm)));
    const double release = 1.0 - std::exp(-1.0 / (kRate * 0.15));
    struct State {
        double envelope = 0.0;
    };
    return [=, s = State{}](double& l, double& r) mutable {
        const double peak = std::max(std::fabs(l), std::fabs(r));
        s.envelope += (peak > s.envelope ? attack : release) * (peak - s.envelope);
        const double over = 20.0 * std::log10(std::max(s.envelope, 1e-6)) - thresholdDb;
        const double reductionDb = over > 0.0 ? -slope * over : 0.0;
        const double gain = std::pow(10.0, (reductionDb + makeUpDb) / 20.0);
        l = std::tanh(gain * l);
        r = std::tanh(gain * r);
    };
}

// ------------------------------------------------------------ input ----

// A hit of noise on the left and a falling tone on the right, then a
// pause, then a second, quieter hit: transients for the gate and the
// compressor, echoes and tails for the rest.
void sendBus(long k, double& l, double& r, std::uint32_t& seed) {
    const long t = k % 24000;  // a hit every half second
    const double level = k < 24000 ? 0.8 : 0.3;
    seed = seed * 1664525u + 1013904223u;
    const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    const double envelope = level * std::exp(-static_cast<double>(t) / (kRate * 0.03));
    l = static_cast<float>(envelope * noise);
    r = static_cast<float>(envelope * std::sin(2.0 * kPi * 220.0 * static_cast<double>(t) / kRate));
}

struct LampCase {
    std::string name;
    int effect;
    float smoke, spell, charm;
    Effect (*model)(double smoke, double spell, double charm);
    long frames;
};

// Of the output's peak: the effects run in single precision against these
// in double, which leaves a few parts in a million.
constexpr double kTolerance = 2e-5;

void PrintTo(const LampCase& c, std::ostream* os) { *os << c.name; }

class LampByHand : public testing::TestWithParam<LampCase> {};

TEST_P(LampByHand, FollowsItsDescription) {
    const LampCase& c = GetParam();
    zell::LampSlot slot;
    slot.prepareLines();
    const zell::LampKnobs knobs{static_cast<float>(c.effect) / 7.0f, c.smoke, c.spell, c.charm};
    Effect model = c.model(c.smoke, c.spell, c.charm);
    std::uint32_t seed = 99u;
    double largest = 0.0, peak = 0.0;
    long where = 0;
    for (long start = 0; start < c.frames; start += kBlock) {
        float left[kBlock], right[kBlock];
        double expectedLeft[kBlock], expectedRight[kBlock];
        for (int k = 0; k < kBlock; ++k) {
            double l, r;
            sendBus(start + k, l, r, seed);
            left[k] = static_cast<float>(l);
            right[k] = static_cast<float>(r);
            model(l, r);
            expectedLeft[k] = l;
            expectedRight[k] = r;
        }
        slot.process(knobs, left, right, kBlock);
        for (int k = 0; k < kBlock; ++k) {
            peak = std::max({peak, std::fabs(expectedLeft[k]), std::fabs(expectedRight[k])});
            const double error = std::max(std::fabs(left[k] - expectedLeft[k]),
                                          std::fabs(right[k] - expectedRight[k]));
            if (error > largest) {
                largest = error;
                where = start + k;
            }
        }
    }
    ASSERT_GT(peak, 0.01);
    EXPECT_LT(largest, kTolerance * peak) << "at frame " << where;
}

std::vector<LampCase> lampCases() {
    using namespace zell;
    const long second = 48000;
    return {
        {"GatedVerbDefaults", kGatedVerb, 0.3f, 0.45f, 0.3f, &gatedVerb, second},
        {"GatedVerbWetLongLowGate", kGatedVerb, 1.0f, 1.0f, 0.0f, &gatedVerb, second},
        {"HallDefaults", kHall, 0.3f, 0.45f, 0.3f, &hall, second},
        {"HallWetShortBright", kHall, 0.9f, 0.1f, 0.9f, &hall, second},
        {"SpringDefaults", kSpring, 0.3f, 0.45f, 0.3f, &spring, second},
        {"SpringWetLongBright", kSpring, 1.0f, 1.0f, 1.0f, &spring, second},
        {"PingPongShort", kPingPong, 0.6f, 0.8f, 0.0f, &pingPong, second},
        {"PingPongLong", kPingPong, 1.0f, 0.5f, 0.6f, &pingPong, 2 * second},
        {"FlangerSlow", kFlanger, 0.8f, 0.2f, 0.9f, &flanger, second},
        {"FlangerFast", kFlanger, 1.0f, 1.0f, 0.1f, &flanger, second},
        {"RingModLow", kRingMod, 0.7f, 0.1f, 0.5f, &ringMod, second},
        {"RingModHigh", kRingMod, 1.0f, 0.9f, 1.0f, &ringMod, second},
        {"OverdriveMild", kOverdrive, 0.3f, 0.45f, 0.3f, &overdrive, second},
        {"OverdriveHard", kOverdrive, 1.0f, 1.0f, 0.9f, &overdrive, second},
        {"CompressorDefaults", kCompressor, 0.3f, 0.45f, 0.3f, &compressor, second},
        {"CompressorHard", kCompressor, 1.0f, 1.0f, 0.0f, &compressor, second},
    };
}

INSTANTIATE_TEST_SUITE_P(Effects, LampByHand, testing::ValuesIn(lampCases()),
                         [](const testing::TestParamInfo<LampCase>& info) {
                             return info.param.name;
                         });

// ------------------------------------------------------------ master ----

// CARPET from its cut-off and resonance, then WRATH and WISHES.
struct MasterCase {
    std::string name;
    float carpet, tassels, wrath, wishes;
};

void PrintTo(const MasterCase& c, std::ostream* os) { *os << c.name; }

class MasterByHand : public testing::TestWithParam<MasterCase> {};

TEST_P(MasterByHand, FollowsItsDescription) {
    const MasterCase& c = GetParam();
    const double carpet = c.carpet, t = c.tassels, w = c.wrath;
    // Low-pass from 60 Hz up to 20 kHz as CARPET nears 0.47; high-pass from
    // 20 Hz just above 0.53 up to 8 kHz; untouched between.
    const bool lowPass = carpet < 0.47;
    const bool filters = carpet < 0.47 || carpet > 0.53;
    const double fc = lowPass ? 20000.0 * std::pow(0.003, 1.0 - carpet / 0.47)
                              : 20.0 * std::pow(400.0, (carpet - 0.53) / 0.47);
    const double g = std::tan(kPi * std::clamp(fc, 10.0, 21600.0) / kRate);
    const double k = 1.0 / (0.55 + 11.0 * t * t);
    const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const double drive = 1.0 + 6.0 * w * w;
    const double makeUp = std::pow(drive, -0.6);
    const double level = 0.9 * c.wishes;

    zell::CarpetFilter filter;
    const zell::MasterKnobs knobs{c.carpet, c.tassels, c.wrath, c.wishes};
    double ic1[2] = {}, ic2[2] = {};
    std::uint32_t seed = 7u;
    double largest = 0.0, peak = 0.0;
    for (int block = 0; block < 400; ++block) {
        zell::Buses buses;
        double sums[2][kBlock];
        for (int i = 0; i < kBlock; ++i) {
            for (float* bus : {buses.sendLeft, buses.sendRight, buses.dryLeft, buses.dryRight}) {
                seed = seed * 1664525u + 1013904223u;
                bus[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            }
            sums[0][i] = double{buses.sendLeft[i]} + buses.dryLeft[i];
            sums[1][i] = double{buses.sendRight[i]} + buses.dryRight[i];
        }
        float out[2][kBlock];
        zell::renderMaster(filter, knobs, buses, kBlock, out[0], out[1]);
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < kBlock; ++i) {
                double x = sums[ch][i];
                if (filters) {
                    const double diff = x - ic2[ch];
                    const double band = a1 * ic1[ch] + a2 * diff;
                    const double low = ic2[ch] + a2 * ic1[ch] + a3 * diff;
                    ic1[ch] = 2.0 * band - ic1[ch];
                    ic2[ch] = 2.0 * low - ic2[ch];
                    x = lowPass ? low : x - k * band - low;
                }
                if (w > 0.001) x = std::tanh(drive * x) * makeUp;
                const double expected = level * x;
                peak = std::max(peak, std::fabs(expected));
                largest = std::max(largest, std::fabs(out[ch][i] - expected));
            }
        }
    }
    ASSERT_GT(peak, 0.01);
    // A resonant filter (Q up to 11.55) with a saturator after it makes
    // more of each rounding than the effects do.
    EXPECT_LT(largest, 5e-4 * peak);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MasterByHand,
    testing::Values(MasterCase{"Defaults", 0.5f, 0.25f, 0.0f, 0.8f},
                    MasterCase{"LowPassDeep", 0.05f, 0.25f, 0.0f, 0.8f},
                    MasterCase{"LowPassResonant", 0.3f, 0.9f, 0.0f, 1.0f},
                    MasterCase{"HighPass", 0.7f, 0.4f, 0.0f, 0.6f},
                    MasterCase{"HighPassResonantSaturated", 0.95f, 1.0f, 0.6f, 0.8f},
                    MasterCase{"WrathFullBypassed", 0.5f, 0.25f, 1.0f, 1.0f},
                    MasterCase{"WrathLowPass", 0.2f, 0.5f, 0.3f, 0.5f}),
    [](const testing::TestParamInfo<MasterCase>& info) { return info.param.name; });

}  // namespace
