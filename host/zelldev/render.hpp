// Rendering a score with a kit to a sound file, block by block as a host does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin_host.hpp"
#include "host/zelldev/kit.hpp"
#include "host/zelldev/score.hpp"

namespace zelldev {

// The longest render zelldev makes, groove and tail together.
constexpr int kMaxRenderSeconds = 3600;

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

// A file written, and how loud it came out.
struct RenderResult {
    std::string path;
    float peak;
    std::int64_t clipped;  // samples beyond full scale in a fixed-point file
    bool fixedPoint;
    bool decoded;  // peak measured on the file as a player decodes it
};

// Renders 48 kHz stereo with fresh engines of the plug-in: each drum is
// triggered on its own frame, in blocks of at most 24 frames. Writes
// settings.output (the mix) and, with stemsDir, the stems; the files appear
// together, only when all are complete. The mix's result comes first. A
// plug-in that puts out a sample that is NaN or infinite fails the render.
std::vector<RenderResult> renderToFile(const zellhost::Plugin& plugin, const Score& score,
                                       const Kit& kit, const RenderSettings& settings);

}  // namespace zelldev
