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

// The Svf coefficients of a filtering mode at CARPET c and TASSELS t, both
// in [0, 1].
SvfCoefficients work(CarpetFilter::Mode mode, float c, float t) {
    const float fc =
        mode == CarpetFilter::Mode::LowPass
            ? kLowPassTop * std::pow(kLowPassRange, 1.0f - kInvSpan * c)
            : kHighPassBottom * std::pow(kHighPassRange, kInvSpan * c - kHighPassOffset);
    const float g = svfGain(fc);
    const float q = kMinQ + kQRange * (t * t);
    Svf svf;
    svf.setCoefficients(g, 1.0f / std::max(q, kQFloor));
    return {svf.a1, svf.a2, svf.a3, svf.k};
}

Lanes splat(float x) { return Lanes{x, x, x, x}; }

CarpetFilter::Mode modeOf(float c) {
    if (c < kLowPassEnd) return CarpetFilter::Mode::LowPass;
    if (c <= kHighPassStart) return CarpetFilter::Mode::Bypass;
    return CarpetFilter::Mode::HighPass;
}

}  // namespace

CarpetFilter::Mode CarpetFilter::setup(float carpet, float tassels) {
    const float c = clamp01(carpet);
    const float t = clamp01(tassels);
    const Mode mode = modeOf(c);
    if (mode == Mode::Bypass) return mode;

    // The mode follows from c, so c and t decide the coefficients.
    const float knobs[2] = {c, t};
    const SvfCoefficients s = memo.get<SvfCoefficients>(knobs, 2, [&] { return work(mode, c, t); });
    a1 = splat(s.a1);
    a2 = splat(s.a2);
    a3 = splat(s.a3);
    k = s.k;
    return mode;
}

CarpetFilter::Mode CarpetFilter::setupPlain(float carpet, float tassels) {
    const float c = clamp01(carpet);
    const float t = clamp01(tassels);
    const Mode mode = modeOf(c);
    if (mode == Mode::Bypass) return mode;
    const SvfCoefficients s = work(mode, c, t);
    a1 = splat(s.a1);
    a2 = splat(s.a2);
    a3 = splat(s.a3);
    k = s.k;
    return mode;
}

void CarpetFilter::settle() {
    StateCheck check;
    float memories[2][2] = {{ic1[0], ic1[1]}, {ic2[0], ic2[1]}};
    for (auto& channels : memories)
        for (float& x : channels) check.memory(x);
    for (const Lanes& c : {a1, a2, a3}) check.value(c[0]);
    check.value(k);
    if (!check.finite()) {
        *this = CarpetFilter{};
        return;
    }
    ic1 = Lanes{memories[0][0], memories[0][1], 0.0f, 0.0f};
    ic2 = Lanes{memories[1][0], memories[1][1], 0.0f, 0.0f};
}

}  // namespace zell
