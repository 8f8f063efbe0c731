// A voice's per-block coefficients, kept from one block to the next while
// the knobs they are worked out from stay the same, bit for bit: the library
// calls behind them (exp, pow, tan, tanh …) then run only when a knob moves,
// and what the voice computes with is exactly what working them out again
// would give.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zell {

class CoefficientMemo {
public:
    static constexpr int kMaxKnobs = 4;

    // The coefficients work() gives for knobs[0 … n − 1]: those kept from the
    // last block when its knobs were the same, else work()'s, kept for the
    // next. A voice always asks for the same kind of Coefficients.
    template <class Coefficients, class Work>
    Coefficients get(const float* knobs, int n, Work work) {
        static_assert(std::is_trivially_copyable_v<Coefficients>);
        static_assert(sizeof(Coefficients) <= sizeof(kept_));
        Coefficients c;
        if (same(knobs, n)) {
            std::memcpy(&c, kept_, sizeof c);
        } else {
            c = work();
            std::memcpy(kept_, &c, sizeof c);
        }
        return c;
    }

private:
    // Whether knobs[0 … n − 1] are those noted last; notes them.
    bool same(const float* knobs, int n) {
        assert(n > 0 && n <= kMaxKnobs);
        bool same = n == count_;
        for (int i = 0; i < n; ++i) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(knobs[i]);
            same = same && bits == knobBits_[i];
            knobBits_[i] = bits;
        }
        count_ = n;
        return same;
    }

    std::uint32_t knobBits_[kMaxKnobs] = {};
    int count_ = 0;  // knobs noted; none before the first block
    float kept_[6] = {};
};

}  // namespace zell
