// How far a cross build's render may stray from the reference build's:
// single precision with nothing contracted gives both machines the same
// numbers, but for the last bits of the C library's single-precision tanf
// (CARPET's gain as it moves), which is the device's own.
#pragma once

namespace testsupport {

constexpr float kCrossTolerance = 2e-6f;

}  // namespace testsupport
