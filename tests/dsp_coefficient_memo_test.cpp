// The coefficient memo works coefficients out again exactly when a knob they
// depend on has changed, bit for bit.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "dsp/coefficient_memo.hpp"

namespace zell {
namespace {

struct Pair {
    float first, second;
};

TEST(CoefficientMemo, WorksOutAgainOnlyWhenAKnobChangesBitForBit) {
    struct Block {
        std::vector<float> knobs;
        bool worksOut;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Block blocks[] = {
        {{0.25f, 0.5f}, true},   // first block: nothing kept yet
        {{0.25f, 0.5f}, false},  // same knobs
        {{0.25f, 0.75f}, true},  // the second moved
        {{0.0f, 0.75f}, true},   // the first moved
        {{-0.0f, 0.75f}, true},  // equal in value, not in bits
        {{-0.0f, 0.75f}, false},
        {{-0.0f}, true},         // fewer knobs: not the same call
        {{nan}, true},
        {{nan}, false},          // a NaN knob is the same NaN as before
    };
    CoefficientMemo memo;
    int worked = 0;
    for (const Block& block : blocks) {
        const int before = worked;
        const Pair kept = memo.get<Pair>(block.knobs.data(), static_cast<int>(block.knobs.size()),
                                         [&] {
                                             ++worked;
                                             return Pair{block.knobs[0], 2.0f * worked};
                                         });
        EXPECT_EQ(worked != before, block.worksOut) << "block " << (&block - blocks);
        // Kept or fresh, the coefficients are those of the last working out.
        EXPECT_EQ(kept.second, 2.0f * worked);
    }
}

}  // namespace
}  // namespace zell
