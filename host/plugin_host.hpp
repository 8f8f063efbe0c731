// The host stand-in: loads a zell plug-in through dlopen and plays the
// host's part for the tests and the development host.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/sndfile_decoder.hpp"
#include "plugin/zell_api.hpp"

namespace zellhost {

using EnginePtr = std::unique_ptr<zell::Engine>;

class Plugin {
public:
    // Loads the shared object and calls its entry point with the two sample
    // directories (either may be null). Throws std::runtime_error on failure.
    Plugin(const std::string& path, const char* primarySampleDir, const char* secondarySampleDir);
    // Calls the entry point with exactly this HostInit pointer (may be null).
    Plugin(const std::string& path, const zell::HostInit* init);

    // The shared object stays loaded: the plug-in's process-wide data is
    // released by its own exit handlers.
    ~Plugin() = default;

    const zell::PluginDescriptor& descriptor() const { return *descriptor_; }
    zell::PluginEntryFunction entry() const { return entry_; }
    const std::string& path() const { return path_; }

    // Creates the descriptor's first engine.
    EnginePtr createEngine(const zell::HostServices* services = &sndfileServices()) const;

private:
    void load(const zell::HostInit* init);

    std::string path_;
    zell::PluginEntryFunction entry_ = nullptr;
    const zell::PluginDescriptor* descriptor_ = nullptr;
};

// The knob values a host keeps for one engine, set to the tables' defaults,
// and the block-by-block driving of process.
class EngineSession {
public:
    // Reads the engine's knob tables, sets every value to its default and
    // hands the drum values to the engine. Does not call start.
    explicit EngineSession(zell::Engine& engine);
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    zell::Engine& engine() { return engine_; }

    float& global(int knob) { return globals.values[knob]; }
    float& drumKnob(int drum, int knob) { return drums.values[drum * zell::kKnobsPerDrum + knob]; }
    float& level(int drum) { return drumKnob(drum, knobCounts_[drum] - 3); }
    float& pan(int drum) { return drumKnob(drum, knobCounts_[drum] - 2); }
    float& rub(int drum) { return drumKnob(drum, knobCounts_[drum] - 1); }
    int knobCount(int drum) const { return knobCounts_[drum]; }

    // Renders `frames` frames in blocks of at most 24, appending to left/right.
    void render(int frames, std::vector<float>& left, std::vector<float>& right);

    zell::GlobalKnobValues globals{};
    zell::DrumKnobValues drums{};

private:
    zell::Engine& engine_;
    int knobCounts_[zell::kDrumCount] = {};
};

}  // namespace zellhost
