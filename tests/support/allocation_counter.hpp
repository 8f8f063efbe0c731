// Counts calls of the global operator new and delete in the test binaries,
// so a test can show that a stretch of the audio path allocates and frees
// nothing.
#pragma once

#include <cstdint>

namespace testsupport {

// Whether this build counts: ThreadSanitizer's runtime owns operator new,
// so under it nothing is counted and allocationCount() stays 0.
bool allocationCounting();

// The number of global operator new calls so far, on any thread.
std::int64_t allocationCount();

// The number made so far on the calling thread only (a loader thread of the
// engine under test does not disturb it).
std::int64_t threadAllocationCount();

// The number of global operator delete calls with a non-null pointer made
// so far on the calling thread.
std::int64_t threadReleaseCount();

}  // namespace testsupport
