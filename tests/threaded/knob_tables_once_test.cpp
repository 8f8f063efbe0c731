// Concurrent first callers of the per-drum tables wait for one builder and
// all see the same, complete tables.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/plugin_fixture.hpp"

// Eight engines from one plugin each query the drum knob tables on their own thread, all released
// together by one atomic flag. Afterwards, each thread's pointer must equal engine 0's for the
// same drum, drum 1 must have seven knobs, and each first knob's name must be the drum name, a
// space, then its short name.
TEST(DrumKnobTables, ConcurrentFirstCallersShareOneBuild) {
    const zellhost::Plugin& plugin = testsupport::defaultPlugin();
    std::vector<zellhost::EnginePtr> engines;
    for (int i = 0; i < 8; ++i) engines.push_back(plugin.createEngine(nullptr));

    std::atomic<bool> go{false};
    const zell::KnobInfo* seen[8] = {};
    int counts[8] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            while (!go.load()) std::this_thread::yield();
            seen[i] = engines[i]->drumKnobs(i % 12);
            counts[i] = engines[i]->drumKnobCount(1);
        });
    }
    go.store(true);
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < 8; ++i) {
        // Pointer equality shows that every engine got the same table.
        EXPECT_EQ(seen[i], engines[0]->drumKnobs(i % 12));
        EXPECT_EQ(counts[i], 7);
        EXPECT_STREQ(seen[i][0].name, (std::string(engines[0]->drumName(i % 12)) + " " +
                                       seen[i][0].shortName).c_str());
    }
}
