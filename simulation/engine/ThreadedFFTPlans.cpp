#include "simulation/engine/ThreadedFFTPlans.h"

#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "image/FFTPlans.h"

namespace ThreadedFFTPlansHelpers {

std::map<std::tuple<int, int, int, int>, fftwf_plan>& Plans()
{
    static std::map<std::tuple<int, int, int, int>, fftwf_plan> plans;
    return plans;
}

} // namespace ThreadedFFTPlansHelpers

fftwf_plan ThreadedFFTPlan(int width, int height, int sign, int threads)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (threads <= 0)
        threads = int(std::max(1u, std::thread::hardware_concurrency()));
    if (threads == 1)
        return CachedFFTPlan(width, height, sign, true);
    const FFTRigor rigor = FFTPlanningRigor();
    std::lock_guard<std::mutex> lock(FFTPlannerMutex());
    auto& plans = ThreadedFFTPlansHelpers::Plans();
    const auto key = std::make_tuple(width, height, sign, threads);
    if (auto it = plans.find(key); it != plans.end())
        return it->second;
    static const bool threadsReady = fftwf_init_threads() != 0;
    if (!threadsReady)
        return nullptr;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    fftwf_complex* scratch = fftwf_alloc_complex(n);
    if (!scratch)
        return nullptr;
    unsigned flags = FFTW_ESTIMATE;
    if (rigor == FFTRigor::Patient)
        flags = FFTW_PATIENT;
    else if (rigor != FFTRigor::Estimate)
        flags = FFTW_MEASURE;
    fftwf_plan_with_nthreads(threads);
    fftwf_plan plan = fftwf_plan_dft_2d(height, width, scratch, scratch, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, flags);
    // Every other planner in the program expects single-thread plans.
    fftwf_plan_with_nthreads(1);
    fftwf_free(scratch);
    if (plan)
        plans[key] = plan;
    return plan;
}
