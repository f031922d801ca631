/*
 * Decides how many threads a run gets, then loops on the caller or passes the blocks to the worker
 * pool.
 */
#include "core/platform/ParallelBlocks.h"

#include <algorithm>

#include "core/platform/ProcessorCount.h"
#include "core/platform/WorkerPool.h"

int ParallelBlockCount(int threads)
{
    if (threads > 0)
        return threads;
    return UsableThreadCount();
}

bool RunParallelBlocks(int blocks, int threads, const std::function<void(int)>& body, const std::atomic<bool>* stop)
{
    // Nested in a block of another run: every thread is at work already.
    const int n = InsideWorkerRun() ? 1 : std::min(blocks, ParallelBlockCount(threads));
    if (n <= 1) {
        for (int b = 0; b < blocks; ++b) {
            if (stop && stop->load())
                return false;
            body(b);
        }
        return true;
    }
    // Blocks skipped after a stop are not counted, so a smaller count means the run was cut short.
    return RunBlocksOnWorkers(blocks, n, true, body, stop) == blocks;
}
