// process allocates and frees a scratch buffer on every call.
#include "tests/broken_plugin/toy_engine.hpp"

namespace {

float* volatile scratch = nullptr;  // volatile: the allocation cannot be optimised away

class Allocates final : public toy::ToyEngine {
    void process(const zell::GlobalKnobValues* globals, float* left, float* right, std::int32_t frames) override {
        scratch = new float[64];
        delete[] scratch;
        ToyEngine::process(globals, left, right, frames);
    }
};

}  // namespace

TOY_PLUGIN(Allocates)
