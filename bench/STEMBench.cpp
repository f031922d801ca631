// Scanning multislice per probe position and slice against its limit: one
// forward and one inverse transform of the probe window per position and
// slice, on as many threads in the same run (each thread its own buffer,
// FFTW's measured single-thread plans, the benchmark's own threads). Case: a
// plane SrTiO3 [001] box of 8 x 8 cells (a = 3.905 A), 300 kV, probe pixel
// 0.0625 A, probe windows of 128^2 and 256^2, slices of half a cell, 20
// slices per position, fixed annular detector. Prints ms per position per
// slice, the limit and their ratio (target: within 1.3), and for all cores
// how the engine and the limit scale from one thread (target: the engine's
// scaling at least 0.8 of the limit's).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include <fftw3.h>

#include "BenchCores.h"
#include "BenchThreads.h"
#include "crystal/model/ScatteringFactors.h"
#include "image/FFTPlans.h"
#include "simulation/stemcbed/STEMProbe.h"
#include "simulation/stemcbed/STEMScan.h"
#include "simulation/stemcbed/STEMSlices.h"

namespace stem_bench {

constexpr int kCells = 8;
constexpr int kSlices = 20;
constexpr double kA = 3.905;

struct TCase {
    TSTEMParameters p;
    TSTEMGrid g;
    TArray probe{1, 1, TArray::kComplex}, propagator{1, 1, TArray::kComplex}, mask{1, 1, TArray::kReal};
    std::vector<std::shared_ptr<TArray>> gratings;
    std::shared_ptr<TScatteringFactorSet> factors = std::make_shared<TScatteringFactorSet>();
};

TCase& Case(int N)
{
    static std::map<int, std::unique_ptr<TCase>> cases;
    auto& c = cases[N];
    if (c)
        return *c;
    c = std::make_unique<TCase>();
    TCase& k = *c;
    k.p.microscope.SetVoltage(300.0f);
    k.p.microscope.focus = 0;
    k.p.microscope.cs3 = 0;
    k.p.samplingPoints = N;
    k.p.probeSampling = 0.0625f;
    k.p.innerAperture = 70.0f;
    k.p.outerAperture = 200.0f;
    QString error;
    SetUpSTEMGrid(k.p, kCells * kA, kCells * kA, 90.0, k.g, error);
    CalculateFocussedSTEMProbe(k.p, k.g, k.probe, error);
    CalculateSTEMPropagator(k.g, k.p.microscope.wavelength, kA / 2, k.propagator, error);
    MakeFixedDetector(k.p, k.g, k.p.microscope.wavelength, k.mask);
    k.factors->Load({38, 22, 8}, {"Sr", "Ti", "O"}, true, false);
    TPotentialModel cell;
    cell.a = cell.b = cell.c = kA;
    cell.alpha = cell.beta = cell.gamma = std::numbers::pi / 2;
    cell.volume = kA * kA * kA;
    cell.factors = k.factors.get();
    cell.voltage = 300.0f;
    cell.wavelength = k.p.microscope.wavelength;
    cell.atoms = {{1, 38, 0, 0, 0, 0.5, 1}, {2, 22, 0.5, 0.5, 0.5, 0.4, 1}, {3, 8, 0.5, 0.5, 0, 0.6, 1},
                  {3, 8, 0.5, 0, 0.5, 0.6, 1}, {3, 8, 0, 0.5, 0.5, 0.6, 1}};
    TSTEMSliceRequest rq;
    rq.Nx = k.g.Nx;
    rq.Ny = k.g.Ny;
    rq.slicesPerCell = 2;
    std::vector<std::shared_ptr<TArray>> slices;
    if (!CalculateSTEMSlicePotentials(ExtendPotentialModel(cell, kCells, kCells), rq, slices, error))
        std::fprintf(stderr, "potentials: %s\n", qPrintable(error));
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(300.0f, &lambda, &sigma);
    ConvertSlicesToPhaseGratings(slices, sigma, kA / 2);
    k.gratings = slices;
    return k;
}

// CPU time of the whole process (every thread), ms: on a shared machine the
// work's own cost, whatever else takes the cores meanwhile.
double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

struct TTimes {
    double wall = 0, cpu = 0;  // ms per position per slice
};

// ms per position per slice of a batch of positions on `threads` threads.
TTimes ScanMs(TCase& k, int threads, int positions)
{
    TSTEMScanJob job = MakeSTEMScanJob(k.g, k.probe, k.propagator, k.mask);
    job.gratings = k.gratings;
    job.slicesToPropagate = kSlices;
    job.outputAfter = {kSlices - 1};
    job.threads = threads;
    std::vector<TSTEMPosition> list;
    for (int i = 0; i < positions; ++i)
        list.push_back(TSTEMPosition{(i * 7) % k.g.Nx, (i * 13) % k.g.Ny, i, 0});
    TSTEMScanOutput out;
    AllocateSTEMScanOutput(job, positions, 1, out);
    const double c0 = ProcessCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    CalculateSTEMPositions(job, list, out);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessCpuMs() - c0;
    return {ms / (double(positions) * kSlices), cpu / (double(positions) * kSlices)};
}

// The limit: a forward and an inverse transform per position and slice,
// nothing else, positions in parallel on the benchmark's own kept threads,
// each with its own buffer and FFTW's measured single-thread plans.
TTimes LimitMs(int N, int threads, int positions)
{
    static std::map<int, std::pair<fftwf_plan, fftwf_plan>> plans;
    auto& pair = plans[N];
    if (!pair.first) {
        pair.first = BenchFFTPlan(N, N, -1, 1);
        pair.second = BenchFFTPlan(N, N, +1, 1);
    }
    const fftwf_plan f = pair.first, b = pair.second;
    const double c0 = ProcessCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    TBenchPool::Instance().Run(positions, threads, [N, f, b](int) {
        auto* w = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * size_t(N) * N));
        for (size_t i = 0; i < size_t(N) * N; ++i)
            w[i][0] = w[i][1] = 1e-3f * float(i % 97);
        for (int s = 0; s < kSlices; ++s) {
            fftwf_execute_dft(f, w, w);
            fftwf_execute_dft(b, w, w);
        }
        fftwf_free(w);
    });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = ProcessCpuMs() - c0;
    return {ms / (double(positions) * kSlices), cpu / (double(positions) * kSlices)};
}

