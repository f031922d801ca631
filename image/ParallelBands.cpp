#include "image/ParallelBands.h"

#include "core/platform/ProcessorCount.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

int ParallelBandCount(std::int64_t n, std::int64_t workPerItem, std::int64_t minWorkPerBand)
{
    if (n <= 1)
        return 1;
    const std::int64_t cores = UsableThreadCount();
    const std::int64_t byWork = std::max<std::int64_t>(1, n * std::max<std::int64_t>(1, workPerItem)
                                                              / std::max<std::int64_t>(1, minWorkPerBand));
    return int(std::clamp<std::int64_t>(std::min(cores, byWork), 1, n));
}

void RunInBands(int n, int bands, const std::function<void(int band, int begin, int end)>& work)
{
    if (n <= 0)
        return;
    bands = std::clamp(bands, 1, n);
    // Threads take the next band as they finish one, so more bands than cores
    // keep a core busy elsewhere from holding up the whole call.
    std::atomic<int> next{0};
    auto run = [&] {
        for (int b = next.fetch_add(1); b < bands; b = next.fetch_add(1)) {
            const int begin = int(std::int64_t(n) * b / bands), end = int(std::int64_t(n) * (b + 1) / bands);
            if (begin < end)
                work(b, begin, end);
        }
    };
    const int threads = int(std::min<std::int64_t>(bands, std::int64_t(UsableThreadCount())));
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(threads) - 1);
    for (int t = 1; t < threads; ++t)
        workers.emplace_back(run);
    run();
    for (std::thread& t : workers)
        t.join();
}
