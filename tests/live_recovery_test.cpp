// One bad block never sticks: whatever a single block of bad knob values
// does, the kit afterwards sounds as a clean engine fed the same in-range
// use does, for every knob kind, on the dry path, through every LAMP effect
// and through a filtering CARPET.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fx/lamp.hpp"
#include "tests/sound_rig.hpp"

namespace {

using soundtest::Rig;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kBadValues[] = {kNaN, kInf, -kInf, 1e30f};

constexpr int kRetriggerFrame = 960;  // 20 ms after the bad block's hit
constexpr int kFrames = 2880;         // the level is measured over the last 40 ms

// Where the hit drum's sound goes.
struct Route {
    const char* name;
    int lamp;  // the LAMP effect the drum is sent into; −1: dry
    bool carpetFilters;
};

void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }

// A knob a bad value lands on: a global one (drum −1) or one of a drum's,
// and the drum that is hit meanwhile.
struct KnobCase {
    std::string name;
    int drum;
    int knob;
    int hitDrum;
};

std::vector<KnobCase> knobCases() {
    std::vector<KnobCase> cases;
    const char* globals[] = {"CARPET", "TASSELS", "BRASS", "SAND",  "LAMP",
                             "SMOKE",  "SPELL",   "CHARM", "WRATH", "WISHES"};
    for (int k = 0; k < zell::kGlobalKnobCount; ++k)
        cases.push_back({globals[k], -1, k, zell::kAmberSnare});
    // Every drum kind's TONE and TUNE, by position among its own knobs.
    const std::pair<int, int> tones[] = {{zell::kAmberSnare, 1}, {zell::kClap, 0},
                                         {zell::kTamb, 0},       {zell::kClosedHat, 0},
                                         {zell::kOpenHat, 0},    {zell::kCymbal, 1}};
    for (auto [drum, knob] : tones) cases.push_back({"TONE", drum, knob, drum});
    for (int drum : {zell::kMyrrhKick, zell::kAmberKick, zell::kMyrrhSnare, zell::kAmberSnare,
                     zell::kMetal, zell::kCymbal})
        cases.push_back({"TUNE", drum, 0, drum});
    Rig counts(false);
    for (int drum = 0; drum < zell::kSample1; ++drum) {
        cases.push_back({"LEVEL", drum, counts.session.knobCount(drum) - 3, drum});
        cases.push_back({"PAN", drum, counts.session.knobCount(drum) - 2, drum});
    }
    return cases;
}

void setRoute(Rig& rig, const Route& route) {
    if (route.lamp >= 0) {
        for (int d = 0; d < zell::kDrumCount; ++d) rig.session.rub(d) = 1.0f;
        rig.session.global(zell::kLamp) = static_cast<float>(route.lamp) / 7.0f;
        rig.session.global(zell::kSmoke) = 0.7f;
    }
    if (route.carpetFilters) {
        rig.session.global(zell::kCarpet) = 0.25f;
        rig.session.global(zell::kTassels) = 0.6f;
    }
}

float& knobOf(Rig& rig, const KnobCase& c) {
    return c.drum < 0 ? rig.session.global(c.knob) : rig.session.drumKnob(c.drum, c.knob);
}

// The hit drum struck, one block with `bad` on the knob (a clean engine:
// no bad block), then in-range use and a retrigger. Answers the level (RMS
// of both channels) after the retrigger; fails if any sample is not finite.
double play(const Route& route, const KnobCase& c, const float* bad) {
    Rig rig;
    setRoute(rig, route);
    float& knob = knobOf(rig, c);
    const float good = knob;
    rig.trigger(c.hitDrum, 0.9f);
    if (bad != nullptr) knob = *bad;
    Rig::Stereo out = rig.render(24);
    knob = good;
    rig.session.render(kRetriggerFrame - 24, out.left, out.right);
    rig.trigger(c.hitDrum, 0.9f);
    rig.session.render(kFrames - kRetriggerFrame, out.left, out.right);

    double sum = 0.0;
    bool finite = true;
    for (int i = 0; i < kFrames; ++i) {
        finite = finite && std::isfinite(out.left[i]) && std::isfinite(out.right[i]);
        if (i >= kRetriggerFrame)
            sum += double{out.left[i]} * out.left[i] + double{out.right[i]} * out.right[i];
    }
    EXPECT_TRUE(finite);
    return std::sqrt(sum / (2.0 * (kFrames - kRetriggerFrame)));
}

class OneBadBlock : public testing::TestWithParam<Route> {};

// Within 1.5 dB: a record that was reset, or a METAL bank that ran on at
// another speed for one block, has its own memory of what came before.
TEST_P(OneBadBlock, LeavesTheKitSoundingAsACleanEngineWould) {
    const Route& route = GetParam();
    std::map<int, double> cleanLevel;  // by hit drum
    for (const KnobCase& c : knobCases()) {
        if (!cleanLevel.count(c.hitDrum)) cleanLevel[c.hitDrum] = play(route, c, nullptr);
        const double clean = cleanLevel[c.hitDrum];
        ASSERT_GT(clean, 1e-4) << "drum " << c.hitDrum << ": nothing to compare";
        for (const float& bad : kBadValues) {
            SCOPED_TRACE(c.name + " of drum " + std::to_string(c.drum) + " = " +
                         std::to_string(bad));
            const double db = 20.0 * std::log10(play(route, c, &bad) / clean);
            EXPECT_LT(std::fabs(db), 1.5) << "dB against a clean engine";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, OneBadBlock,
    testing::Values(Route{"Dry", -1, false}, Route{"GatedVerb", zell::kGatedVerb, false},
                    Route{"Hall", zell::kHall, false}, Route{"Spring", zell::kSpring, false},
                    Route{"PingPong", zell::kPingPong, false},
                    Route{"Flanger", zell::kFlanger, false},
                    Route{"RingMod", zell::kRingMod, false},
                    Route{"Overdrive", zell::kOverdrive, false},
                    Route{"Compressor", zell::kCompressor, false},
                    Route{"CarpetFiltering", -1, true}),
    [](const testing::TestParamInfo<Route>& info) { return info.param.name; });

}  // namespace
