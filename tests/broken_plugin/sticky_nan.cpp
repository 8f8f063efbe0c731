// Uses knob values as they come: one NaN TONE reaches the filter memory,
// which nothing resets, and every later sample of that drum is NaN.
#include "tests/broken_plugin/toy_engine.hpp"

namespace {

class StickyNan final : public toy::ToyEngine {
    float safe(float value) const override { return value; }
};

}  // namespace

TOY_PLUGIN(StickyNan)
