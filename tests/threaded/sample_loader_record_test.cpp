// The sample loader on its own, with a source the test controls in place of
// the host's decoder: requests, the hand-over to the voices' hits, stopping
// during a decode and destruction with a request still pending. Clean under
// ThreadSanitizer; every wait is a generous poll, never a timing assertion.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "library/sample_loader.hpp"
#include "tests/support/fake_decoder.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::eventually;
using zell::SampleLoader;
using zell::SamplePtr;

// Decodes entry i into a one-frame buffer holding i; decodes of held entries
// wait until released. Records every decode and the thread it ran on.
class Source {
public:
    SamplePtr decode(std::int32_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        order_.push_back(index);
        threads_.push_back(std::this_thread::get_id());
        ++running_;
        released_.wait(lock, [&] { return held_.count(index) == 0; });
        --running_;
        auto buffer = std::make_shared<zell::SampleBuf>();
        buffer->data.assign(1, static_cast<float>(index));
        return buffer;
    }

    SampleLoader::Source function() {
        return [this](std::int32_t index) { return decode(index); };
    }

    void hold(std::int32_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.insert(index);
    }
    void release(std::int32_t index) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_.erase(index);
        }
        released_.notify_all();
    }
    int running() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return running_;
    }
    std::vector<std::int32_t> order() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return order_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::int32_t> held_;
    std::vector<std::int32_t> order_;
    std::vector<std::thread::id> threads_;
    int running_ = 0;
};

// The entry the buffer a hit of voice k takes was decoded from (−1: none).
int taken(const SampleLoader& loader, int voice) {
    const SamplePtr buffer = loader.take(voice);
    return buffer != nullptr ? static_cast<int>(buffer->data[0]) : -1;
}

TEST(SampleLoaderRecord, StartHandsOverTheFirstEntriesOnTheCallingThread) {
    Source source;
    SampleLoader loader(source.function());
    EXPECT_EQ(taken(loader, 0), -1);
    EXPECT_EQ(taken(loader, 1), -1);
    loader.start({2, 7});
    EXPECT_EQ(taken(loader, 0), 2);
    EXPECT_EQ(taken(loader, 1), 7);
    EXPECT_EQ(source.order(), (std::vector<std::int32_t>{2, 7}));
    EXPECT_EQ(source.threads().back(), std::this_thread::get_id());
    std::int32_t index;
    EXPECT_FALSE(loader.pending(0, index));
    EXPECT_FALSE(loader.pending(1, index));
}

TEST(SampleLoaderRecord, ARequestIsDecodedOnTheLoaderThreadAndTakenByTheNextHit) {
    Source source;
    SampleLoader loader(source.function());
    loader.start({0, 1});
    loader.request(1, 4);
    ASSERT_TRUE(eventually([&] { return taken(loader, 1) == 4; }, 5s));
    EXPECT_EQ(taken(loader, 0), 0);
    EXPECT_NE(source.threads().back(), std::this_thread::get_id());
    // Asking again for what is loaded asks for nothing.
    loader.request(1, 4);
    std::this_thread::sleep_for(50ms);  // five wait periods
    EXPECT_EQ(source.order(), (std::vector<std::int32_t>{0, 1, 4}));
}

TEST(SampleLoaderRecord, OnlyTheNewestRequestIsDecodedAfterASlowDecode) {
    Source source;
    SampleLoader loader(source.function());
    loader.start({0, 1});
    source.hold(3);
    loader.request(0, 3);
    ASSERT_TRUE(eventually([&] { return source.running() == 1; }));
    loader.request(0, 4);
    loader.request(0, 5);
    source.release(3);
    ASSERT_TRUE(eventually([&] { return taken(loader, 0) == 5; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.order(), (std::vector<std::int32_t>{0, 1, 3, 5}));
}

// A hit that lets go of a buffer the loader has replaced never frees it: the
// audio thread must not. The loader frees it on its next look.
TEST(SampleLoaderRecord, ReplacedBuffersAreFreedByTheLoaderNeverByAHit) {
    Source source;
    SampleLoader loader(source.function());
    loader.start({0, 1});
    SamplePtr playing = loader.take(0);
    const std::weak_ptr<const zell::SampleBuf> first = playing;
    // Served by the loader directly, as a front end of its own would, so
    // the thread is not in the way.
    loader.stop();
    loader.handOver(0, 2, source.decode(2));
    loader.handOver(0, 3, source.decode(3));
    playing = loader.take(0);  // the hit drops the first buffer
    EXPECT_FALSE(first.expired()) << "freed by the hit";
    loader.releaseUnused(0);
    EXPECT_TRUE(first.expired()) << "never freed";
    EXPECT_EQ(playing->data[0], 3.0f);
}

TEST(SampleLoaderRecord, StopDuringADecodeWaitsForItAndDecodesNothingMore) {
    Source source;
    SampleLoader loader(source.function());
    loader.start({0, 1});
    source.hold(6);
    loader.request(0, 6);
    ASSERT_TRUE(eventually([&] { return source.running() == 1; }));
    loader.request(1, 8);  // never served: the loader is told to stop first

    std::atomic<bool> stopped{false};
    std::thread control([&] {
        loader.stop();
        stopped.store(true);
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(stopped.load()) << "stop returned during the decode";
    source.release(6);
    control.join();
    EXPECT_EQ(taken(loader, 0), 6);  // the decode in progress is handed over
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.order(), (std::vector<std::int32_t>{0, 1, 6}));
}

TEST(SampleLoaderRecord, DestructionWithARequestPendingJoinsAndDecodesNothingMore) {
    Source source;
    source.hold(2);
    // Lets the held decode go a little later, should the loader have taken
    // up the request before it is destroyed: destruction then waits for it.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        source.release(2);
    });
    {
        SampleLoader loader(source.function());
        loader.start({0, 1});
        loader.request(0, 2);
        loader.request(1, 3);
    }
    // Destruction has returned: no decode runs, none follows, and SAMPLE 2's
    // request was never served (SAMPLE 1's is looked at first, and stops
    // the loader's pass if it decodes).
    EXPECT_EQ(source.running(), 0);
    releaser.join();
    const std::vector<std::int32_t> order = source.order();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.order(), order);
    EXPECT_TRUE(order == (std::vector<std::int32_t>{0, 1}) ||
                order == (std::vector<std::int32_t>{0, 1, 2}));
}

TEST(SampleLoaderRecord, StartTwiceJoinsTheFirstThreadAndHandsOverAfresh) {
    Source source;
    SampleLoader loader(source.function());
    loader.start({0, 1});
    loader.request(0, 5);
    ASSERT_TRUE(eventually([&] { return taken(loader, 0) == 5; }));
    loader.start({0, 1});
    EXPECT_EQ(taken(loader, 0), 0);
    EXPECT_EQ(taken(loader, 1), 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source.order(), (std::vector<std::int32_t>{0, 1, 5, 0, 1}));
}

TEST(SampleLoaderRecord, DestroyingALoaderNeverStartedIsImmediate) {
    Source source;
    { SampleLoader loader(source.function()); }
    EXPECT_TRUE(source.order().empty());
}

}  // namespace
