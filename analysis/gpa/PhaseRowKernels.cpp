#include "analysis/gpa/PhaseRowKernels.h"

#include "analysis/gpa/PhaseStepFunctions.h"

// Scoped, so that files sharing a unity batch keep their own flags. Without
// trapping math the compiler may compute both sides of a select, which keeps
// the loops in vector code; no value changes.
#pragma GCC push_options
#pragma GCC optimize("O3", "no-trapping-math")

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QUOREL_GPA_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define QUOREL_GPA_ROW_KERNEL
#endif

QUOREL_GPA_ROW_KERNEL
void PhaseStepSineRow(const float* from, const float* to, int n, float* __restrict out)
{
    for (int x = 0; x < n; ++x)
        out[x] = PhaseStepSine(to[x] - from[x]);
}

QUOREL_GPA_ROW_KERNEL
void ReferencedPhaseRow(const float* __restrict v, const std::complex<float>* __restrict f, std::complex<float> e,
                        int n, float* __restrict out)
{
    const float* u = reinterpret_cast<const float*>(f);
    const float eRe = e.real(), eIm = e.imag();
    for (int x = 0; x < n; ++x) {
        const float uRe = u[2 * x], uIm = u[2 * x + 1];
        const float er = uRe * eRe - uIm * eIm, ei = uRe * eIm + uIm * eRe;
        const float re = v[2 * x] * er - v[2 * x + 1] * ei;
        const float im = v[2 * x] * ei + v[2 * x + 1] * er;
        out[x] = PhaseAngle(im, re);
    }
}

#pragma GCC pop_options
