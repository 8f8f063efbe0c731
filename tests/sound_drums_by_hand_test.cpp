// Every synthesised drum through the real plug-in against its description
// worked out by hand: each model written out below from what it is made of
// (partials in hertz, envelopes as time constants in seconds, filters from
// their cut-off and Q, levels as the mix gains), in double precision, fed
// the same noise the kit draws after start, and mixed as the kit mixes at
// its default master (0.9 · WISHES 0.8). A partial a few hertz off, an
// envelope a tenth shorter or a level a decibel up moves the output far
// beyond the rounding these allow for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "knobs/drum_knobs.hpp"
#include "tests/sound_rig.hpp"

using soundtest::Rig;

namespace {

constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kMasterGain = 0.9 * 0.8;  // WISHES at its default
constexpr double kMixGain = 1.25;          // a voice at velocity 1 and LEVEL 1

// The per-sample factor of an envelope with time constant tau seconds.
double decayOf(double tau) { return std::exp(-1.0 / (kRate * std::max(tau, 0.0005))); }

// The coefficient of a one-pole low-pass at f Hz.
double onePoleOf(double f) {
    return 1.0 - std::exp(-2.0 * kPi * std::clamp(f, 5.0, 21600.0) / kRate);
}

// A state-variable filter from its cut-off and Q, stepped as the kit's is.
struct Filter {
    double a1, a2, a3, k;
    double ic1 = 0.0, ic2 = 0.0;
    double band = 0.0, low = 0.0;

    Filter(double hz, double q) {
        const double g = std::tan(kPi * std::clamp(hz, 10.0, 21600.0) / kRate);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void step(double x) {
        const double diff = x - ic2;
        band = a1 * ic1 + a2 * diff;
        low = ic2 + a2 * ic1 + a3 * diff;
        ic1 = 2.0 * band - ic1;
        ic2 = 2.0 * low - ic2;
    }
    double high(double x) const { return x - k * band - low; }
};

void wrap(double& phase) {
    if (phase >= 1.0) phase -= 1.0;
}

// Six square oscillators: +1 below half a cycle, −1 above. Their phases are
// kept in single precision exactly as the kit keeps them, so that each
// square flips on the same frame.
struct SquareBank {
    float phase[6] = {0.1f, 0.37f, 0.61f, 0.83f, 0.27f, 0.55f};
    float inc[6];
    bool wrapByIncrement;  // the shared bank: a wrapping oscillator adds its
                           // increment less one whole cycle; a voice's bank
                           // adds its increment and then takes one away

    SquareBank(float ratio, const float (&increments)[6], bool shared = false)
        : wrapByIncrement(shared) {
        for (int j = 0; j < 6; ++j) inc[j] = ratio * increments[j];
    }
    // Steps every oscillator and answers the sum of the six squares.
    int step() {
        int sum = 0;
        for (int j = 0; j < 6; ++j) {
            const float next = phase[j] + inc[j];
            if (next < 1.0f) {
                phase[j] = next;
            } else {
                phase[j] = wrapByIncrement ? phase[j] + (inc[j] - 1.0f) : next - 1.0f;
            }
            sum += phase[j] < 0.5f ? 1 : -1;
        }
        return sum;
    }
};

// The banks' increments in cycles per frame: the shared one at 410, 607.91,
// 738.12, 1044.02, 1078.75 and 1597.69 Hz; METAL's 320 Hz and CYMBAL's
// 450 Hz times 1, 1.4827, 1.8003, 2.5464, 2.6311 and 3.8968 at TUNE 0.5.
constexpr float kSharedBank[6] = {0.0085416669f, 0.0126647288f, 0.0153775616f,
                                  0.0217505004f, 0.0224739779f, 0.0332851671f};
constexpr float kMetalBank[6] = {0.00666666683f, 0.00988466665f, 0.0120019997f,
                                 0.0169760007f,  0.0175406653f,  0.0259786658f};
constexpr float kCymbalBank[6] = {0.00937499944f, 0.0139003126f, 0.0168778114f,
                                  0.0238725003f,  0.0246665608f, 0.0365324989f};

// The kit's two noise feeds after start, at BRASS 0 and SAND 0: xorshift32
// white noise, a new value every frame, and the shared square bank at
// 1.6 times the mean of its squares.
struct Feeds {
    std::uint32_t state = 0x2545F491u;
    SquareBank bank{1.0f, kSharedBank, true};
    double white = 0.0, metal = 0.0;

