// Microscope computations: recomputing the 512 x 512 two-dimensional transfer
// function after one parameter change (target 33 ms, so a dragged spin box
// follows at 30 frames a second), and measuring the focus of a 2048 x 2048
// image from its Thon rings (target 0.5 s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "image/FFTPlans.h"
#include "image/TImage.h"
#include "microscope/CTFMap.h"
#include "microscope/FocusAnalysis.h"
#include "microscope/LiveCTF.h"
#include "microscope/FocusEstimate.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/TMicroscope.h"

namespace microscopebench {

const bool kMeasuredPlans = (SetFFTPlanningRigor(FFTRigor::Measure), true);

// A weak random phase object through a lens at the given focus (300 kV, Cs 0.6 mm).
std::unique_ptr<TImage> AmorphousImage(int N, float pixel, double focus)
{
    const double pi = std::acos(-1.0), l = 0.0196865, cs = 6e6;
    std::mt19937 rng(5);
    std::normal_distribution<float> noise(0.0f, 0.08f);
    std::vector<float> w(2 * std::size_t(N) * N);
    for (std::size_t p = 0; p < std::size_t(N) * N; ++p) {
        const float phase = noise(rng);
        w[2 * p] = std::cos(phase);
        w[2 * p + 1] = std::sin(phase);
    }
    ForwardFFTOfBuffer(w.data(), N, N);
    const double dk = 1.0 / (N * pixel);
    for (int row = 0; row < N; ++row)
        for (int c = 0; c < N; ++c) {
            const double kx = (c <= N / 2 ? c : c - N) * dk, ky = (row <= N / 2 ? row : row - N) * dk;
            const double k2 = kx * kx + ky * ky;
            const double chi = pi * l * k2 * (focus + 0.5 * cs * l * l * k2);
            const std::size_t p = std::size_t(row) * N + c;
            const double re = w[2 * p], im = w[2 * p + 1];
            w[2 * p] = float(re * std::cos(chi) + im * std::sin(chi));
            w[2 * p + 1] = float(im * std::cos(chi) - re * std::sin(chi));
        }
    InverseFFTOfBuffer(w.data(), N, N);
    std::vector<float> intensity(std::size_t(N) * N);
    for (std::size_t p = 0; p < intensity.size(); ++p)
        intensity[p] = (w[2 * p] * w[2 * p] + w[2 * p + 1] * w[2 * p + 1]) / (float(N) * N * float(N) * N);
    auto image = std::make_unique<TImage>(N, N, kPixelFloat32, intensity.data(), 90.0f);
    image->SetCalibrationUnit(kUnitAngstrom);
    image->UpdateUnitStrings();
    image->SetScale(pixel, pixel);
    return image;
}

void BM_CTFMapRecompute512(benchmark::State& state)
{
    TCTFMap map;  // 512 x 512, grid built once
    TMicroscope m;
    m.astigmatism2FoldMagnitude = 50;
    m.astigmatism3FoldMagnitude = 300;
    m.comaMagnitude = 500;
    QString error;
    map.Calculate(m, TCTFMapOptions{}, error);
    float focus = -600;
    for (auto _ : state) {
        m.focus = (focus -= 10);  // one spin-box step
        map.Calculate(m, TCTFMapOptions{}, error);
        benchmark::DoNotOptimize(map.Map().data());
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_CTFMapRecompute512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EstimateFocus2048(benchmark::State& state)
{
    auto image = AmorphousImage(2048, 0.2f, -1000);
    TFocusWorkingValues values;
    FocusWavelength(300, &values.wavelength);
    values.exclusionRadius = 0.04f;
    TFocusEstimate estimate;
    QString error;
    EstimateFocus(*image, values, estimate, error);  // plans made outside the timing
    for (auto _ : state) {
        TFocusWorkingValues v = values;
        const bool ok = EstimateFocus(*image, v, estimate, error);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["focus"] = estimate.focus;
}
BENCHMARK(BM_EstimateFocus2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The focus window's path: the same stages plus the levelled 512 x 512 picture.
void BM_AnalyseFocusForWindow2048(benchmark::State& state)
{
    auto image = AmorphousImage(2048, 0.2f, -1000);
    TFocusWorkingValues values;
    FocusWavelength(300, &values.wavelength);
    values.exclusionRadius = 0.04f;
    TFocusAnalysis analysis;
    QString error;
    AnalyseImageFocus(*image, values, analysis, error);
    for (auto _ : state) {
        TFocusWorkingValues v = values;
        const bool ok = AnalyseImageFocus(*image, v, analysis, error);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["focus"] = analysis.estimate.focus;
}
BENCHMARK(BM_AnalyseFocusForWindow2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// The live control's 128 x 128 transfer function after a focus step.
void BM_LiveCTFRecompute128(benchmark::State& state)
{
    TLiveCTF live;
    TMicroscope m;
    m.SetVoltage(300);
    live.SetWavelength(m.wavelength);
    QString error;
    float focus = -600;
    for (auto _ : state) {
        m.focus = (focus -= 10);
        live.Compute(m, error);
        benchmark::DoNotOptimize(live.SquareMap().data());
    }
}
BENCHMARK(BM_LiveCTFRecompute128)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace microscopebench
