// Loops that are compiled once per instruction set (AVX-512, AVX2 and the baseline on
// x86-64); the loader picks the one the processor runs. Every version does the same IEEE
// operations in the same order (no contraction into fused multiply-adds), so all give
// identical results.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#define TARNIX_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define TARNIX_VECTOR_CLONES
#endif

// For the templates and lambdas that such loops call: they must be compiled inside each
// version, as a copy left out of line is compiled for the baseline set only.
#define TARNIX_INLINE inline __attribute__((always_inline))
#define TARNIX_INLINE_LAMBDA __attribute__((always_inline))
