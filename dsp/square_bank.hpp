// Six square oscillators side by side, one SIMD lane each: the six-square
// banks of the noise source, METAL and CYMBAL. Four lanes is the width
// every SIMD unit has, so the six run as two groups of four (the last two
// lanes idle). Each lane does exactly what the scalar oscillator does.
#pragma once

#include "dsp/lanes.hpp"

namespace zell {

struct BankLanes {
    Lanes low;   // oscillators 0 … 3
    Lanes high;  // oscillators 4, 5 and two idle lanes

    static BankLanes load(const float* six) {
        BankLanes bank;
        bank.low = Lanes{six[0], six[1], six[2], six[3]};
        bank.high = Lanes{six[4], six[5], 0.0f, 0.0f};
        return bank;
    }

    void store(float* six) const {
        for (int j = 0; j < 4; ++j) six[j] = low[j];
        for (int j = 0; j < 2; ++j) six[4 + j] = high[j];
    }

    // The six squares summed, each +1 below half a cycle, else −1.
    int squareSum() const {
        constexpr LaneMask kUsed = {-1, -1, 0, 0};
        const LaneMask below = (low < 0.5f) + ((high < 0.5f) & kUsed);
        const int count = -(below[0] + below[1] + below[2] + below[3]);
        return 2 * count - 6;
    }
};

}  // namespace zell
