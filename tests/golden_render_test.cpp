// The kit's sound, pinned: renders of every drum at several settings, every
// LAMP effect with its tail, CARPET in both modes, WRATH and the sample
// voices, through the real plug-in, against fingerprints kept in
// tests/golden/renders.json.
//
// On x86-64 a render must match its fingerprint's hash bit for bit. On other
// machines the C library's single-precision functions may differ in the
// last bit (see the cross comparison), so there every 20 ms chunk's mean
// and RMS, per channel, must lie within 2e-6 of the stored ones: a render
// whose every sample is within 2e-6 of the x86-64 one has such chunks.
//
// A deliberate change of sound regenerates the file on x86-64, in the
// commit that makes it, saying why:
//   KORRAVELLIN_GOLDEN_UPDATE=1 build/tests/korravellin_tests --gtest_filter='GoldenRenders.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "knobs/knob_tables.hpp"
#include "tests/support/fake_decoder.hpp"
#include "tests/support/sample_dir.hpp"

namespace {

using testsupport::FakeDecoder;
using zellhost::EngineSession;

constexpr int kChunkFrames = 960;         // 20 ms
constexpr double kCrossTolerance = 2e-6;  // what the cross comparison allows per sample
#if defined(__x86_64__)
constexpr bool kBitForBit = true;
#else
constexpr bool kBitForBit = false;
#endif
// The block lengths a render cycles through: the whole block, and the
// lengths a host that splits its blocks at events hands over.
constexpr int kBlocks[] = {24, 24, 7, 24, 17, 1, 24, 24, 5, 24, 23, 24};

// --------------------------------------------------------- samples ----

// What the sample voices play: SAMPLE 1 entry 0 (48 kHz), SAMPLE 2 entry 1
// (44.1 kHz), each on the 12-bit grid (so decoding keeps every value) and
// made from integers alone, so that every machine has the same bits.
std::vector<float> sampleValues(int frames, int period, int seed) {
    std::vector<float> values(static_cast<std::size_t>(frames));
    std::uint32_t noise = static_cast<std::uint32_t>(seed);
    for (int i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const int saw = (i % period) * 3000 / period - 1500;
        const int hiss = static_cast<int>(noise >> 24) - 128;
        const int level = (frames - i) * 100 / frames;  // a linear fade, in per cent
        values[static_cast<std::size_t>(i)] =
            static_cast<float>((saw + 2 * hiss) * level / 100) / 2047.0f;
    }
    return values;
}

void answerSamples() {
    FakeDecoder& fake = FakeDecoder::instance();
    fake.reset();
    fake.answer(testsupport::sampleEntry(0), testsupport::monoAnswer(sampleValues(28800, 109, 1)));
    fake.answer(testsupport::sampleEntry(1),
                testsupport::monoAnswer(sampleValues(26460, 61, 2), 44100));
}

// ------------------------------------------------------- scenarios ----

// Before every block, with the frames it spans.
struct Span {
    int first;
    int length;

