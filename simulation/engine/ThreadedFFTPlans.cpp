#include "simulation/engine/ThreadedFFTPlans.h"

#include <map>
#include <mutex>
#include <tuple>

#include "core/platform/ProcessorCount.h"
#include "image/FFTPlans.h"
#include "image/FFTWisdom.h"

namespace ThreadedFFTPlansHelpers {

std::map<std::tuple<int, int, int, int>, fftwf_plan>& Plans()
{
    // Never destroyed: the plans must outlive every thread that may still run them.
    static auto* plans = new std::map<std::tuple<int, int, int, int>, fftwf_plan>;
    return *plans;
}

std::map<std::tuple<int, int, int, int, int>, fftwf_plan>& VolumePlans()
{
    static auto* plans = new std::map<std::tuple<int, int, int, int, int>, fftwf_plan>;
    return *plans;
}

// Guards the two maps alone: a plan already made is found without the
// planner's lock, which the background planning thread may hold for seconds.
std::mutex& PlansLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

template <class Map, class Key>
fftwf_plan Known(Map& plans, const Key& key)
{
    std::lock_guard<std::mutex> g(PlansLock());
    const auto it = plans.find(key);
    return it == plans.end() ? nullptr : it->second;
}

template <class Map, class Key>
void Keep(Map& plans, const Key& key, fftwf_plan plan)
{
    std::lock_guard<std::mutex> g(PlansLock());
    plans[key] = plan;
}

unsigned PlannerFlags(FFTRigor rigor)
{
    if (rigor == FFTRigor::Patient)
        return FFTW_PATIENT;
    return rigor == FFTRigor::Estimate ? FFTW_ESTIMATE : FFTW_MEASURE;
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
    const FFTRigor rigor = FFTPlanningRigor();
    auto& plans = Plans();
    const auto key = std::make_tuple(width, height, sign, threads);
    if (fftwf_plan known = Known(plans, key))
        return known;
    std::lock_guard<std::mutex> lock(FFTPlannerMutex());
    if (fftwf_plan known = Known(plans, key))
        return known;
    if (!InitFFTThreadsLocked())
        return nullptr;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    fftwf_complex* scratch = fftwf_alloc_complex(n);
    if (!scratch)
        return nullptr;
    const unsigned flags = ThreadedFFTPlansHelpers::PlannerFlags(rigor);
    fftwf_plan_with_nthreads(threads);
    fftwf_plan plan = fftwf_plan_dft_2d(height, width, scratch, scratch, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, flags);
    // Every other planner in the program expects single-thread plans.
    fftwf_plan_with_nthreads(1);
    fftwf_free(scratch);
    if (plan)
        Keep(plans, key, plan);
    if (plan && rigor != FFTRigor::Estimate)
        NoteFFTWisdomGrew(); // saved, so the next run does not measure again
    return plan;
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
    const FFTRigor rigor = FFTPlanningRigor();
    auto& plans = VolumePlans();
    const auto key = std::make_tuple(nx, ny, nz, sign, threads);
    if (fftwf_plan known = Known(plans, key))
        return known;
    std::lock_guard<std::mutex> lock(FFTPlannerMutex());
    if (fftwf_plan known = Known(plans, key))
        return known;
    if (!InitFFTThreadsLocked())
        return nullptr;
    const std::size_t n = std::size_t(nx) * std::size_t(ny) * std::size_t(nz);
    fftwf_complex* scratch = fftwf_alloc_complex(n);
    if (!scratch)
        return nullptr;
    fftwf_plan_with_nthreads(threads);
    fftwf_plan plan = fftwf_plan_dft_3d(nz, ny, nx, scratch, scratch, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD,
                                        ThreadedFFTPlansHelpers::PlannerFlags(rigor));
    fftwf_plan_with_nthreads(1);
    fftwf_free(scratch);
    if (plan)
        Keep(plans, key, plan);
    if (plan && rigor != FFTRigor::Estimate)
        NoteFFTWisdomGrew(); // saved, so the next run does not measure again
    return plan;
}