    void step() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        white = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        metal = 1.6 * bank.step() / 6.0;
    }
};

// A drum worked out by hand: the next sample from the two feeds.
using Model = std::function<double(const Feeds&)>;

// The knob positions by name, as the host's tables list them.
using zell::ownKnob;

// ----------------------------------------------------------- models ----

Model myrrhKick(double tune, double tail, double click, double level) {
    const double inc = 32.0 * std::exp2(1.6 * tune) / kRate;
    const double dec = decayOf(0.08 * std::pow(15.0, tail));
    const double drive = 1.0 + 14.0 * std::max(level - 0.75, 0.0);
    struct State {
        double phase = 0.0, env = 1.0, pitchEnv = 1.0, clickEnv = 1.0, lp = 0.0;
    };
    return [=, s = State{}](const Feeds& f) mutable {
        s.phase += inc * (1.0 + 0.3 * s.pitchEnv);  // 30 % above the base at first
        wrap(s.phase);
        s.pitchEnv *= decayOf(0.006);
        const double tone = std::sin(2.0 * kPi * s.phase) * s.env;
        s.env *= dec;
        s.lp += (f.white - s.lp) * onePoleOf(3000.0);
        double out = tone + 1.5 * s.clickEnv * s.lp * click;
        s.clickEnv *= decayOf(0.0018);
        if (drive > 1.001) out = std::tanh(out * drive) / std::tanh(drive);
        return out;
    };
}

Model amberKick(double tune, double pitch, double driveKnob, double tail, double velocity) {
    const double depth = 5.0 * pitch * (velocity > 0.8 ? 1.3 : 1.0);
    const double dec = decayOf(0.1 * std::pow(12.0, tail));
    const double drive = 1.0 + 16.0 * std::max(driveKnob - 0.5, 0.0);
    const double inc = 40.0 * std::exp2(tune) / kRate;
    struct State {
        double phase = 0.0, env = 1.0, pitchEnv = 1.0, clickEnv = 1.0;
    };
    return [=, s = State{}](const Feeds& f) mutable {
        s.phase += inc * (1.0 + depth * s.pitchEnv);
        wrap(s.phase);
        const double sine = std::sin(2.0 * kPi * s.phase);
        double osc;
        if (driveKnob >= 0.5) {
            osc = std::tanh(sine * drive) / std::tanh(drive);
        } else {
            const double tri = 1.0 - 4.0 * std::fabs(std::fmod(s.phase + 0.25, 1.0) - 0.5);
            osc = tri + 2.0 * driveKnob * (sine - tri);
        }
        const double out = s.env * osc + 0.35 * s.clickEnv * f.white;
        s.pitchEnv *= decayOf(0.025);
        s.env *= dec;
        s.clickEnv *= decayOf(0.0015);
        return out;
    };
}

Model myrrhSnare(double tune, double snares) {
    const double inc1 = 170.0 * std::exp2(tune - 0.5) / kRate;
    const double inc2 = 316.2 * std::exp2(tune - 0.5) / kRate;
    const double noiseDec = decayOf(0.6 * snares + 0.03);
    struct State {
        double phase1 = 0.0, phase2 = 0.0, env = 1.0, env2 = 1.0, pitchEnv = 1.0;
        Filter band{3600.0, 0.8};
    };
    return [=, s = State{}](const Feeds& f) mutable {
        s.band.step(f.white);
        s.phase1 += inc1 * (1.0 + 0.15 * s.pitchEnv);
        s.phase2 += inc2;
        wrap(s.phase1);
        wrap(s.phase2);
        const double noise =
            snares > 0.02 ? 0.8 * s.env2 * (s.band.band + 0.5 * s.band.high(f.white)) : 0.0;
        const double out =
            (0.75 * std::sin(2.0 * kPi * s.phase1) + 0.35 * std::sin(2.0 * kPi * s.phase2)) *
                s.env +
            noise;
        s.env *= decayOf(0.11);
        s.env2 *= noiseDec;
        s.pitchEnv *= 0.995;
        return out;
    };
}

Model amberSnare(double tune, double tone, double snappy) {
    const double inc1 = 185.0 * std::exp2(tune - 0.5) / kRate;
    const double inc2 = 299.7 * std::exp2(tune - 0.5) / kRate;
    const double toneDec = decayOf(0.15 - 0.08 * tone);
    const double noiseDec = decayOf(0.05 + 0.45 * snappy);
    const double toneGain = 1.1 - 0.4 * tone;
    const double noiseGain = 0.6 + 0.5 * tone;
    struct State {
        double phase1 = 0.0, phase2 = 0.0, env = 1.0, env2 = 1.0, pitchEnv = 1.0;
        Filter high{900.0, 0.7};
        Filter low{3500.0, 0.7};
    };
    State start;
    start.low = Filter(3500.0 * std::pow(3.5, tone), 0.7);
    return [=, s = start](const Feeds& f) mutable {
        s.high.step(f.white);
        s.low.step(s.high.high(f.white));
        s.phase1 += inc1 * (1.0 + 0.4 * s.pitchEnv);
        s.phase2 += inc2 * (1.0 + 0.3 * s.pitchEnv);
        wrap(s.phase1);
        wrap(s.phase2);
        s.pitchEnv *= 0.993;
        const double out =
            toneGain * s.env *
                (0.7 * std::sin(2.0 * kPi * s.phase1) + 0.45 * std::sin(2.0 * kPi * s.phase2)) +
            noiseGain * s.env2 * s.low.low;
        s.env *= toneDec;
        s.env2 *= noiseDec;
        return out;
    };
}

Model clap(double tone, double tail) {
    const double tailDec = decayOf(0.08 + 0.55 * tail);
    struct State {
        float time = 0.0f;  // seconds, summed in single precision as the kit does
        double env = 0.0, env2 = 1.0;
        Filter band{900.0, 1.8};
    };
    State start;
    start.band = Filter(900.0 * std::exp2(1.6 * tone), 1.8);
    return [=, s = start](const Feeds& f) mutable {
        const double ms = 1000.0f * s.time;
        // Bursts start every 9.5 ms, for the first 30 ms: four of them,
        // each onset one sample long, or two where a sample falls just
        // after the exact time.
        const bool onset = std::fmod(ms, 9.5) < 1.01 * 1000.0 / kRate && ms < 30.0;
        const double burst = onset ? 1.0 : s.env;
        const double diff = f.white - s.band.ic2;
        const double band = s.band.a1 * s.band.ic1 + s.band.a2 * diff;
        const double tailLevel = ms > 27.0 ? 0.6 * s.env2 : 0.0;
        const double out = 1.8 * band * (tailLevel + burst);
        if (ms > 27.0) s.env2 *= tailDec;
        s.band.step(f.white);
        s.env = burst * decayOf(0.0035);
        s.time = s.time + 2.0833333e-5f;
        return out;
    };
}

Model tamb(double tone, double decay) {
    const double c = onePoleOf(4000.0 * std::pow(2.5, tone));
    const double dec = decayOf(0.05 + 0.45 * decay);
    struct State {
        float time = 0.0f;  // seconds, summed in single precision as the kit does
        double env = 1.0, lp = 0.0;
        Filter band{8500.0, 1.2};
    };
    return [=, s = State{}](const Feeds& f) mutable {
        const double t = s.time;
        const double jingle = 0.7 + 0.7 * std::fabs(std::sin(2.0 * kPi * 36.0 * t) *
                                                    std::sin(2.0 * kPi * 53.0 * t + 0.6 * kPi));
        s.lp += c * (f.white - s.lp);
        const double h = f.white - s.lp;
        s.band.step(h);
        const double out = jingle * s.env * (s.band.band + 0.4 * s.band.high(h));
        s.env *= dec;
        s.time = s.time + 2.0833333e-5f;
        return out;
    };
}

Model hat(double tone, double tau) {
    const double c = onePoleOf(5000.0 * std::exp2(1.2 * tone));
    const double dec = decayOf(tau);
    struct State {
        double env = 1.0, lp = 0.0;
        Filter band{9500.0, 1.0};
    };
    return [=, s = State{}](const Feeds& f) mutable {
        s.lp += c * (f.white - s.lp);
        const double h = f.white - s.lp;
        s.band.step(h);
        const double out = s.env * (0.8 * s.band.band + 0.6 * h);
        s.env *= dec;
        return out;
    };
}

Model metal(double tune, double decay) {
    const double dec = decayOf(0.03 + 0.27 * decay);
    const double inc = 520.0 * std::exp2(1.5 * tune - 0.75) / kRate;
    struct State {
        double phase = 0.0, env = 1.0;
        Filter band{2600.0, 3.0};
        SquareBank bank{1.0f, kMetalBank};
    };
    State start;
    start.band = Filter(2600.0 * std::exp2(tune - 0.5), 3.0);
    start.bank = SquareBank(std::exp2(2.0f * static_cast<float>(tune) - 1.0f), kMetalBank);
    return [=, s = start](const Feeds& f) mutable {
        const double x = 0.8 * s.bank.step() / 6.0 + 0.2 * f.metal;
        s.band.step(x);
        s.phase += inc;
        wrap(s.phase);
        const double out = s.env * (1.4 * s.band.band + 0.5 * std::sin(2.0 * kPi * s.phase));
        s.env *= dec;
        return out;
    };
}

Model cymbal(double tune, double tone, double decay) {
    const double c = onePoleOf(3500.0 * std::exp2(1.6 * tone));
    const double dec = decayOf(0.25 + 2.5 * decay * decay);
    struct State {
        double env = 1.0, attack = 0.0, lp = 0.0;
        Filter band{7000.0, 0.9};
        SquareBank bank{1.0f, kCymbalBank};
    };
    State start;
    start.band = Filter(7000.0 * std::exp2(0.8 * tone), 0.9);
    start.bank = SquareBank(std::exp2(1.5f * static_cast<float>(tune) - 0.75f), kCymbalBank);
    return [=, s = start](const Feeds& f) mutable {
        const double x = 0.7 * s.bank.step() / 6.0 + 0.3 * f.metal;
        s.attack += (1.0 - decayOf(0.004)) * (1.0 - s.attack);  // a 4 ms rise
        s.lp += c * (x - s.lp);
        const double h = x - s.lp;
        s.band.step(h);
        const double out = s.attack * s.env * (2.0 * s.band.band + 1.4 * h);
        s.env *= dec;
        return out;
    };
}

// ------------------------------------------------------------ cases ----

struct DrumCase {
    std::string name;
    int drum;
    std::vector<float> knobs;  // the drum's own knobs, in the table's order
    float level;
    float velocity;
    int frames;
    std::function<Model()> model;
    double mixCurve;  // LEVEL² (MYRRH KICK: min(LEVEL, 0.75)²)
    // Of the peak. Single precision against double over thousands of steps:
    // the rounding of each envelope factor and phase step adds up to a few
    // parts in a hundred thousand; a long sine's phase drifts a little
    // further, and a saturator steepens what that drift changes.
    double tolerance = 2e-4;
};

void PrintTo(const DrumCase& c, std::ostream* os) { *os << c.name; }

class DrumByHand : public testing::TestWithParam<DrumCase> {};

// Triggered right after start, panned to the middle, dry, at the default
// master: the output is the drum worked out by hand times velocity ·
// 1.25 · the level curve · 0.72, sample for sample.
TEST_P(DrumByHand, FollowsItsDescription) {
    const DrumCase& c = GetParam();
    Rig rig;
    for (std::size_t k = 0; k < c.knobs.size(); ++k)
        rig.session.drumKnob(c.drum, static_cast<int>(k)) = c.knobs[k];
    rig.session.level(c.drum) = c.level;
    rig.session.pan(c.drum) = 0.5f;
    rig.trigger(c.drum, c.velocity);
    const Rig::Stereo out = rig.render(c.frames);

    const double gain = kMasterGain * kMixGain * c.velocity * c.mixCurve;
    Model model = c.model();
    Feeds feeds;
    double largest = 0.0, peak = 0.0;
    long where = 0;
    for (int k = 0; k < c.frames; ++k) {
        feeds.step();
        const double expected = gain * model(feeds);
        peak = std::max(peak, std::fabs(expected));
        const double error = std::fabs(out.left[k] - expected);
        if (error > largest) {
            largest = error;
            where = k;
        }
        ASSERT_EQ(out.left[k], out.right[k]) << k;
    }
    ASSERT_GT(peak, 0.01) << "nothing to compare";
    EXPECT_LT(largest, c.tolerance * peak) << "at frame " << where << " of " << c.frames;
}

std::vector<DrumCase> cases() {
    using namespace zell;
    const int n = 4800;  // 0.1 s
    return {
        {"MyrrhKickDefaults",
         kMyrrhKick,
         {0.4f, 0.5f, 0.3f},
         0.8f,
         1.0f,
         n,
         [] { return myrrhKick(0.4, 0.5, 0.3, 0.8); },
         0.5625,
         2e-3},
        {"MyrrhKickLowShortClean",
         kMyrrhKick,
         {0.1f, 0.0f, 0.9f},
         0.6f,
         0.7f,
         n,
         [] { return myrrhKick(0.1, 0.0, 0.9, 0.6); },
         0.36,
         2e-3},
        {"MyrrhKickHighSaturated",
         kMyrrhKick,
         {0.9f, 1.0f, 0.0f},
         1.0f,
         1.0f,
         n,
         [] { return myrrhKick(0.9, 1.0, 0.0, 1.0); },
         0.5625,
         2e-3},
        {"AmberKickDefaults",
         kAmberKick,
         {0.45f, 0.5f, 0.4f, 0.45f},
         0.8f,
         1.0f,
         n,
         [] { return amberKick(0.45, 0.5, 0.4, 0.45, 1.0); },
         0.64,
         2e-3},
        {"AmberKickTriangleSoftHit",
         kAmberKick,
         {0.2f, 0.8f, 0.0f, 0.3f},
         1.0f,
         0.6f,
         n,
         [] { return amberKick(0.2, 0.8, 0.0, 0.3, 0.6); },
         1.0,
         2e-3},
        {"AmberKickDriven",
         kAmberKick,
         {0.8f, 0.3f, 0.9f, 0.9f},
         0.7f,
         0.9f,
         n,
         [] { return amberKick(0.8, 0.3, 0.9, 0.9, 0.9); },
         0.49,
         5e-3},
        {"MyrrhSnareDefaults",
         kMyrrhSnare,
         {0.5f, 0.5f},
         0.7f,
         1.0f,
         n,
         [] { return myrrhSnare(0.5, 0.5); },
         0.49,
         5e-4},
        {"MyrrhSnareTomLow",
         kMyrrhSnare,
         {0.1f, 0.0f},
         1.0f,
         0.8f,
         n,
         [] { return myrrhSnare(0.1, 0.0); },
         1.0,
         5e-4},
        {"MyrrhSnareHighLongNoise",
         kMyrrhSnare,
         {0.9f, 1.0f},
         0.9f,
         1.0f,
         n,
         [] { return myrrhSnare(0.9, 1.0); },
         0.81,
         5e-4},
        {"AmberSnareDefaults",
         kAmberSnare,
         {0.5f, 0.5f, 0.5f},
         0.7f,
         1.0f,
         n,
         [] { return amberSnare(0.5, 0.5, 0.5); },
         0.49,
         5e-4},
        {"AmberSnareDark",
         kAmberSnare,
         {0.2f, 0.0f, 0.1f},
         1.0f,
         0.9f,
         n,
         [] { return amberSnare(0.2, 0.0, 0.1); },
         1.0,
         5e-4},
        {"AmberSnareBright",
         kAmberSnare,
         {0.8f, 1.0f, 0.9f},
         0.8f,
         1.0f,
         n,
         [] { return amberSnare(0.8, 1.0, 0.9); },
         0.64,
         5e-4},
        {"ClapDefaults",
         kClap,
         {0.5f, 0.4f},
         0.65f,
         1.0f,
         n,
         [] { return clap(0.5, 0.4); },
         0.4225},
        {"ClapLowShort", kClap, {0.0f, 0.0f}, 1.0f, 0.7f, n, [] { return clap(0.0, 0.0); }, 1.0},
        {"ClapHighLong", kClap, {1.0f, 1.0f}, 0.9f, 1.0f, n, [] { return clap(1.0, 1.0); }, 0.81},
        {"TambDefaults", kTamb, {0.6f, 0.4f}, 0.5f, 1.0f, n, [] { return tamb(0.6, 0.4); }, 0.25},
        {"TambLowLong", kTamb, {0.0f, 1.0f}, 1.0f, 0.8f, n, [] { return tamb(0.0, 1.0); }, 1.0},
        {"TambHighShort", kTamb, {1.0f, 0.0f}, 0.9f, 1.0f, n, [] { return tamb(1.0, 0.0); }, 0.81},
        {"ClosedHatDefaults",
         kClosedHat,
         {0.6f, 0.3f},
         0.55f,
         1.0f,
         n,
         [] { return hat(0.6, 0.012 + 0.13 * 0.3); },
         0.3025},
        {"ClosedHatDarkLong",
         kClosedHat,
         {0.0f, 1.0f},
         1.0f,
         0.9f,
         n,
         [] { return hat(0.0, 0.142); },
         1.0},
        {"OpenHatDefaults",
         kOpenHat,
         {0.6f, 0.45f},
         0.5f,
         1.0f,
         n,
         [] { return hat(0.6, 0.12 + 0.9 * 0.45); },
         0.25},
        {"OpenHatBrightShort",
         kOpenHat,
         {1.0f, 0.0f},
         1.0f,
         0.7f,
         n,
         [] { return hat(1.0, 0.12); },
         1.0},
        {"MetalDefaults",
         kMetal,
         {0.5f, 0.35f},
         0.5f,
         1.0f,
         n,
         [] { return metal(0.5, 0.35); },
         0.25,
         5e-4},
        {"MetalLow",
         kMetal,
         {0.1f, 1.0f},
         1.0f,
         0.8f,
         n,
         [] { return metal(0.1, 1.0); },
         1.0,
         5e-4},
        {"MetalHigh",
         kMetal,
         {0.9f, 0.0f},
         0.9f,
         1.0f,
         n,
         [] { return metal(0.9, 0.0); },
         0.81,
         5e-4},
        {"CymbalDefaults",
         kCymbal,
         {0.5f, 0.5f, 0.6f},
         0.42f,
         1.0f,
         n,
         [] { return cymbal(0.5, 0.5, 0.6); },
         0.42 * 0.42},
        {"CymbalLowDark",
         kCymbal,
         {0.0f, 0.0f, 0.0f},
         1.0f,
         0.8f,
         n,
         [] { return cymbal(0.0, 0.0, 0.0); },
         1.0},
        {"CymbalHighBright",
         kCymbal,
         {1.0f, 1.0f, 1.0f},
         0.9f,
         1.0f,
         n,
         [] { return cymbal(1.0, 1.0, 1.0); },
         0.81},
    };
}

INSTANTIATE_TEST_SUITE_P(Drums, DrumByHand, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<DrumCase>& info) {
                             return info.param.name;
                         });

}  // namespace
