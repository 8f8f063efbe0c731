// Drives a build of the plug-in through one workload for a given number of
// 24-frame blocks; bench/instructions.sh runs it under callgrind, counting
// only the plug-in's own audio calls.
//
//   korravellin_workload PLUGIN SAMPLE_DIR WORKLOAD BLOCKS
//   korravellin_workload --list
//
// Workloads:
//   silent             started, nothing triggered, default knobs
//   groove             120 BPM kick/snare/hats/clap, LAMP HALL, SMOKE 0.4,
//                      snare, clap and closed hat into the LAMP
//   worst-EFFECT       all twelve drums every 50 ms at their costliest
//                      settings, everything into the LAMP EFFECT (0 … 7),
//                      CARPET filtering, WRATH on
//   voice-DRUM[-VAR]   one drum alone, dry, retriggered every 100 ms
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/long_decays.hpp"
#include "host/plugin_host.hpp"
#include "knobs/knob_tables.hpp"

namespace {

using zellhost::EngineSession;

struct Workload {
    std::string name;
    std::function<void(EngineSession&)> setup;
    // Called before every block with the block's index.
    std::function<void(zell::Engine&, long)> beforeBlock;
};

constexpr long kBlocksPerSixteenth = 250;  // 120 BPM: 6000 frames

std::string dashed(std::string text) {
    for (char& c : text)
        if (c == ' ') c = '-';
    return text;
}

Workload silent() {
    return {"silent", [](EngineSession&) {}, [](zell::Engine&, long) {}};
}

Workload groove() {
    return {"groove",
            [](EngineSession& s) {
                s.global(zell::kLamp) = 1.0f / 7.0f;  // HALL
                s.global(zell::kSmoke) = 0.4f;
                for (int d = 0; d < zell::kDrumCount; ++d) s.rub(d) = 0.0f;
                s.rub(zell::kMyrrhSnare) = 1.0f;
                s.rub(zell::kClap) = 1.0f;
                s.rub(zell::kClosedHat) = 1.0f;
            },
            [](zell::Engine& e, long b) {
                if (b % kBlocksPerSixteenth != 0) return;
                const long step = (b / kBlocksPerSixteenth) % 16;
                if (step % 4 == 0) e.trigger(zell::kMyrrhKick, 1.0f);
                if (step == 4 || step == 12) e.trigger(zell::kMyrrhSnare, 0.9f);
                if (step == 12) e.trigger(zell::kClap, 0.8f);
                if (step % 2 == 0) e.trigger(zell::kClosedHat, 0.6f);
            }};
}

// The settings at which each drum costs most: saturators on, snares on,
// the longest decays.
void costliest(EngineSession& s) {
    bench::setLongDecays(s);
    s.level(zell::kMyrrhKick) = 1.0f;         // past 0.75: the saturator
    s.drumKnob(zell::kAmberKick, 2) = 0.75f;  // DRIVE: tanh
    s.drumKnob(zell::kSample1, 2) = 1.0f;
    s.drumKnob(zell::kSample2, 2) = 1.0f;
}

Workload worst(int effect) {
    return {"worst-" + dashed(zell::kLampChoices[effect]),
            [effect](EngineSession& s) {
                costliest(s);
                for (int d = 0; d < zell::kDrumCount; ++d) s.rub(d) = 1.0f;
                s.global(zell::kLamp) = static_cast<float>(effect) / 7.0f;
                s.global(zell::kCarpet) = 0.2f;
                s.global(zell::kTassels) = 0.6f;
                s.global(zell::kWrath) = 0.6f;
            },
            [](zell::Engine& e, long b) {
                if (b % 100 != 0) return;  // every 50 ms
                for (int d = 0; d < zell::kDrumCount; ++d) e.trigger(d, 1.0f);
            }};
}

Workload voice(int drum, const char* variant, std::function<void(EngineSession&)> set) {
    std::string name = "voice-" + dashed(zell::kDrumNames[drum]);
    if (variant[0] != '\0') name += std::string("-") + variant;
    return {name,
            [set](EngineSession& s) {
                for (int d = 0; d < zell::kDrumCount; ++d) s.rub(d) = 0.0f;
                set(s);
            },
            [drum](zell::Engine& e, long b) {
                if (b % 200 == 0) e.trigger(drum, 1.0f);  // every 100 ms
            }};
}

std::vector<Workload> allWorkloads() {
    std::vector<Workload> all{silent(), groove()};
    for (int e = 0; e < 8; ++e) all.push_back(worst(e));
    auto defaults = [](EngineSession&) {};
    for (int d = 0; d < zell::kDrumCount; ++d) all.push_back(voice(d, "", defaults));
    all.push_back(voice(zell::kMyrrhKick, "LEVEL-0.75",
                        [](EngineSession& s) { s.level(zell::kMyrrhKick) = 0.75f; }));
    all.push_back(voice(zell::kAmberKick, "DRIVE-0.75",
                        [](EngineSession& s) { s.drumKnob(zell::kAmberKick, 2) = 0.75f; }));
    all.push_back(voice(zell::kMyrrhSnare, "SNARES-0",
                        [](EngineSession& s) { s.drumKnob(zell::kMyrrhSnare, 1) = 0.0f; }));
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Workload> all = allWorkloads();
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Workload& w : all) std::printf("%s\n", w.name.c_str());
        return 0;
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s PLUGIN SAMPLE_DIR WORKLOAD BLOCKS | --list\n", argv[0]);
        return 2;
    }
    const Workload* workload = nullptr;
    for (const Workload& w : all)
        if (w.name == argv[3]) workload = &w;
    if (workload == nullptr) {
        std::fprintf(stderr, "unknown workload %s\n", argv[3]);
        return 2;
    }
    const long blocks = std::atol(argv[4]);

    const zellhost::Plugin plugin(argv[1], argv[2], nullptr);
    zellhost::EnginePtr engine = plugin.createEngine();
    engine->start();
    EngineSession session(*engine);
    workload->setup(session);
    float left[24];
    float right[24];
    float sum = 0.0f;
    for (long b = 0; b < blocks; ++b) {
        workload->beforeBlock(*engine, b);
        engine->process(&session.globals, left, right, 24);
        sum += left[0] + right[23];
    }
    // Printed so that no render can be left out as unused.
    std::printf("%s %ld blocks, checksum %g\n", workload->name.c_str(), blocks,
                static_cast<double>(sum));
    return 0;
}
