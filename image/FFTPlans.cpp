#include "image/FFTPlans.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <tuple>

#include "image/ArrayMemory.h"

namespace {

std::atomic<FFTRigor>& Rigor()
{
    static std::atomic<FFTRigor> rigor{FFTRigor::Measure};
    return rigor;
}

unsigned RigorFlag(FFTRigor r)
{
    switch (r) {
    case FFTRigor::Estimate: return FFTW_ESTIMATE;
    case FFTRigor::Patient: return FFTW_PATIENT;
    case FFTRigor::Measure: break;
    }
    return FFTW_MEASURE;
}

using PlanKey = std::tuple<int, int, int, bool>; // width, height, sign, aligned

struct PlanCache {
    std::shared_mutex lock; // guards the map only; planning uses the planner mutex
    std::map<PlanKey, fftwf_plan> plans;
};

PlanCache& Cache()
{
    static PlanCache cache;
    return cache;
}

// Plans on a scratch buffer: measuring overwrites the buffer it plans on, so
// the caller's data is never touched. Caller holds the planner mutex.
fftwf_plan MakePlanLocked(int width, int height, int sign, bool aligned)
{
    const std::size_t floats = 2 * std::size_t(width) * std::size_t(height);
    // An unaligned plan is made on a buffer one float past an aligned one.
    float* scratch = AllocateZeroedFloats(floats + 1);
    auto* buf = reinterpret_cast<fftwf_complex*>(aligned ? scratch : scratch + 1);
    unsigned flags = RigorFlag(Rigor().load());
    if (!aligned)
        flags |= FFTW_UNALIGNED;
    fftwf_plan plan = height == 1 ? fftwf_plan_dft_1d(width, buf, buf, sign, flags)
                                  : fftwf_plan_dft_2d(height, width, buf, buf, sign, flags);
    FreeFloats(scratch, floats + 1);
    return plan;
}

bool SizeOk(int width, int height)
{
    return ValidArraySize(width, height, true);
}

} // namespace

void SetFFTPlanningRigor(FFTRigor rigor)
{
    Rigor().store(rigor);
}

FFTRigor FFTPlanningRigor()
{
    return Rigor().load();
}

std::mutex& FFTPlannerMutex()
{
    static std::mutex m;
    return m;
}

fftwf_plan CachedFFTPlan(int width, int height, int sign, bool aligned)
{
    if (!SizeOk(width, height))
        return nullptr;
    const PlanKey key{width, height, sign < 0 ? -1 : 1, aligned};
    PlanCache& cache = Cache();
    {
        std::shared_lock read(cache.lock);
        auto it = cache.plans.find(key);
        if (it != cache.plans.end())
            return it->second;
    }
    std::lock_guard planning(FFTPlannerMutex());
    {
        std::shared_lock read(cache.lock); // another thread may have made it meanwhile
        auto it = cache.plans.find(key);
        if (it != cache.plans.end())
            return it->second;
    }
    fftwf_plan plan = MakePlanLocked(width, height, std::get<2>(key), aligned);
    std::unique_lock write(cache.lock);
    cache.plans.emplace(key, plan);
    return plan;
}

fftwf_plan CreateFFTPlan(int width, int height, int sign)
{
    if (!SizeOk(width, height))
        return nullptr;
    std::lock_guard planning(FFTPlannerMutex());
    return MakePlanLocked(width, height, sign < 0 ? -1 : 1, true);
}

void DestroyFFTPlan(fftwf_plan plan)
{
    if (!plan)
        return;
    std::lock_guard planning(FFTPlannerMutex());
    fftwf_destroy_plan(plan);
}

void ClearFFTPlanCache()
{
    std::lock_guard planning(FFTPlannerMutex());
    PlanCache& cache = Cache();
    std::unique_lock write(cache.lock);
    for (auto& [key, plan] : cache.plans)
        fftwf_destroy_plan(plan);
    cache.plans.clear();
}

bool SaveFFTWisdom(const QString& path)
{
    std::lock_guard planning(FFTPlannerMutex());
    return fftwf_export_wisdom_to_filename(QFile::encodeName(path).constData()) != 0;
}

bool LoadFFTWisdom(const QString& path)
{
    std::lock_guard planning(FFTPlannerMutex());
    return fftwf_import_wisdom_from_filename(QFile::encodeName(path).constData()) != 0;
}

namespace {

void TransformWithCachedPlan(float* data, int width, int height, int sign)
{
    if (!data)
        return;
    const bool aligned = fftwf_alignment_of(data) == 0;
    fftwf_plan plan = CachedFFTPlan(width, height, sign, aligned);
    if (!plan)
        return;
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(plan, c, c);
}

} // namespace

void ForwardFFTOfBuffer(float* data, int width, int height)
{
    TransformWithCachedPlan(data, width, height, FFTW_FORWARD);
}

void InverseFFTOfBuffer(float* data, int width, int height)
{
    TransformWithCachedPlan(data, width, height, FFTW_BACKWARD);
}

bool TransformBuffer(float* data, int width, int height, int direction)
{
    TransformWithCachedPlan(data, width, height, direction == -1 ? FFTW_FORWARD : FFTW_BACKWARD);
    return true;
}

void ExecutePlanOnBuffer(float* data, fftwf_plan plan)
{
    if (!data || !plan)
        return;
    auto* c = reinterpret_cast<fftwf_complex*>(data);
    fftwf_execute_dft(plan, c, c);
}