    // Whether frame k lies in the block: what happens at k happens at the
    // block's start.
    bool holds(int k) const { return first <= k && k < first + length; }
    // The multiple of `every` the block holds, or −1.
    int multipleOf(int every) const {
        const int next = (first + every - 1) / every;
        return next * every < first + length ? next : -1;
    }
};

struct Scenario {
    std::string name;
    int frames;
    std::function<void(EngineSession&, zell::Engine&, Span)> beforeBlock;
};

void ownKnobs(EngineSession& s, int drum, float value) {
    for (int k = 0; k < s.knobCount(drum) - 3; ++k) {
        if (drum >= zell::kSample1 && k == 0) continue;  // FILE stays: no decoding in the way
        s.drumKnob(drum, k) = value;
    }
}

void allDry(EngineSession& s) {
    for (int d = 0; d < zell::kDrumCount; ++d) s.rub(d) = 0.0f;
}

std::vector<Scenario> scenarios() {
    std::vector<Scenario> all;
    constexpr int kHalfSecond = 24000;
    for (int drum = 0; drum < zell::kDrumCount; ++drum) {
        const std::string code = zell::kDrumShortNames[drum];
        all.push_back({"drum " + code + " at its defaults", kHalfSecond,
                       [drum](EngineSession& s, zell::Engine& e, Span block) {
                           if (block.holds(0)) {
                               allDry(s);
                               e.trigger(drum, 1.0f);
                           }
                       }});
        all.push_back({"drum " + code + " low, soft, retriggered", kHalfSecond,
                       [drum](EngineSession& s, zell::Engine& e, Span block) {
                           if (block.holds(0)) {
                               allDry(s);
                               ownKnobs(s, drum, 0.15f);
                               s.level(drum) = 0.9f;
                               s.pan(drum) = 0.3f;
                               e.trigger(drum, 0.55f);
                           }
                           if (block.holds(12000)) e.trigger(drum, 0.3f);
                       }});
        all.push_back({"drum " + code + " high, hard, coloured noise", kHalfSecond,
                       [drum](EngineSession& s, zell::Engine& e, Span block) {
                           if (block.holds(0)) {
                               allDry(s);
                               ownKnobs(s, drum, 0.9f);
                               s.level(drum) = 1.0f;
                               s.pan(drum) = 0.7f;
                               s.global(zell::kBrass) = 0.6f;
                               s.global(zell::kSand) = 0.3f;
                               e.trigger(drum, 0.85f);
                           }
                       }});
    }

    // A bar of most of the kit, a sixteenth at 240 BPM every 3000 frames.
    const auto groove = [](zell::Engine& e, Span block) {
        const int n = block.multipleOf(3000) % 16;
        if (n < 0) return;
        if (n % 4 == 0) e.trigger(zell::kMyrrhKick, 1.0f);
        if (n % 8 == 4) e.trigger(zell::kAmberSnare, 0.9f);
        if (n % 2 == 1) e.trigger(zell::kClosedHat, 0.6f);
        if (n == 6) e.trigger(zell::kClap, 0.8f);
        if (n == 3) e.trigger(zell::kMetal, 0.7f);
        if (n == 10) e.trigger(zell::kSample2, 0.8f);
    };
    for (int effect = 0; effect < 8; ++effect) {
        all.push_back({std::string("lamp ") + zell::kLampChoices[effect] + " and its tail", 72000,
                       [effect, groove](EngineSession& s, zell::Engine& e, Span block) {
                           if (block.holds(0)) {
                               for (int d = 0; d < zell::kDrumCount; ++d) s.rub(d) = 1.0f;
                               s.global(zell::kLamp) = static_cast<float>(effect) / 7.0f;
                               s.global(zell::kSmoke) = 0.7f;
                               s.global(zell::kSpell) = 0.6f;
                               s.global(zell::kCharm) = 0.5f;
                           }
                           if (block.holds(24000)) {
                               s.global(zell::kSmoke) = 1.0f;
                               s.global(zell::kSpell) = 0.2f;
                               s.global(zell::kCharm) = 0.9f;
                           }
                           if (block.first < 36000) groove(e, block);
                       }});
    }
    all.push_back({"lamp GATED VERB, one hit: the gate opens, holds and closes", 48000,
                   [](EngineSession& s, zell::Engine& e, Span block) {
                       if (!block.holds(0)) return;
                       for (int d = 0; d < zell::kDrumCount; ++d) s.rub(d) = 1.0f;
                       s.global(zell::kLamp) = 0.0f;
                       s.global(zell::kSmoke) = 1.0f;
                       s.global(zell::kSpell) = 0.5f;
                       s.global(zell::kCharm) = 0.4f;
                       // A short, bright snare: its peak falls below the
                       // threshold within half a second.
                       s.drumKnob(zell::kAmberSnare, zell::ownKnob(zell::kAmberSnare, "TONE")) =
                           1.0f;
                       s.drumKnob(zell::kAmberSnare, zell::ownKnob(zell::kAmberSnare, "SNAPPY")) =
                           0.0f;
                       e.trigger(zell::kAmberSnare, 1.0f);
                   }});
    all.push_back({"hats: a closed hat chokes a ringing open hat", 24000,
                   [](EngineSession& s, zell::Engine& e, Span block) {
                       if (block.holds(0)) {
                           allDry(s);
                           s.drumKnob(zell::kOpenHat, zell::ownKnob(zell::kOpenHat, "DECAY")) =
                               1.0f;
                           e.trigger(zell::kOpenHat, 1.0f);
                       }
                       if (block.holds(6000)) e.trigger(zell::kClosedHat, 0.7f);
                       if (block.holds(12000)) e.trigger(zell::kOpenHat, 0.9f);
                   }});
    const auto master = [groove](const char* name, float carpetFrom, float carpetTo, float tassels,
                                 float wrath) {
        return Scenario{name, 48000, [=](EngineSession& s, zell::Engine& e, Span block) {
                            if (block.holds(0)) allDry(s);
                            s.global(zell::kCarpet) =
                                carpetFrom + (carpetTo - carpetFrom) *
                                                 (static_cast<float>(block.first) / 48000.0f);
                            s.global(zell::kTassels) = tassels;
                            s.global(zell::kWrath) = wrath;
                            groove(e, block);
                        }};
    };
    all.push_back(master("carpet low-pass, resonant", 0.3f, 0.1f, 0.9f, 0.0f));
    all.push_back(master("carpet high-pass", 0.6f, 0.9f, 0.3f, 0.0f));
    all.push_back(master("carpet through both modes", 0.0f, 1.0f, 0.6f, 0.0f));
    all.push_back(master("wrath, carpet at rest", 0.5f, 0.5f, 0.25f, 0.8f));
    return all;
}

// ---------------------------------------------------- fingerprints ----

struct Fingerprint {
    int frames = 0;
    std::uint64_t hash = 0;
    std::vector<std::array<double, 4>> chunks;  // mean left, mean right, RMS left, RMS right
};

Fingerprint render(const Scenario& scenario) {
    const zellhost::EnginePtr engine =
        testsupport::samplePlugin().createEngine(&FakeDecoder::services());
    EngineSession session(*engine);
    engine->start();
    std::vector<float> left, right;
    float blockLeft[24], blockRight[24];
    for (int frame = 0, b = 0; frame < scenario.frames; b = (b + 1) % std::size(kBlocks)) {
        const int n = std::min(kBlocks[b], scenario.frames - frame);
        scenario.beforeBlock(session, *engine, {frame, n});
        engine->process(&session.globals, blockLeft, blockRight, n);
        left.insert(left.end(), blockLeft, blockLeft + n);
        right.insert(right.end(), blockRight, blockRight + n);
        frame += n;
    }

    Fingerprint f;
    f.frames = scenario.frames;
    f.hash = 14695981039346656037u;  // FNV-1a, over every sample's bits, left then right
    for (int k = 0; k < f.frames; ++k) {
        for (const float x : {left[k], right[k]}) {
            std::uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            for (int byte = 0; byte < 4; ++byte) {
                f.hash ^= (bits >> (8 * byte)) & 0xFFu;
                f.hash *= 1099511628211u;
            }
        }
    }
    for (int start = 0; start < f.frames; start += kChunkFrames) {
        const int end = std::min(start + kChunkFrames, f.frames);
        double sum[2] = {}, squares[2] = {};
        for (int k = start; k < end; ++k) {
            sum[0] += left[k];
            sum[1] += right[k];
            squares[0] += double{left[k]} * left[k];
            squares[1] += double{right[k]} * right[k];
        }
        const double n = end - start;
        f.chunks.push_back(
            {sum[0] / n, sum[1] / n, std::sqrt(squares[0] / n), std::sqrt(squares[1] / n)});
    }
    return f;
}

std::string hex(std::uint64_t x) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, x);
    return text;
}

