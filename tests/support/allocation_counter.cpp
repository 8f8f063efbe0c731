// Replaces the global operator new / delete family with malloc-backed
// versions that count every allocation (except under ThreadSanitizer, whose
// runtime defines them itself).
#include "tests/support/allocation_counter.hpp"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KORRAVELLIN_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KORRAVELLIN_TSAN 1
#endif

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> allocations{0};
thread_local std::int64_t threadAllocations = 0;
thread_local std::int64_t threadReleases = 0;

}  // namespace

namespace testsupport {

#ifdef KORRAVELLIN_TSAN
bool allocationCounting() { return false; }
#else
bool allocationCounting() { return true; }
#endif

std::int64_t allocationCount() { return allocations.load(std::memory_order_relaxed); }
std::int64_t threadAllocationCount() { return threadAllocations; }
std::int64_t threadReleaseCount() { return threadReleases; }

}  // namespace testsupport

#ifndef KORRAVELLIN_TSAN

namespace {

void count() {
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++threadAllocations;
}

void* allocate(std::size_t size) {
    count();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    count();
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + align - 1) / align * align;
    if (void* p = std::aligned_alloc(align, rounded == 0 ? align : rounded)) return p;
    throw std::bad_alloc();
}

void release(void* p) {
    if (p != nullptr) ++threadReleases;
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

#endif  // KORRAVELLIN_TSAN
