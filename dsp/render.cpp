// process: the render loop.
#include "plugin/engine.hpp"

namespace zell {

void Korravellin::process(const GlobalKnobValues*, float* left, float* right,
                          std::int32_t frames) {
    if (frames < 1) return;
    for (std::int32_t i = 0; i < frames; ++i) {
        left[i] = 0.0f;
        right[i] = 0.0f;
    }
}

}  // namespace zell
