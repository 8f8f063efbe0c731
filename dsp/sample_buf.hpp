// One decoded sample: mono, quantised, at most twelve seconds, immutable once
// published and shared by reference counting.
#pragma once

#include <memory>
#include <vector>

namespace zell {

struct SampleBuf {
    std::vector<float> data;  // frames at the source rate
    float rateRatio = 1.0f;   // source rate / 48000
};

using SamplePtr = std::shared_ptr<const SampleBuf>;

}  // namespace zell
