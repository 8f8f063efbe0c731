// process writes one frame more than it was asked for.
#include "tests/broken_plugin/toy_engine.hpp"

namespace {

class Overruns final : public toy::ToyEngine {
    void process(const zell::GlobalKnobValues* globals, float* left, float* right, std::int32_t frames) override {
        ToyEngine::process(globals, left, right, frames);
        if (frames >= 1 && frames < 16384) {
            left[frames] = 0.0f;
            right[frames] = 0.0f;
        }
    }
};

}  // namespace

TOY_PLUGIN(Overruns)
