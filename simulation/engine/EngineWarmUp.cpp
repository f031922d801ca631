#include "simulation/engine/EngineWarmUp.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <QString>

#include "core/platform/ProcessorCount.h"
#include "image/FFTPlans.h"
#include "simulation/engine/BlockedFFT.h"
#include "simulation/engine/MultisliceStep.h"
#include "core/platform/WorkerPool.h"

namespace EngineWarmUpState {

struct TQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::pair<int, int>> sizes;
    std::set<std::pair<int, int>> asked;  // each size once per process
    bool started = false, busy = false, poolStarted = false;
};

TQueue& Queue()
{
    static TQueue* queue = new TQueue;  // never destroyed: the thread may still wait on it at exit
    return *queue;
}

void WarmUp(int width, int height, bool startPool)
{
    if (startPool) {
        // The kept threads come to life once, waiting for the first run's blocks.
        const int threads = UsableThreadCount();
        RunBlocksOnWorkers(threads, threads, true, [](int) {}, nullptr);
    }
    PrepareBlockedInverseFFT(width, height);
    TMultisliceStep step;
    QString ignored;
    step.Prepare(width, height, ignored);
    CachedFFTPlan(width, height, -1, true);
    CachedFFTPlan(width, height, +1, true);
}

void Loop()
{
    TQueue& q = Queue();
    std::unique_lock<std::mutex> g(q.lock);
    for (;;) {
        q.changed.wait(g, [&] { return !q.sizes.empty(); });
        const auto [width, height] = q.sizes.front();
        q.sizes.pop_front();
        const bool startPool = !q.poolStarted;
        q.poolStarted = true;
        q.busy = true;
        g.unlock();
        WarmUp(width, height, startPool);
        g.lock();
        q.busy = false;
        q.changed.notify_all();
    }
}

} // namespace EngineWarmUpState

void WarmUpSimulationEngine(int width, int height)
{
    using namespace EngineWarmUpState;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return;
    TQueue& q = Queue();
    std::lock_guard<std::mutex> g(q.lock);
    if (!q.asked.insert({width, height}).second)
        return;
    q.sizes.emplace_back(width, height);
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
