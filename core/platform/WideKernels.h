#pragma once
// Marks a hot element loop to be compiled twice, once for AVX2 processors
// and once for the rest, the copy chosen at load time. Only AVX2 (no FMA):
// both copies then round every operation alike and give the same bits.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QUOREL_WIDE_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define QUOREL_WIDE_KERNEL
#endif
