#include "fx/lamp.hpp"

namespace zell {

void LampSlot::prepareLines() {}

void LampSlot::process(const GlobalKnobValues&, float*, float*, int) { (void)currentEffect; }

}  // namespace zell
