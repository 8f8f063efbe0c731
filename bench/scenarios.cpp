// Renders a fixed set of scenarios through a given build of the plug-in and
// writes each one as raw interleaved stereo floats, so that two builds can be
// compared bit for bit (scripts/bit-identity.sh).
//
//   korravellin_scenarios PLUGIN SAMPLE_DIR OUT_DIR
//
// Every scenario runs twice: in blocks of 24 frames, and in a cycle of block
// sizes from 1 to 64 frames (a call above 24 renders 24 and leaves the rest
// silent). Knob values stay inside [0, 1]: what the engine does with values
// outside its range is not what these renders compare.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/raw_floats.hpp"
#include "host/plugin_host.hpp"
#include "knobs/knob_tables.hpp"

namespace {

using zellhost::EngineSession;

// Deterministic values in [0, 1) for the knob sweeps.
struct Random {
    std::uint32_t state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    }
};

struct Context {
    EngineSession& session;
    zell::Engine& engine;
    Random& random;
};

struct Scenario {
    std::string name;
    int blocks;
    // Called before every block with the block's index: set knobs, trigger.
    std::function<void(Context&, int)> beforeBlock;
};

constexpr int kMixedBlocks[] = {24, 1, 5, 17, 24, 30, 12, 23, 2, 24, 64, 9, 24, 3};

float lampValue(int effect) { return static_cast<float>(effect) / 7.0f; }

void setOwnKnobs(Context& c, int drum, float value) {
    for (int k = 0; k < c.session.knobCount(drum) - 3; ++k) {
        if (drum >= zell::kSample1 && k == 0) continue;  // FILE stays: no loader in the way
        c.session.drumKnob(drum, k) = value;
    }
}

// One drum alone, dry: three hits at different velocities, its own knobs
// moved between blocks.
Scenario drumScenario(int drum) {
    return {std::string("drum-") + zell::kDrumShortNames[drum], 2600, [drum](Context& c, int b) {
                if (b == 0) {
                    for (int d = 0; d < zell::kDrumCount; ++d) c.session.rub(d) = 0.0f;
                    c.engine.trigger(drum, 1.0f);
                }
                if (b == 500) c.engine.trigger(drum, 0.5f);
                if (b == 800) setOwnKnobs(c, drum, 0.85f);
                if (b == 1100) c.engine.trigger(drum, 0.9f);
                if (b == 1600) setOwnKnobs(c, drum, 0.1f);
                if (b == 1900) c.engine.trigger(drum, 0.3f);
            }};
}

// One drum with every knob of its own, its LEVEL, PAN and RUB, and BRASS and
// SAND moved at random between blocks, retriggered often.
Scenario drumSweepScenario(int drum) {
    return {std::string("sweep-") + zell::kDrumShortNames[drum], 3000,
            [drum](Context& c, int b) {
                const int n = c.session.knobCount(drum);
                for (int k = 0; k < n; ++k) {
                    if (drum >= zell::kSample1 && k == 0) continue;
                    c.session.drumKnob(drum, k) = c.random.next();
                }
                if (b % 50 == 0) {
                    c.session.global(zell::kBrass) = c.random.next();
                    c.session.global(zell::kSand) = c.random.next();
                }
                if (b % 40 == 0) c.engine.trigger(drum, 0.05f + 0.95f * c.random.next());
            }};
}

// A groove of every drum, the given drums into the LAMP.
void grooveHits(Context& c, int b) {
    if (b % 100 == 0) c.engine.trigger(zell::kMyrrhKick, 1.0f);
    if (b % 200 == 50) c.engine.trigger(zell::kAmberSnare, 0.9f);
    if (b % 400 == 150) c.engine.trigger(zell::kMyrrhSnare, 0.8f);
    if (b % 50 == 25) c.engine.trigger(zell::kClosedHat, 0.6f);
    if (b % 400 == 325) c.engine.trigger(zell::kOpenHat, 0.7f);
    if (b % 300 == 120) c.engine.trigger(zell::kClap, 1.0f);
    if (b % 500 == 70) c.engine.trigger(zell::kTamb, 0.7f);
    if (b % 700 == 90) c.engine.trigger(zell::kMetal, 0.8f);
    if (b % 800 == 10) c.engine.trigger(zell::kCymbal, 0.6f);
    if (b % 600 == 200) c.engine.trigger(zell::kAmberKick, 0.85f);
    if (b % 900 == 300) c.engine.trigger(zell::kSample1, 0.9f);
    if (b % 1000 == 400) c.engine.trigger(zell::kSample2, 0.7f);
}

