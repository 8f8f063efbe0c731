/*
 * Runs the checks of `zelldev validate` and holds what they share. Report turns verdicts into text
 * lines on a file descriptor. Context builds engines and seeded random streams, and Kit keeps the
 * host-side knob values that drive an engine block by block. validatePlugin walks kChecks and runs
 * each check (once per engine where perEngine) in a forked child that reports through a pipe. The
 * parent forwards whole lines and counts those starting with "FAIL ". It adds its own FAIL line
 * when the child times out, dies by a signal or exits non-zero.
 */
#include "host/zelldev/validation/validate.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "host/zelldev/text.hpp"
#include "host/zelldev/validation/checks.hpp"

namespace zelldev {

namespace validation {

// ------------------------------------------------------------ reports ----

void Report::line(Verdict verdict, const std::string& check, const std::string& detail,
                  const std::vector<std::string>& more) {
    // Indexed by the enum's value, so this order must match Verdict's: Pass, Warn, Skip, Fail.
    static const char* const words[] = {"PASS", "WARN", "SKIP", "FAIL"};
    std::string text = std::string(words[static_cast<int>(verdict)]) + " " + check + ": " + detail + "\n";
    for (const std::string& extra : more) text += "    " + extra + "\n";
    // write may take only part of the text, so the loop resumes at `done`; an error or a zero-byte
    // write stops it and drops the rest of the line.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd_, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
}

// ------------------------------------------------------------ context ----

zellhost::EnginePtr Context::createEngine() const {
    // engineIndex is used unchecked; callers pass indices below the descriptor's engineCount.
    const zell::EngineInfo& info = plugin.descriptor().engines[engineIndex];
    return zellhost::EnginePtr(info.create(&zellhost::sndfileServices()));
}

// Four 32-bit words: the seed's low and high halves, the stream's low half and the engine index.
// The same --seed replays each check exactly, while different streams and engines draw different
// sequences.
std::mt19937_64 Context::random(std::uint64_t stream) const {
    std::seed_seq seq{static_cast<std::uint32_t>(options.seed), static_cast<std::uint32_t>(options.seed >> 32),
                      static_cast<std::uint32_t>(stream), static_cast<std::uint32_t>(engineIndex)};
    return std::mt19937_64(seq);
}

// -------------------------------------------------------------- knobs ----

float choiceValue(int choice, int count) {
    // Spreads the choices evenly over 0..1, e.g. choice 3 of 8 gives 3/7 ≈ 0.4286, which
    // choiceIndex maps back to floor(0.4286·7 + 0.5) = 3. With one choice or none the value is 0.
    return count > 1 ? static_cast<float>(choice) / static_cast<float>(count - 1) : 0.0f;
}

int choiceCount(const Knob& knob) {
    // Zero for any non-Choice knob; a Choice knob claiming fewer than one choice still counts as
    // one.
    return knob.info.kind == zell::KnobKind::Choice ? std::max(1, knob.info.choiceCount) : 0;
}

namespace {

// The label prefers the table's own name and falls back to the knob's position when that name is
// null, unterminated or empty. The default is made usable: NaN or ±inf becomes 0, then it is
// clamped, so 1.5 becomes 1.
Knob describeKnob(const zell::KnobInfo& info, int drum, int index) {
    Knob knob{drum, index, info, ""};
    std::string problem;
    if (validString(info.name, problem) && info.name[0] != '\0') knob.label = info.name;
    else if (drum < 0) knob.label = "global knob " + std::to_string(index);
    else knob.label = "drum " + std::to_string(drum) + " knob " + std::to_string(index);
    // The checks set only values the tables allow; a table the tables check
    // rejects is driven as a Plain knob here.
    if (knob.info.kind == zell::KnobKind::Choice && (info.choiceCount < 1 || info.choices == nullptr))
        knob.info.kind = zell::KnobKind::Plain;
    // isfinite must come before clamp, because clamp passes NaN through unchanged.
    if (!std::isfinite(knob.info.defaultValue)) knob.info.defaultValue = 0.0f;
    knob.info.defaultValue = std::clamp(knob.info.defaultValue, 0.0f, 1.0f);
    return knob;
}

}  // namespace

// Knob and drum counts are clamped to the host's array sizes before indexing, and a null table
// contributes no knobs. Defaults are written before the drum values are handed to the engine. The
// global values are not handed over here; process passes them with each block.
Kit::Kit(zell::Engine& engine_) : engine(engine_) {
    const int globalCount = std::clamp(engine.knobCount(), 0, zell::kGlobalKnobCount);
    const zell::KnobInfo* table = engine.knobs();
    for (int i = 0; table != nullptr && i < globalCount; ++i) knobs.push_back(describeKnob(table[i], -1, i));
    drums = std::clamp(engine.drumCount(), 0, zell::kDrumCount);
    for (int d = 0; d < drums; ++d) {
        const int count = std::clamp(engine.drumKnobCount(d), 0, zell::kKnobsPerDrum);
        const zell::KnobInfo* drumTable = engine.drumKnobs(d);
        for (int k = 0; drumTable != nullptr && k < count; ++k) knobs.push_back(describeKnob(drumTable[k], d, k));
    }
    defaults();
    engine.setDrumKnobValues(&drumValues);
}

// Drum values are laid out flat, kKnobsPerDrum per drum: drum 2 knob 1 sits at 2·kKnobsPerDrum +
// 1.
float& Kit::value(const Knob& knob) {
    return knob.drum < 0 ? globals.values[knob.index]
                         : drumValues.values[knob.drum * zell::kKnobsPerDrum + knob.index];
}

void Kit::defaults() {
    for (const Knob& knob : knobs) value(knob) = knob.info.defaultValue;
}

// Every knob draws from `random` even when `number` then overrides it, so the stream is consumed
// identically with or without a kit number. Example: a global Choice knob of 8 in kit 10 takes
// choice 10 % 8 = 2, value 2/7.
void Kit::randomise(std::mt19937_64& random, int number) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const Knob& knob : knobs) {
        const int count = choiceCount(knob);
        value(knob) = count > 0 ? choiceValue(std::uniform_int_distribution<int>(0, count - 1)(random), count)
                                : unit(random);
        if (count > 0 && knob.drum < 0 && number >= 0) value(knob) = choiceValue(number % count, count);
    }
}

