#include "simulation/engine/EngineWarmUp.h"

#include <algorithm>
#include <condition_variable>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <QString>

#include "core/platform/ProcessorCount.h"
#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"
#include "simulation/engine/BlockedFFT.h"
#include "simulation/engine/MultisliceStep.h"
#include "core/platform/WorkerPool.h"
#include "core/platform/ParallelBlocks.h"

namespace EngineWarmUpState {

struct TQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::array<int, 3>> sizes;  // width, height, slices per cell
    std::set<std::pair<int, int>> asked;  // each size once per process
    bool started = false, busy = false, poolStarted = false;
};

TQueue& Queue()
{
    static TQueue* queue = new TQueue;  // never destroyed: the thread may still wait on it at exit
    return *queue;
}

// Runs the size's transforms once on scratch, on the kept threads as a
// calculation runs them: what a first run would otherwise meet on its way
// (each thread's column buffer, the library's buffers and the memory its
// allocator hands out for them, fresh pages and cold code) is met here.
void Exercise(TMultisliceStep& step, int width, int height)
{
    // Through the array allocator: the buffers stay with it for the calculation.
    const std::size_t floats = 2 * std::size_t(width) * std::size_t(height);
    float* wave = nullptr;
    float* propagator = nullptr;
    try {
        wave = AllocateZeroedFloats(floats);
        propagator = AllocateZeroedFloats(floats);
    } catch (const std::bad_alloc&) {
    }
    if (wave && propagator) {
        step.RunSteps(wave, 2, [](int) { return static_cast<const float*>(nullptr); }, propagator, 0);
        BlockedInverseFFT(wave, width, height, [](int blocks, const std::function<void(int)>& body) {
            return RunParallelBlocks(blocks, 0, body);
        });
        auto* c = reinterpret_cast<fftwf_complex*>(wave);
        for (int sign : {-1, +1})
            if (fftwf_plan plan = CachedFFTPlan(width, height, sign, true))
                fftwf_execute_dft(plan, c, c);
    }
    FreeFloats(propagator, floats);
    FreeFloats(wave, floats);
}

// Complex buffers: a potential and a transmission function per distinct
// slice, the wave and the propagator; one real buffer for the image. At most
// kPretouchBytes in all: beyond that the first run makes its own.
constexpr std::size_t kPretouchBytes = std::size_t(256) << 20;

void PretouchArrayBuffers(int width, int height, int slices)
{
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::vector<std::pair<float*, std::size_t>> held;
    std::size_t bytes = 0;
    auto take = [&](std::size_t floats) {
        if (bytes + floats * sizeof(float) > kPretouchBytes)
            return false;
        try {
            held.emplace_back(AllocateZeroedFloats(floats), floats);
        } catch (const std::bad_alloc&) {
            return false;
        }
        bytes += floats * sizeof(float);
        return true;
    };
    bool room = take(pixels);
    for (int k = 0; room && k < 2 * slices + 2; ++k)
        room = take(2 * pixels);
    // All held at once, then given back: each a buffer of its own in the reuse list.
    for (auto& [p, floats] : held)
        FreeFloats(p, floats);
}

// work() once on each of `threads` threads of the pool: each block waits a
// moment for all to have started, so that no thread takes two while another
// stays idle (a thread busy elsewhere only makes the wait end early).
void OnEveryKeptThread(int threads, const std::function<void()>& work)
{
    std::atomic<int> started{0};
    RunBlocksOnWorkers(threads, threads, false, [&](int) {
        started.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
        while (started.load() < threads && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        work();
    }, nullptr);
}

std::atomic<int>& RunsUnderWay()
{
    static std::atomic<int> runs{0};
    return runs;
}

void WarmUp(int width, int height, int slices, bool startPool)
{
    if (startPool) {
        // The kept threads come to life once, waiting for the first run's blocks: all of
        // them, since a run whose caller only waits (the potential's rows) takes every one.
        // Made without taking the pool: a calculation started right after
        // opening would otherwise find it taken and make threads of its own.
        StartKeptThreads(UsableThreadCount());
    }
    PrepareBlockedInverseFFT(width, height);
    TMultisliceStep step;
    QString ignored;
    const bool stepReady = step.Prepare(width, height, ignored);
    CachedFFTPlan(width, height, -1, true);
    CachedFFTPlan(width, height, +1, true);
    if (stepReady && !SimulationRunning()) {
        Exercise(step, width, height);
        // The exercise's blocks go to whichever threads are free first; some may have had none.
        OnEveryKeptThread(UsableThreadCount(), [&] { step.WarmUpCallingThread(); });
    }
    if (!SimulationRunning())
        PretouchArrayBuffers(width, height, slices);
}

void Loop()
{
    TQueue& q = Queue();
    std::unique_lock<std::mutex> g(q.lock);
    for (;;) {
        q.changed.wait(g, [&] { return !q.sizes.empty(); });
        const auto [width, height, slices] = q.sizes.front();
        q.sizes.pop_front();
        const bool startPool = !q.poolStarted;
        q.poolStarted = true;
        q.busy = true;
        g.unlock();
        // Warming up is only a head start: a size the memory cannot hold now is
        // left to the run, which says so, instead of ending the program here.
        try {
            WarmUp(width, height, slices, startPool);
        } catch (const std::bad_alloc&) {
        }
        g.lock();
        q.busy = false;
        q.changed.notify_all();
    }
}

} // namespace EngineWarmUpState

void WarmUpSimulationEngine(int width, int height, int slicesPerCell)
{
    using namespace EngineWarmUpState;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return;
    TQueue& q = Queue();
    std::lock_guard<std::mutex> g(q.lock);
    if (!q.asked.insert({width, height}).second)
        return;
    q.sizes.push_back({width, height, std::clamp(slicesPerCell, 1, 1000)});
    if (!q.started) {
        // Detached: it sleeps when idle and is never joined, so the program can end while it plans.
        std::thread(Loop).detach();
        q.started = true;
    }
    q.changed.notify_all();
}

void WaitForSimulationWarmUp()
{
    using namespace EngineWarmUpState;
    TQueue& q = Queue();
    std::unique_lock<std::mutex> g(q.lock);
    q.changed.wait(g, [&] { return q.sizes.empty() && !q.busy; });
}

TSimulationRunMark::TSimulationRunMark()
{
    EngineWarmUpState::RunsUnderWay().fetch_add(1);
}

TSimulationRunMark::~TSimulationRunMark()
{
    EngineWarmUpState::RunsUnderWay().fetch_sub(1);
}

bool SimulationRunning()
{
    return EngineWarmUpState::RunsUnderWay().load() > 0;
}
