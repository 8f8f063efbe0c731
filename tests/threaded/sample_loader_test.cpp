// The loader thread against the audio thread and the control thread: FILE
// requests, slow decodes, restarts and destruction. Clean under
// ThreadSanitizer; every wait is a generous poll, never a timing assertion.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/allocation_counter.hpp"
#include "tests/support/sample_rig.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::eventually;
using testsupport::FakeDecoder;
using testsupport::fileValue;
using testsupport::sampleEntry;
using testsupport::sampleLevel;
using testsupport::SampleRig;
using zell::kSample1;

constexpr int kLongSample = 48000;  // one second: a hit keeps sounding

FakeDecoder& fake() { return FakeDecoder::instance(); }

// A rig with every entry answered, started, SAMPLE 1 without decay.
struct Started : SampleRig {
    Started() {
        testsupport::answerAllEntries(kLongSample);
        engine->start();
        decay(kSample1) = 1.0f;
    }
    // The entry whose level SAMPLE 1 plays on a new hit (−1 for none).
    int playedEntry() {
        const double level = playedLevel(*this, kSample1, hit(kSample1, 24));
        for (int i = 0; i < testsupport::kSampleEntries; ++i)
            if (std::fabs(level - sampleLevel(i)) < 1e-6) return i;
        return -1;
    }
    // Turns FILE while the voice sounds: the next block asks for the entry.
    void request(int entry) {
        file(kSample1) = fileValue(entry);
        render(24);
    }
};

int threadCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

TEST(SampleLoader, AFileChangeIsServedAndTakenByTheNextHit) {
    Started rig;
    rig.file(kSample1) = fileValue(3);
    // The hit that first sees the new choice still plays the default entry.
    EXPECT_EQ(rig.playedEntry(), 0);
    // Served within one wait period (120 ms) of the request; polled generously.
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(eventually([] { return fake().decodes(sampleEntry(3)) == 1; }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s);
    ASSERT_TRUE(eventually([&] { return rig.playedEntry() == 3; }, 5s));
    EXPECT_NE(fake().decodeThreads().back(), std::this_thread::get_id());
    // Nothing else is asked for while FILE stays put.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(fake().decodeOrder(),
              (std::vector<std::string>{sampleEntry(0), sampleEntry(1), sampleEntry(3)}));
}

// A hit after the loader replaced the sample makes the voice let go of the
// old buffer, which nothing else holds any more: it must not be freed there,
// on the audio thread, and nothing there allocates.
TEST(SampleLoader, TheFirstHitAfterAReloadNeitherFreesNorAllocates) {
    if (!testsupport::allocationCounting()) GTEST_SKIP() << "no allocation counter in this build";
    Started rig;
    std::int64_t allocations = 0, releases = 0;
    // Trigger and one block, counted on this thread; answers the played entry.
    auto hit = [&] {
        float left[24], right[24];
        const std::int64_t a = testsupport::threadAllocationCount();
        const std::int64_t r = testsupport::threadReleaseCount();
        rig.engine->trigger(kSample1, 1.0f);
        rig.engine->process(&rig.session->globals, left, right, 24);
        allocations += testsupport::threadAllocationCount() - a;
        releases += testsupport::threadReleaseCount() - r;
        const double level = left[0] / rig.gain(kSample1);
        for (int i = 0; i < testsupport::kSampleEntries; ++i)
            if (std::fabs(level - sampleLevel(i)) < 1e-6) return i;
        return -1;
    };
    EXPECT_EQ(hit(), 0);
    rig.file(kSample1) = fileValue(3);
    EXPECT_EQ(hit(), 0);  // asks for entry 3
    ASSERT_TRUE(eventually([&] { return hit() == 3; }, 5s));
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(releases, 0);
}

