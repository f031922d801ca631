/*
 * Shares numbered blocks of work among threads through one common counter, so a free thread takes
 * the next block. The caller's own thread, the kept pool or temporary threads do the work.
 */
#include "simulation/engine/ParallelBlocks.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "simulation/engine/WorkerPool.h"

int ParallelBlockCount(int threads)
{
    if (threads > 0)
        return threads;
    // hardware_concurrency may return 0 when the number is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

bool RunParallelBlocks(int blocks, int threads, const std::function<void(int)>& body, const std::atomic<bool>* stop)
{
    const int n = std::min(blocks, ParallelBlockCount(threads));
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    std::function<void()> worker = [&] {
        for (int b = next.fetch_add(1); b < blocks; b = next.fetch_add(1)) {
            // Checked before each block, so a started block is finished; false means at least one
            // block was left out.
            if (stop && stop->load()) {
                stopped = true;
                return;
            }
            body(b);
        }
    };
    // Nested inside a job of the kept threads: those are all at work already.
    if (n <= 1 || TWorkerPool::InsideJob()) {
        worker();
        return !stopped;
    }
    auto& pool = TWorkerPool::Instance();
    std::unique_lock<std::mutex> busy(pool.Busy(), std::try_to_lock);
    if (busy.owns_lock()) {
        pool.Run(n - 1, worker, true, {});
        return !stopped;
    }
    // Another caller has the kept threads.
    std::vector<std::thread> own;
    // Starts at 1 because the calling thread is the n-th worker.
    for (int t = 1; t < n; ++t)
        own.emplace_back(worker);
    worker();
    for (std::thread& t : own)
        t.join();
    return !stopped;
}
