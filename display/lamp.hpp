// The magic lamp figure shared by the main display and the icon.
#pragma once

#include <cstdint>

#include "plugin/zell_api.hpp"

namespace zell {

// Draws the lamp centred on its rim point (cx, cy) at scale r (half the rim's
// length), every stroke in `color` at opacity `alpha`: eight canvas calls,
// nothing allocated, nothing kept.
void drawLamp(Canvas& canvas, std::uint32_t color, float cx, float cy, float r, float alpha);

}  // namespace zell
