// The engine inside an LV2 bundle: the sample folders (the process's sample
// list holds the bundle's own samples; the window offers the user's folder
// too), the engine object itself, and the files its sample voices start
// with.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "lv2/port_layout.hpp"
#include "plugin/engine.hpp"

namespace korravellin_lv2 {

// The bundle's demo samples: <bundle>/samples.
std::string bundleSampleDir(const std::string& bundlePath);

// The user's own samples: $XDG_DATA_HOME/korravellin/samples, or
// ~/.local/share/korravellin/samples where XDG_DATA_HOME is unset, empty or
// not an absolute path; "" where neither can be known.
std::string userSampleDir();

// A new engine. The first call in the process fixes the sample list from
// the bundle's samples (as the zell host's first entry-point call does);
// later calls keep it. Throws if the plug-in offers no engine.
std::unique_ptr<zell::Korravellin> createEngine(const std::string& bundlePath,
                                                const zell::HostServices* services);

// The plug-in's version as its descriptor gives it ("1.2.0"); fixes the
// sample list as createEngine does.
std::string pluginVersion(const std::string& bundlePath);

// The files the FILE knobs' defaults select, SAMPLE 1's then SAMPLE 2's:
// the bundle's ride and crash.
std::array<std::string, kSampleVoices> defaultSampleFiles(zell::Engine& engine);

}  // namespace korravellin_lv2
