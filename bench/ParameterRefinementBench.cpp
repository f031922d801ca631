// One parameter-refinement trial at 512 x 512: a focus step, the image
// formed from the kept exit wave (linear imaging), brought to the
// experimental sampling and rated by XCF, against the limit made here from
// the FFT library's own measured threaded plans on the engine's thread count:
// the transforms such a trial needs (the complex image wave back to real
// space, and the real forward transform and the real inverse, at the
// experimental size, of the Fourier resampling of the real image). Target
// <= 1.3.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <fftw3.h>

#include "BenchThreads.h"
#include "core/platform/ProcessorCount.h"
#include "image/CalibrationUnit.h"
#include "image/FFTPlans.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "refinement/ParameterRefinement.h"
#include "refinement/ParameterRefinementRun.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace parameter_refinement_bench {

std::map<std::string, double> gMs;
constexpr int kSize = 512;
constexpr int kExperimental = 500;  // pixels of the experimental image over the same cell

double Elapsed(benchmark::State& state, std::chrono::steady_clock::time_point start)
{
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["ms"] = ms;
    return ms;
}

// A 20 A square P1 cell with a few atoms; g-max 6.4/A samples it 512 x 512.
QByteArray Cell()
{
    return "P1 cell\n1\n20 20 4 90 90 90\n6.4 0\n0 0 1\n1 1 0 0 0\n4 3\n"
           "38 Sr 0 0 0 0.5 1\n22 Ti 0.3 0.6 0.5 0.4 1\n8 O 0.7 0.2 0 0.6 1\n8 O 0.45 0.15 0.5 0.6 1\n"
           "CM300 0.6 20 0.2\n300\n0 0\n40\nNO\n-300\n2.0 0\n 0 0 0 0\nx,y,z\n";
}

void BM_ParameterTrialLimit(benchmark::State& state)
{
    const int threads = UsableThreadCount();
    fftwf_complex* a = fftwf_alloc_complex(std::size_t(kSize) * kSize);
    TBenchRealBuffers image(kSize, kSize), experimental(kExperimental, kExperimental);
    fftwf_plan inverse = BenchFFTPlan(kSize, kSize, +1, threads);
    fftwf_plan forward = BenchRealFFTPlan(kSize, kSize, -1, threads);
    fftwf_plan resampled = BenchRealFFTPlan(kExperimental, kExperimental, +1, threads);
    const TBenchFFTWThreads onBenchThreads(threads);
    if (!a || !image.Ok() || !experimental.Ok() || !inverse || !forward || !resampled) {
        state.SkipWithError("no plan or no memory for the limit");
        return;
    }
    for (std::size_t i = 0; i < std::size_t(kSize) * kSize; ++i) {
        a[i][0] = float(i % 97) * 0.01f;
        a[i][1] = 0.0f;
    }
    for (std::size_t i = 0; i < std::size_t(kExperimental / 2 + 1) * kExperimental; ++i)
        experimental.half[i][0] = experimental.half[i][1] = 0.0f;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        fftwf_execute_dft(inverse, a, a);                                          // the image wave in real space
        fftwf_execute_dft_r2c(forward, image.real, image.half);                    // the image to resample
        fftwf_execute_dft_c2r(resampled, experimental.half, experimental.back);   // back at the experimental size
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(experimental.back);
    }
    gMs["limit"] = Elapsed(state, start);
    DestroyBenchFFTPlan(inverse);
    DestroyBenchFFTPlan(forward);
    DestroyBenchFFTPlan(resampled);
    fftwf_free(a);
}

void BM_ParameterTrial(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    QTemporaryDir dir;
    const QString path = dir.filePath("cell.at");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(Cell()) < 0) {
        state.SkipWithError("no structure file");
        return;
    }
    f.close();
    QString error;
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
    if (!doc || doc->Simulation()->mSamplingWidth != kSize) {
        state.SkipWithError("the cell is not sampled 512 x 512");
        return;
    }
    doc->Simulation()->mStrongCentralBeam = true;  // linear imaging
    ParameterRefinement r(*doc->Simulation());
    r.Seed(7);
    r.mParameters[r.mNumParameters++] = MakeRefinementParameter(kRefineFocus, -300, 0, 20);
    TImage experiment(kExperimental, kExperimental, kPixelFloat32);
    for (int i = 0; i < kExperimental * kExperimental; ++i)
        experiment.GetData()[i] = float((i * 7919) % 101);
    experiment.GetArray()->ResetCaches();
    experiment.SetScale(20.0f / kExperimental, 20.0f / kExperimental);
    experiment.SetCalibrationUnit(kUnitAngstrom);
    if (!PrepareParameterRefinement(r, &experiment, nullptr, error)) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    r.temperature = 1e-3f;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        r.mSimulation->SaveParameters();
        const int slot = r.PerturbParameter();
        if (!r.TestTrial(*r.mReferenceImage, nullptr, *r.mCalculatedImage, *r.mDisplayImage)) {
            r.mSimulation->RestoreParameters();
            r.ReadBackParameter(slot);
        }
    }
    gMs["trial"] = Elapsed(state, start);
    if (gMs.count("limit"))
        std::printf("parameter-refinement trial / its transforms: %.2f (target <= 1.3)\n",
                    gMs["trial"] / gMs["limit"]);
}

} // namespace parameter_refinement_bench

BENCHMARK(parameter_refinement_bench::BM_ParameterTrialLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(parameter_refinement_bench::BM_ParameterTrial)->Unit(benchmark::kMillisecond)->UseRealTime();
