// Fourier mask arrays at the size of a large transform: each kind is
// recomputed on every mask change of a linked view, so one array must take
// well under the time of a repaint.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "image/TArray.h"
#include "overlays/masks/MaskArrays.h"

namespace {

TMaskFrame BenchFrame(int n)
{
    TMaskFrame f;
    f.width = f.height = n;
    f.realSpace = false;
    return f;
}

void BM_LineMask(benchmark::State& state)
{
    const int n = int(state.range(0));
    TLineMaskParams p; // the default line mask of an n x n transform
    p.directionX = (n / 2) * 0.5;
    p.directionY = -(n / 2) * 0.25;
    const double d = (n / 2) / 5.0 / 8.0, l = std::hypot(p.directionX, p.directionY);
    p.offsetX = d * p.directionY / l;
    p.offsetY = -d * p.directionX / l;
    p.lineWidth = 3.0f;
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeLineMaskArray(BenchFrame(n), p, error));
}

void BM_WedgeMask(benchmark::State& state)
{
    const int n = int(state.range(0));
    TWedgeMaskParams p{100.0, -50.0, 50.0, -100.0};
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeWedgeMaskArray(BenchFrame(n), p, error));
}

void BM_LatticeMask(benchmark::State& state)
{
    const int n = int(state.range(0));
    TLatticeMaskParams p;
    p.ux = double(state.range(1));
    p.vx = 0.3 * double(state.range(1));
    p.vy = -double(state.range(1));
    p.spotRadius = 5.0f;
    p.edgeWidth = 3.0f;
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeLatticeMaskArray(BenchFrame(n), p, error));
}

void BM_CircleMask(benchmark::State& state)
{
    const int n = int(state.range(0));
    TCircleMaskParams p{n / 16.0f, n / 4.0f, 10.0f};
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeCircleMaskArray(BenchFrame(n), p, error));
}

} // namespace

BENCHMARK(BM_LineMask)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WedgeMask)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LatticeMask)->Args({4096, 512})->Args({4096, 16})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CircleMask)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();
