// Image tools against memory bandwidth: a rotational average and the
// statistics of a 4096 x 4096 image, each beside one memcpy pass over the
// same image in the same run (target: the average within 3 memcpy passes).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/RadialProfile.h"
#include "image/TArray.h"
#include "image/statistics/ImageStatisticsReport.h"

namespace {

constexpr int kToolsSide = 4096;

std::vector<float> ToolsImage()
{
    std::vector<float> v(std::size_t(kToolsSide) * kToolsSide);
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(0.5f, 1.5f);
    for (float& x : v)
        x = d(gen);
    return v;
}

void BM_ToolsMemcpyPass(benchmark::State& state)
{
    const std::vector<float> src = ToolsImage();
    std::vector<float> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(src.size() * sizeof(float)));
}
BENCHMARK(BM_ToolsMemcpyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolsRadialAverage(benchmark::State& state)
{
    const std::vector<float> src = ToolsImage();
    std::vector<float> profile(kToolsSide / 2);
    for (auto _ : state) {
        ComputeRadialAverage(src.data(), kToolsSide, kToolsSide, profile.data());
        benchmark::DoNotOptimize(profile.data());
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(src.size() * sizeof(float)));
}
BENCHMARK(BM_ToolsRadialAverage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolsStatisticsReport(benchmark::State& state)
{
    const std::vector<float> src = ToolsImage();
    TArray array(kToolsSide, kToolsSide, TArray::kReal, src.data());
    for (auto _ : state) {
        array.ResetCaches();
        TImageStatistics s;
        MeasureArray(array, &s);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(src.size() * sizeof(float)));
}
BENCHMARK(BM_ToolsStatisticsReport)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
