// A tail that costs far more than the hit: once the voices are quiet, a
// memory that never reaches zero is refined over and over, as arithmetic on
// subnormal numbers costs on many processors.
#include "tests/broken_plugin/toy_engine.hpp"

namespace {

class SlowTail final : public toy::ToyEngine {
    void process(const zell::GlobalKnobValues* globals, float* left, float* right, std::int32_t frames) override {
        ToyEngine::process(globals, left, right, frames);
        if (frames < 1) return;
        const bool quiet = !voices_[0].active && !voices_[1].active;
        const int passes = quiet ? 40 : 1;
        for (int i = 0; i < std::min<int>(frames, toy::kBlock); ++i) {
            for (int p = 0; p < passes; ++p)
                for (float& s : memory_) s = s * 0.999f + left[i] * 0.001f + 1e-30f;
            // Kept out of the output: only its cost shows.
            sink_ = memory_[0];
        }
    }
    void start() override {
        ToyEngine::start();
        for (float& s : memory_) s = 0.0f;
    }
    float memory_[64] = {};
    volatile float sink_ = 0.0f;
};

}  // namespace

TOY_PLUGIN(SlowTail)
