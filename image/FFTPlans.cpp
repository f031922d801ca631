#include "image/FFTPlans.h"
#include "image/FFTRealPlans.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <new>
#include <shared_mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "core/platform/ParallelBlocks.h"
#include "image/ArrayMemory.h"
#include "image/FFTWisdom.h"

namespace {

std::atomic<FFTRigor>& Rigor()
{
    static std::atomic<FFTRigor> rigor{FFTRigor::Background};
    return rigor;
}

unsigned RigorFlag(FFTRigor r)
{
    switch (r) {
    case FFTRigor::Estimate: return FFTW_ESTIMATE;
    case FFTRigor::Patient: return FFTW_PATIENT;
    case FFTRigor::Measure:
    case FFTRigor::Background: break;
    }
    return FFTW_MEASURE;
}

using PlanKey = std::tuple<int, int, int, bool>; // width, height, sign, aligned

struct CachedPlanEntry {
    fftwf_plan plan = nullptr;
    bool final = true; // false: estimated, a measured plan is on its way
};

struct PlanCache {
    std::shared_mutex lock; // guards the members; planning uses the planner mutex
    std::map<PlanKey, CachedPlanEntry> plans;
    // Plans replaced by measured ones. Callers may still be running them on
    // other threads, so they live until the cache is cleared.
    std::vector<fftwf_plan> retired;
    std::uint64_t generation = 0; // changed by every clear, under the planner mutex
};

// Never destroyed: the background thread may still be planning while the
// process exits, and must not find its cache gone.
PlanCache& Cache()
{
    static auto* cache = new PlanCache;
    return *cache;
}

// Plans on a scratch buffer of the layout the plan will run on: measuring
// overwrites the buffer it plans on, so the caller's data is never touched.
// Caller holds the planner mutex.
fftwf_plan MakePlanLocked(int width, int height, int sign, bool aligned, unsigned flags)
{
    const std::size_t floats = 2 * std::size_t(width) * std::size_t(height);
    // Only measuring runs transforms on the buffer: it alone needs defined values.
    const bool measures = (flags & (FFTW_ESTIMATE | FFTW_WISDOM_ONLY)) == 0;
    // An unaligned plan is made on a buffer one float past an aligned one.
    float* scratch = measures ? AllocateZeroedFloats(floats + 1) : AllocateFloats(floats + 1);
    auto* buf = reinterpret_cast<fftwf_complex*>(aligned ? scratch : scratch + 1);
    if (!aligned)
        flags |= FFTW_UNALIGNED;
    fftwf_plan plan = height == 1 ? fftwf_plan_dft_1d(width, buf, buf, sign, flags)
                                  : fftwf_plan_dft_2d(height, width, buf, buf, sign, flags);
    FreeFloats(scratch, floats + 1);
    return plan;
}

// A plan of measured quality when the planner already knows the size,
// otherwise null (no time spent). Caller holds the planner mutex.
fftwf_plan PlanFromWisdomLocked(int width, int height, int sign, bool aligned)
{
    return MakePlanLocked(width, height, sign, aligned, FFTW_MEASURE | FFTW_WISDOM_ONLY);
}

bool SizeOk(int width, int height)
{
    return ValidArraySize(width, height, true);
}

// Plans for real data: width, height, sign (-1 real to complex, +1 back),
// aligned, threads.
using RealPlanKey = std::tuple<int, int, int, bool, int>;

struct RealPlanCache {
    std::shared_mutex lock; // guards the members, as the complex cache's
    std::map<RealPlanKey, CachedPlanEntry> plans;
    std::vector<fftwf_plan> retired;
};

// Never destroyed, as the complex cache.
RealPlanCache& RealCache()
{
    static auto* cache = new RealPlanCache;
    return *cache;
}

// As MakePlanLocked, for real data: a real and a half-spectrum scratch
// buffer, the library's loops on the key's threads. Caller holds the
// planner mutex.
fftwf_plan MakeRealPlanLocked(const RealPlanKey& key, unsigned flags)
{
    const auto [width, height, sign, aligned, threads] = key;
    const std::size_t reals = std::size_t(width) * std::size_t(height);
    const std::size_t halfFloats = 2 * std::size_t(width / 2 + 1) * std::size_t(height);
    const bool measures = (flags & (FFTW_ESTIMATE | FFTW_WISDOM_ONLY)) == 0;
    float* realScratch = measures ? AllocateZeroedFloats(reals + 1) : AllocateFloats(reals + 1);
    float* halfScratch = nullptr;
    try {
        halfScratch = measures ? AllocateZeroedFloats(halfFloats + 1) : AllocateFloats(halfFloats + 1);
    } catch (...) {
        FreeFloats(realScratch, reals + 1);
        throw;
    }
    float* real = aligned ? realScratch : realScratch + 1;
    auto* half = reinterpret_cast<fftwf_complex*>(aligned ? halfScratch : halfScratch + 1);
    if (!aligned)
        flags |= FFTW_UNALIGNED;
    // Free to overwrite the real input too: preserving it keeps the planner
    // from its faster algorithms (the inverse overwrites its input anyway).
    flags |= FFTW_DESTROY_INPUT;
    fftwf_plan_with_nthreads(threads);
    fftwf_plan plan = sign < 0 ? fftwf_plan_dft_r2c_2d(height, width, real, half, flags)
                               : fftwf_plan_dft_c2r_2d(height, width, half, real, flags);
    // Every other planner of the program expects single-thread plans.
    fftwf_plan_with_nthreads(1);
    FreeFloats(halfScratch, halfFloats + 1);
    FreeFloats(realScratch, reals + 1);
    return plan;
}

// ---- background measuring -------------------------------------------------

struct RefineJob {
    PlanKey key;
    unsigned flags = FFTW_MEASURE;
    std::uint64_t generation = 0;
    int realThreads = 0; // above 0: the real-data plan of the key on that many threads
    // Set: another planner's measurement (QueueFFTMeasurement) instead of the key's.
    std::function<bool()> measure;
};

struct PlanRefiner {
    std::mutex lock; // guards the members below; never taken inside the wisdom lock
    std::condition_variable wake; // work queued
    std::condition_variable idle; // queue empty and nothing running
    std::deque<RefineJob> queue;
    bool running = false;
    bool started = false;
    RefineJob runningJob;
    // Threads waiting for the planner mutex in the foreground: the
    // background thread lets them go first, and starts measuring only after
    // a quiet spell, so a burst of new sizes is not queued behind it.
    std::atomic<int> foregroundWaiting{0};
    std::atomic<std::int64_t> lastForegroundMs{0};
};

// Quiet time after foreground planning before a measurement may start.
constexpr std::int64_t kRefineQuietMs = 300;

std::int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

PlanRefiner& Refiner()
{
    static auto* refiner = new PlanRefiner; // never destroyed, as the cache
    return *refiner;
}

// Marks a thread that needs the planner mutex now (an interface action).
class ForegroundPlanning {
public:
    ForegroundPlanning() { Refiner().foregroundWaiting.fetch_add(1); }
    ~ForegroundPlanning()
    {
        Refiner().lastForegroundMs.store(SteadyMs());
        Refiner().foregroundWaiting.fetch_sub(1);
    }
    ForegroundPlanning(const ForegroundPlanning&) = delete;
    ForegroundPlanning& operator=(const ForegroundPlanning&) = delete;
};

// RunRefineJob for a real-data plan, with the planner mutex held.
bool RefineRealPlanLocked(const RefineJob& job)
{
    const auto [width, height, sign, aligned] = job.key;
    const RealPlanKey key{width, height, sign, aligned, job.realThreads};
    RealPlanCache& cache = RealCache();
    {
        std::shared_lock read(Cache().lock);
        if (Cache().generation != job.generation)
            return false; // cleared since it was queued
    }
    {
        std::shared_lock read(cache.lock);
        auto it = cache.plans.find(key);
        if (it != cache.plans.end() && it->second.final)
            return false;
    }
    fftwf_plan plan = MakeRealPlanLocked(key, job.flags);
    if (!plan)
        return false;
    std::unique_lock write(cache.lock);
    CachedPlanEntry& entry = cache.plans[key];
    if (entry.plan)
        cache.retired.push_back(entry.plan);
    entry.plan = plan;
    entry.final = true;
    return true;
}

// Measures one plan and swaps it into the cache. Returns whether a measured
// plan was added.
bool RunRefineJob(const RefineJob& job)
{
    PlanRefiner& refiner = Refiner();
    for (;;) {
        const std::int64_t quietFor = SteadyMs() - refiner.lastForegroundMs.load();
        if (refiner.foregroundWaiting.load() == 0 && quietFor >= kRefineQuietMs)
            break;
        const std::int64_t pause = std::clamp<std::int64_t>(kRefineQuietMs - quietFor, 1, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    std::lock_guard planning(FFTPlannerMutex());
    if (job.measure)
        return job.measure();
    PlanCache& cache = Cache();
    if (job.realThreads > 0)
        return RefineRealPlanLocked(job);
    {
        std::shared_lock read(cache.lock);
        if (cache.generation != job.generation)
            return false; // cleared since it was queued
        auto it = cache.plans.find(job.key);
        if (it != cache.plans.end() && it->second.final)
            return false;
    }
    const auto [width, height, sign, aligned] = job.key;
    fftwf_plan plan = MakePlanLocked(width, height, sign, aligned, job.flags);
    if (!plan)
        return false; // the estimated plan stays
    std::unique_lock write(cache.lock);
    CachedPlanEntry& entry = cache.plans[job.key];
    if (entry.plan)
        cache.retired.push_back(entry.plan);
    entry.plan = plan;
    entry.final = true;
    return true;
}

void FinishRefinerWork(PlanRefiner& refiner)
{
    refiner.running = false;
    if (refiner.queue.empty())
        refiner.idle.notify_all();
}

void RefinerLoop()
{
    PlanRefiner& refiner = Refiner();
    for (;;) {
        RefineJob job;
        {
            std::unique_lock guard(refiner.lock);
            while (refiner.queue.empty()) {
                // Idle: write new knowledge once the throttle allows.
                const int dueMs = FFTWisdomWriteDueMs();
                if (dueMs == 0) {
                    refiner.running = true;
                    guard.unlock();
                    try {
                        WriteFFTWisdomIfDue();
                    } catch (const std::bad_alloc&) {
                    }
                    guard.lock();
                    FinishRefinerWork(refiner);
                } else if (dueMs < 0) {
                    refiner.wake.wait(guard);
                } else {
                    refiner.wake.wait_for(guard, std::chrono::milliseconds(dueMs));
                }
            }
            job = refiner.queue.front();
            refiner.queue.pop_front();
            refiner.running = true;
            refiner.runningJob = job;
        }
        try {
            if (RunRefineJob(job))
                NoteFFTWisdomGrew();
            WriteFFTWisdomIfDue(); // the first at once, then throttled
        } catch (const std::bad_alloc&) {
            // No room for a scratch buffer of the size: the estimated plan stays.
        }
        std::lock_guard guard(refiner.lock);
        FinishRefinerWork(refiner);
    }
}

// Starts the background thread if it is not running yet and wakes it; the
// refiner's lock held.
void StartRefinerLocked(PlanRefiner& refiner)
{
    if (!refiner.started) {
        // Detached: it sleeps on its condition when idle and is never joined,
        // so the process can exit even while it measures.
        std::thread(RefinerLoop).detach();
        refiner.started = true;
    }
    refiner.wake.notify_one();
}

// Queues a measurement of the key unless one is queued or running
// (realThreads above 0: of the key's real-data plan).
void QueueRefinement(const PlanKey& key, std::uint64_t generation, int realThreads = 0)
{
    PlanRefiner& refiner = Refiner();
    std::lock_guard guard(refiner.lock);
    if (refiner.running && !refiner.runningJob.measure && refiner.runningJob.key == key && refiner.runningJob.realThreads == realThreads &&
        refiner.runningJob.generation == generation)
        return;
    for (const RefineJob& job : refiner.queue)
        if (!job.measure && job.key == key && job.realThreads == realThreads)
            return;
    refiner.queue.push_back(RefineJob{key, FFTW_MEASURE, generation, realThreads, {}});
    StartRefinerLocked(refiner);
}

// A new plan for the key under the current rigor, with the planner mutex
// held. `final` false: an estimated plan that wants measuring.
fftwf_plan NewPlanLocked(const PlanKey& key, bool& final)
{
    const auto [width, height, sign, aligned] = key;
    const FFTRigor rigor = Rigor().load();
    final = true;
    if (rigor != FFTRigor::Background)
        return MakePlanLocked(width, height, sign, aligned, RigorFlag(rigor));
    if (fftwf_plan known = PlanFromWisdomLocked(width, height, sign, aligned))
        return known;
    final = false;
    return MakePlanLocked(width, height, sign, aligned, FFTW_ESTIMATE);
}

bool RigorMeasuresInForeground()
{
    const FFTRigor rigor = Rigor().load();
    return rigor == FFTRigor::Measure || rigor == FFTRigor::Patient;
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
    // Every plan and every piece of knowledge of the run is made under this lock, so
    // with the threads set up (knowledge made without them would not import later).
    static const bool threads = [] {
        std::lock_guard first(m);
        return InitFFTThreadsLocked();
    }();
    (void)threads;
    return m;
}

bool InitFFTThreadsLocked()
{
    // The library keeps its own flag: after its cleanup this sets the threads up again.
    if (fftwf_init_threads() == 0)
        return false;
    RunFFTLoopsOnKeptThreads();
    return true;
}

namespace {

void FFTLoopOnKeptThreads(void* (*work)(char*), char* jobs, size_t size, int count, void*)
{
    RunParallelBlocks(count, 0, [&](int i) { work(jobs + size * size_t(i)); });
}

} // namespace

void RunFFTLoopsOnKeptThreads()
{
    fftwf_threads_set_callback(&FFTLoopOnKeptThreads, nullptr);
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
            return it->second.plan;
    }
    fftwf_plan plan = nullptr;
    bool final = true;
    {
        ForegroundPlanning first;
        std::lock_guard planning(FFTPlannerMutex());
        {
            std::shared_lock read(cache.lock); // another thread may have made it meanwhile
            auto it = cache.plans.find(key);
            if (it != cache.plans.end())
                return it->second.plan;
        }
        plan = NewPlanLocked(key, final);
        if (!plan)
            return nullptr;
        std::uint64_t generation = 0;
        {
            std::unique_lock write(cache.lock);
            cache.plans.emplace(key, CachedPlanEntry{plan, final});
            generation = cache.generation;
        }
        if (!final)
            QueueRefinement(key, generation);
    }
    if (RigorMeasuresInForeground()) {
        NoteFFTWisdomGrew();
        WriteFFTWisdomIfDue();
    }
    return plan;
}

namespace {

fftwf_plan CachedRealPlan(int width, int height, int sign, int threads, bool aligned)
{
    if (!SizeOk(width, height))
        return nullptr;
    sign = sign < 0 ? -1 : 1;
    threads = std::max(1, threads);
    const RealPlanKey key{width, height, sign, aligned, threads};
    RealPlanCache& cache = RealCache();
    auto find = [&]() -> fftwf_plan {
        std::shared_lock read(cache.lock);
        const auto it = cache.plans.find(key);
        return it == cache.plans.end() ? nullptr : it->second.plan;
    };
    if (fftwf_plan known = find())
        return known;
    fftwf_plan plan = nullptr;
    {
        ForegroundPlanning first;
        std::lock_guard planning(FFTPlannerMutex());
        if (fftwf_plan known = find()) // another thread may have made it meanwhile
            return known;
        const FFTRigor rigor = Rigor().load();
        bool final = true;
        if (rigor != FFTRigor::Background) {
            plan = MakeRealPlanLocked(key, RigorFlag(rigor));
        } else {
            plan = MakeRealPlanLocked(key, FFTW_MEASURE | FFTW_WISDOM_ONLY);
            if (!plan) {
                final = false;
                plan = MakeRealPlanLocked(key, FFTW_ESTIMATE);
            }
        }
        if (!plan)
            return nullptr;
        {
            std::unique_lock write(cache.lock);
            cache.plans.emplace(key, CachedPlanEntry{plan, final});
        }
        if (!final) {
            std::uint64_t generation = 0;
            {
                std::shared_lock read(Cache().lock);
                generation = Cache().generation;
            }
            QueueRefinement(PlanKey{width, height, sign, aligned}, generation, threads);
        }
    }
    if (RigorMeasuresInForeground()) {
        NoteFFTWisdomGrew();
        WriteFFTWisdomIfDue();
    }
    return plan;
}

} // namespace

fftwf_plan CachedRealForwardFFTPlan(int width, int height, int threads, bool aligned)
{
    return CachedRealPlan(width, height, -1, threads, aligned);
}

fftwf_plan CachedRealInverseFFTPlan(int width, int height, int threads, bool aligned)
{
    return CachedRealPlan(width, height, +1, threads, aligned);
}

fftwf_plan CreateFFTPlan(int width, int height, int sign)
{
    if (!SizeOk(width, height))
        return nullptr;
    const PlanKey key{width, height, sign < 0 ? -1 : 1, true};
    fftwf_plan plan = nullptr;
    {
        ForegroundPlanning first;
        std::lock_guard planning(FFTPlannerMutex());
        bool final = true;
        plan = NewPlanLocked(key, final);
        if (plan && !final) {
            // The caller keeps this estimated plan; measuring the size still
            // serves the cache and every later plan of it.
            PlanCache& cache = Cache();
            std::uint64_t generation = 0;
            bool known = false;
            {
                std::shared_lock read(cache.lock);
                auto it = cache.plans.find(key);
                known = it != cache.plans.end() && it->second.final;
                generation = cache.generation;
            }
            if (!known)
                QueueRefinement(key, generation);
        }
    }
    if (plan && RigorMeasuresInForeground()) {
        NoteFFTWisdomGrew();
        WriteFFTWisdomIfDue();
    }
    return plan;
}

void DestroyFFTPlan(fftwf_plan plan)
{
    if (!plan)
        return;
    ForegroundPlanning first;
    std::lock_guard planning(FFTPlannerMutex());
    fftwf_destroy_plan(plan);
}

namespace {

// Every plan of a cache, current and retired, destroyed; the caller holds its lock.
template <class TCache>
void DestroyCachedPlans(TCache& cache)
{
    for (auto& [key, entry] : cache.plans)
        fftwf_destroy_plan(entry.plan);
    for (fftwf_plan plan : cache.retired)
        fftwf_destroy_plan(plan);
    cache.plans.clear();
    cache.retired.clear();
}

} // namespace

void ClearFFTPlanCache()
{
    PlanRefiner& refiner = Refiner();
    {
        std::lock_guard guard(refiner.lock);
        refiner.queue.clear();
        if (!refiner.running)
            refiner.idle.notify_all();
    }
    ForegroundPlanning first;
    std::lock_guard planning(FFTPlannerMutex()); // waits for a running measurement
    PlanCache& cache = Cache();
    std::unique_lock write(cache.lock);
    DestroyCachedPlans(cache);
    ++cache.generation;
    RealPlanCache& real = RealCache();
    std::unique_lock realWrite(real.lock);
    DestroyCachedPlans(real);
}

TFFTPlanCounts FFTPlanCounts()
{
    TFFTPlanCounts counts;
    {
        PlanCache& cache = Cache();
        std::shared_lock read(cache.lock);
        for (const auto& [key, entry] : cache.plans)
            ++(entry.final ? counts.final : counts.provisional);
    }
    {
        RealPlanCache& real = RealCache();
        std::shared_lock read(real.lock);
        for (const auto& [key, entry] : real.plans)
            ++(entry.final ? counts.final : counts.provisional);
    }
    PlanRefiner& refiner = Refiner();
    std::lock_guard guard(refiner.lock);
    counts.pending = int(refiner.queue.size()) + (refiner.running ? 1 : 0);
    return counts;
}

void QueueFFTMeasurement(std::function<bool()> measure)
{
    PlanRefiner& refiner = Refiner();
    std::lock_guard guard(refiner.lock);
    RefineJob job;
    job.measure = std::move(measure);
    refiner.queue.push_back(std::move(job));
    StartRefinerLocked(refiner);
}

fftwf_plan PlanByRigorLocked(const std::function<fftwf_plan(unsigned flags)>& make,
                             const std::function<void(fftwf_plan)>& keep)
{
    const FFTRigor rigor = FFTPlanningRigor();
    if (rigor != FFTRigor::Background) {
        fftwf_plan plan = make(rigor == FFTRigor::Estimate ? FFTW_ESTIMATE
                               : rigor == FFTRigor::Patient ? FFTW_PATIENT
                                                            : FFTW_MEASURE);
        if (plan)
            keep(plan);
        if (plan && rigor != FFTRigor::Estimate)
            NoteFFTWisdomGrew(); // saved, so the next run does not measure again
        return plan;
    }
    if (fftwf_plan known = make(FFTW_MEASURE | FFTW_WISDOM_ONLY)) {
        keep(known);
        return known;
    }
    fftwf_plan plan = make(FFTW_ESTIMATE);
    if (!plan)
        return nullptr;
    keep(plan);
    QueueFFTMeasurement([make, keep] {
        fftwf_plan measured = make(FFTW_MEASURE);
        if (!measured)
            return false; // the estimated plan stays
        keep(measured);
        return true;
    });
    return plan;
}

void WaitForBackgroundFFTPlanning()
{
    PlanRefiner& refiner = Refiner();
    std::unique_lock guard(refiner.lock);
    refiner.idle.wait(guard, [&] { return refiner.queue.empty() && !refiner.running; });
}

bool StopBackgroundFFTPlanning(int timeoutMs)
{
    PlanRefiner& refiner = Refiner();
    std::unique_lock guard(refiner.lock);
    refiner.queue.clear();
    return refiner.idle.wait_for(guard, std::chrono::milliseconds(std::max(0, timeoutMs)),
                                 [&] { return !refiner.running; });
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
