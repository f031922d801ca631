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
#include "tests/support/AmorphousFilm.h"

namespace microscopebench {

const bool kMeasuredPlans = (SetFFTPlanningRigor(FFTRigor::Measure), true);

// A weak random phase object through a lens at the given focus (300 kV, Cs 0.6 mm).
std::unique_ptr<TImage> AmorphousImage(int N, float pixel, double focus) { return AmorphousFilmImage(N, pixel, focus, 5); }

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
