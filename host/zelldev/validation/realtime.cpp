// The real-time checks: what the audio-thread calls do besides computing,
// and drawing and statusText on other threads while audio runs.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

#include "host/realtime_watch.hpp"
#include "host/zelldev/text.hpp"
#include "host/zelldev/validation/checks.hpp"

namespace zelldev::validation {

namespace {

namespace rt = zellhost::realtime;

// The values index the first dimension of the watch's tallies; starting at 1 leaves index 0
// unused, which is why kCallNames opens with an empty name, and kCallEnd bounds the loop in
// verdict.
enum AudioCall : int { kProcess = 1, kTrigger, kSetDrumKnobValues, kRenderSilence, kCallEnd };
// Indexed by AudioCall, so its order must match the enum's.
const char* const kCallNames[] = {"", "process", "trigger", "setDrumKnobValues", "renderSilence"};

// The engine's audio-thread calls, each inside its watch scope.
struct Watched {
    Kit& kit;
    // One block per channel, overwritten by every process and renderSilence call.
    float left[Kit::kBlock];
    float right[Kit::kBlock];

    void process(int blocks = 1) {
        for (int b = 0; b < blocks; ++b) {
            // A scope per block, so each block's events are counted under kProcess and nothing
            // between blocks is.
            rt::Scope scope(kProcess);
            kit.process(left, right);
        }
    }
    void trigger(int drum, float velocity) {
        rt::Scope scope(kTrigger);
        kit.engine.trigger(drum, velocity);
    }
    void triggerAll() {
        // With zero drums no trigger is made.
        for (int d = 0; d < kit.drums; ++d) trigger(d, 0.9f);
    }
    void setDrumKnobValues() {
        rt::Scope scope(kSetDrumKnobValues);
        kit.engine.setDrumKnobValues(&kit.drumValues);
    }
    void renderSilence() {
        rt::Scope scope(kRenderSilence);
        kit.engine.renderSilence(&kit.globals, left, right, Kit::kBlock);
    }
};

// A verdict line for one situation from what the watch counted.
void verdict(Context& context, const std::string& situation, const rt::Tally& tally) {
    // At strictness 2 or more a lock is a fault; below that it is only a warning.
    const bool mutexFails = context.options.strictness >= 2;
    std::vector<std::string> faults;
    std::vector<std::string> warnings;
    std::vector<std::string> stacks;
    // Every call and every event kind with a nonzero count gives one text; a count of 1 drops the
    // plural s.
    for (int call = kProcess; call < kCallEnd; ++call) {
        for (int e = 0; e < rt::kEventCount; ++e) {
            const std::int64_t n = tally.count[call][e];
            if (n == 0) continue;
            const auto event = static_cast<rt::Event>(e);
            std::string text = std::string(kCallNames[call]) + " made " + std::to_string(n) + " " +
                               rt::eventName(event) + (n == 1 ? "" : "s");
            const rt::Stack& stack = tally.first[call][e];
            // Only system calls add the name of the first one seen, taken from its stack's detail.
            if (event == rt::kSystemCall) text += " (first: " + rt::systemCallName(stack.detail) + ")";
            (event == rt::kMutex && !mutexFails ? warnings : faults).push_back(text);
            // Every nonzero count adds its first stack, whether its text went to the faults or the
            // warnings.
            stacks.push_back("first " + std::string(rt::eventName(event)) + " in " + kCallNames[call] + ":");
            for (const std::string& frame : rt::describe(stack)) stacks.push_back("  at " + frame);
        }
    }
    const std::string check = "realtime " + situation;
    auto join = [](const std::vector<std::string>& parts) {
        std::string text;
        for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
        return text;
    };
    // A failure carries the warnings after the faults, so one line still names every event seen.
    if (!faults.empty()) context.report.fail(check, join(faults) + (warnings.empty() ? "" : "; " + join(warnings)), stacks);
    else if (!warnings.empty())
        context.report.line(Verdict::Warn, check,
                            join(warnings) + " (an uncontended lock does not wait, a contended one does; "
                                             "--strictness 2 fails it)",
                            stacks);
    else context.report.pass(check, "no allocation, free, lock, condition-variable or system call");
}

}  // namespace

// Builds one engine and kit and an audio thread, then runs each situation on that thread, with its
// own verdict. A missing lock counter or system-call watch only adds a Skip line; the situations
// still run and report what can be counted.
void checkRealtime(Context& context) {
    const rt::Capability locks = rt::lockCounting();
    const zellhost::EnginePtr engine = context.createEngine();
    Kit kit(*engine);
    rt::AudioThread audio;
    Watched watched{kit, {}, {}};

    // An empty answer means system calls are watched; otherwise it is the reason they are not.
    const std::string trapProblem = audio.watchSystemCalls();
    if (!trapProblem.empty()) context.report.line(Verdict::Skip, "realtime system calls", trapProblem);
    if (!locks.available) context.report.line(Verdict::Skip, "realtime locks", locks.why);

    // Resetting right before the job means each verdict counts only the events of its own job.
    auto situation = [&](const std::string& name, const std::function<void()>& job) {
        rt::reset();
        audio.run(job);
        verdict(context, name, rt::snapshot());
    };

    // This runs before start; its events are cleared by the next situation's reset and never reach
    // a verdict.
    audio.run([&] { watched.setDrumKnobValues(); });
    engine->start();
    situation("first block after start", [&] { watched.process(); });
    situation("first trigger of each drum", [&] {
        for (int d = 0; d < kit.drums; ++d) {
            watched.trigger(d, 0.9f);
            watched.process(2);
        }
    });

    // Streams 6 to 9 of the context's random numbers serve different jobs, so one job's draws do
    // not shift another's.
    auto random = context.random(6);
    situation("steady state", [&] {
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        // 2000 blocks: about one block in eight triggers a random drum; blocks 50, 150, … 1950
        // nudge the knobs (20 times); blocks 250, 750, 1250 and 1750 render silence.
        for (int b = 0; b < 2000; ++b) {
            // The drums > 0 test avoids a modulo by zero.
            if (kit.drums > 0 && random() % 8 == 0) watched.trigger(static_cast<int>(random() % kit.drums), unit(random));
            if (b % 100 == 50) {
                // A knob turned by the user: a Plain one, to its current value's neighbour.
                for (const Knob& knob : kit.knobs)
                    if (knob.drum >= 0 && choiceCount(knob) == 0)
                        kit.value(knob) = std::clamp(kit.value(knob) + 0.01f * (unit(random) - 0.5f), 0.0f, 1.0f);
                watched.setDrumKnobValues();
            }
            if (b % 500 == 250) watched.renderSilence();
            watched.process();
        }
    });

    // Every Choice knob through each of its choices (a choice may name a
    // file a background loader reads): the blocks and hits right after the
    // change, then, after time for a loader outside every audio call, the
    // first hits after it.
    int mostChoices = 0;
    // With no Choice knob this stays 0, the loop below does not run and the verdict sees an empty
    // tally.
    for (const Knob& knob : kit.knobs) mostChoices = std::max(mostChoices, choiceCount(knob));
    // 300 ms at strictness 2 or more, 150 ms otherwise.
    const auto loaderTime = std::chrono::milliseconds(context.options.strictness >= 2 ? 300 : 150);
    // One reset for the whole loop, so the single verdict below covers every step.
    rt::reset();
    for (int step = 1; step <= mostChoices; ++step) {
        // For example, with mostChoices 3 the steps set choices 1, 2, 0; a knob with fewer choices
        // stays on its last one through the min below.
        const int c = step % mostChoices;  // ends on choice 0, where the defaults mostly are
        for (const Knob& knob : kit.knobs)
            if (choiceCount(knob) > 0) kit.value(knob) = choiceValue(std::min(c, choiceCount(knob) - 1), choiceCount(knob));
        audio.run([&] {
            watched.setDrumKnobValues();
            watched.process(4);
            watched.triggerAll();
            watched.process(4);
        });
        // The sleep is on this thread, between audio.run calls, so any loading in that time
        // happens outside every watched call.
        std::this_thread::sleep_for(loaderTime);
        audio.run([&] {
            watched.process(4);
            watched.triggerAll();
            watched.process(8);
        });
    }
    verdict(context, "choice changes and the hits after a reload", rt::snapshot());

    // A second start of an engine that has already run; the situation checks that this restart
    // costs no more on the audio thread than the first.
    engine->start();
    situation("first block after a second start", [&] {
        watched.process();
        watched.triggerAll();
        watched.process(4);
    });
}

// ------------------------------------------------------------ drawing ----

namespace {

// A canvas that checks every number it is handed.
class CheckingCanvas final : public zell::Canvas {
public:
    std::string problem;
    // Counts each call that goes through check.
    long calls = 0;

