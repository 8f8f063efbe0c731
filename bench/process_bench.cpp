// The cost of one process call of 24 frames through the real plug-in.
#include <benchmark/benchmark.h>

#include "bench/long_decays.hpp"
#include "host/plugin_host.hpp"
#include "knobs/knob_tables.hpp"

namespace {

void processBlock(benchmark::State& state, bool allDrums, float carpet, float wrath) {
    zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, nullptr, nullptr);
    zellhost::EnginePtr engine = plugin.createEngine();
    engine->start();
    zellhost::EngineSession session(*engine);
    bench::setLongDecays(session);  // and each retriggered in turn
    session.global(zell::kCarpet) = carpet;
    session.global(zell::kWrath) = wrath;
    float left[24], right[24];
    long block = 0;
    for (auto _ : state) {
        // Every drum retriggered once every 12 blocks (the closed hat, which
        // chokes the open hat, less often), so all twelve stay active.
        if (allDrums && block % 12 == 0) {
            for (int d = 0; d < zell::kDrumCount; ++d)
                if (d != zell::kClosedHat || block % 1200 == 0) engine->trigger(d, 1.0f);
        }
        engine->process(&session.globals, left, right, 24);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
        ++block;
    }
    state.SetItemsProcessed(state.iterations() * 24);
}

void BM_ProcessSilentKit(benchmark::State& state) { processBlock(state, false, 0.5f, 0.0f); }
void BM_ProcessAllDrums(benchmark::State& state) { processBlock(state, true, 0.5f, 0.0f); }
void BM_ProcessAllDrumsFilteredSaturated(benchmark::State& state) {
    processBlock(state, true, 0.2f, 0.6f);
}

}  // namespace

BENCHMARK(BM_ProcessSilentKit);
BENCHMARK(BM_ProcessAllDrums);
BENCHMARK(BM_ProcessAllDrumsFilteredSaturated);

BENCHMARK_MAIN();