void BM_STEMPositionSlice(benchmark::State& state)
{
    const int N = int(state.range(0));
    SetFFTPlanningRigor(FFTRigor::Measure);
    const int threads = state.range(1) == 0 ? BenchCores() : int(state.range(1));
    TCase& k = Case(N);
    const int positions = 16 * threads;
    ScanMs(k, threads, positions);  // plans and pages warm
    LimitMs(N, threads, positions);
    double scan = 0, limit = 0, scanCpu = 0, limitCpu = 0;
    int runs = 0;
    for (auto _ : state) {
        const TTimes s = ScanMs(k, threads, positions), l = LimitMs(N, threads, positions);
        scan += s.wall;
        limit += l.wall;
        scanCpu += s.cpu;
        limitCpu += l.cpu;
        ++runs;
    }
    scan /= runs;
    limit /= runs;
    state.counters["ms_per_position_slice"] = scan;
    state.counters["fft_limit_ms"] = limit;
    state.counters["ratio"] = scan / limit;
    state.counters["cpu_ratio"] = scanCpu / limitCpu;
    std::printf("STEM %d^2 window, %d threads: %.4f ms per position per slice, FFT limit %.4f ms, ratio %.2f "
                "(target <= 1.3); in CPU time %.2f\n",
                N, threads, scan, limit, scan / limit, scanCpu / limitCpu);
    static std::map<int, std::pair<double, double>> single;
    if (threads == 1) {
        single[N] = {scan, limit};
    } else if (single.count(N)) {
        const double engine = single[N].first / scan, ideal = single[N].second / limit;
        state.counters["scaling_vs_limit"] = engine / ideal;
        std::printf("STEM %d^2 window, %d threads: the engine runs %.2fx faster than on one thread, the limit %.2fx: "
                    "%.2f of the limit's scaling (target >= 0.8)\n",
                    N, threads, engine, ideal, engine / ideal);
    }
}

} // namespace stem_bench

BENCHMARK(stem_bench::BM_STEMPositionSlice)
    ->Args({128, 1})
    ->Args({128, 0})
    ->Args({256, 1})
    ->Args({256, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
