#pragma once
// Limits are made of nothing of the engine's: the FFT library's own in-place
// 2D plans on the given threads, measured here under the planner's lock.
#include <fftw3.h>

#include <cstddef>
#include <mutex>

#include "image/FFTPlans.h"

inline fftwf_plan LimitPlan(int n, int threads, int sign)
{
    std::lock_guard<std::mutex> planning(FFTPlannerMutex());
    if (!fftwf_init_threads())
        return nullptr;
    fftwf_complex* scratch = fftwf_alloc_complex(std::size_t(n) * n);
    fftwf_plan_with_nthreads(threads);
    fftwf_plan plan = fftwf_plan_dft_2d(n, n, scratch, scratch, sign, FFTW_MEASURE);
    fftwf_plan_with_nthreads(1);
    fftwf_free(scratch);
    return plan;
}
