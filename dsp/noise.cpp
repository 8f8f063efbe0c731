#include "dsp/noise.hpp"

namespace zell {

void NoiseSource::render(float, float, int m, float* drumNoise, float* metalNoise) {
    for (int k = 0; k < m; ++k) {
        drumNoise[k] = 0.0f;
        metalNoise[k] = 0.0f;
    }
}

}  // namespace zell
