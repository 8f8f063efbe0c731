// Engine start and sample loading through the host's decoder: what start
// decodes, and what the engine makes of whatever a decoder answers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/child_process.hpp"
#include "tests/support/sample_rig.hpp"

namespace {

using testsupport::FakeAnswer;
using testsupport::FakeDecoder;
using testsupport::sampleEntry;
using testsupport::SampleRig;
using zell::kSample1;
using zell::kSample2;

FakeDecoder& fake() { return FakeDecoder::instance(); }

TEST(SampleStart, DecodesBothFileDefaultsOnTheCallingThreadAndFreesEach) {
    SampleRig rig;
    testsupport::answerAllEntries(100);
    rig.engine->start();

    EXPECT_EQ(fake().decodeOrder(), (std::vector<std::string>{sampleEntry(0), sampleEntry(1)}));
    for (std::thread::id id : fake().decodeThreads()) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(fake().handedOut(), 2);
    EXPECT_TRUE(fake().everyPointerFreedOnce());

    // SAMPLE 1 starts on entry 0 and SAMPLE 2 on entry 1, whatever FILE says.
    rig.file(kSample1) = testsupport::fileValue(5);
    EXPECT_NEAR(playedLevel(rig, kSample1, rig.hit(kSample1, 24)), testsupport::sampleLevel(0),
                1e-6);
    rig.render(100);  // let it end
    EXPECT_NEAR(playedLevel(rig, kSample2, rig.hit(kSample2, 24)), testsupport::sampleLevel(1),
                1e-6);
}

TEST(SampleStart, AnEngineNeverStartedDecodesNothingAndItsSampleVoicesAreSilent) {
    {
        SampleRig rig;
        testsupport::answerAllEntries(100);
        rig.engine->trigger(kSample1, 1.0f);
        rig.engine->trigger(kSample2, 1.0f);
        for (float v : rig.render(48)) EXPECT_EQ(v, 0.0f);
    }  // destroyed here, with no loader thread to stop
    EXPECT_TRUE(fake().decodeOrder().empty());
}

// Decoder answers that must leave SAMPLE 1 silent without harming anything.
struct BadAnswer {
    const char* label;
    std::int32_t frames;
    std::int32_t channels;
    std::int32_t sampleRate;
    bool nullPointer;
    int expectedFrees;
};

void PrintTo(const BadAnswer& answer, std::ostream* out) { *out << answer.label; }

class SampleLoadBadAnswer : public testing::TestWithParam<BadAnswer> {};

TEST_P(SampleLoadBadAnswer, GivesASilentVoiceAndFreesWhatWasHandedOut) {
    const BadAnswer bad = GetParam();
    SampleRig rig;
    testsupport::answerAllEntries(100);
    FakeAnswer answer;
    answer.frames = bad.frames;
    answer.channels = bad.channels;
    answer.sampleRate = bad.sampleRate;
    answer.samples.assign(64, 0.5f);
    answer.nullPointer = bad.nullPointer;
    fake().answer(sampleEntry(0), answer);

    rig.engine->start();
    EXPECT_EQ(fake().freed(), 1 + bad.expectedFrees);  // entry 1 was decoded as well
    EXPECT_TRUE(fake().everyPointerFreedOnce());
    for (float v : rig.hit(kSample1, 48)) ASSERT_EQ(v, 0.0f);
    // The engine is unharmed: SAMPLE 2 still plays its sample.
    EXPECT_NEAR(playedLevel(rig, kSample2, rig.hit(kSample2, 24)), testsupport::sampleLevel(1),
                1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SampleLoadBadAnswer,
    testing::Values(BadAnswer{"NoFramesWithAPointer", 0, 1, 48000, false, 1},
                    BadAnswer{"NegativeFramesWithAPointer", -7, 1, 48000, false, 1},
                    BadAnswer{"FramesWithoutAPointer", 32, 1, 48000, true, 0},
                    BadAnswer{"RateZero", 32, 1, 0, false, 1},
                    BadAnswer{"RateNegative", 32, 1, -44100, false, 1},
                    BadAnswer{"NoChannels", 32, 0, 48000, false, 1},
                    BadAnswer{"NegativeChannels", 32, -2, 48000, false, 1},
                    // 12 × rate no longer fits in 32 bits.
                    BadAnswer{"RateTooLargeForTwelveSeconds", 32, 1, INT32_MAX / 12 + 1, false,
                              1},
                    BadAnswer{"LargestRate", 32, 1, INT32_MAX, false, 1}),
    [](const testing::TestParamInfo<BadAnswer>& info) { return std::string(info.param.label); });

TEST(SampleStart, AFailedThreadCreationRaisesThreadConstructorFailed) {
    // In a child that may start no thread at all (root ignores the limit, so
    // the child first becomes an ordinary user).
    const std::string result = testsupport::runInChild([] {
        SampleRig rig;
        testsupport::answerAllEntries(100);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return std::string("cannot drop privileges");
        const rlimit none = {0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0) return std::string("cannot limit threads");
        try {
            rig.engine->start();
        } catch (const std::system_error& error) {
            // Start got as far as loading the two samples.
            const bool plays = rig.hit(kSample1, 24).front() != 0.0f;
            return std::to_string(error.code().value()) + "|" + error.what() + "|" +
                   (plays ? "plays" : "silent");
        }
        return std::string("no exception");
    });
    if (result.rfind("cannot", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result.substr(0, result.find('|')), std::to_string(EAGAIN));
    EXPECT_NE(result.find("|thread constructor failed"), std::string::npos) << result;
    EXPECT_NE(result.find("|plays"), std::string::npos) << result;
}

}  // namespace
