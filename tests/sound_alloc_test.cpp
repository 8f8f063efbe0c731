// The audio path does not allocate: every global allocation function of
// this test binary is replaced by one that counts the calls made on a thread
// that is being watched, and the real plug-in is driven through many
// triggers and process calls.
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define KORRAVELLIN_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORRAVELLIN_SANITIZED 1
#endif

#include <cstdlib>
#include <new>

#include "tests/sound_rig.hpp"

#ifndef KORRAVELLIN_SANITIZED

namespace {

thread_local bool watching = false;
thread_local long allocations = 0;

void* allocate(std::size_t size) {
    if (watching) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
    if (watching) ++allocations;
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

struct Watch {
    Watch() {
        allocations = 0;
        watching = true;
    }
    ~Watch() { watching = false; }
    long count() const { return allocations; }
};

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

TEST(AudioPath, TheCounterSeesAllocationsInsideThePlugin) {
    soundtest::Rig rig;
    rig.session.global(zell::kLamp) = 1.0f;
    Watch watch;
    // "LAMP: COMPRESSOR" is too long for a short-string buffer.
    const std::string text = rig.engine->statusText(&rig.session.globals);
    EXPECT_GE(watch.count(), 1);
}

TEST(AudioPath, TriggerAndProcessDoNotAllocate) {
    soundtest::Rig rig;
    float left[24], right[24];
    rig.engine->process(&rig.session.globals, left, right, 24);  // first block: tables exist

    unsigned seed = 7;
    Watch watch;
    for (int block = 0; block < 4000; ++block) {
        seed = seed * 1664525u + 1013904223u;
        if (block % 3 == 0) rig.engine->trigger(static_cast<int>(seed >> 28) % 12, 0.9f);
        for (int d = 0; d < zell::kDrumCount; ++d)
            if ((seed >> d & 0x1Fu) == 0u) rig.engine->trigger(d, 0.5f);
        rig.session.global(zell::kCarpet) = static_cast<float>(block % 100) / 99.0f;
        rig.session.global(zell::kWrath) = static_cast<float>(block % 7) / 6.0f;
        rig.session.global(zell::kSand) = static_cast<float>(block % 5) / 4.0f;
        rig.engine->process(&rig.session.globals, left, right, 1 + block % 30);
    }
    EXPECT_EQ(watch.count(), 0);
}

#else

TEST(AudioPath, TriggerAndProcessDoNotAllocate) {
    GTEST_SKIP() << "the sanitizer owns the allocation functions";
}

#endif
