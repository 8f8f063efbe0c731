// drawIcon: the lamp emblem.
#include "plugin/engine.hpp"

namespace zell {

bool Korravellin::drawIcon(Canvas*, std::uint32_t, float, float, float) { return true; }

}  // namespace zell