nlohmann::json toJson(const Fingerprint& f) {
    nlohmann::json chunks = nlohmann::json::array();
    for (const auto& c : f.chunks) {
        char text[80];
        std::snprintf(text, sizeof text, "%.8e %.8e %.8e %.8e", c[0], c[1], c[2], c[3]);
        chunks.push_back(text);
    }
    return {{"frames", f.frames}, {"hash", hex(f.hash)}, {"chunks", chunks}};
}

Fingerprint fromJson(const nlohmann::json& j) {
    Fingerprint f;
    f.frames = j.at("frames").get<int>();
    f.hash = std::stoull(j.at("hash").get<std::string>(), nullptr, 16);
    for (const auto& text : j.at("chunks")) {
        std::array<double, 4> c{};
        std::sscanf(text.get<std::string>().c_str(), "%lf %lf %lf %lf", &c[0], &c[1], &c[2], &c[3]);
        f.chunks.push_back(c);
    }
    return f;
}

// The largest difference between two renders' chunk figures, and where.
double largestChunkDifference(const Fingerprint& a, const Fingerprint& b, std::size_t& where) {
    double largest = 0.0;
    for (std::size_t i = 0; i < std::min(a.chunks.size(), b.chunks.size()); ++i) {
        for (int j = 0; j < 4; ++j) {
            const double d = std::fabs(a.chunks[i][j] - b.chunks[i][j]);
            if (d > largest) {
                largest = d;
                where = i;
            }
        }
    }
    return largest;
}

