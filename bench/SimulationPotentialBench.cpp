// Projected potential of one slice of SrTiO3 [001] (Pm-3m, a = 3.905 A) in an
// 8 x 8 cell box at 300 kV, half a cell per slice, against one planned
// complex FFT pair of the same size on the same threads.
#include <benchmark/benchmark.h>

#include <complex>

#include "crystal/model/ScatteringFactors.h"
#include "crystal/model/TAtom.h"
#include "image/FFTPlans.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/ProjectedPotential.h"
#include "BenchCores.h"
#include "BenchThreads.h"

namespace SimulationPotentialBench {

constexpr double kRightAngle = 1.5707963267948966;

struct Box {
    TScatteringFactorSet factors;
    TPotentialModel model;
};

// Steady-speed figures: measured plans for the potential's inverse FFT and the reference.
void UseMeasuredPlans()
{
    static const bool once = [] {
        SetFFTPlanningRigor(FFTRigor::Measure);
        return true;
    }();
    (void)once;
}

// The atoms of one half-cell slice of n x n cells: slice 0 holds Sr at (0, 0, 0) and
// O at (1/2, 1/2, 0); slice 1 holds Ti at (1/2, 1/2, 1/2) and O at (1/2, 0, 1/2), (0, 1/2, 1/2).
Box MakeSrTiO3Slice(int slice, int n)
{
    Box b;
    b.factors.Load({38, 22, 8}, {"Sr", "Ti", "O"}, true, false);
    const double a = 3.905;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double x = double(i) / n, y = double(j) / n, h = 0.5 / n;
            if (slice == 0) {
                b.model.atoms.push_back(TPotentialAtom{1, 38, x, y, 0, 0.5, 1});
                b.model.atoms.push_back(TPotentialAtom{3, 8, x + h, y + h, 0, 0.6, 1});
            } else if (slice == 1) {
                b.model.atoms.push_back(TPotentialAtom{2, 22, x + h, y + h, 0, 0.4, 1});
                b.model.atoms.push_back(TPotentialAtom{3, 8, x + h, y, 0, 0.6, 1});
                b.model.atoms.push_back(TPotentialAtom{3, 8, x, y + h, 0, 0.6, 1});
            } else { // the whole cell as one slice
                b.model.atoms.push_back(TPotentialAtom{1, 38, x, y, 0, 0.5, 1});
                b.model.atoms.push_back(TPotentialAtom{2, 22, x + h, y + h, 0.5, 0.4, 1});
                b.model.atoms.push_back(TPotentialAtom{3, 8, x + h, y + h, 0, 0.6, 1});
                b.model.atoms.push_back(TPotentialAtom{3, 8, x + h, y, 0.5, 0.6, 1});
                b.model.atoms.push_back(TPotentialAtom{3, 8, x, y + h, 0.5, 0.6, 1});
            }
        }
    {
        b.model.a = b.model.b = n * a;
        b.model.c = slice < 2 ? a / 2 : a;
        b.model.alpha = b.model.beta = b.model.gamma = kRightAngle;
        b.model.volume = CellVolume(b.model.a, b.model.b, b.model.c, kRightAngle, kRightAngle, kRightAngle);
        b.model.voltage = 300;
        float sigma;
        ElectronWavelengthAndSigma(300, &b.model.wavelength, &sigma);
    }
    return b;
}

Box& SrTiO3Slice(int slice)
{
    static Box boxes[2] = {MakeSrTiO3Slice(0, 8), MakeSrTiO3Slice(1, 8)};
    Box& b = boxes[slice];
    b.model.factors = &b.factors; // the copies point at their own records
    return b;
}

void SlicePotential(benchmark::State& state)
{
    UseMeasuredPlans();
    const int size = static_cast<int>(state.range(0));
    TPotentialRunControl control;
    control.threads = static_cast<int>(state.range(1));
    const TPotentialModel& model = SrTiO3Slice(static_cast<int>(state.range(2))).model;
    TArray potential(size, size, TArray::kComplex);
    QString error;
    CalculateProjectedPotential(model, potential, control, error); // plans made here
    for (auto _ : state) {
        CalculateProjectedPotential(model, potential, control, error);
        benchmark::DoNotOptimize(potential.Data());
    }
}

// The default zone-axis case: one SrTiO3 cell along [001], one slice, g-max 2 1/A,
// four samples per 1/g-max (3.905 x 8 = 31.2 -> 32 pixels); the whole potential.
void OneCellDefault(benchmark::State& state)
{
    UseMeasuredPlans();
    static Box box = MakeSrTiO3Slice(2, 1);
    box.model.factors = &box.factors;
    TPotentialRunControl control;
    control.threads = static_cast<int>(state.range(0));
    TArray potential(32, 32, TArray::kComplex);
    QString error;
    CalculateProjectedPotential(box.model, potential, control, error);
    for (auto _ : state) {
        CalculateProjectedPotential(box.model, potential, control, error);
        benchmark::DoNotOptimize(potential.Data());
    }
}

// One forward and one inverse transform: the FFT library's own measured plans
// for the thread count (0: all cores), made here, their parallel loops on the
// benchmark's own kept threads as the engine's potential runs on its kept
// threads.
void FFTPair(benchmark::State& state)
{
    UseMeasuredPlans();
    const int size = static_cast<int>(state.range(0));
    const int threads = state.range(1) == 0 ? BenchCores() : static_cast<int>(state.range(1));
    TArray data(size, size, TArray::kComplex);
    data = std::complex<float>(1.0f, 0.5f);
    auto* c = reinterpret_cast<fftwf_complex*>(data.Data());
    const fftwf_plan forward = BenchFFTPlan(size, size, -1, threads);
    const fftwf_plan inverse = BenchFFTPlan(size, size, +1, threads);
    const TBenchFFTWThreads onBenchThreads(threads);
    auto pair = [&] {
        fftwf_execute_dft(forward, c, c);
        fftwf_execute_dft(inverse, c, c);
    };
    pair();
    for (auto _ : state) {
        pair();
        benchmark::DoNotOptimize(data.Data());
    }
    DestroyBenchFFTPlan(forward);
    DestroyBenchFFTPlan(inverse);
}

} // namespace SimulationPotentialBench

BENCHMARK(SimulationPotentialBench::SlicePotential)
    ->Args({1024, 1, 0})
    ->Args({1024, 1, 1})
    ->Args({1024, 0, 0})
    ->Args({1024, 0, 1})
    ->Args({512, 1, 0})
    ->Args({512, 1, 1})
    ->Args({512, 0, 0})
    ->Args({512, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Name("PotentialSliceSrTiO3/size,threads,slice");
BENCHMARK(SimulationPotentialBench::OneCellDefault)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Name("PotentialOneCellSrTiO3Default/threads");
BENCHMARK(SimulationPotentialBench::FFTPair)
    ->Args({1024, 1})
    ->Args({1024, 0})
    ->Args({512, 1})
    ->Args({512, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Name("PotentialFFTPairReference/size,threads");
