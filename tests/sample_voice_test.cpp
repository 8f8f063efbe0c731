// What SAMPLE 1 and SAMPLE 2 play: the decoded data through pitch, decay and
// the end-of-sample rule, measured at the host's outputs.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/sample_rig.hpp"
#include "tests/support/temp_dir.hpp"

namespace {

using testsupport::FakeAnswer;
using testsupport::FakeDecoder;
using testsupport::monoAnswer;
using testsupport::sampleEntry;
using testsupport::SampleRig;
using zell::kSample1;
using zell::kSample2;

constexpr float kStep12 = 1.0f / 2047.0f;  // one 12-bit quantisation step

// Sets SAMPLE 1's sample (entry 0) and starts the engine.
void startWith(SampleRig& rig, FakeAnswer answer) {
    testsupport::answerAllEntries(8);
    FakeDecoder::instance().answer(sampleEntry(0), std::move(answer));
    rig.engine->start();
}

int soundingFrames(const std::vector<float>& out) {
    int count = 0;
    for (float v : out) count += v != 0.0f;
    return count;
}

// Relative closeness for the single-precision chain from data to output.
void expectClose(double actual, double expected, const char* what, int frame) {
    EXPECT_NEAR(actual, expected, 1e-6 * std::fabs(expected) + 1e-9) << what << " frame " << frame;
}

TEST(SampleVoice, AFortyEightKilohertzSampleAtPitchHalfPlaysItsDataFrameByFrame) {
    for (float decay : {1.0f, 0.99f}) {  // both above 0.985: no decay at all
        SampleRig rig;
        const std::vector<float> data = testsupport::sampleFileValues();  // 300 frames
        startWith(rig, monoAnswer(data));
        rig.pitch(kSample1) = 0.5f;
        rig.decay(kSample1) = decay;
        const std::vector<float> out = rig.hit(kSample1, 400);
        // The end is reached at frame 299, in the block of frames 288 … 311,
        // which is dropped whole.
        for (int f = 0; f < 288; ++f) expectClose(out[f], data[f] * rig.gain(kSample1), "", f);
        for (int f = 288; f < 400; ++f) ASSERT_EQ(out[f], 0.0f) << "frame " << f;
    }
}

TEST(SampleVoice, TheBlockInWhichTheSampleEndsIsDroppedWhole) {
    // frames in the sample → frames heard: the block holding frame F − 1,
    // where the position's integer part reaches F − 1, is lost.
    const int cases[][2] = {{1, 0}, {2, 0}, {24, 0}, {25, 24}, {49, 48}, {70, 48}, {73, 72}};
    for (const auto& c : cases) {
        SampleRig rig;
        startWith(rig, monoAnswer(std::vector<float>(c[0], 1.0f)));
        rig.decay(kSample1) = 1.0f;
        const std::vector<float> out = rig.hit(kSample1, 120);
        EXPECT_EQ(soundingFrames(out), c[1]) << c[0] << " frames";
        for (int f = 0; f < c[1]; ++f) expectClose(out[f], rig.gain(kSample1), "level", f);
    }
}

// What SAMPLE 1 plays of a file whose every frame is `frame` (interleaved,
// `channels` values), a few frames into a hit.
float playedFrame(SampleRig& rig, int channels, const std::vector<float>& frame) {
    FakeAnswer answer;
    answer.channels = channels;
    answer.frames = 30;
    for (int f = 0; f < answer.frames; ++f) answer.samples.insert(answer.samples.end(), frame.begin(), frame.end());
    startWith(rig, answer);
    rig.decay(kSample1) = 1.0f;
    return rig.hit(kSample1, 24)[5];
}

TEST(SampleVoice, StereoIsMixedToMonoAndEveryValueQuantisedToTwelveBits) {
    struct Case {
        int channels;
        std::vector<float> frame;  // one interleaved frame
        float expected;            // the value the voice plays
    };
    const Case cases[] = {
        {1, {1.0f}, 1.0f},
        {1, {1.5f}, 3071.0f * kStep12},  // beyond full scale, not clipped
        {1, {0.0002f}, 0.0f},            // 0.41 steps
        {1, {-0.0002f}, 0.0f},
        {2, {0.75f, 0.25f}, 1024.0f * kStep12},  // 1023.5 steps: halves away from zero
        {2, {-0.75f, -0.25f}, -1024.0f * kStep12},
        {2, {0.6f, -0.6f}, 0.0f},
        {2, {1.0f, 1.0f}, 1.0f},
        {3, {0.5f, 0.9f, -0.9f}, 1024.0f * kStep12},  // first channel only
        {4, {-1.0f, 1.0f, 1.0f, 1.0f}, -1.0f},
    };
    for (const Case& c : cases) {
        SampleRig rig;
        const float played = playedFrame(rig, c.channels, c.frame);
        expectClose(played, c.expected * rig.gain(kSample1), "channels", c.channels);
    }
}

// A file may hold anything a float can: no value, infinities and values
// near the float range, which the voice's interpolation and everything after
// it would turn into non-numbers. Such values are made playable when the
// file is loaded; every value within ±16 keeps its bits.
TEST(SampleVoice, NonNumbersAndHugeValuesAreLimitedWhenLoadedAndEverythingElseKept) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int channels;
        std::vector<float> frame;  // one interleaved frame
        float expected;            // the value the voice plays
    };
    const Case cases[] = {
        {1, {nan}, 0.0f},
        {1, {-nan}, 0.0f},
        {1, {inf}, 16.0f},
        {1, {-inf}, -16.0f},
        {1, {1e38f}, 16.0f},
        {1, {-3.4e38f}, -16.0f},
        {1, {16.0f}, 16.0f},
        {1, {-16.0001f}, -16.0f},
        {1, {15.9f}, 32547.0f * kStep12},  // kept: 15.9 × 2047 = 32547.3
        {1, {-7.25f}, -14841.0f * kStep12},
        {2, {inf, -inf}, 0.0f},
        {2, {1e38f, 3e38f}, 16.0f},       // their sum would overflow
        {2, {nan, 1.0f}, 1024.0f * kStep12},
        {2, {1e38f, -1.0f}, 15353.0f * kStep12},  // (16 − 1) / 2: 15352.5 steps
        {3, {inf, nan, nan}, 16.0f},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SampleRig rig;
        const float played = playedFrame(rig, cases[i].channels, cases[i].frame);
        expectClose(played, cases[i].expected * rig.gain(kSample1), "case", static_cast<int>(i));
    }
}

