// The audio path does not allocate: the test binary counts every global
// allocation, and the real plug-in is driven through many triggers and
// process calls on a thread whose count is watched.
#include <gtest/gtest.h>

#include "tests/sound_rig.hpp"
#include "tests/support/allocation_counter.hpp"

namespace {

// Counts the allocations made on this thread while it lives.
class Watch {
public:
    Watch() : start_(testsupport::threadAllocationCount()) {}
    std::int64_t count() const { return testsupport::threadAllocationCount() - start_; }

private:
    std::int64_t start_;
};

}  // namespace

TEST(AudioPath, TheCounterSeesAllocationsInsideThePlugin) {
    if (!testsupport::allocationCounting()) GTEST_SKIP() << "no allocation counter in this build";
    soundtest::Rig rig;
    rig.session.global(zell::kLamp) = 1.0f;
    Watch watch;
    // "LAMP: COMPRESSOR" is too long for a short-string buffer.
    const std::string text = rig.engine->statusText(&rig.session.globals);
    EXPECT_GE(watch.count(), 1);
}

TEST(AudioPath, TriggerAndProcessDoNotAllocate) {
    if (!testsupport::allocationCounting()) GTEST_SKIP() << "no allocation counter in this build";
    soundtest::Rig rig;
    // Calls of up to 30 frames: the plug-in writes silence past its 24.
    float left[30], right[30];
    rig.engine->process(&rig.session.globals, left, right, 24);  // first block: tables exist

    unsigned seed = 7;
    Watch watch;
    for (int block = 0; block < 4000; ++block) {
        seed = seed * 1664525u + 1013904223u;
        if (block % 3 == 0) rig.engine->trigger(static_cast<int>(seed >> 28) % 12, 0.9f);
        for (int d = 0; d < zell::kDrumCount; ++d)
            if ((seed >> d & 0x1Fu) == 0u) rig.engine->trigger(d, 0.5f);
        rig.session.global(zell::kCarpet) = static_cast<float>(block % 100) / 99.0f;
        rig.session.global(zell::kWrath) = static_cast<float>(block % 7) / 6.0f;
        rig.session.global(zell::kSand) = static_cast<float>(block % 5) / 4.0f;
        rig.engine->process(&rig.session.globals, left, right, 1 + block % 30);
    }
    EXPECT_EQ(watch.count(), 0);
}

