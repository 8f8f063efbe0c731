/*
 * Loads a plug-in's shared object, asks its entry point for a descriptor, and creates engines from
 * the descriptor's first entry. EngineSession holds the knob values an engine reads, starting from
 * the engine's own default tables, and drives process in small fixed blocks. The dlopen handle is
 * not kept or closed, so the entry and descriptor pointers stay valid for the Plugin's life.
 */
#include "host/plugin_host.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace zellhost {

Plugin::Plugin(const std::string& path, const char* primarySampleDir,
               const char* secondarySampleDir)
    : path_(path) {
    const zell::HostInit init = {0, primarySampleDir, secondarySampleDir};
    load(&init);
}

Plugin::Plugin(const std::string& path, const zell::HostInit* init) : path_(path) { load(init); }

void Plugin::load(const zell::HostInit* init) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here; RTLD_LOCAL keeps the
    // plug-in's symbols out of later global lookups.
    void* handle = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(path_ + ": cannot load plug-in: " + dlerror());
    entry_ = reinterpret_cast<zell::PluginEntryFunction>(dlsym(handle, "zell_plugin_entry"));
    if (entry_ == nullptr)
        throw std::runtime_error(path_ + ": not a zell plug-in (no zell_plugin_entry)");
    descriptor_ = entry_(init);
    // A descriptor is accepted only with at least one engine and a non-null table, which
    // createEngine relies on when it reads engines[0].
    if (descriptor_ == nullptr || descriptor_->engineCount < 1 || descriptor_->engines == nullptr)
        throw std::runtime_error(path_ + ": the plug-in offers no engine");
}

EnginePtr Plugin::createEngine(const zell::HostServices* services) const {
    return EnginePtr(descriptor_->engines[0].create(services));
}

EngineSession::EngineSession(zell::Engine& engine) : engine_(engine) {
    const zell::KnobInfo* globalTable = engine.knobs();
    for (int i = 0; i < zell::kGlobalKnobCount; ++i) globals.values[i] = globalTable[i].defaultValue;
    for (int d = 0; d < zell::kDrumCount; ++d) {
        knobCounts_[d] = engine.drumKnobCount(d);
        const zell::KnobInfo* table = engine.drumKnobs(d);
        // Each drum's values start at drum × kKnobsPerDrum; the slots past that drum's own count
        // stay 0.
        for (int k = 0; k < knobCounts_[d]; ++k) drumKnob(d, k) = table[k].defaultValue;
    }
    // The engine gets the address of drums, so later writes through drumKnob reach it without
    // another call; the session must outlive the engine's use of it.
    engine.setDrumKnobValues(&drums);
}

void EngineSession::render(int frames, std::vector<float>& left, std::vector<float>& right) {
    float blockLeft[24];
    float blockRight[24];
    for (int done = 0; done < frames;) {
        // For example, 50 frames become blocks of 24, 24 and 2; a frame count of 0 or less renders
        // nothing.
        const int n = std::min(24, frames - done);
        engine_.process(&globals, blockLeft, blockRight, n);
        left.insert(left.end(), blockLeft, blockLeft + n);
        right.insert(right.end(), blockRight, blockRight + n);
        done += n;
    }
}

}  // namespace zellhost