// The same through libsndfile and a sample folder, as a user brings such a
// file: one hit of it, dry and into HALL, plays finite sound.
TEST(SampleVoice, AFloatFileWithNonNumbersAndHugeValuesPlaysFiniteSound) {
    testsupport::TempDir dir;
    std::vector<float> values(4800);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 0.5f * std::sin(0.07f * static_cast<float>(i));
    values[100] = std::numeric_limits<float>::quiet_NaN();
    values[700] = std::numeric_limits<float>::infinity();
    values[701] = -std::numeric_limits<float>::infinity();
    values[1500] = 1e38f;
    values[1501] = -1e38f;
    values[2200] = 3e38f;
    testsupport::writeWav(dir / "bad.wav", SF_FORMAT_FLOAT, 1, 48000, values);
    const std::string folder = dir.str();

    // The plug-in's sample list is this folder's, in a process of its own.
    const std::string result = testsupport::runInChild([&] {
        const zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, folder.c_str(), nullptr);
        std::string text;
        for (const bool hall : {false, true}) {
            zellhost::EnginePtr engine = plugin.createEngine(&zellhost::sndfileServices());
            zellhost::EngineSession session(*engine);
            engine->start();
            session.drumKnob(kSample1, 2) = 1.0f;  // DECAY: the whole file
            session.rub(kSample1) = hall ? 1.0f : 0.0f;
            session.global(zell::kLamp) = 1.0f / 7.0f;  // HALL
            engine->trigger(kSample1, 1.0f);
            std::vector<float> left, right;
            session.render(48000, left, right);
            long nonFinite = 0;
            float peak = 0.0f;
            for (const std::vector<float>* channel : {&left, &right})
                for (const float v : *channel) {
                    nonFinite += !std::isfinite(v);
                    if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
                }
            text += (hall ? "HALL " : "dry ") + std::to_string(nonFinite) + " " + std::to_string(peak) + "\n";
        }
        return text;
    });
    std::istringstream lines(result);
    for (const char* expected : {"dry", "HALL"}) {
        std::string route;
        long nonFinite = -1;
        float peak = 0.0f;
        lines >> route >> nonFinite >> peak;
        EXPECT_EQ(route, expected);
        EXPECT_EQ(nonFinite, 0) << route;
        // The file plays, and its loudest values no louder than ±16 would.
        EXPECT_GT(peak, 0.1f) << route;
        EXPECT_LT(peak, 16.0f) << route;
    }
}

TEST(SampleVoice, ASampleIsCutToTwelveSecondsOfItsOwnRate) {
    SampleRig rig;
    // 12.5 s at 48 kHz; played four times as fast it would last 150000 frames.
    startWith(rig, monoAnswer(std::vector<float>(600000, 1.0f)));
    rig.pitch(kSample1) = 1.0f;  // two octaves up: four source frames per frame
    rig.decay(kSample1) = 1.0f;
    const std::vector<float> out = rig.hit(kSample1, 150024);
    // 576000 frames kept: position 4·t reaches 575999 at t = 144000, the
    // first frame of a block, so exactly 6000 blocks are heard.
    EXPECT_EQ(soundingFrames(out), 144000);
    EXPECT_NE(out[143999], 0.0f);
}

