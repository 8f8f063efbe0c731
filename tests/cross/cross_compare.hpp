// Comparing a cross build's render with the reference build's. Single
// precision with nothing contracted gives both machines the same numbers, but
// for the last bits of the C library's single-precision tanf (CARPET's gain
// as it moves), which is the device's own: that much may differ.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport {

constexpr float kCrossTolerance = 2e-6f;

struct LargestDifference {
    float value = 0.0f;
    long frame = 0;
};

// The largest difference between two stereo renders of the same length, in
// either channel, and the frame where it is.
inline LargestDifference largestDifference(const std::vector<float>& left, const std::vector<float>& right,
                                           const std::vector<float>& referenceLeft,
                                           const std::vector<float>& referenceRight) {
    LargestDifference largest;
    for (std::size_t k = 0; k < left.size(); ++k) {
        const float difference =
            std::max(std::fabs(left[k] - referenceLeft[k]), std::fabs(right[k] - referenceRight[k]));
        if (difference > largest.value) largest = {difference, static_cast<long>(k)};
    }
    return largest;
}

}  // namespace testsupport
