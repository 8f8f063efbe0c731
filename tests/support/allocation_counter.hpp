// Counts calls of the global operator new in the test binaries, so a test
// can show that a stretch of the audio path allocates nothing.
#pragma once

#include <cstdint>

namespace testsupport {

// The number of global operator new calls so far, on any thread.
std::int64_t allocationCount();

}  // namespace testsupport