// The globals go by pointer on every block, so changes made between blocks reach the engine at the
// next call.
void Kit::process(float* left, float* right, int frames) { engine.process(&globals, left, right, frames); }

// Every block is a full kBlock frames into stack buffers; `sample` is optional and skipped when
// empty.
void Kit::render(int blocks, const std::function<void(float, float)>& sample) {
    float left[kBlock];
    float right[kBlock];
    for (int b = 0; b < blocks; ++b) {
        process(left, right);
        if (sample)
            for (int i = 0; i < kBlock; ++i) sample(left[i], right[i]);
    }
}

// Triggers drums 0..drums−1 in order with the same velocity.
void Kit::hitAll(float velocity) {
    for (int d = 0; d < drums; ++d) engine.trigger(d, velocity);
}

// One fair bit picks between a uniform draw in [0, high) and one of the 16 listed values. 2^64
// divides evenly by 16, so each listed value is equally likely.
float hostileFloat(std::mt19937_64& random, float high) {
    static const float values[] = {kNaN,    kInf,   -kInf, 1e30f, -1e30f, 3.4e38f,    -3.4e38f, 1e-40f,
                                   -1e-40f, 1e-45f, -0.0f, -1.0f, -1e-7f, 1.0000001f, 2.0f,     100.0f};
    if (random() % 2 == 0) return std::uniform_real_distribution<float>(0.0f, high)(random);
    return values[random() % std::size(values)];
}

// Nine significant digits are enough to tell any two floats apart, so a shown value replays the
// exact float; −0 prints as "-0".
std::string showValue(float value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Checks only that the pointer is non-null and that a NUL comes within the first 65536 bytes; an
// empty string passes.
bool validString(const char* text, std::string& problem) {
    constexpr std::size_t kLongest = 1 << 16;
    if (text == nullptr) {
        problem = "null";
        return false;
    }
    if (strnlen(text, kLongest) == kLongest) {
        problem = "not terminated within 64 KiB";
        return false;
    }
    return true;
}

}  // namespace validation

// ------------------------------------------------------------- runner ----

namespace {

using namespace validation;

// share is the fraction of options.seconds given to the check as its deadline; a share of 0 means
// the deadline has already passed when it starts. Checks that are not perEngine run once, with
// engine index 0.
struct Check {
    const char* name;
    void (*run)(Context&);
    double share;        // of the time budget
    bool perEngine;
};

// The run order, and the order validationChecks reports. The nonzero shares add up to 1.0, so one
// engine's time-budgeted checks spend about options.seconds in total.
const Check kChecks[] = {
    {"descriptor", &checkDescriptor, 0.0, false},
    {"tables", &checkTables, 0.0, true},
    {"hostile", &checkHostile, 0.2, true},
    {"finite", &checkFinite, 0.25, true},
    {"recovery", &checkRecovery, 0.3, true},
    {"realtime", &checkRealtime, 0.0, true},
    {"tail-cost", &checkTailCost, 0.15, true},
    {"drawing", &checkDrawing, 0.1, true},
};

// strsignal and the GNU sigabbrev_np give the description and the bare name, e.g. "SIGSEGV
// (Segmentation fault)"; the number stands in when no name is known.
std::string signalText(int signal) {
    const char* description = strsignal(signal);
    const char* name = sigabbrev_np(signal);
    return std::string("SIG") + (name != nullptr ? name : std::to_string(signal)) + " (" +
           (description != nullptr ? description : "") + ")";
}

// Prints every verdict line of `text` and counts the failures among them.
int forward(const std::string& text) {
    std::cout << text << std::flush;
    int failures = 0;
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        if (text.compare(at, 5, "FAIL ") == 0) ++failures;
        if (text.find('\n', at) == std::string::npos) break;
    }
    return failures;
}