TEST(GoldenRenders, EveryScenarioMatchesItsFingerprint) {
    answerSamples();
    ASSERT_EQ(testsupport::samplePlugin().createEngine()->drumKnobs(zell::kSample1)[0].choiceCount,
              testsupport::kSampleEntries)
        << "another sample list was loaded first: run each test in its own process (ctest)";

    const char* update = std::getenv("KORRAVELLIN_GOLDEN_UPDATE");
    if (update != nullptr && *update != '\0') {
        if (!kBitForBit) {
            GTEST_SKIP() << "fingerprints are made on x86-64, where they are compared bit for bit";
        }
        nlohmann::json all;
        for (const Scenario& s : scenarios()) all[s.name] = toJson(render(s));
        std::ofstream(KORRAVELLIN_GOLDEN_RENDERS) << all.dump(1) << '\n';
        GTEST_SKIP() << "wrote " << KORRAVELLIN_GOLDEN_RENDERS;
    }

    std::ifstream file(KORRAVELLIN_GOLDEN_RENDERS);
    ASSERT_TRUE(file) << KORRAVELLIN_GOLDEN_RENDERS;
    const nlohmann::json stored = nlohmann::json::parse(file);
    const std::vector<Scenario> all = scenarios();
    EXPECT_EQ(stored.size(), all.size()) << "scenarios and fingerprints differ in number";
    for (const Scenario& s : all) {
        ASSERT_TRUE(stored.contains(s.name)) << "no fingerprint for " << s.name;
        const Fingerprint expected = fromJson(stored.at(s.name));
        const Fingerprint got = render(s);
        ASSERT_EQ(got.frames, expected.frames) << s.name;
        ASSERT_EQ(got.chunks.size(), expected.chunks.size()) << s.name;
        std::size_t chunk = 0;
        const double difference = largestChunkDifference(got, expected, chunk);
        if (kBitForBit) {
            EXPECT_EQ(hex(got.hash), hex(expected.hash))
                << s.name << ": the sound has changed; the chunk figures differ most (by "
                << difference << ") in the chunk from " << chunk * 20 << " ms";
        }
        // The figures are stored to nine digits: a few parts in a billion.
        EXPECT_LE(difference, kCrossTolerance + 1e-8)
            << s.name << ": the chunk from " << chunk * 20 << " ms";
    }
}

}  // namespace
