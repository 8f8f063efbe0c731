// LAMP: the kit's single effect slot, rewriting the send bus in place.
#pragma once

#include <cstdint>

#include "plugin/zell_api.hpp"

namespace zell {

class LampSlot {
public:
    // Gives every delay line its length, filled with zeros (engine start).
    void prepareLines();

    // Runs the effect LAMP selects over frames 0 … m − 1 of the send bus.
    void process(const GlobalKnobValues& globals, float* sendLeft, float* sendRight, int m);

private:
    std::int32_t currentEffect = -1;
};

}  // namespace zell
