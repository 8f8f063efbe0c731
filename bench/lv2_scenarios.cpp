// Renders a fixed set of scenarios through the LV2 instrument at 48 kHz in a
// lilv host and writes each one as raw interleaved stereo floats, so that
// the instruments of two builds can be compared bit for bit
// (scripts/bit-identity.sh).
//
//   korravellin_lv2_scenarios OUT_DIR
//
// The instrument is found through LV2_PATH. Every scenario starts with a
// note on its first frame, plays notes inside host blocks of odd lengths,
// and keeps its knobs inside their ranges.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/raw_floats.hpp"
#include "lv2/lv2_test_host.hpp"

namespace {

constexpr double kRate = 48000.0;
// Host blocks: a note may land on any frame of any of them.
const std::vector<int> kHostBlocks = {1, 7, 24, 25, 512, 128, 64, 3, 256};

// General MIDI notes the kit maps, one per drum, in drum order.
constexpr int kDrumNotes[12] = {35, 36, 40, 38, 39, 54, 42, 46, 56, 52, 51, 49};

struct Scenario {
    std::string name;
    double seconds;
    std::function<void(lv2test::Instance&)> setUp;
    std::vector<lv2test::Note> notes;
};

// Every drum in turn, a sixteenth apart at 120 BPM, for `bars` bars, at
// velocities that change from hit to hit.
std::vector<lv2test::Note> everyDrum(int bars) {
    std::vector<lv2test::Note> notes;
    for (int step = 0; step < 16 * bars; ++step) {
        const long frame = std::lround(step * 0.125 * kRate) + (step % 5) * 37;
        notes.push_back({frame, kDrumNotes[step % 12], 40 + (step * 29) % 88});
        if (step % 4 == 0) notes.push_back({frame + 11, 36, 127});
    }
    notes.front().frame = 0;
    return notes;
}

std::vector<Scenario> scenarios() {
    std::vector<Scenario> all;
    all.push_back({"lv2-every-drum", 4.0, [](lv2test::Instance&) {}, everyDrum(2)});
    for (int effect = 0; effect < 8; ++effect) {
        all.push_back({"lv2-lamp-" + std::to_string(effect), 3.0,
                       [effect](lv2test::Instance& i) {
                           i.control("lamp") = static_cast<float>(effect);
                           i.control("smoke") = 0.7f;
                           i.control("spell") = 0.6f;
                           i.control("charm") = 0.4f;
                           for (const char* rub : {"bd_m_rub", "sd_a_rub", "clap_rub", "ch_rub",
                                                   "mtl_rub", "s2_rub", "tamb_rub"})
                               i.control(rub) = 1.0f;
                       },
                       everyDrum(1)});
    }
    all.push_back({"lv2-carpet-wrath", 3.0,
                   [](lv2test::Instance& i) {
                       i.control("carpet") = 0.2f;
                       i.control("tassels") = 0.9f;
                       i.control("wrath") = 0.6f;
                       i.control("brass") = 0.5f;
                       i.control("sand") = 0.3f;
                   },
                   everyDrum(1)});
    all.push_back({"lv2-knobs", 3.0,
                   [](lv2test::Instance& i) {
                       i.control("bd_m_tune") = 0.9f;
                       i.control("bd_m_level") = 1.0f;
                       i.control("bd_a_drive") = 0.8f;
                       i.control("sd_m_snares") = 0.0f;
                       i.control("sd_a_tone") = 1.0f;
                       i.control("clap_tail") = 1.0f;
                       i.control("oh_decay") = 1.0f;
                       i.control("cym_tone") = 0.1f;
                       i.control("s1_pitch") = 0.8f;
                       i.control("s2_decay") = 0.2f;
                       i.control("ch_pan") = 0.0f;
                       i.control("mtl_pan") = 1.0f;
                   },
                   everyDrum(1)});
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
        return 2;
    }
    lv2test::World world;
    for (const Scenario& s : scenarios()) {
        lv2test::Instance instance(world, kRate);
        s.setUp(instance);
        const long total = std::lround(s.seconds * kRate);
        instance.play(s.notes, total, kHostBlocks);
        std::vector<float> interleaved;
        for (long k = 0; k < total; ++k) {
            interleaved.push_back(instance.left[static_cast<std::size_t>(k)]);
            interleaved.push_back(instance.right[static_cast<std::size_t>(k)]);
        }
        const std::string path = std::string(argv[1]) + "/" + s.name + ".f32";
        if (!bench::writeRawFloats(path, interleaved)) return 1;
        std::printf("%s\n", s.name.c_str());
    }
    return 0;
}
