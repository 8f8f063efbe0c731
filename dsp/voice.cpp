#include "dsp/voice.hpp"

#include <utility>

#include "dsp/state_check.hpp"

namespace zell {

bool Voice::settle() {
    StateCheck check;
    check.memory(env);
    check.memory(env2);
    check.memory(pitchEnv);
    check.memory(clickEnv);
    check.memory(lp);
    svf.settle(check);
    svf2.settle(check);
    check.value(velocity);
    check.value(time);
    check.value(phase);
    check.value(phase2);
    check.value(attack);
    check.value(lpCoef);
#pragma GCC unroll 6
    for (int j = 0; j < 6; ++j) {
        check.value(metalPhase[j]);
        check.value(metalInc[j]);
    }
    check.value(samplePos);
    return check.finite();
}

void Voice::restartKeepingSample() {
    std::shared_ptr<const SampleBuf> kept = std::move(sample);
    *this = Voice{};
    sample = std::move(kept);
}

}  // namespace zell
