// Checks dsp/tanh.hpp against the C library's tanhf for every float, bit for
// bit, NaNs included. Run by hand (it takes a minute or two on a few cores):
//   build/bench/tanh_exhaustive [--flush] [threads [first last]]
// (first and last: bit patterns in hex, to check a part of the range).
// --flush checks in the floating-point mode the engine renders in, subnormal
// inputs and results taken as 0 (dsp/flush_to_zero.hpp).
// It answers whether the lane routine still returns exactly what the C
// library returns on this machine; on a machine whose library computes tanhf
// differently (aarch64's is fused) the two are expected to differ slightly.
// It also prints a checksum of the lane routine's results over the inputs
// checked: equal checksums on two machines (e.g. this program cross-built
// and run under qemu-aarch64) mean the routine computes the same bits there.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "dsp/flush_to_zero.hpp"
#include "dsp/tanh.hpp"

int main(int argc, char** argv) {
    const bool flush = argc > 1 && std::string_view(argv[1]) == "--flush";
    if (flush) {
        --argc;
        ++argv;
    }
    const unsigned threads = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 4u;
    const std::uint64_t first = argc > 3 ? std::strtoull(argv[2], nullptr, 16) & ~3ull : 0u;
    const std::uint64_t end =
        argc > 3 ? (std::strtoull(argv[3], nullptr, 16) | 3u) + 1 : std::uint64_t{1} << 32;
    constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
    std::atomic<std::uint64_t> next{first};
    std::atomic<std::uint64_t> differing{0};
    std::atomic<std::uint64_t> checksum{0};  // a sum: the same whatever the threads' order
    std::mutex printing;
    int shown = 0;

    auto work = [&] {
        std::optional<zell::FlushToZero> mode;
        if (flush) mode.emplace();
        for (;;) {
            const std::uint64_t start = next.fetch_add(kChunk);
            if (start >= end) return;
            std::uint64_t sum = 0;
            for (std::uint64_t b = start; b < std::min(start + kChunk, end); b += 4) {
                zell::Lanes x;
                for (int j = 0; j < 4; ++j) {
                    x[j] = std::bit_cast<float>(static_cast<std::uint32_t>(b + j));
                }
                const zell::Lanes y = zell::laneTanh(x);
                for (int j = 0; j < 4; ++j) {
                    const std::uint32_t got = std::bit_cast<std::uint32_t>(y[j]);
                    sum += (got * 0x9E3779B97F4A7C15ull) ^ ((b + j) * 0xC2B2AE3D27D4EB4Full);
                    const std::uint32_t want = std::bit_cast<std::uint32_t>(std::tanh(x[j]));
                    if (got == want) continue;
                    differing.fetch_add(1);
                    std::lock_guard<std::mutex> lock(printing);
                    if (shown++ < 20) {
                        std::printf("x=%08" PRIx32 " (%a): lanes %08" PRIx32
                                    ", library %08" PRIx32 "\n",
                                    static_cast<std::uint32_t>(b + j), x[j], got, want);
                        std::fflush(stdout);
                    }
                }
            }
            checksum.fetch_add(sum);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < std::max(threads, 1u); ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    std::printf("%" PRIu64 " of %" PRIu64 " inputs differ;", differing.load(), end - first);
    std::printf(" checksum of the lanes' results %016" PRIx64 "\n", checksum.load());
    return differing.load() == 0 ? 0 : 1;
}
