// trigger dies on a NaN velocity.
#include "tests/broken_plugin/toy_engine.hpp"

namespace {

class Crashes final : public toy::ToyEngine {
    void trigger(std::int32_t drum, float velocity) override {
        if (std::isnan(velocity)) __builtin_trap();
        ToyEngine::trigger(drum, velocity);
    }
};

}  // namespace

TOY_PLUGIN(Crashes)
