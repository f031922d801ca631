#include "image/FFTPlansDouble.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <tuple>

#include "image/FFTPlans.h"

namespace {

using DoublePlanKey = std::tuple<int, int, int, bool>; // width, height, sign, aligned

struct DoublePlanCache {
    std::shared_mutex lock; // guards the map; planning holds the planner mutex
    std::map<DoublePlanKey, fftw_plan> plans;
};

// Never destroyed: plans may run on other threads while the process exits.
DoublePlanCache& DoubleCache()
{
    static auto* cache = new DoublePlanCache;
    return *cache;
}

// Planned on a scratch buffer of the layout the plan will run on, so the
// caller's data is never touched. Caller holds the planner mutex.
fftw_plan MakeDoublePlanLocked(int width, int height, int sign, bool aligned)
{
    unsigned flags = FFTW_MEASURE;
    double limit = FFTW_NO_TIMELIMIT;
    switch (FFTPlanningRigor()) {
    case FFTRigor::Estimate: flags = FFTW_ESTIMATE; break;
    case FFTRigor::Patient: flags = FFTW_PATIENT; break;
    case FFTRigor::Measure: break;
    case FFTRigor::Background: limit = 1.0; break;
    }
    const std::size_t n = std::size_t(width) * std::size_t(height);
    // An unaligned plan is made on a buffer one double past an aligned one.
    double* scratch = static_cast<double*>(fftw_malloc(sizeof(double) * (2 * n + 1)));
    if (!scratch)
        return nullptr;
    auto* buf = reinterpret_cast<fftw_complex*>(aligned ? scratch : scratch + 1);
    if (!aligned)
        flags |= FFTW_UNALIGNED;
    fftw_set_timelimit(limit);
    fftw_plan plan = height == 1 ? fftw_plan_dft_1d(width, buf, buf, sign, flags)
                                 : fftw_plan_dft_2d(height, width, buf, buf, sign, flags);
    fftw_set_timelimit(FFTW_NO_TIMELIMIT);
    fftw_free(scratch);
    return plan;
}

void TransformDouble(double* data, int width, int height, int sign)
{
    if (!data)
        return;
    const bool aligned = fftw_alignment_of(data) == 0;
    fftw_plan plan = CachedDoubleFFTPlan(width, height, sign, aligned);
    if (!plan)
        return;
    auto* c = reinterpret_cast<fftw_complex*>(data);
    fftw_execute_dft(plan, c, c);
}

} // namespace

fftw_plan CachedDoubleFFTPlan(int width, int height, int sign, bool aligned)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const DoublePlanKey key{width, height, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, aligned};
    DoublePlanCache& cache = DoubleCache();
    {
        std::shared_lock read(cache.lock);
        if (auto it = cache.plans.find(key); it != cache.plans.end())
            return it->second;
    }
    std::lock_guard planning(FFTPlannerMutex());
    {
        std::shared_lock read(cache.lock); // another thread may have made it meanwhile
        if (auto it = cache.plans.find(key); it != cache.plans.end())
            return it->second;
    }
    fftw_plan plan = MakeDoublePlanLocked(width, height, std::get<2>(key), aligned);
    if (plan) {
        std::unique_lock write(cache.lock);
        cache.plans.emplace(key, plan);
    }
    return plan;
}

void ForwardFFTOfDoubleBuffer(double* data, int width, int height) { TransformDouble(data, width, height, -1); }
void InverseFFTOfDoubleBuffer(double* data, int width, int height) { TransformDouble(data, width, height, +1); }

int DoubleFFTPlanCount()
{
    DoublePlanCache& cache = DoubleCache();
    std::shared_lock read(cache.lock);
    return int(cache.plans.size());
}