    void strokeRoundRect(std::uint32_t, float x, float y, float width, float height, float radius, float lineWidth,
                         float alpha) override {
        // The colour is not checked, and argument numbers in a note count it as 1, so x is
        // argument 2 here.
        check("strokeRoundRect", {x, y, width, height, radius, lineWidth, alpha});
    }
    void line(std::uint32_t, float x0, float y0, float x1, float y1, float lineWidth, float alpha) override {
        check("line", {x0, y0, x1, y1, lineWidth, alpha});
    }
    void fillCircle(std::uint32_t, float cx, float cy, float radius, float alpha) override {
        check("fillCircle", {cx, cy, radius, alpha});
    }
    void strokeArc(std::uint32_t, float cx, float cy, float radius, float startAngle, float endAngle, float lineWidth,
                   float alpha) override {
        check("strokeArc", {cx, cy, radius, startAngle, endAngle, lineWidth, alpha});
    }
    void polyline(const float* points, std::int32_t count, std::uint32_t, float lineWidth, float alpha) override {
        check("polyline", {lineWidth, alpha});
        // A negative count and a positive count with no array are each noted; otherwise the count
        // x, y pairs are scanned, 2 × count floats, stopping at the first non-finite one.
        if (count < 0) note("polyline with " + std::to_string(count) + " points");
        else if (count > 0 && points == nullptr) note("polyline with " + std::to_string(count) + " points and no array");
        else
            for (int i = 0; i < 2 * count; ++i)
                if (!std::isfinite(points[i])) {
                    note("polyline point coordinate " + std::to_string(i) + " = " + showValue(points[i]));
                    break;
                }
    }
    // The draw loop sets this, one time in four to a hostile value.
    float animationTime() override { return time; }

