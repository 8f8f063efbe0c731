// Six square oscillators side by side, one SIMD lane each: the six-square
// banks of the noise source, METAL and CYMBAL. Four lanes is the width
// every SIMD unit has, so the six run as two groups of four (the last two
// lanes idle). Each lane does exactly what the scalar oscillator does.
#pragma once

#include "dsp/lanes.hpp"

namespace zell {

// One frame of six oscillators, one after the other as the formula reads:
// each adds its increment and, at a whole cycle or beyond, takes one away.
// Answers the sum of the six squares, each +1 below half a cycle, else −1:
// what BankLanes::run gives for the frame.
inline int stepSquares(float* phase, const float* inc) {
    int sum = 0;
    for (int j = 0; j < 6; ++j) {
        phase[j] = phase[j] + inc[j];
        if (phase[j] >= 1.0f) phase[j] -= 1.0f;
        sum += phase[j] < 0.5f ? 1 : -1;
    }
    return sum;
}

struct BankLanes {
    Lanes low;   // oscillators 0 … 3
    Lanes high;  // oscillators 4, 5 and two idle lanes

    static constexpr LaneMask kUsed = {-1, -1, 0, 0};  // the lanes of high that oscillate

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
    int squareSum() const { return squareSum(below()); }

    // Advances the bank m frames (at most kBlockFrames) by inc; squares[k]
    // is the sum of the six squares after frame k's step. Each oscillator
    // adds inc and, at a whole cycle or beyond, takes one away.
    void run(const BankLanes& inc, int m, float* squares) {
        int k = 0;
        // Four frames at a time.
        for (; k + 4 <= m; k += 4) {
            const LaneMask a = step(inc), b = step(inc), c = step(inc), d = step(inc);
            storeLanes(squares + k, __builtin_convertvector(squareSumsOfFour(a, b, c, d), Lanes));
        }
        for (; k < m; ++k) squares[k] = static_cast<float>(squareSum(step(inc)));
    }

    // Per lane of low: −1 for each of the (one or two) oscillators there
    // below half a cycle.
    LaneMask below() const { return (low < 0.5f) + ((high < 0.5f) & kUsed); }

    // squareSum() of four frames, one lane each, from their below(): the
    // frames' lanes summed by a transpose (integers: any order gives the
    // same count).
    static LaneMask squareSumsOfFour(LaneMask a, LaneMask b, LaneMask c, LaneMask d) {
        const LaneMask ab = __builtin_shufflevector(a, b, 0, 4, 1, 5) +
                            __builtin_shufflevector(a, b, 2, 6, 3, 7);
        const LaneMask cd = __builtin_shufflevector(c, d, 0, 4, 1, 5) +
                            __builtin_shufflevector(c, d, 2, 6, 3, 7);
        const LaneMask sums = __builtin_shufflevector(ab, cd, 0, 1, 4, 5) +
                              __builtin_shufflevector(ab, cd, 2, 3, 6, 7);
        const LaneMask count = -sums;
        return 2 * count - 6;
    }

private:
    // One frame: each oscillator adds inc and, at a whole cycle or beyond,
    // takes one away; answers below() after the step.
    LaneMask step(const BankLanes& inc) {
        low = low + inc.low;
        high = high + inc.high;
        // Less (1 where it wrapped, else +0): p − (+0) is p bit for bit, −0
        // included, so this is p >= 1 ? p − 1 : p.
        low = low - reinterpret_cast<Lanes>((low >= 1.0f) & kOne);
        high = high - reinterpret_cast<Lanes>((high >= 1.0f) & kOne);
        return below();
    }

    static constexpr LaneMask kOne = {0x3f800000, 0x3f800000, 0x3f800000, 0x3f800000};  // 1.0f

    // The four lanes summed by two shuffles (integers: any order gives the
    // same count).
    static int squareSum(LaneMask below) {
        below = below + __builtin_shufflevector(below, below, 2, 3, 0, 1);
        below = below + __builtin_shufflevector(below, below, 1, 0, 3, 2);
        const int count = -below[0];
        return 2 * count - 6;
    }
};

}  // namespace zell
