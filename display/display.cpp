// draw: the engine's main display.
#include "plugin/engine.hpp"

namespace zell {

void Korravellin::draw(Canvas*, const GlobalKnobValues*, float, float, float, float) {}

}  // namespace zell
