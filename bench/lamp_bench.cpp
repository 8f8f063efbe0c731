// The cost of each LAMP effect per 24-frame block, over many blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "fx/lamp.hpp"

namespace {

constexpr int kBlock = 24;
constexpr int kInputBlocks = 2000;  // about one second of varied input

void lampEffect(benchmark::State& state) {
    const int effect = static_cast<int>(state.range(0));
    zell::LampSlot slot;
    slot.prepareLines();
    const zell::LampKnobs knobs{static_cast<float>(effect) / 7.0f, 0.7f, 0.6f, 0.4f};

    // Two independent channels: a right channel made from the left would
    // hand the reverbs and PING-PONG a silent or trivial mono sum.
    std::vector<float> input(2 * kBlock * kInputBlocks);
    std::uint32_t s = 12345u;
    for (float& v : input) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(s >> 8) * (2.0f / 16777216.0f) - 1.0f;
    }

    float left[kBlock];
    float right[kBlock];
    int block = 0;
    for (auto _ : state) {
        const float* in = input.data() + 2 * block * kBlock;
        for (int k = 0; k < kBlock; ++k) {
            left[k] = in[2 * k];
            right[k] = in[2 * k + 1];
        }
        slot.process(knobs, left, right, kBlock);
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
        block = block + 1 == kInputBlocks ? 0 : block + 1;
    }
    state.SetItemsProcessed(state.iterations() * kBlock);  // frames
}

}  // namespace

BENCHMARK(lampEffect)->DenseRange(0, 7)->ArgName("effect");