TEST(SampleVoice, PitchAndTheSourceRateSetHowFastTheSampleIsRead) {
    struct Case {
        std::int32_t sampleRate;
        float pitch;
        double step;  // source frames per output frame
    };
    const Case cases[] = {
        {48000, 0.5f, 1.0},       {96000, 1.0f, 8.0},         {24000, 0.0f, 0.125},
        {44100, 0.5f, 0.91875},   {48000, 0.625f, M_SQRT2},   {48000, 0.375f, M_SQRT1_2},
        {48000, 0.75f, 2.0},      {32000, 0.25f, 1.0 / 3.0},
    };
    // A ramp: frame i holds i steps, so the played value counts the frames read.
    std::vector<float> ramp(2048);
    for (int i = 0; i < 2048; ++i) ramp[i] = static_cast<float>(i) * kStep12;
    for (const Case& c : cases) {
        SampleRig rig;
        startWith(rig, monoAnswer(ramp, c.sampleRate));
        rig.pitch(kSample1) = c.pitch;
        rig.decay(kSample1) = 1.0f;
        const std::vector<float> out = rig.hit(kSample1, 240);
        for (int t = 0; t < 240; t += 7) {
            const double expected = t * c.step / 2047.0 * rig.gain(kSample1);
            EXPECT_NEAR(out[t], expected, 2e-6 * expected + 1e-9)
                << c.sampleRate << " Hz, PITCH " << c.pitch << ", frame " << t;
        }
    }
}

TEST(SampleVoice, DecayZeroFadesToMinusEightyDecibelsAfter22105Frames) {
    // The voice ends with the block in which its 22105th frame is rendered:
    // in blocks of 24 that is the block after frame 22103; in blocks of 5,
    // the block of frames 22100 … 22104.
    const int cases[][2] = {{24, 22104}, {5, 22100}, {13, 22100}};
    for (const auto& c : cases) {
        SampleRig rig;
        startWith(rig, monoAnswer(std::vector<float>(30000, 1.0f)));
        rig.decay(kSample1) = 0.0f;
        const std::vector<float> out = rig.hit(kSample1, 23000, c[0]);
        EXPECT_EQ(soundingFrames(out), c[1]) << "blocks of " << c[0];
        // Time constant 0.05 s: 1/e after 2400 frames.
        EXPECT_NEAR(out[2400] / out[0], std::exp(-1.0), 1e-4);
    }
}

TEST(SampleVoice, DecaySetsTheTimeConstantUpTo0985AndHoldsTheLevelAboveIt) {
    // DECAY → level after 23999 frames (0.5 s) relative to the first frame,
    // with time constant 0.05 s · 200^DECAY up to 0.985 and none beyond.
    const double half = 23999.0 / 48000.0;
    const double cases[][2] = {
        {0.5, std::exp(-half / (0.05 * std::pow(200.0, 0.5)))},      // 0.7071 s
        {0.985, std::exp(-half / (0.05 * std::pow(200.0, 0.985)))},  // about 9.2 s
        {0.9851, 1.0},
        {1.0, 1.0},
    };
    for (const auto& c : cases) {
        SampleRig rig;
        startWith(rig, monoAnswer(std::vector<float>(30000, 1.0f)));
        rig.decay(kSample1) = static_cast<float>(c[0]);
        const std::vector<float> out = rig.hit(kSample1, 24000);
        // The per-frame factor is a float near 1, so 24000 products drift by
        // a few 1e-4.
        EXPECT_NEAR(out[23999] / out[0], c[1], 1e-3) << "DECAY " << c[0];
    }
}

TEST(SampleVoice, ARetriggerRestartsAtTheFirstFrameAtFullLevel) {
    SampleRig rig;
    const std::vector<float> data = testsupport::sampleFileValues();
    startWith(rig, monoAnswer(data));
    rig.decay(kSample1) = 0.3f;
    rig.hit(kSample1, 100);
    const std::vector<float> out = rig.hit(kSample1, 24);
    for (int f = 0; f < 24; ++f)
        EXPECT_NEAR(out[f], data[f] * rig.gain(kSample1) *
                                std::exp(-f / 48000.0 / (0.05 * std::pow(200.0, 0.3))),
                    1e-5);
}

TEST(SampleVoice, TheLibsndfileDecoderPlaysARealFileAndACorruptOneStaysSilent) {
    SampleRig rig(&zellhost::sndfileServices());
    rig.engine->start();
    rig.decay(kSample1) = 1.0f;
    const std::vector<float> data = testsupport::sampleFileValues();  // e00.wav
    const std::vector<float> first = rig.hit(kSample1, 400);
    for (int f = 0; f < 288; ++f) expectClose(first[f], data[f] * rig.gain(kSample1), "", f);
    // e01.wav is not a WAV file.
    EXPECT_EQ(soundingFrames(rig.hit(kSample2, 240)), 0);
}

}  // namespace
