// Flush-to-zero for the length of one audio-thread call.
//
// Subnormal numbers are far below anything audible (the engine snaps its
// decayed state to 0 at −400 dB anyway) but cost many times a normal
// operation on some CPUs. While a FlushToZero lives, the CPU treats
// subnormal inputs as 0 and flushes subnormal results to 0; its destructor
// gives the host back the floating-point mode it had.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace zell {

class FlushToZero {
public:
    FlushToZero() : saved_(read()) {
        if ((saved_ & kFlushBits) != kFlushBits) write(saved_ | kFlushBits);
    }
    ~FlushToZero() {
        if ((saved_ & kFlushBits) != kFlushBits) write(saved_);
    }
    FlushToZero(const FlushToZero&) = delete;
    FlushToZero& operator=(const FlushToZero&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
    using Word = unsigned int;
    static constexpr Word kFlushBits = 0x8040u;  // MXCSR: flush-to-zero (15), denormals-are-zero (6)
    static Word read() { return _mm_getcsr(); }
    static void write(Word word) { _mm_setcsr(word); }
#elif defined(__aarch64__)
    using Word = std::uint64_t;
    static constexpr Word kFlushBits = Word{1} << 24;  // FPCR.FZ: inputs and results
    static Word read() {
        Word word;
        asm volatile("mrs %0, fpcr" : "=r"(word) : : "memory");
        return word;
    }
    static void write(Word word) { asm volatile("msr fpcr, %0" : : "r"(word) : "memory"); }
#else
    using Word = unsigned int;
    static constexpr Word kFlushBits = 0u;  // no known control: nothing to change
    static Word read() { return 0u; }
    static void write(Word) {}
#endif

    Word saved_;
};

}  // namespace zell
