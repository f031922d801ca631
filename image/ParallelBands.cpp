#include "image/ParallelBands.h"

#include "core/platform/ParallelBlocks.h"
#include "core/platform/ProcessorCount.h"

#include <algorithm>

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
    const std::function<void(int)> band = [&](int b) {
        const int begin = int(std::int64_t(n) * b / bands), end = int(std::int64_t(n) * (b + 1) / bands);
        if (begin < end)
            work(b, begin, end);
    };
    // More bands than threads: a thread takes the next band as it finishes
    // one, so a core busy elsewhere does not hold up the whole call.
    RunParallelBlocks(bands, 0, band);
}
