// `zelldev draw`: the plug-in's display or icon as a PNG picture.
#pragma once

#include <optional>
#include <string>

#include "host/plugin_host.hpp"
#include "host/zelldev/kits/sample_list.hpp"

namespace zelldev {

struct DrawOptions {
    std::string output;
    int width = 480;     // the rectangle the display is drawn in
    int height = 270;
    double scale = 1.0;  // pixels per unit of the rectangle
    float time = 0.0f;   // the canvas clock
    std::string kit;     // a kit whose global knobs to draw with, or none
    std::optional<float> smoke;
    std::optional<float> spell;
    bool icon = false;
    int size = 64;
    std::string color;  // the icon's, or the engine's tag colour
};

// Checks the picture's name, size and colour before anything is loaded;
// throws UsageError.
void checkDrawOptions(const DrawOptions& options);

void drawCommand(const zellhost::Plugin& plugin, const SampleFolders& folders, const DrawOptions& options);

}  // namespace zelldev
