#include "image/ParallelBands.h"

#include <algorithm>
#include <thread>
#include <vector>

int ParallelBandCount(std::int64_t n, std::int64_t workPerItem, std::int64_t minWorkPerBand)
{
    if (n <= 1)
        return 1;
    const std::int64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t byWork = std::max<std::int64_t>(1, n * std::max<std::int64_t>(1, workPerItem)
                                                              / std::max<std::int64_t>(1, minWorkPerBand));
    return int(std::clamp<std::int64_t>(std::min(cores, byWork), 1, n));
}

void RunInBands(int n, int bands, const std::function<void(int band, int begin, int end)>& work)
{
    if (n <= 0)
        return;
    bands = std::clamp(bands, 1, n);
    auto run = [&](int b) {
        const int begin = int(std::int64_t(n) * b / bands), end = int(std::int64_t(n) * (b + 1) / bands);
        if (begin < end)
            work(b, begin, end);
    };
    std::vector<std::thread> workers;
    workers.reserve(std::size_t(bands) - 1);
    for (int b = 1; b < bands; ++b)
        workers.emplace_back(run, b);
    run(0);
    for (std::thread& t : workers)
        t.join();
}
