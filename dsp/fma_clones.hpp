// Fused multiply-adds without a call into the C library where the CPU has
// the instruction.
//
// The x86-64 build runs on every x86-64 CPU, and there std::fma is a call.
// A function marked FMA_CLONES is compiled twice, for the baseline and for
// CPUs with FMA instructions, and the loader picks the one this CPU can run.
// std::fma rounds once in both, and nothing else is fused (-ffp-contract=off),
// so both give the same bits. Elsewhere (aarch64, an x86-64 build that asks
// for FMA outright, ThreadSanitizer, whose runtime starts after the loader
// picks) the mark does nothing.
#pragma once

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FMA_CLONES_UNAVAILABLE
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define FMA_CLONES_UNAVAILABLE
#endif

#if defined(__x86_64__) && !defined(__FMA__) && !defined(FMA_CLONES_UNAVAILABLE)
#define FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define FMA_CLONES
#endif
