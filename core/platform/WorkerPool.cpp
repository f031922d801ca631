#include "core/platform/WorkerPool.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/platform/CpuPause.h"

namespace WorkerPoolState {

thread_local bool tInsideRun = false;

// How long a thread that ran out of work keeps looking for what comes next
// before it sleeps. Parallel passes over a 512 x 512 image follow each other
// within microseconds, with serial steps of up to a hundred or so between
// them (a refinement trial's bookkeeping), and waking a sleeping thread costs
// tens of microseconds on a virtual machine; a pause this short costs an idle
// core nothing that matters.
constexpr auto kSpinTime = std::chrono::microseconds(200);

// Spins until ready() or kSpinTime has passed; returns ready().
template <class Ready>
bool SpinUntil(Ready ready)
{
    const auto end = std::chrono::steady_clock::now() + kSpinTime;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
            CpuPause();
        }
        if (std::chrono::steady_clock::now() >= end)
            return ready();
    }
}

// Takes a lock that others hold only for a few instructions: by spinning on
// try_lock a while first, the threads woken together do not queue up in the
// kernel for it.
void LockSpinning(std::unique_lock<std::mutex>& g)
{
    for (int i = 0; i < 256; ++i) {
        if (g.try_lock())
            return;
        CpuPause();
    }
    g.lock();
}

// Marks the thread as running blocks for a scope.
struct TInside {
    bool saved = tInsideRun;
    TInside() { tInsideRun = true; }
    ~TInside() { tInsideRun = saved; }
};

// One run's counters, shared with every thread that joins it: a thread that
// joins after the last block was taken only reads `next`, so the run's
// caller never waits for it and the body is never touched after the run.
struct TBlockRun {
    int blocks = 0;
    const std::function<void(int)>* body = nullptr;
    const std::atomic<bool>* stop = nullptr;
    std::atomic<int> next{0}, ended{0}, ran{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;  // the first block's exception, under `lock`
    std::mutex lock;
    std::condition_variable allEnded;

    void Work()
    {
        const TInside inside;
        for (int b = next.fetch_add(1); b < blocks; b = next.fetch_add(1)) {
            if (!failed.load(std::memory_order_relaxed) && !(stop && stop->load(std::memory_order_relaxed))) {
                try {
                    (*body)(b);
                    ran.fetch_add(1);
                } catch (...) {
                    std::lock_guard g(lock);
                    if (!error)
                        error = std::current_exception();
                    failed.store(true);
                }
            }
            if (ended.fetch_add(1) + 1 == blocks) {
                std::lock_guard g(lock);
                allEnded.notify_all();
            }
        }
    }
};

class TPool {
public:
    static TPool& Instance()
    {
        // Never destroyed: idle workers may still wait on it at process exit.
        static TPool* pool = new TPool;
        return *pool;
    }
    std::mutex& Busy() { return fBusy; }

    // Offers the run to `workers` kept threads (the caller holds Busy()).
    void Offer(int workers, const std::shared_ptr<TBlockRun>& run)
    {
        std::lock_guard g(fLock);
        for (; fThreads < workers; ++fThreads)
            std::thread([this] { Work(); }).detach();
        fRun = run;
        fSeats = workers;
        ++fGeneration;
        fPublished.store(fGeneration, std::memory_order_release);
        fStart.notify_all();
    }
    // Threads made ahead of any run; a run offered meanwhile waits on fLock
    // for them instead of finding the pool taken.
    void Start(int workers)
    {
        std::lock_guard g(fLock);
        for (; fThreads < workers; ++fThreads)
            std::thread([this] { Work(); }).detach();
    }
    void Withdraw()
    {
        std::lock_guard g(fLock);
        fRun.reset();
        fSeats = 0;
    }

private:
    void Work()
    {
        unsigned long long seen = 0;
        std::unique_lock g(fLock);
        for (;;) {
            if (fGeneration == seen) {
                // Look out for the next run a moment before sleeping.
                g.unlock();
                SpinUntil([&] { return fPublished.load(std::memory_order_acquire) != seen; });
                LockSpinning(g);
                fStart.wait(g, [&] { return fGeneration != seen; });
            }
            seen = fGeneration;
            if (!fRun || fSeats == 0)
                continue;
            --fSeats;
            std::shared_ptr<TBlockRun> run = fRun;
            g.unlock();
            run->Work();
            run.reset();
            LockSpinning(g);
        }
    }

    std::mutex fBusy;
    std::mutex fLock;
    std::condition_variable fStart;
    int fThreads = 0;
    std::shared_ptr<TBlockRun> fRun;
    int fSeats = 0;
    unsigned long long fGeneration = 0;
    std::atomic<unsigned long long> fPublished{0}; // fGeneration, read without the lock
};

} // namespace WorkerPoolState

void StartKeptThreads(int threads)
{
    WorkerPoolState::TPool::Instance().Start(threads);
}

bool InsideWorkerRun()
{
    return WorkerPoolState::tInsideRun;
}

int RunBlocksOnWorkers(int blocks, int threads, bool callerWorks, const std::function<void(int)>& body,
                       const std::atomic<bool>* stop, const std::function<void(int)>& progress)
{
    using namespace WorkerPoolState;
    if (blocks <= 0)
        return 0;
    auto run = std::make_shared<TBlockRun>();
    run->blocks = blocks;
    run->body = &body;
    run->stop = stop;
    const int workers = callerWorks ? threads - 1 : std::max(threads, 1);
    auto& pool = TPool::Instance();
    std::unique_lock<std::mutex> busy(pool.Busy(), std::defer_lock);
    std::vector<std::thread> own;
    if (workers > 0) {
        if (busy.try_lock())
            pool.Offer(workers, run);
        else
            for (int t = 0; t < workers; ++t)
                own.emplace_back([run] { run->Work(); });
    }
    if (callerWorks)
        run->Work();
    {
        const TInside inside;
        // The other threads' last blocks usually end within microseconds.
        if (!progress)
            SpinUntil([&] { return run->ended.load(std::memory_order_acquire) == blocks; });
        std::unique_lock g(run->lock);
        while (run->ended.load() < blocks) {
            if (!progress) {
                run->allEnded.wait(g, [&] { return run->ended.load() == blocks; });
                break;
            }
            run->allEnded.wait_for(g, std::chrono::milliseconds(50));
            g.unlock();
            progress(run->ran.load());
            g.lock();
        }
    }
    if (busy.owns_lock())
        pool.Withdraw();
    for (std::thread& t : own)
        t.join();
    if (run->error)
        std::rethrow_exception(run->error);
    return run->ran.load();
}
