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

namespace SimulationPotentialBench {

constexpr double kRightAngle = 1.5707963267948966;

struct Box {
    TScatteringFactorSet factors;
    TPotentialModel model;
};

// The atoms of the first half-cell slice (Sr at z 0, O at (1/2, 1/2, 0)) of 8 x 8 cells.
Box& SrTiO3Slice()
{
    static Box box = [] {
        Box b;
        b.factors.Load({38, 22, 8}, {"Sr", "Ti", "O"}, true, false);
        const double a = 3.905, n = 8;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                b.model.atoms.push_back(TPotentialAtom{1, 38, i / n, j / n, 0, 0.5, 1});
                b.model.atoms.push_back(TPotentialAtom{3, 8, (i + 0.5) / n, (j + 0.5) / n, 0, 0.6, 1});
            }
        b.model.factors = &b.factors;
        b.model.a = b.model.b = n * a;
        b.model.c = a / 2;
        b.model.alpha = b.model.beta = b.model.gamma = kRightAngle;
        b.model.volume = CellVolume(b.model.a, b.model.b, b.model.c, kRightAngle, kRightAngle, kRightAngle);
        b.model.voltage = 300;
        float sigma;
        ElectronWavelengthAndSigma(300, &b.model.wavelength, &sigma);
        return b;
    }();
    return box;
}

void SlicePotential(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    TPotentialRunControl control;
    control.threads = static_cast<int>(state.range(1));
    TArray potential(size, size, TArray::kComplex);
    QString error;
    CalculateProjectedPotential(SrTiO3Slice().model, potential, control, error); // plans made here
    for (auto _ : state) {
        CalculateProjectedPotential(SrTiO3Slice().model, potential, control, error);
        benchmark::DoNotOptimize(potential.Data());
    }
}

void FFTPair(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    TArray data(size, size, TArray::kComplex);
    data = std::complex<float>(1.0f, 0.5f);
    ForwardFFTOfBuffer(data.Data(), size, size);
    InverseFFTOfBuffer(data.Data(), size, size);
    for (auto _ : state) {
        ForwardFFTOfBuffer(data.Data(), size, size);
        InverseFFTOfBuffer(data.Data(), size, size);
        benchmark::DoNotOptimize(data.Data());
    }
}

} // namespace SimulationPotentialBench

BENCHMARK(SimulationPotentialBench::SlicePotential)
    ->Args({1024, 1})
    ->Args({1024, 0})
    ->Args({512, 1})
    ->Args({512, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Name("PotentialSliceSrTiO3/size,threads");
BENCHMARK(SimulationPotentialBench::FFTPair)
    ->Arg(1024)
    ->Arg(512)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Name("PotentialFFTPairReference/size");
