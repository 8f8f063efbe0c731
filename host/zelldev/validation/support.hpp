// What the checks of `zelldev validate` share: the options, the verdict
// lines, the knobs as an engine's tables describe them, and the driving of
// an engine block by block.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/plugin_host.hpp"

namespace zelldev::validation {

struct Options {
    int strictness = 1;  // 0 lenient, 1 normal, 2 strict
    std::uint64_t seed = 0;
    double seconds = 4.0;  // the time budget of the checks that repeat until it is spent
    std::vector<std::string> only;  // run only these checks (all when empty)
};

enum class Verdict { Pass, Warn, Skip, Fail };

// Writes verdict lines ("PASS name: detail") to a file descriptor, each
// with its indented continuation lines (stacks, replay hints).
class Report {
public:
    explicit Report(int fd) : fd_(fd) {}
    void line(Verdict verdict, const std::string& check, const std::string& detail,
              const std::vector<std::string>& more = {});
    void pass(const std::string& check, const std::string& detail) { line(Verdict::Pass, check, detail); }
    void fail(const std::string& check, const std::string& detail,
              const std::vector<std::string>& more = {}) {
        line(Verdict::Fail, check, detail, more);
    }

private:
    int fd_;
};

using Clock = std::chrono::steady_clock;

// What one check gets: the plug-in, the engine under test, the options and
// the moment its share of the time budget ends.
struct Context {
    const zellhost::Plugin& plugin;
    int engineIndex;
    const Options& options;
    Clock::time_point deadline;
    Report& report;

    zellhost::EnginePtr createEngine() const;
    bool timeLeft() const { return Clock::now() < deadline; }
    std::mt19937_64 random(std::uint64_t stream) const;
};

// One knob as the tables describe it; drum −1 for a global knob.
struct Knob {
    int drum = -1;
    int index = 0;
    zell::KnobInfo info{};
    std::string label;  // the knob's own full name, or where it is ("drum 3 knob 2")
};

// The value a Choice knob takes to select `choice` of `count`.
float choiceValue(int choice, int count);
int choiceCount(const Knob& knob);

// An engine with the knob values a host keeps for it, all at their defaults
// and handed to the engine (not started).
class Kit {
public:
    explicit Kit(zell::Engine& engine);
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    zell::Engine& engine;
    std::vector<Knob> knobs;
    int drums = 0;
    zell::GlobalKnobValues globals{};
    zell::DrumKnobValues drumValues{};

    float& value(const Knob& knob);
    // Every knob at its default again.
    void defaults();
    // Every knob at a random in-range value; Choice knobs on one of their
    // choices. Given the kit's number, the global Choice knobs take choice
    // number % count instead, so a run of kits steps through every effect.
    void randomise(std::mt19937_64& random, int number = -1);

    // One block of `frames` frames into left/right (which hold kBlock each).
    void process(float* left, float* right, int frames = kBlock);
    // Renders `blocks` blocks; calls `sample(l, r)` for every frame.
    void render(int blocks, const std::function<void(float, float)>& sample = {});
    void hitAll(float velocity);

    // The block length the host drives the engine with.
    static constexpr int kBlock = 24;
    static constexpr int kRate = 48000;
};

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Half the time a value in 0 .. `high`, else one of the values a careless or
// hostile host passes: NaN, ±inf, ±1e30, the largest floats, subnormals,
// −0, small excursions past 0 and 1.
float hostileFloat(std::mt19937_64& random, float high);

// "nan", "+inf", "1e+30": a value as the verdict lines show it.
std::string showValue(float value);

// The value of a string the plug-in hands over, or why it is not one.
bool validString(const char* text, std::string& problem);

}  // namespace zelldev::validation
