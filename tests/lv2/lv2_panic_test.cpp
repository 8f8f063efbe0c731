// Panic and MIDI channels through a lilv host: All Sound Off, All Notes Off
// and a MIDI reset silence the kit, its LAMP and CARPET within one block;
// the instrument listens to every channel unless told one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lv2/lv2_sound_checks.hpp"
#include "lv2/lv2_test_host.hpp"

namespace {

using lv2test::Event;
using lv2test::Instance;
using lv2test::World;

constexpr std::uint32_t kBlock = 128;

struct PanicCase {
    const char* name;
    Event message;  // stamped at frame 40 of its block
};

void PrintTo(const PanicCase& c, std::ostream* out) { *out << c.name; }

class Lv2Panic : public testing::TestWithParam<std::tuple<PanicCase, double>> {};

// A kit ringing into a long HALL through a resonant CARPET, hit hard; half
// a second on, while the tail is loud, the panic. From the block after it,
// nothing but exact zeros, for as long as the tail would have lasted; a
// note after the panic plays as after a fresh start.
TEST_P(Lv2Panic, SilencesTheKitItsLampAndCarpetWithinOneBlock) {
    const auto& [c, rate] = GetParam();
    const auto setUp = [](Instance& instance) {
        instance.control("lamp") = 1;  // HALL
        instance.control("spell") = 1.0f;  // its longest decay
        instance.control("smoke") = 1.0f;
        instance.control("carpet") = 0.2f;
        instance.control("tassels") = 0.9f;
        for (const char* rub : {"bd_m_rub", "sd_m_rub", "clap_rub", "cym_rub", "oh_rub"}) instance.control(rub) = 1;
    };
    const std::vector<Event> hits = {lv2test::atFrame(0, 36, 127), lv2test::atFrame(0, 38, 127),
                                     lv2test::atFrame(3, 39, 127), lv2test::atFrame(5, 49, 127),
                                     lv2test::atFrame(9, 46, 127)};
    constexpr long kPanicBlock = 190;  // about half a second on
    constexpr long kBlocks = 1200;
    World world;
    Instance quiet(world, rate);
    Instance ringing(world, rate);
    for (Instance* instance : {&quiet, &ringing}) {
        setUp(*instance);
        for (long b = 0; b < kBlocks; ++b) {
            std::vector<Event> block;
            if (b == 0) block = hits;
            if (b == kPanicBlock && instance == &quiet) block = {c.message};
            instance->runBlock(kBlock, block);
        }
    }
    const long panicEnd = (kPanicBlock + 1) * kBlock;
    double tail = 0.0;
    for (long k = panicEnd; k < panicEnd + 48000; ++k) tail = std::max<double>(tail, std::fabs(ringing.left[k]));
    ASSERT_GT(tail, 1e-3) << "the tail is not heard without the panic";
    EXPECT_EQ(lv2test::firstSound(quiet.left, panicEnd), -1) << c.name << " at " << rate << " Hz";
    EXPECT_EQ(lv2test::firstSound(quiet.right, panicEnd), -1) << c.name << " at " << rate << " Hz";
    // Up to the panic's own frame, the same sound.
    EXPECT_TRUE(std::equal(quiet.left.begin(), quiet.left.begin() + kPanicBlock * kBlock + 40, ringing.left.begin()));

    // A kick after the panic sounds as after a fresh start, as loud (not to
    // the bit: the noise source, whose noise the kick's click is, runs on
    // through a panic).
    const std::vector<Event> after = {lv2test::atFrame(7, 36, 100)};
    quiet.left.clear();
    quiet.runBlock(kBlock, after);
    for (int b = 0; b < 100; ++b) quiet.runBlock(kBlock, {});
    Instance fresh(world, rate);
    setUp(fresh);
    fresh.runBlock(kBlock, after);
    for (int b = 0; b < 100; ++b) fresh.runBlock(kBlock, {});
    const auto peak = [](const std::vector<float>& signal) {
        float p = 0.0f;
        for (const float x : signal) p = std::max(p, std::fabs(x));
        return p;
    };
    ASSERT_GT(peak(fresh.left), 0.05f);
    EXPECT_NEAR(20.0 * std::log10(peak(quiet.left) / peak(fresh.left)), 0.0, 1.0) << c.name << " at " << rate;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Lv2Panic,
    testing::Combine(testing::Values(PanicCase{"All Sound Off", lv2test::midiAt(40, {0xB9, 120, 0})},
                                     PanicCase{"All Notes Off", lv2test::midiAt(40, {0xB0, 123, 0})},
                                     PanicCase{"MIDI reset", lv2test::midiAt(40, {0xFF})}),
                     testing::Values(48000.0, 44100.0)));

// Omni by default; with a channel chosen, notes and panics on other
// channels are ignored.
TEST(Lv2Channels, OmniByDefaultElseTheChosenChannelOnly) {
    const auto render = [](int channel, const std::vector<Event>& events) {
        World world;
        Instance instance(world, 48000);
        instance.control("channel") = static_cast<float>(channel);
        instance.runBlock(kBlock, events);
        for (int b = 0; b < 200; ++b) instance.runBlock(kBlock, {});
        return instance.left;
    };
    const auto kick = [](std::uint8_t channel) { return lv2test::midiAt(5, {static_cast<std::uint8_t>(0x90 | channel), 36, 127}); };
    const std::vector<float> kickOnTen = render(0, {kick(9)});
    ASSERT_NE(lv2test::firstSound(kickOnTen), -1);
    EXPECT_EQ(render(0, {kick(0)}), kickOnTen);   // omni: channel 1 plays the same
    EXPECT_EQ(render(10, {kick(9)}), kickOnTen);  // channel 10 chosen
    EXPECT_EQ(lv2test::firstSound(render(10, {kick(0)})), -1);  // channel 1 ignored
    EXPECT_EQ(lv2test::firstSound(render(1, {kick(9)})), -1);
    // An All Sound Off on another channel leaves channel 10's kick alone.
    EXPECT_EQ(render(10, {kick(9), lv2test::midiAt(20, {0xB0, 120, 0})}), kickOnTen);
    EXPECT_NE(render(10, {kick(9), lv2test::midiAt(20, {0xB9, 120, 0})}), kickOnTen);
}

}  // namespace
