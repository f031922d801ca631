// The first transform of a new size against the second, in a fresh plan
// cache with nothing known about the size: the first should cost no more than
// twice the second (the plan is estimated at once, measured in the
// background). Also shown: when the measured plan arrives and what a
// transform costs with it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "image/FFTPlans.h"
#include "image/FFTWisdom.h"

namespace {

double SecondsOfForwardFFT(float* data, int n)
{
    const auto start = std::chrono::steady_clock::now();
    ForwardFFTOfBuffer(data, n, n);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FFTFirstUseOfNewSize(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::size_t floats = 2 * std::size_t(n) * std::size_t(n);
    float* data = fftwf_alloc_real(floats);
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    for (std::size_t i = 0; i < floats; ++i)
        data[i] = d(gen);

    const FFTRigor saved = FFTPlanningRigor();
    SetFFTPlanningRigor(FFTRigor::Background);
    double first = 0, second = 0, untilMeasured = 0, measured = 0;
    for (auto _ : state) {
        // A fresh run: no plans, no knowledge of any size.
        WaitForBackgroundFFTPlanning();
        ClearFFTPlanCache();
        ForgetFFTWisdom();
        const auto start = std::chrono::steady_clock::now();
        first = SecondsOfForwardFFT(data, n);
        second = SecondsOfForwardFFT(data, n);
        state.SetIterationTime(first);
        // Outside the figure: wait for the measured plan so that it does not
        // load the benchmarks that follow.
        WaitForBackgroundFFTPlanning();
        untilMeasured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        measured = SecondsOfForwardFFT(data, n);
    }
    SetFFTPlanningRigor(saved);
    fftwf_free(data);

    state.counters["first_s"] = first;
    state.counters["second_s"] = second;
    state.counters["ratio"] = second > 0 ? first / second : 0;
    state.counters["measured_after_s"] = untilMeasured;
    state.counters["measured_s"] = measured;
    std::printf("%dx%d: first %.3f s, second %.3f s, ratio %.2f (target <= 2); measured plan after %.1f s, "
                "then %.3f s per transform\n",
                n, n, first, second, second > 0 ? first / second : 0.0, untilMeasured, measured);
}

} // namespace

BENCHMARK(BM_FFTFirstUseOfNewSize)->Arg(2048)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
