#include "simulation/engine/ParallelBlocks.h"

#include <algorithm>
#include <thread>
#include <vector>

int ParallelBlockCount(int threads)
{
    if (threads > 0)
        return threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

bool RunParallelBlocks(int blocks, int threads, const std::function<void(int)>& body, const std::atomic<bool>* stop)
{
    const int n = std::min(blocks, ParallelBlockCount(threads));
    std::atomic<int> next{0};
    std::atomic<bool> stopped{false};
    auto worker = [&] {
        for (int b = next.fetch_add(1); b < blocks; b = next.fetch_add(1)) {
            if (stop && stop->load()) {
                stopped = true;
                return;
            }
            body(b);
        }
    };
    if (n <= 1) {
        worker();
        return !stopped;
    }
    std::vector<std::thread> pool;
    for (int t = 1; t < n; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    return !stopped;
}
