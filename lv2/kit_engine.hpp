// Creating the engine inside an LV2 bundle: the sample folders it lists and
// the plug-in's own entry point, called once per process.
#pragma once

#include <memory>
#include <string>

#include "plugin/zell_api.hpp"

namespace korravellin_lv2 {

// The bundle's demo samples: <bundle>/samples.
std::string bundleSampleDir(const std::string& bundlePath);

// $XDG_DATA_HOME/korravellin/samples, or ~/.local/share/korravellin/samples
// when XDG_DATA_HOME is unset or empty; "" when neither can be known.
std::string userSampleDir();

// The first call in the process fixes the sample list from the two folders
// (as the zell host's first entry-point call does); later calls keep it.
std::unique_ptr<zell::Engine> createEngine(const std::string& primarySampleDir,
                                           const std::string& secondarySampleDir,
                                           const zell::HostServices* services);

}  // namespace korravellin_lv2
