// The cost of one parallel-block run on the kept worker threads with almost
// no work in its blocks: what a multislice step pays three times per slice.
#include <benchmark/benchmark.h>

#include <atomic>

#include "BenchCores.h"
#include "core/platform/ParallelBlocks.h"

namespace {

void BM_ParallelBlocksCall(benchmark::State& state)
{
    const int threads = state.range(0) == 0 ? BenchCores() : int(state.range(0));
    std::atomic<long> sum{0};
    for (auto _ : state)
        RunParallelBlocks(64, threads, [&](int b) { sum.fetch_add(b, std::memory_order_relaxed); });
    benchmark::DoNotOptimize(sum.load());
    state.counters["threads"] = threads;
}

} // namespace

BENCHMARK(BM_ParallelBlocksCall)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
