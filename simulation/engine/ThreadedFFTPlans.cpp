#include "simulation/engine/ThreadedFFTPlans.h"

#include <mutex>
#include <tuple>

#include "core/platform/ProcessorCount.h"
#include "image/FFTPlans.h"
#include "simulation/engine/KeptFFTPlans.h"

namespace ThreadedFFTPlansHelpers {

// Never destroyed: the plans must outlive every thread that may still run them.
TKeptFFTPlans<std::tuple<int, int, int, int>>& Plans()
{
    static auto* plans = new TKeptFFTPlans<std::tuple<int, int, int, int>>;
    return *plans;
}

TKeptFFTPlans<std::tuple<int, int, int, int, int>>& VolumePlans()
{
    static auto* plans = new TKeptFFTPlans<std::tuple<int, int, int, int, int>>;
    return *plans;
}

// A plan of `threads` FFT-library threads on a scratch buffer of n complex
// values, made by `plan(scratch, flags)` with the planner mutex held.
template <class MakeOnScratch>
fftwf_plan MakeLocked(std::size_t n, int threads, unsigned flags, const MakeOnScratch& plan)
{
    fftwf_complex* scratch = fftwf_alloc_complex(n);
    if (!scratch)
        return nullptr;
    fftwf_plan_with_nthreads(threads);
    fftwf_plan made = plan(scratch, flags);
    // Every other planner in the program expects single-thread plans.
    fftwf_plan_with_nthreads(1);
    fftwf_free(scratch);
    return made;
}

// The plan of a key, made once under the planner mutex by the program's
// rigor (PlanByRigorLocked): under Background the first transform at a new
// size does not wait for measuring on the calculating thread.
template <class Map, class Key, class MakeOnScratch>
fftwf_plan PlanOnce(Map& plans, const Key& key, std::size_t n, int threads, MakeOnScratch make)
{
    if (fftwf_plan known = plans.Find(key))
        return known;
    std::lock_guard<std::mutex> lock(FFTPlannerMutex());
    if (fftwf_plan known = plans.Find(key)) // made by another thread meanwhile
        return known;
    if (!InitFFTThreadsLocked())
        return nullptr;
    return PlanByRigorLocked([n, threads, make](unsigned flags) { return MakeLocked(n, threads, flags, make); },
                             [&plans, key](fftwf_plan plan) { plans.Keep(key, plan); });
}

} // namespace ThreadedFFTPlansHelpers

fftwf_plan ThreadedFFTPlan(int width, int height, int sign, int threads)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (threads <= 0)
        threads = UsableThreadCount();
    if (threads == 1)
        return CachedFFTPlan(width, height, sign, true);
    using namespace ThreadedFFTPlansHelpers;
    const int direction = sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD;
    return PlanOnce(Plans(), std::make_tuple(width, height, sign, threads),
                    std::size_t(width) * std::size_t(height), threads,
                    [width, height, direction](fftwf_complex* scratch, unsigned flags) {
                        return fftwf_plan_dft_2d(height, width, scratch, scratch, direction, flags);
                              });
}

fftwf_plan ThreadedVolumeFFTPlan(int nx, int ny, int nz, int sign, int threads)
{
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return nullptr;
    if (threads <= 0)
        threads = UsableThreadCount();
    if (threads == 1)
        return nullptr;
    using namespace ThreadedFFTPlansHelpers;
    const int direction = sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD;
    return PlanOnce(VolumePlans(), std::make_tuple(nx, ny, nz, sign, threads),
                    std::size_t(nx) * std::size_t(ny) * std::size_t(nz), threads,
                    [nx, ny, nz, direction](fftwf_complex* scratch, unsigned flags) {
                        return fftwf_plan_dft_3d(nz, ny, nx, scratch, scratch, direction, flags);
                              });
}
