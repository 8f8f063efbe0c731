#include "fx/carpet.hpp"

#include <algorithm>
#include <cmath>

#include "dsp/clamp.hpp"

namespace zell {

namespace {

constexpr float kLowPassEnd = 0.47f;     // below: low-pass
constexpr float kHighPassStart = 0.53f;  // above: high-pass; between: untouched
constexpr float kInvSpan = 2.1276596f;   // 1/0.47, the travel of either side
constexpr float kHighPassOffset = 1.1276596f;  // 0.53/0.47
constexpr float kLowPassTop = 20000.0f;  // Hz as C reaches 0.47
constexpr float kLowPassRange = 0.003f;  // 60 Hz at C = 0
constexpr float kHighPassBottom = 20.0f; // Hz just above 0.53
constexpr float kHighPassRange = 400.0f; // 8 kHz at C = 1
constexpr float kMinQ = 0.55f;           // TASSELS 0
constexpr float kQRange = 11.0f;         // TASSELS 1 adds this
constexpr float kQFloor = 0.3f;

}  // namespace

CarpetFilter::Mode CarpetFilter::setup(float carpet, float tassels) {
    const float c = clamp01(carpet);
    const float t = clamp01(tassels);

    Mode mode;
    float fc;
    if (c < kLowPassEnd) {
        mode = Mode::LowPass;
        fc = kLowPassTop * std::pow(kLowPassRange, 1.0f - kInvSpan * c);
    } else if (c <= kHighPassStart) {
        return Mode::Bypass;
    } else {
        mode = Mode::HighPass;
        fc = kHighPassBottom * std::pow(kHighPassRange, kInvSpan * c - kHighPassOffset);
    }

    const float g = svfGain(fc);
    const float q = kMinQ + kQRange * (t * t);
    const float k = 1.0f / std::max(q, kQFloor);
    left.setCoefficients(g, k);
    right.setCoefficients(g, k);
    return mode;
}

}  // namespace zell
