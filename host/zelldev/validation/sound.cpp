// The audio checks: hostile call sequences, finite output, recovery from one
// bad block, and the cost of a long tail.
#include <time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <thread>

#include "host/zelldev/text.hpp"
#include "host/zelldev/validation/checks.hpp"

namespace zelldev::validation {

namespace {

// Truncates: 37 of 40 gives 92.
std::string percent(double part, double whole) { return std::to_string(static_cast<int>(100.0 * part / whole)); }

// ------------------------------------------------------------ hostile ----

// A float no engine writes by chance: a NaN with a payload of our own.
constexpr std::uint32_t kGuardBits = 0x7FA5A5A5u;
// Guard floats on each side of the buffer; kMostFrames is the largest count hostileFrames asks
// for.
constexpr int kGuard = 64;
constexpr int kMostFrames = 16384;

// Bits are compared because a NaN is unequal to everything, itself included.
bool isGuard(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == kGuardBits;
}

// An output buffer with guard zones on both sides.
struct GuardedBuffer {
    // 64 + 16384 + 64 = 16512 floats; the engine is handed the middle part.
    std::vector<float> storage = std::vector<float>(kMostFrames + 2 * kGuard);
    float* data() { return storage.data() + kGuard; }
    void fill() {
        float guard;
        // Copying the bits gives a float with exactly the guard's payload.
        std::memcpy(&guard, &kGuardBits, sizeof guard);
        std::fill(storage.begin(), storage.end(), guard);
    }
    // What the call did wrong with `frames` frames asked for, or "".
    std::string misuse(int frames) const {
        const int asked = std::max(frames, 0);
        for (int i = 0; i < kGuard; ++i)
            if (!isGuard(storage[i])) return "wrote before the start of the buffer";
        for (int i = kGuard + asked; i < static_cast<int>(storage.size()); ++i)
            if (!isGuard(storage[i]))
                return frames < 1 ? "wrote into the buffer for a frame count below 1"
                                  : "wrote past the " + std::to_string(frames) + " frames asked for (frame " +
                                        std::to_string(i - kGuard) + ")";
        for (int i = 0; i < asked; ++i)
            if (isGuard(storage[kGuard + i]))
                return "left frames " + std::to_string(i) + " to " + std::to_string(frames - 1) + " of " +
                       std::to_string(frames) + " unwritten (they must be silent when not rendered)";
        return "";
    }
};

// Six cases picked by random() % 6: INT_MIN, INT_MAX, just below 0, just at or past count, any
// int, or in range; with count 0 the last case gives 0, still not a valid index.
int hostileIndex(std::mt19937_64& random, int count) {
    switch (random() % 6) {
        case 0:
            return INT_MIN;
        case 1:
            return INT_MAX;
        case 2:
            return -1 - static_cast<int>(random() % 100);
        case 3:
            return count + static_cast<int>(random() % 100);
        case 4:
            return static_cast<int>(random());
        default:
            return count > 0 ? static_cast<int>(random() % count) : 0;
    }
}

// Ten cases: four in ten pick 1 to Kit::kBlock frames, one picks exactly kMostFrames, and two give
// counts below zero.
int hostileFrames(std::mt19937_64& random) {
    switch (random() % 10) {
        case 0:
            return INT_MIN;
        case 1:
            return -1 - static_cast<int>(random() % 1000);
        case 2:
            return 0;
        case 3:
            return kMostFrames;
        case 4:
            return 1 + static_cast<int>(random() % kMostFrames);
        case 5:
            return 25 + static_cast<int>(random() % 1000);
        default:
            return 1 + static_cast<int>(random() % Kit::kBlock);
    }
}

// ------------------------------------------------------------ levels ----

bool subnormal(float x) { return std::fpclassify(x) == FP_SUBNORMAL; }

// The first bad sample of a render, or "".
struct SampleWatch {
    // Counts every sample pair seen, so a problem's time is frame / kRate: a frame equal to kRate
    // prints as 1.000 s.
    long frame = 0;
    std::string problem;
    void operator()(float left, float right) {
        // Once a problem is found, later samples only advance the frame.
        if (problem.empty())
            for (const float x : {left, right}) {
                // Non-finite is tested before subnormal, and left before right.
                if (!std::isfinite(x)) problem = showValue(x);
                else if (subnormal(x)) problem = "subnormal " + showValue(x);
                if (!problem.empty()) {
                    char at[64];
                    std::snprintf(at, sizeof at, " at %.3f s", frame / static_cast<double>(Kit::kRate));
                    problem += at;
                    break;
                }
            }
        ++frame;
    }
};

// The floor keeps silence at -300 dB rather than minus infinity.
double toDb(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

// CPU time of the calling thread only, so time spent in other threads or waiting is not counted.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

// Drives one started engine with random calls, one at a time, until the first misuse of an output
// buffer. Every render gets freshly guarded buffers, and the last six calls are kept for the
// report.
void checkHostile(Context& context) {
    const zellhost::EnginePtr engine = context.createEngine();
    Kit kit(*engine);
    engine->start();
    auto random = context.random(2);
    GuardedBuffer left;
    GuardedBuffer right;
    std::deque<std::string> recent;  // the calls before a failure, for the report
    // Keeps only the last six calls.
    auto remember = [&](std::string call) {
        recent.push_back(std::move(call));
        if (recent.size() > 6) recent.pop_front();
    };
    long calls = 0;
    std::string problem;
    // At least 2000 calls, then on while time is left, but never more than 50 million; the loop
    // ends at the first problem.
    while (problem.empty() && (calls < 2000 || context.timeLeft()) && calls < 50'000'000) {
        ++calls;
        // op runs 0.0 to 99.9 in tenths: 30% knob changes, 15% triggers, 7% triggers by note, 36%
        // process, 6% renderSilence, 5.5% setDrumKnobValues and 0.5% start.
        const auto op = random() % 1000 / 10.0;
        if (op < 30 && !kit.knobs.empty()) {
            const Knob& knob = kit.knobs[random() % kit.knobs.size()];
            kit.value(knob) = hostileFloat(random, 1.0f);
            remember(knob.label + " = " + showValue(kit.value(knob)));
        } else if (op < 45) {
            const int drum = hostileIndex(random, kit.drums);
            const float velocity = hostileFloat(random, 1.0f);
            remember("trigger(" + std::to_string(drum) + ", " + showValue(velocity) + ")");
            engine->trigger(drum, velocity);
        } else if (op < 52) {
            const int note = hostileIndex(random, 128);
            // The drum for the note is passed on as the engine answers it, in range or not.
            const int drum = engine->drumForNote(note);
            const float velocity = hostileFloat(random, 1.0f);
            remember("trigger(drumForNote(" + std::to_string(note) + ") = " + std::to_string(drum) + ", " +
                     showValue(velocity) + ")");
            engine->trigger(drum, velocity);
        } else if (op < 94) {
            const bool silence = op >= 88;
            const int frames = hostileFrames(random);
            // Refilled before each render, so misuse sees only this call's writes.
            left.fill();
            right.fill();
            remember(std::string(silence ? "renderSilence(" : "process(") + std::to_string(frames) + ")");
            if (silence) engine->renderSilence(&kit.globals, left.data(), right.data(), frames);
            else engine->process(&kit.globals, left.data(), right.data(), frames);
            problem = left.misuse(frames);
            if (problem.empty()) problem = right.misuse(frames);
            // The render call is named first in the problem.
            if (!problem.empty()) problem = recent.back() + " " + problem;
        } else if (op < 99.5) {
            remember("setDrumKnobValues");
            engine->setDrumKnobValues(&kit.drumValues);
        } else {
            remember("start");
            engine->start();
        }
    }
    if (!problem.empty()) {
        std::vector<std::string> more{"after " + std::to_string(calls) + " calls; the last ones:"};
        for (const std::string& call : recent) more.push_back("  " + call);
        context.report.fail("hostile", problem, more);
        return;
    }
    context.report.pass("hostile", counted(calls, "call") +
                                        " with NaN, +-inf, +-1e30, subnormal and out-of-range knob values "
                                        "and velocities, frame counts INT_MIN..16384, any drum and note: no crash, "
                                        "no write outside the frames asked for, every frame asked for written");
}

// Puts random in-range kits through a one-second random groove and a ten-second tail each,
// stopping at the first non-finite or subnormal sample. At least two kits are played, more while
// time is left.
void checkFinite(Context& context) {
    const zellhost::EnginePtr engine = context.createEngine();
    Kit kit(*engine);
    auto random = context.random(3);
    int kits = 0;
    // Long tails: filter and effect memories take seconds to decay into
    // subnormal numbers.
    const int grooveBlocks = 1 * Kit::kRate / Kit::kBlock;
    // Ten seconds of blocks after the groove, with no trigger.
    const int tailBlocks = 10 * Kit::kRate / Kit::kBlock;
    while (kits < 2 || context.timeLeft()) {
        kit.randomise(random, kits);
        engine->start();
        SampleWatch watch;
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int b = 0; b < grooveBlocks + tailBlocks && watch.problem.empty(); ++b) {
            // Triggers only during the groove, in about one block in 20.
            if (b < grooveBlocks && kit.drums > 0 && random() % 20 == 0)
                engine->trigger(static_cast<int>(random() % kit.drums), unit(random));
            // std::ref passes the watch itself, so its frame and problem carry over from block to
            // block.
            kit.render(1, std::ref(watch));
        }
        ++kits;
        if (!watch.problem.empty()) {
            std::vector<std::string> more{"kit " + std::to_string(kits) + " of this seed; its knobs:"};
            std::string line;
            for (const Knob& knob : kit.knobs) {
                line += knob.label + "=" + showValue(kit.value(knob)) + " ";
                // Knobs are packed into lines of about 90 characters.
                if (line.size() > 90) {
                    more.push_back("  " + line);
                    line.clear();
                }
            }
            if (!line.empty()) more.push_back("  " + line);
            context.report.fail("finite", "an in-range kit and groove gave a " + watch.problem +
                                              " sample (1 s groove, then the tail)",
                                more);
            return;
        }
    }
    context.report.pass("finite", counted(kits, "random in-range kit") +
                                      ", 1 s grooves and 10 s tails: no NaN, inf or "
                                      "subnormal sample");
}

// --------------------------------------------------------- recovery ----

namespace {

// The in-range sequence every recovery case plays around its bad block.
struct RecoveryPlan {
    static constexpr int kBefore = 20;    // blocks before the bad one
    static constexpr int kAfter = 4;      // blocks after it, before the retrigger
    static constexpr int kMeasured = 400; // blocks measured after the retrigger
};

// One context the cases run in: every knob at its default, or one choice
// of one global Choice knob (with every drum's Choice knobs on their last).
struct Setting {
    int knob = -1;  // index into Kit::knobs, −1 for the defaults
    int choice = 0;
    std::string name;
};

// Every setting starts from the defaults, so no value of an earlier setting carries over.
void applySetting(Kit& kit, const Setting& setting) {
    kit.defaults();
    if (setting.knob < 0) return;
    const Knob& knob = kit.knobs[setting.knob];
    kit.value(knob) = choiceValue(setting.choice, choiceCount(knob));
    // Each drum's Choice knobs go to their last choice.
    for (const Knob& other : kit.knobs)
        if (other.drum >= 0 && choiceCount(other) > 0)
            kit.value(other) = choiceValue(choiceCount(other) - 1, choiceCount(other));
}

// The measured level of one play and its first non-finite sample, if any.
struct Outcome {
    double db = 0.0;
    std::string problem;  // a non-finite sample after the bad block
};

// Plays the sequence; with `bad` set, knob `bad` holds `value` for one
// block (and a trigger of its drum). `settle` waits after the bad block,
// outside every audio call, for a background loader to follow a choice.
Outcome play(Context& context, const Setting& setting, int bad, float value, bool settle) {
    // A fresh engine for each play, so no state of an earlier play carries into this one.
    const zellhost::EnginePtr engine = context.createEngine();
    Kit kit(*engine);
    applySetting(kit, setting);
    engine->start();
    kit.hitAll(0.9f);
    kit.render(RecoveryPlan::kBefore);
    if (bad >= 0) {
        const Knob& knob = kit.knobs[bad];
        // The knob's in-range value, put back after the single bad block.
        const float good = kit.value(knob);
        kit.value(knob) = value;
        // Triggering the knob's drum makes the bad value reach a sounding hit.
        if (knob.drum >= 0) engine->trigger(knob.drum, 0.9f);
        kit.render(1);
        kit.value(knob) = good;
    } else {
        kit.render(1);
    }
    kit.render(RecoveryPlan::kAfter);
    if (settle) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kit.hitAll(0.9f);
    Outcome outcome;
    double power = 0.0;
    SampleWatch watch;
    // Only non-finite samples go through the watch, so subnormals are not reported here; finite
    // samples just advance its frame.
    kit.render(RecoveryPlan::kMeasured, [&](float l, float r) {
        if (!std::isfinite(l) || !std::isfinite(r)) watch(l, r);
        else ++watch.frame;
        power += 0.5 * (static_cast<double>(l) * l + static_cast<double>(r) * r);
    });
    outcome.problem = watch.problem;
    // Mean power per frame over the 400 measured blocks; for example, both channels constant at
    // ±0.5 give 0.25, about -6.0 dB.
    outcome.db = toDb(power / (RecoveryPlan::kMeasured * Kit::kBlock));
    return outcome;
}

}  // namespace

void checkRecovery(Context& context) {
    // Allowed level difference in dB: 1.0 at strictness 2 or more, 1.5 at 1, 3.0 otherwise.
    const double tolerance = context.options.strictness >= 2 ? 1.0 : context.options.strictness == 1 ? 1.5 : 3.0;
    const zellhost::EnginePtr probe = context.createEngine();
    Kit layout(*probe);
    // The defaults, plus one setting per choice of each global knob with more than one choice.
    std::vector<Setting> settings{{-1, 0, "defaults"}};
    for (int k = 0; k < static_cast<int>(layout.knobs.size()); ++k) {
        const Knob& knob = layout.knobs[k];
        if (knob.drum < 0 && choiceCount(knob) > 1)
            for (int c = 0; c < choiceCount(knob); ++c)
                settings.push_back({k, c, knob.label + " choice " + std::to_string(c) +
                                              (knob.info.choices[c] != nullptr ? std::string(" ") + knob.info.choices[c] : "")});
    }
    std::vector<float> badValues = {kNaN, kInf, -kInf, 1e30f};
    // -1e30 joins the bad values only at strictness 2 or more.
    if (context.options.strictness >= 2) badValues.push_back(-1e30f);

    // Value by value, each knob once in a seeded order, so a short budget
    // still puts every knob through NaN.
    auto random = context.random(4);
    std::vector<int> order(layout.knobs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Every knob with every bad value: 10 knobs and 4 values make 40.
    const std::size_t total = order.size() * badValues.size();
    std::map<int, Outcome> references;
    std::size_t done = 0;
    for (const float value : badValues) {
        std::shuffle(order.begin(), order.end(), random);
        for (const int k : order) {
            // The first knobs.size() cases run whatever the time, so every knob gets the first bad
            // value, NaN; after that, once time is out, each value's pass ends at once.
            if (done >= layout.knobs.size() && !context.timeLeft()) break;
            // Each case plays in a random setting.
            const int s = static_cast<int>(random() % settings.size());
            // The clean reference of a setting is played once and reused.
            if (!references.contains(s)) references[s] = play(context, settings[s], -1, 0.0f, false);
            const Outcome& clean = references[s];
            Outcome outcome = play(context, settings[s], k, value, false);
            // A Choice knob may have sent a loader off for another file:
            // played again with time for the loader to follow.
            if (outcome.problem.empty() && std::fabs(outcome.db - clean.db) > tolerance &&
                choiceCount(layout.knobs[k]) > 0)
                outcome = play(context, settings[s], k, value, true);
            ++done;
            const std::string what = "one block of " + layout.knobs[k].label + " = " + showValue(value) + " (" +
                                     settings[s].name + ")";
            if (!outcome.problem.empty()) {
                context.report.fail("recovery", "after " + what + ", in-range use gave " + outcome.problem);
                return;
            }
            // The level may differ in either direction.
            if (std::fabs(outcome.db - clean.db) > tolerance) {
                char detail[128];
                std::snprintf(detail, sizeof detail, ", all drums retriggered, plays at %.1f dB against %.1f dB clean",
                              outcome.db, clean.db);
                context.report.fail("recovery", "after " + what + detail);
                return;
            }
        }
    }
    context.report.pass("recovery", std::to_string(done) + " of " + std::to_string(total) +
                                        " single bad blocks (" + percent(done, total) +
                                        "% in the time budget), each followed by in-range use: finite, and within " +
                                        showValue(static_cast<float>(tolerance)) + " dB of a clean engine");
}

// --------------------------------------------------------- tail cost ----

void checkTailCost(Context& context) {
    // Allowed tail-to-fresh ratio: 1.5 at strictness 2 or more, 1.75 at 1, 3.0 otherwise.
    const double allowed = context.options.strictness >= 2 ? 1.5 : context.options.strictness == 1 ? 1.75 : 3.0;
    const zellhost::EnginePtr engine = context.createEngine();
    Kit kit(*engine);
    auto random = context.random(5);
    constexpr int kBatch = 64;
    constexpr int kRepeats = 7;
    // Six seconds of blocks between the fresh batches and the tail batches.
    const int tailBlocks = 6 * Kit::kRate / Kit::kBlock;
    int kits = 0;
    double worst = 0.0;
    std::string worstKit;
    while (kits < 2 || context.timeLeft()) {
        kit.randomise(random, kits);
        engine->start();
        // The cheapest batch of each kind: preemption only ever adds.
        double fresh = 1e9;
        // One drum's hit, and later its tail, each kit another drum.
        const int drum = kit.drums > 0 ? kits % kit.drums : 0;
        // Each repeat triggers again, so every fresh batch starts at a hit.
        for (int r = 0; r < kRepeats; ++r) {
            engine->trigger(drum, 1.0f);
            const double t0 = threadSeconds();
            kit.render(kBatch);
            fresh = std::min(fresh, threadSeconds() - t0);
        }
        // The last trigger lies 64 blocks back, so the tail batches begin six seconds plus one
        // batch after it.
        kit.render(tailBlocks);
        double tail = 1e9;
        for (int r = 0; r < kRepeats; ++r) {
            const double t0 = threadSeconds();
            kit.render(kBatch);
            tail = std::min(tail, threadSeconds() - t0);
        }
        ++kits;
        // The floor keeps a fresh time of zero from dividing by zero.
        const double ratio = tail / std::max(fresh, 1e-9);
        // The worst kit keeps its global knob values for the report.
        if (ratio > worst) {
            worst = ratio;
            worstKit = "kit " + std::to_string(kits) + ", drum " + std::to_string(drum) + ":";
            for (const Knob& knob : kit.knobs)
                if (knob.drum < 0) worstKit += " " + knob.label + "=" + showValue(kit.value(knob));
        }
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "%d kits: a block 6 s into a hit's tail costs at most %.2fx a block of the fresh hit",
                  kits, worst);
    if (worst > allowed) {
        context.report.fail("tail-cost", std::string(detail) + " (allowed " + showValue(static_cast<float>(allowed)) +
                                             "x: subnormal numbers in the tail?)",
                            {worstKit});
        return;
    }
    context.report.pass("tail-cost", detail);
}

}  // namespace zelldev::validation
