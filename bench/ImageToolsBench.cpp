// Image tools against memory bandwidth: a rotational average and the
// statistics of a 4096 x 4096 image, each beside one memcpy pass over the
// same image in the same run (target: each within 3 memcpy passes); and a
// 64 x 64 template matched over a 2048 x 2048 image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "image/RadialProfile.h"
#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "image/TemplateMatching.h"
#include "image/statistics/ImageStatisticsReport.h"

namespace {

// 4096 x 4096 floats are 64 MiB, so a pass measures memory more than cache.
constexpr int kToolsSide = 4096;

// The fixed seed gives the memcpy, radial and statistics runs the same pixels, so their times can
// be set side by side.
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
        // Makes the compiler treat the copied bytes as read, since nothing else uses dst and the
        // copy could otherwise be dropped.
        benchmark::ClobberMemory();
    }
    // Counts the source bytes once per pass, as the two tools below do, so the ratio of the
    // reported rates is directly the number of memcpy passes a tool costs.
    state.SetBytesProcessed(state.iterations() * std::int64_t(src.size() * sizeof(float)));
}
BENCHMARK(BM_ToolsMemcpyPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolsRadialAverage(benchmark::State& state)
{
    const std::vector<float> src = ToolsImage();
    // The call below gets no length for this buffer, so its 2048 values, half the side, must stay
    // in step with the image size passed there.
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
        // The same array is measured in every iteration; without the reset, values kept from the
        // pass before could stand in for the work being timed.
        array.ResetCaches();
        TImageStatistics s;
        MeasureArray(array, &s);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(src.size() * sizeof(float)));
}
BENCHMARK(BM_ToolsStatisticsReport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolsTemplateMatch(benchmark::State& state)
{
    // Has to come before the first match, which makes the plans.
    SetFFTPlanningRigor(FFTRigor::Measure);
    const int side = 2048, t = 64;
    std::vector<float> search(std::size_t(side) * side), templ(std::size_t(t) * t), out(search.size());
    std::mt19937 gen(11);
    std::uniform_real_distribution<float> d(0.0f, 1.0f);
    for (float& x : search)
        x = d(gen);
    // The template is cut from the search image at column 900, row 700, so one exact match exists
    // apart from a constant offset of 0.5. Its last pixel comes from column 963, row 763, well
    // inside the 2048 side.
    for (int y = 0; y < t; ++y)
        for (int x = 0; x < t; ++x)
            templ[std::size_t(y) * t + x] = search[std::size_t(y + 700) * side + x + 900] - 0.5f;
    // The planes are given pointers into the vectors, which must not be resized from here on.
    const TMatchPlane tp{templ.data(), t, t, false}, sp{search.data(), side, side, false};
    MatchTemplate(tp, sp, true, out.data()); // plans measured outside the timing
    for (auto _ : state) {
        MatchTemplate(tp, sp, true, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ToolsTemplateMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
