/*
 * Keeps detached threads waiting between jobs and wakes them by raising a generation count under
 * fLock. Run publishes a job and its seats; each worker that gets a seat runs the job unlocked,
 * then signals fFinished. Run clears fJob before returning, because it points at the caller's
 * function.
 */
#include "simulation/engine/WorkerPool.h"

#include <chrono>
#include <thread>

namespace WorkerPoolState {
thread_local bool tInsideJob = false;

// Marks the thread as inside a job for a scope.
struct TInside {
    bool saved = tInsideJob;
    TInside() { tInsideJob = true; }
    ~TInside() { tInsideJob = saved; }
};
} // namespace WorkerPoolState

TWorkerPool& TWorkerPool::Instance()
{
    // Never destroyed: idle workers may still wait on it at process exit.
    static TWorkerPool* pool = new TWorkerPool;
    return *pool;
}

bool TWorkerPool::InsideJob()
{
    return WorkerPoolState::tInsideJob;
}

void TWorkerPool::Run(int workers, const std::function<void()>& job, bool callerWorks,
                      const std::function<void()>& report)
{
    const WorkerPoolState::TInside inside;
    std::unique_lock g(fLock);
    for (; fThreads < workers; ++fThreads)
        std::thread([this] { Work(); }).detach();
    fJob = &job;
    fSeats = workers;
    fActive = 0;
    fDone = 0;
    ++fGeneration;
    fStart.notify_all();
    if (callerWorks) {
        g.unlock();
        job();
        g.lock();
        fJob = nullptr;
        // With no seats left a late waker goes back to waiting, so fActive == 0 means nobody still
        // uses job.
        fSeats = 0;
        fFinished.wait(g, [this] { return fActive == 0; });
        return;
    }
    // fActive would not do here: it is also zero before the first worker wakes.
    while (fDone < workers) {
        fFinished.wait_for(g, std::chrono::milliseconds(50));
        if (report) {
            g.unlock();
            report();
            g.lock();
        }
    }
    fJob = nullptr;
}

void TWorkerPool::Work()
{
    // Run has already raised the generation above 0, so a new thread can join the job it was
    // created for.
    unsigned long long seen = 0;
    std::unique_lock g(fLock);
    for (;;) {
        fStart.wait(g, [&] { return fGeneration != seen; });
        seen = fGeneration;
        if (!fJob || fSeats == 0)
            continue;
        --fSeats;
        ++fActive;
        const std::function<void()>* job = fJob;
        g.unlock();
        {
            const WorkerPoolState::TInside inside;
            (*job)();
        }
        g.lock();
        --fActive;
        ++fDone;
        fFinished.notify_all();
    }
}