// Each LAMP effect: a groove of everything into the LAMP with its three
// controls moved between blocks, then a long silence in which the tail dies
// away, then two more hits after the silence.
Scenario lampScenario(int effect) {
    return {std::string("lamp-") + zell::kLampChoices[effect], 24000, [effect](Context& c, int b) {
                if (b == 0) {
                    c.session.global(zell::kLamp) = lampValue(effect);
                    for (int d = 0; d < zell::kDrumCount; ++d) c.session.rub(d) = 1.0f;
                    // Short sample and cymbal decays, so that the silence comes.
                    c.session.drumKnob(zell::kSample1, 2) = 0.3f;
                    c.session.drumKnob(zell::kSample2, 2) = 0.3f;
                    c.session.drumKnob(zell::kCymbal, 2) = 0.2f;
                }
                constexpr float kSettings[4][3] = {
                    {0.3f, 0.45f, 0.3f}, {1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, {0.7f, 0.2f, 0.9f}};
                if (b % 700 == 0 && b < 2800) {
                    const float* s = kSettings[b / 700];
                    c.session.global(zell::kSmoke) = s[0];
                    c.session.global(zell::kSpell) = s[1];
                    c.session.global(zell::kCharm) = s[2];
                }
                if (b == 2800) {
                    c.session.global(zell::kSmoke) = 0.6f;
                    c.session.global(zell::kSpell) = 0.0f;
                    c.session.global(zell::kCharm) = 0.3f;
                }
                if (b < 2800) grooveHits(c, b);
                if (b == 20000) c.engine.trigger(zell::kAmberSnare, 1.0f);
                if (b == 21111) c.engine.trigger(zell::kMyrrhKick, 1.0f);
            }};
}

// The LAMP knob moved between effects while a groove plays into it.
Scenario lampSwitchScenario() {
    return {"lamp-switching", 6000, [](Context& c, int b) {
                if (b == 0)
                    for (int d = 0; d < zell::kDrumCount; ++d) c.session.rub(d) = 1.0f;
                if (b % 300 == 0) c.session.global(zell::kLamp) = c.random.next();
                if (b % 97 == 0) {
                    c.session.global(zell::kSmoke) = c.random.next();
                    c.session.global(zell::kSpell) = c.random.next();
                    c.session.global(zell::kCharm) = c.random.next();
                }
                grooveHits(c, b);
            }};
}

// CARPET in one mode at a fixed resonance, swept within that mode, with the
// groove partly dry and partly into the default LAMP.
Scenario carpetScenario(const char* name, float from, float to, float tassels) {
    return {name, 4000, [from, to, tassels](Context& c, int b) {
                c.session.global(zell::kTassels) = tassels;
                c.session.global(zell::kCarpet) = from + (to - from) * (static_cast<float>(b) / 4000.0f);
                grooveHits(c, b);
            }};
}

// WRATH on and moved, with CARPET passing (bypassed) and filtering.
Scenario wrathScenario() {
    return {"wrath", 4000, [](Context& c, int b) {
                if (b % 500 == 0) {
                    c.session.global(zell::kWrath) = c.random.next();
                    c.session.global(zell::kWishes) = c.random.next();
                    c.session.global(zell::kCarpet) = b % 1000 == 0 ? 0.5f : c.random.next();
                }
                if (b == 3500) c.session.global(zell::kWrath) = 1.0f;
                grooveHits(c, b);
            }};
}

// Everything in the kit moved at random between blocks, drums included.
Scenario everythingScenario() {
    return {"everything", 6000, [](Context& c, int b) {
                if (b % 7 == 0) {
                    for (int g = 0; g < zell::kGlobalKnobCount; ++g)
                        c.session.global(g) = c.random.next();
                }
                const int drum = static_cast<int>(c.random.next() * zell::kDrumCount);
                for (int k = 0; k < c.session.knobCount(drum); ++k) {
                    if (drum >= zell::kSample1 && k == 0) continue;
                    c.session.drumKnob(drum, k) = c.random.next();
                }
                grooveHits(c, b);
            }};
}

std::vector<Scenario> allScenarios() {
    std::vector<Scenario> all;
    for (int d = 0; d < zell::kDrumCount; ++d) all.push_back(drumScenario(d));
    for (int d = 0; d < zell::kDrumCount; ++d) all.push_back(drumSweepScenario(d));
    for (int e = 0; e < 8; ++e) all.push_back(lampScenario(e));
    all.push_back(lampSwitchScenario());
    all.push_back(carpetScenario("carpet-low-pass", 0.0f, 0.47f, 0.25f));
    all.push_back(carpetScenario("carpet-low-pass-resonant", 0.46f, 0.05f, 1.0f));
    all.push_back(carpetScenario("carpet-high-pass", 0.531f, 1.0f, 0.0f));
    all.push_back(carpetScenario("carpet-high-pass-resonant", 1.0f, 0.54f, 0.95f));
    all.push_back(carpetScenario("carpet-across", 0.0f, 1.0f, 0.6f));
    all.push_back(wrathScenario());
    all.push_back(everythingScenario());
    return all;
}

void render(const zellhost::Plugin& plugin, const Scenario& scenario, bool mixedBlocks,
            const std::string& path) {
    zellhost::EnginePtr engine = plugin.createEngine();
    engine->start();
    EngineSession session(*engine);
    Random random{0x5EED1234u};
    Context context{session, *engine, random};

    std::vector<float> interleaved;
    float left[64];
    float right[64];
    for (int b = 0; b < scenario.blocks; ++b) {
        scenario.beforeBlock(context, b);
        const int n = mixedBlocks ? kMixedBlocks[b % std::size(kMixedBlocks)] : 24;
        engine->process(&session.globals, left, right, n);
        for (int i = 0; i < n; ++i) {
            interleaved.push_back(left[i]);
            interleaved.push_back(right[i]);
        }
    }
    if (!bench::writeRawFloats(path, interleaved)) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PLUGIN SAMPLE_DIR OUT_DIR\n", argv[0]);
        return 2;
    }
    const zellhost::Plugin plugin(argv[1], argv[2], nullptr);
    for (const Scenario& scenario : allScenarios()) {
        for (const bool mixed : {false, true}) {
            std::string name = scenario.name + (mixed ? "@mixed" : "@24");
            for (char& ch : name)
                if (ch == ' ') ch = '-';
            render(plugin, scenario, mixed, std::string(argv[3]) + "/" + name + ".f32");
            std::printf("%s\n", name.c_str());
        }
    }
    return 0;
}
