// The engine's pictures on the host's canvas: the main display and the
// icon. Each is drawn from what it is handed alone, from any thread.
#pragma once

#include <cstdint>

#include "plugin/zell_api.hpp"

namespace zell {

// The colour word of everything the main display draws.
inline constexpr std::uint32_t kDrawingColor = 0x00E3B341u;

// The main display in the rectangle (x, y, width, height): a carpet of
// stars, a double frame with rosettes, the lamp and its smoke, which reaches
// further as SMOKE and SPELL (the host's values) are turned up and drifts
// with the canvas clock.
void drawDisplay(Canvas& canvas, float smoke, float spell, float x, float y, float width,
                 float height);

// The icon at the anchor (x, y) and size, in the host's colour: the lamp
// with one wisp of smoke.
void drawIcon(Canvas& canvas, std::uint32_t color, float x, float y, float size);

}  // namespace zell