TEST(SampleLoader, OnlyTheNewestRequestIsLoadedAfterASlowDecode) {
    Started rig;
    fake().hold(sampleEntry(3));
    rig.file(kSample1) = fileValue(3);
    rig.hit(kSample1, 24);
    ASSERT_TRUE(eventually([] { return fake().decodesHeld() == 1; }));
    rig.request(4);
    rig.request(5);
    fake().release(sampleEntry(3));

    ASSERT_TRUE(eventually([] { return fake().decodes(sampleEntry(5)) == 1; }));
    ASSERT_TRUE(eventually([&] { return rig.playedEntry() == 5; }));
    std::this_thread::sleep_for(300ms);  // more than two wait periods
    EXPECT_EQ(fake().decodes(sampleEntry(4)), 0);
    EXPECT_EQ(fake().decodeOrder(), (std::vector<std::string>{sampleEntry(0), sampleEntry(1),
                                                              sampleEntry(3), sampleEntry(5)}));
}

TEST(SampleLoader, StartTwiceKeepsOneLoaderAndReloadsTheFileDefaults) {
    Started rig;
    const int running = threadCount();  // with the first loader
    rig.engine->start();
    // The first loader was joined before the second began (a joined thread
    // may linger in the listing for a moment).
    ASSERT_TRUE(eventually([&] { return threadCount() == running; }));
    EXPECT_EQ(fake().decodes(sampleEntry(0)), 2);
    EXPECT_EQ(fake().decodes(sampleEntry(1)), 2);
    EXPECT_EQ(rig.playedEntry(), 0);
}

TEST(SampleLoader, RestartDuringASlowDecodeWaitsForItAndEndsOnTheFileDefault) {
    Started rig;
    fake().hold(sampleEntry(3));
    rig.file(kSample1) = fileValue(3);
    rig.hit(kSample1, 24);
    ASSERT_TRUE(eventually([] { return fake().decodesHeld() == 1; }));
    rig.file(kSample1) = fileValue(0);

    std::atomic<bool> restarted{false};
    std::thread control([&] {
        rig.engine->start();
        restarted.store(true);
    });
    // Start decodes its two samples, then must wait for the old loader.
    ASSERT_TRUE(eventually([] { return fake().decodes(sampleEntry(1)) == 2; }));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(restarted.load());
    fake().release(sampleEntry(3));
    control.join();

    // The old loader put entry 3 into the slot after start had; the new one
    // puts start's entry back.
    ASSERT_TRUE(eventually([] { return fake().decodes(sampleEntry(0)) == 3; }));
    ASSERT_TRUE(eventually([&] { return rig.playedEntry() == 0; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(fake().decodes(sampleEntry(0)), 3);
    EXPECT_EQ(fake().decodes(sampleEntry(3)), 1);
}

TEST(SampleLoader, DestructionDuringASlowDecodeWaitsForItAndItsFree) {
    auto rig = std::make_unique<Started>();
    fake().hold(sampleEntry(3));
    rig->file(kSample1) = fileValue(3);
    rig->hit(kSample1, 24);
    ASSERT_TRUE(eventually([] { return fake().decodesHeld() == 1; }));

    std::atomic<bool> destroyed{false};
    std::thread control([&] {
        rig->engine.reset();
        destroyed.store(true);
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(destroyed.load());
    fake().release(sampleEntry(3));
    control.join();

    // The held decode's buffer was freed before destruction returned, and
    // nothing is decoded afterwards.
    EXPECT_TRUE(fake().everyPointerFreedOnce());
    const int decodes = static_cast<int>(fake().decodeOrder().size());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(static_cast<int>(fake().decodeOrder().size()), decodes);
}

TEST(SampleLoader, HitsAndFileTurnsRaceTheLoaderSafely) {
    {
        Started rig;
        rig.decay(zell::kSample2) = 1.0f;
        for (int round = 0; round < 400; ++round) {
            rig.file(kSample1) = fileValue(round % testsupport::kSampleEntries);
            rig.file(zell::kSample2) = fileValue((round / 3) % testsupport::kSampleEntries);
            rig.engine->trigger(kSample1, 1.0f);
            rig.engine->trigger(zell::kSample2, 0.5f);
            for (float v : rig.render(72)) ASSERT_TRUE(std::isfinite(v));
            if (round % 50 == 0) std::this_thread::sleep_for(5ms);  // let the loader catch up
        }
    }
    EXPECT_TRUE(fake().everyPointerFreedOnce());
}

}  // namespace
