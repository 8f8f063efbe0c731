// Four frames (or four oscillators) side by side, one SIMD lane each: GCC's
// vector extensions, SSE2 on x86-64 and NEON on aarch64, both baseline.
// Every lane does exactly the single-precision operation a scalar float
// would, so a formula written once for float and for Lanes gives the same
// bits either way.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace zell {

using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));  // all ones where true

inline Lanes loadLanes(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeLanes(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// |x| for one frame or four: clearing the sign bit is what fabs does.
inline float magnitude(float x) { return std::fabs(x); }
inline Lanes magnitude(Lanes x) {
    constexpr LaneMask kNoSign = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(x) & kNoSign);
}

// out[k] = f(in[k] …) for k < m: four frames at a time while four remain,
// then one at a time. f is one generic lambda, so the lanes and the last
// frames run the same operations in the same order. Only for work that
// does not feed back from one frame to the next.
template <class F, class... In>
void eachFrame(int m, float* out, F f, const In*... in) {
    int k = 0;
    for (; k + 4 <= m; k += 4) storeLanes(out + k, f(loadLanes(in + k)...));
    for (; k < m; ++k) out[k] = f(in[k]...);
}

// x[k] = sin(x[k]) for k < m: the library call alone in a loop of its own,
// out of line, so that no voice state has to be saved around each call.
[[gnu::noinline]] inline void sines(float* x, int m) {
    int k = 0;
    for (; k + 4 <= m; k += 4) {  // four calls per round: less loop per call
        x[k] = std::sin(x[k]);
        x[k + 1] = std::sin(x[k + 1]);
        x[k + 2] = std::sin(x[k + 2]);
        x[k + 3] = std::sin(x[k + 3]);
    }
    for (; k < m; ++k) x[k] = std::sin(x[k]);
}

// x[k] = sin(scale · x[k]) for k < m, the products four at a time.
inline void scaledSines(float scale, float* x, int m) {
    eachFrame(m, x, [scale](auto p) { return scale * p; }, x);
    sines(x, m);
}

}  // namespace zell
