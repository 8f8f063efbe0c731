// `zelldev render`: the groove, the kit and the output files.
#pragma once

#include <string>

#include "host/plugin_host.hpp"
#include "host/zelldev/kits/sample_list.hpp"
#include "host/zelldev/render/render.hpp"
#include "host/zelldev/score/groove.hpp"

namespace zelldev {

struct RenderOptions {
    GrooveOptions groove;
    std::string kit;        // a kit file, or none
    std::string format;     // "float", "16", "24", or empty for the type's default
    std::string limit;      // given: the ceiling in dBFS, or empty for the default
    std::string normalize;  // given: the peak in dBFS, or empty for the default
    bool limitGiven = false;
    bool normalizeGiven = false;
    RenderSettings settings;
};

// Checks what needs no input (the output's type, the levels) before any
// input is read, completing the settings; throws UsageError.
void checkRenderOptions(RenderOptions& options);

// Renders and reports each file written.
void renderCommand(const zellhost::Plugin& plugin, const SampleFolders& folders, const RenderOptions& options);

}  // namespace zelldev