    float time = 0.0f;

private:
    void check(const char* what, std::initializer_list<float> values) {
        ++calls;
        int i = 0;
        for (const float v : values) {
            if (!std::isfinite(v)) {
                // Only the first non-finite argument of a call is noted.
                note(std::string(what) + " argument " + std::to_string(i + 2) + " = " + showValue(v));
                return;
            }
            ++i;
        }
    }
    void note(const std::string& text) {
        // Later problems never replace the first one.
        if (problem.empty()) problem = text;
    }
};

}  // namespace

// Three threads share one engine: one renders and triggers at random, one asks statusText with
// hostile knob values, and this one draws with hostile rectangles, times and knob values until at
// least 200 draws are done and the time budget runs out, or the canvas is handed a non-finite
// number.
void checkDrawing(Context& context) {
    const zellhost::EnginePtr engine = context.createEngine();
    Kit kit(*engine);
    engine->start();
    // Relaxed order is enough: the flag only ends the loops, and the joins below order everything
    // read after them.
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        auto random = context.random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        float left[Kit::kBlock];
        float right[Kit::kBlock];
        while (!stop.load(std::memory_order_relaxed)) {
            if (kit.drums > 0 && random() % 8 == 0) engine->trigger(static_cast<int>(random() % kit.drums), unit(random));
            kit.process(left, right);
        }
    });

    std::string problem;
    long draws = 0;
    // Counted by the status thread and read only after it is joined.
    long texts = 0;
    std::thread status([&] {
        auto random = context.random(8);
        while (!stop.load(std::memory_order_relaxed)) {
            zell::GlobalKnobValues globals{};
            for (float& v : globals.values) v = hostileFloat(random, 1.0f);
            const std::string text = engine->statusText(&globals);
            ++texts;
        }
    });
    auto random = context.random(9);
    // At least 200 draws even with no time left.
    while (problem.empty() && (draws < 200 || context.timeLeft())) {
        zell::GlobalKnobValues globals{};
        for (float& v : globals.values) v = hostileFloat(random, 1.0f);
        CheckingCanvas canvas;
        // Three draws in four get a steady clock advancing 0.02 per draw.
        canvas.time = random() % 4 == 0 ? hostileFloat(random, 800.0f) : static_cast<float>(draws) * 0.02f;
        const float x = hostileFloat(random, 800.0f);
        const float y = hostileFloat(random, 800.0f);
        const float width = hostileFloat(random, 800.0f);
        const float height = hostileFloat(random, 800.0f);
        engine->draw(&canvas, &globals, x, y, width, height);
        std::string call = "draw(x " + showValue(x) + ", y " + showValue(y) + ", width " + showValue(width) +
                           ", height " + showValue(height) + ", time " + showValue(canvas.time) + ", knobs";
        for (const float v : globals.values) call += " " + showValue(v);
        call += ")";
        // The icon is drawn on the same canvas only after a clean draw, and the call text is
        // replaced, so a problem names drawIcon.
        if (canvas.problem.empty()) {
            const float size = hostileFloat(random, 800.0f);
            engine->drawIcon(&canvas, 0xE0C080u, x, y, size);
            call = "drawIcon(x " + showValue(x) + ", y " + showValue(y) + ", size " + showValue(size) + ")";
        }
        if (!canvas.problem.empty()) problem = call + " handed the canvas " + canvas.problem;
        ++draws;
    }
    // Both threads are stopped and joined before texts is read.
    stop = true;
    audio.join();
    status.join();
    if (!problem.empty()) {
        context.report.fail("drawing", problem);
        return;
    }
    context.report.pass("drawing", counted(draws, "draw") + " and icons with any knob values and rectangles, " +
                                       counted(texts, "statusText call") +
                                       ", on two threads beside the audio thread: every number "
                                       "handed to the canvas finite");
}

}  // namespace zelldev::validation
