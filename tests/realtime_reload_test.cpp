// A FILE change and the first hit after the loader has replaced the sample,
// through the real plug-in on a watched audio thread: not one system call,
// allocation, free or condition-variable call in process or trigger.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/plugin_host.hpp"
#include "host/realtime_watch.hpp"
#include "support/child_process.hpp"

namespace {

namespace rt = zellhost::realtime;

constexpr int kSample1 = 10;
constexpr int kProcess = 1;
constexpr int kTrigger = 2;

// What the watch saw in process and trigger, one line per kind with its
// first stack; empty when nothing.
std::string watchedEvents(const rt::Tally& tally) {
    std::string text;
    const bool locks = rt::lockCounting().available;
    for (const int call : {kProcess, kTrigger})
        for (const rt::Event event : {rt::kAllocation, rt::kFree, rt::kSystemCall, rt::kConditionVariable}) {
            if (tally.count[call][event] == 0 || (event == rt::kConditionVariable && !locks)) continue;
            text += std::string(call == kProcess ? "process" : "trigger") + ": " +
                    std::to_string(tally.count[call][event]) + " x " + rt::eventName(event);
            if (event == rt::kSystemCall) text += " " + rt::systemCallName(tally.first[call][event].detail);
            text += "\n";
            for (const std::string& frame : rt::describe(tally.first[call][event])) text += "  at " + frame + "\n";
        }
    return text;
}

TEST(RealtimeReload, AFileChangeAndTheHitsAfterTheReloadStayOffTheSystem) {
    const std::string text = testsupport::runInChild([] {
        // A child of its own: the sample list is the demo folder's.
        const zellhost::Plugin plugin(KORRAVELLIN_PLUGIN, KORRAVELLIN_DEMO_SAMPLES, nullptr);
        const zellhost::EnginePtr engine = plugin.createEngine();
        zellhost::EngineSession session(*engine);
        const int entries = engine->drumKnobs(kSample1)[0].choiceCount;
        if (entries < 2) return std::string("skip: fewer than two demo samples");
        rt::AudioThread audio;
        const std::string trap = audio.watchSystemCalls();
        if (!trap.empty()) return "skip: " + trap;
        engine->start();

        float left[24];
        float right[24];
        auto block = [&] {
            rt::Scope scope(kProcess);
            engine->process(&session.globals, left, right, 24);
        };
        auto hit = [&] {
            rt::Scope scope(kTrigger);
            engine->trigger(kSample1, 1.0f);
        };
        auto play = [&] {
            hit();
            for (int b = 0; b < 20; ++b) block();
        };
        audio.run(play);  // the first hit is the first trigger test's, not this one's
        rt::reset();
        for (const int entry : {1, 0, 1}) {
            session.drumKnob(kSample1, 0) = static_cast<float>(entry) / static_cast<float>(entries - 1);
            audio.run(play);  // the change, seen while the voice sounds
            // The loader, outside every audio call.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            audio.run(play);  // the first hit after the reload drops the old sample
        }
        return watchedEvents(rt::snapshot());
    });
    if (text.starts_with("skip: ")) GTEST_SKIP() << text.substr(6);
    EXPECT_EQ(text, "");
}

}  // namespace
