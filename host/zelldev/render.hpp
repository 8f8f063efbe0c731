// Rendering a score with a kit to a WAV file, block by block as a host does.
#pragma once

#include <string>

#include "host/zelldev/kit.hpp"
#include "host/zelldev/score.hpp"

namespace zelldev {

// The longest render zelldev makes, groove and tail together.
constexpr int kMaxRenderSeconds = 3600;

enum class WavFormat { Float, Pcm16, Pcm24 };

struct RenderSettings {
    std::string output;
    WavFormat format = WavFormat::Float;
    double tailSeconds = 2.0;  // rendered after the groove ends
    bool progress = false;     // show progress once the render takes a while
};

// Sets the kit's values, starts the engine and calls process in blocks of at
// most 24 frames, each ending where the next hit or automation step falls,
// so that every drum is triggered on its own frame. Writes 48 kHz stereo to
// settings.output, which appears only when complete.
void renderToWav(const KnobDirectory& directory, const Score& score, const Kit& kit,
                 const RenderSettings& settings);

}  // namespace zelldev
