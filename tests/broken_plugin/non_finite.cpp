// Puts out samples that are not numbers: the block after each hit of the
// HIGH drum begins with +inf on the left, NaN on the right and NaN on the
// left of its second frame, three samples in all.
#include <limits>

#include "tests/broken_plugin/toy_engine.hpp"

namespace {

class NonFinite final : public toy::ToyEngine {
    void trigger(std::int32_t drum, float velocity) override {
        ToyEngine::trigger(drum, velocity);
        if (drum == 1) pending_ = true;
    }
    void process(const zell::GlobalKnobValues* globals, float* left, float* right, std::int32_t frames) override {
        ToyEngine::process(globals, left, right, frames);
        if (!pending_ || frames < 2) return;
        pending_ = false;
        left[0] = std::numeric_limits<float>::infinity();
        right[0] = std::numeric_limits<float>::quiet_NaN();
        left[1] = std::numeric_limits<float>::quiet_NaN();
    }
    bool pending_ = false;
};

}  // namespace

TOY_PLUGIN(NonFinite)
