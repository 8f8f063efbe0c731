// Rendering a score with a kit to a sound file, block by block as a host does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin_host.hpp"
#include "host/zelldev/kits/kit.hpp"
#include "host/zelldev/output/report.hpp"
#include "host/zelldev/score/score.hpp"

namespace zelldev {

struct RenderSettings {
    std::string output;
    std::string sampleType;    // "float", "16", "24"; empty: the file type's default
    double tailSeconds = 2.0;  // rendered after the groove ends
    bool progress = false;     // show progress once the render takes a while
    std::optional<double> limitDbfs;      // peak limiter on the mix, its ceiling
    std::optional<double> normalizeDbfs;  // scale the whole render to this peak
    std::string stemsDir;                 // also one file per sounding drum here
    int sampleRate = 48000;               // of the files; the engine always runs at 48 kHz
};

// Renders 48 kHz stereo with fresh engines of the plug-in: each drum is
// triggered on its own frame, in blocks of at most 24 frames. Writes
// settings.output (the mix) and, with stemsDir, the stems; the files appear
// together, only when all are complete. The mix comes first. A
// plug-in that puts out a sample that is NaN or infinite fails the render.
std::vector<WrittenFile> renderToFile(const zellhost::Plugin& plugin, const Score& score,
                                       const Kit& kit, const RenderSettings& settings);

}  // namespace zelldev
