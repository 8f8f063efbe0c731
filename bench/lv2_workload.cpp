// Drives the LV2 instrument through one workload at a host rate, in the host
// blocks a desktop session uses; bench/lv2_instructions.sh runs it under
// callgrind, counting only the instrument's run().
//
//   korravellin_lv2_workload RATE WORKLOAD SECONDS [BLOCK]
//   korravellin_lv2_workload --list
//
// The instrument is found through LV2_PATH. Workloads:
//   groove   a 120 BPM bar of kick, snare, clap and closed hat, looping, LAMP
//            HALL at SMOKE 0.4, snare, clap and hat into the LAMP
//   idle     the same for its first two seconds, then nothing: measured at
//            lengths where every tail has ended
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lv2/lv2_test_host.hpp"

namespace {

constexpr double kSixteenth = 0.125;  // seconds at 120 BPM
constexpr double kIdleAfter = 2.0;    // seconds of groove before the idle workload's silence

// The groove's notes from `from` to `to` seconds, at the host rate.
std::vector<lv2test::Note> grooveNotes(double rate, double from, double to) {
    std::vector<lv2test::Note> notes;
    for (long s = static_cast<long>(std::ceil(from / kSixteenth)); s * kSixteenth < to; ++s) {
        const long frame = std::lround(s * kSixteenth * rate);
        const long step = s % 16;
        if (step % 4 == 0) notes.push_back({frame, 36, 127});
        if (step == 4 || step == 12) notes.push_back({frame, 38, 114});
        if (step == 12) notes.push_back({frame, 39, 102});
        if (step % 2 == 0) notes.push_back({frame, 42, 76});
    }
    return notes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        std::printf("groove\nidle\n");
        return 0;
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s RATE WORKLOAD SECONDS [BLOCK] | --list\n", argv[0]);
        return 2;
    }
    const double rate = std::atof(argv[1]);
    const std::string workload = argv[2];
    const double seconds = std::atof(argv[3]);
    const int block = argc == 5 ? std::atoi(argv[4]) : 128;
    if (workload != "groove" && workload != "idle") {
        std::fprintf(stderr, "unknown workload %s\n", workload.c_str());
        return 2;
    }
    if (block < 1 || block > lv2test::Instance::kMaxBlock) {
        std::fprintf(stderr, "block length 1 to %d\n", lv2test::Instance::kMaxBlock);
        return 2;
    }

    lv2test::World world;
    lv2test::Instance instance(world, rate);
    instance.control("lamp") = 1;  // HALL
    instance.control("smoke") = 0.4f;
    for (const char* rub : {"sd_m_rub", "clap_rub", "ch_rub"}) instance.control(rub) = 1;
    const long total = std::lround(seconds * rate);
    const double grooveEnd = workload == "idle" ? std::min(seconds, kIdleAfter) : seconds;
    instance.left.reserve(static_cast<std::size_t>(total));
    instance.right.reserve(static_cast<std::size_t>(total));
    instance.play(grooveNotes(rate, 0.0, grooveEnd), total, {block});

    // Where the sound ended, so that an idle measurement can be seen to
    // start after every tail; and a checksum no render can be left out of.
    long last = -1;
    double sum = 0.0;
    for (long k = 0; k < total; ++k) {
        if (instance.left[k] != 0.0f || instance.right[k] != 0.0f) last = k;
        sum += std::fabs(instance.left[k]) + std::fabs(instance.right[k]);
    }
    std::printf("%s at %g Hz, %g s: last sound at %.3f s, checksum %g\n", workload.c_str(), rate, seconds,
                static_cast<double>(last) / rate, sum);
    return 0;
}