// Runs one check in a child process and prints what it reports, and a FAIL
// line of its own when the child crashed, hung or ended badly. Returns the
// number of failures.
int runChild(const Check& check, const std::string& label, const zellhost::Plugin& plugin,
              int engineIndex, const Options& options) {
    // The child writes its report into fds[1] and the parent reads fds[0]. Flushing first keeps
    // buffered output from being held by both processes after fork.
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::cout.flush();
    const double share = check.share * options.seconds;
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    // The child builds its own Context with the deadline now + share, and an exception becomes a
    // FAIL line. _exit ends it without running static destructors or flushing stdio state
    // inherited from the parent.
    if (pid == 0) {
        close(fds[0]);
        Report report(fds[1]);
        const auto budget = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(share));
        Context context{plugin, engineIndex, options, Clock::now() + budget, report};
        try {
            check.run(context);
        } catch (const std::exception& error) {
            report.fail(label, std::string("the check stopped with an exception: ") + error.what());
        }
        close(fds[1]);
        _exit(0);
    }
    // The parent must close its write end, or read would never see end-of-file after the child
    // exits.
    close(fds[1]);

    // A hang is a verdict too: far longer than the check's share, so a slow
    // build (sanitizers, emulation) is not mistaken for one.
    const double limitSeconds = 120.0 + 40.0 * share;
    const auto limit = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(limitSeconds));
    std::string text;
    int failures = 0;
    bool timedOut = false;
    for (;;) {
        // poll waits at most one second at a time; a timeout or an interrupted poll simply loops
        // back to recheck the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fd{fds[0], POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        // Zero means the child closed its end, by finishing or by dying.
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Whole lines as they come, so a long check shows its progress.
        const std::size_t end = text.rfind('\n');
        if (end != std::string::npos) {
            failures += forward(text.substr(0, end + 1));
            text.erase(0, end + 1);
        }
    }
    close(fds[0]);
    int status = 0;
    // Retries until the child is reaped, which also follows a SIGKILL sent above.
    while (waitpid(pid, &status, 0) < 0) {
    }
    // A last line the child left without a newline is still printed and counted.
    if (!text.empty()) failures += forward(text + "\n");
    // Timeout is tested first, so a child killed for hanging yields one "did not finish" line, not
    // a crash line.
    if (timedOut)
        failures += forward("FAIL " + label + ": did not finish within " + showValue(limitSeconds) + " s\n");
    else if (WIFSIGNALED(status))
        failures += forward("FAIL " + label + ": the plug-in crashed the check with " +
                            signalText(WTERMSIG(status)) + "\n");
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        failures += forward("FAIL " + label + ": the check ended with exit status " +
                            std::to_string(WEXITSTATUS(status)) + "\n");
    return failures;
}

}  // namespace

// Built once on first use from kChecks, so it names the checks in run order.
const std::vector<std::string>& validationChecks() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const Check& check : kChecks) list.push_back(check.name);
        return list;
    }();
    return names;
}

// The header line carries the seed, so a failing run can be replayed. --only filters by exact
// check name. Labels gain the engine id only when there are several engines, and with zero engines
// the per-engine checks do not run. `checks` counts child runs, and the exit status is 0 or 1.
int validatePlugin(const zellhost::Plugin& plugin, const Options& options) {
    std::cout << "zelldev validate " << plugin.path() << "\n"
              << "seed " << options.seed << " (replay with --seed " << options.seed << "), strictness "
              << options.strictness << ", time budget " << options.seconds << " s\n";
    int checks = 0;
    int failures = 0;
    const int engines = static_cast<int>(plugin.descriptor().engineCount);
    for (const Check& check : kChecks) {
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), check.name) == options.only.end())
            continue;
        for (int e = 0; e < (check.perEngine ? engines : 1); ++e) {
            std::string label = check.name;
            if (check.perEngine && engines > 1) label += std::string(" [") + plugin.descriptor().engines[e].id + "]";
            ++checks;
            failures += runChild(check, label, plugin, e, options);
        }
    }
    std::cout << (failures == 0 ? "validation passed: " : "validation FAILED: ") << counted(checks, "check") << ", "
              << counted(failures, "failure") << "\n";
    return failures == 0 ? 0 : 1;
}

}  // namespace zelldev
