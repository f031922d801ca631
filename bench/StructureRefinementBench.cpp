// One structure-refinement trial (random shift of one atom, its potential
// updated from the accepted one, a new multislice exit wave compared with the
// experimental amplitude, the move undone) against its limit: the transforms
// such a trial cannot do without, run with FFTW's own plans on the
// benchmark's threads (one inverse transform for the atom's potential term,
// two transforms per slice with the two products of a step). SrTiO3 [001],
// 4 x 4 cells, 256 x 256 samples, 100 A thick; all cores (0) or one.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "BenchCores.h"
#include "BenchThreads.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "core/numerics/Random.h"
#include "image/CalibrationUnit.h"
#include "image/FFTPlans.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "simulation/engine/energy/NeighbourLists.h"
#include "simulation/engine/energy/SpecimenEnergy.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace RefinementBench {
// Compares the cost of a refinement trial with the least work it could take, and the cost of the
// bond-valence energy with one neighbour-list build. The trial and its limit both call Prepare, so
// they agree on image width and slice count. Each then stores its milliseconds per iteration in a
// global map under its thread count, and Report prints the ratio once both entries exist. The
// bond-valence benchmark does the same with a map of its own, holding one entry for the limit and
// one for the trial. The registrations at the end put the limits first, so the ratio normally
// appears when the trial finishes.
QByteArray SrTiO3Supercell(int n, bool threeD);  // RefinementBench.cpp
}

namespace StructureRefinementBench {

// Milliseconds per iteration, keyed by the resolved thread count and not by the benchmark
// argument: on a 16-core count, argument 0 is stored under 16. A repeated run overwrites its
// entry, so the latest one counts.
std::map<int, double> gLimitMs, gTrialMs;

int Threads(int arg) { return arg == 0 ? BenchCores() : arg; }

// Members are destroyed in reverse order, so the temporary folder, declared first, outlives the
// engine that opened a file in it.
struct TSetup {
    QTemporaryDir dir;
    std::unique_ptr<StructureRefinement> engine;
    std::unique_ptr<TImage> target, trial, display;
    int width = 0, slices = 0;
};

// The engine over the supercell, every atom one group, its own exit-wave amplitude as
// the experimental image, the run's working images made as the run makes them.
std::unique_ptr<TSetup> Prepare(int threads, QString& error)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    auto s = std::make_unique<TSetup>();
    const QString path = s->dir.filePath("sto.at");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(RefinementBench::SrTiO3Supercell(4, false)) < 0)
        return nullptr;
    // Closed before Open reads the path, so that no bytes are still waiting in the write buffer.
    f.close();
    s->engine = std::make_unique<StructureRefinement>();
    StructureRefinement& e = *s->engine;
    if (!e.Open(path, error))
        return nullptr;
    e.mThreads = threads;
    e.mAnnealing.imageComparisonType = 2;
    e.mRefinementFlags = 3;
    e.BuildGroupsOfActiveAtoms();
    TRefinementSimulation& sim = *e.mSimulation;
    // The simulation holds a thread count separate from the engine's. Both are set before the
    // potentials are made, so set-up and trials run on the same number.
    sim.mRunControl.threads = threads;
    if (!sim.InitialisePotentials(error))
        return nullptr;
    // The width is taken from the first slice potential, so InitialisePotentials has to succeed
    // before this line.
    s->width = sim.SlicePotentials().front().Width();
    s->slices = std::max(1, sim.SliceCountForThickness());
    const float a = float(e.mSpecimen->a), b = float(e.mSpecimen->b);
    auto calibrated = [&](TImage& im) {
        // Sampling is the cell edge over the pixel count: four cells of 3.905 A on 256 pixels give
        // 15.62 / 256 = 0.061 A per pixel.
        im.SetScale(a / float(im.Width()), b / float(im.Height()));
        im.SetCalibrationUnit(kUnitAngstrom);
    };
    s->target = std::make_unique<TImage>(s->width, s->width, kPixelFloat32);
    if (!sim.CalculateNewExitWaveFunction(*s->target, kExitWaveAmplitude, error))
        return nullptr;
    calibrated(*s->target);
    // Copied only after calibration, because the sampling on the next line is read from the copy's
    // scale.
    e.mExperimentalImage = std::make_unique<TImage>(*s->target);
    e.mExperimentalSampling = e.mExperimentalImage->XScale();
    s->trial = std::make_unique<TImage>(s->width, s->width, kPixelFloat32);
    calibrated(*s->trial);
    s->display = std::make_unique<TImage>(*s->trial);
    // The unmoved structure is evaluated once here, outside the timed loop, into the same two
    // images that the trials later use.
    if (!EvaluateCurrentStructure(e, *s->trial, *s->display, error))
        return nullptr;
    return s;
}

// Silent until both maps hold this thread count, so the first of the two benchmarks prints
// nothing. A trial of 26 ms against a limit of 20 ms prints 1.30.
void Report(int threads)
{
    if (gLimitMs.count(threads) && gTrialMs.count(threads))
        std::printf("structure-refinement trial, %d threads: trial / limit = %.2f (target <= 1.3)\n", threads,
                    gTrialMs[threads] / gLimitMs[threads]);
}

void BM_StructureRefinementTrial(benchmark::State& state)
{
    const int threads = Threads(int(state.range(0)));
    QString error;
    auto s = Prepare(threads, error);
    if (!s) {
        state.SkipWithError(("set-up failed: " + error).toStdString().c_str());
        return;
    }
    StructureRefinement& e = *s->engine;
    // The fixed seed repeats the same sequence of random shifts whenever the library calls this
    // function again with another iteration count.
    SeedRan1(17);
    e.mAnnealing.temperature = e.mAnnealing.startTemperature;
    int g = 0;
    // A separate clock is kept because the ratio in Report needs the time per iteration as a
    // number inside the program.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const TTrialShift shift = CreateRandomShift(e, g);
        ApplyShiftToGroup(e, g, shift);
        e.mTrialGroup = g;
        e.mTrialShift = shift;
        if (!UpdateTrialPotential(e, g, error)) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        // The verdict is not used: the move is undone whether or not the structure would be
        // accepted. DoNotOptimize keeps the result alive.
        benchmark::DoNotOptimize(AcceptNewStructure(e, *s->trial, *s->display, nullptr));
        UndoShiftOfGroup(e, g, shift);  // the structure stays the same for every trial
        // Moves on to the next group and wraps to 0 after the last, so the mean covers different
        // groups. It needs at least one group.
        g = (g + 1) % e.mRefinementList.numGroups;
    }
    // The maximum with 1 avoids dividing by zero when no iteration was completed.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      double(std::max<benchmark::IterationCount>(1, state.iterations()));
    gTrialMs[threads] = ms;
    state.counters["slices"] = s->slices;
    state.counters["width"] = s->width;
    Report(threads);
}

// Plain complex product in blocks of 64 rows on the benchmark's threads.
void LimitProduct(fftwf_complex* a, const fftwf_complex* b, int n, int threads)
{
    // The block count rounds up, so a last partial block is kept: n = 100 gives two blocks, rows 0
    // to 63 and 64 to 99. Blocks never overlap, so the threads can write to a without locking.
    TBenchPool::Instance().Run((n + 63) / 64, threads, [=](int k) {
        const int first = k * 64 * n, last = std::min(n, (k + 1) * 64) * n;
        for (int i = first; i < last; ++i) {
            // Both parts of a[i] are saved first, since the real part is overwritten before the
            // imaginary part is computed from it.
            const float ar = a[i][0], ai = a[i][1];
            a[i][0] = ar * b[i][0] - ai * b[i][1];
            a[i][1] = ar * b[i][1] + ai * b[i][0];
        }
    });
}

void BM_StructureRefinementTrialLimit(benchmark::State& state)
{
    const int threads = Threads(int(state.range(0)));
    QString error;
    int n = 0, slices = 0;
    {
        auto s = Prepare(threads, error);  // the same size and slice count as the trial
        if (!s) {
            state.SkipWithError(("set-up failed: " + error).toStdString().c_str());
            return;
        }
        n = s->width;
        slices = s->slices;
    }
    const std::size_t count = std::size_t(n) * n;
    // FFTW's allocator gives the alignment its SIMD plans may rely on when fftwf_execute_dft is
    // handed arrays other than those planned with.
    fftwf_complex* wave = fftwf_alloc_complex(count);
    fftwf_complex* term = fftwf_alloc_complex(count);
    fftwf_complex* factor = fftwf_alloc_complex(count);
    fftwf_plan forward = BenchFFTPlan(n, n, -1, threads), backward = BenchFFTPlan(n, n, +1, threads);
    if (!wave || !term || !factor || !forward || !backward) {
        state.SkipWithError("no plan or no memory for the limit");
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        wave[i][0] = term[i][0] = 1.0f;
        wave[i][1] = term[i][1] = 0.0f;
        factor[i][0] = 0.6f / float(count);
        factor[i][1] = 0.8f / float(count);
    }
    // Stays in scope through the timed loop, so FFTW's parallel loops use the benchmark's threads,
    // as LimitProduct does.
    const TBenchFFTWThreads onBenchThreads(threads);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        fftwf_execute_dft(backward, term, term);  // the moved atom's potential term
        // One multislice step per pass: a product and a transform to Fourier space, then a product
        // and a transform back. With 50 slices an iteration takes 101 transforms, counting the
        // potential term, and 100 products.
        for (int i = 0; i < slices; ++i) {
            LimitProduct(wave, factor, n, threads);
            fftwf_execute_dft(forward, wave, wave);
            LimitProduct(wave, factor, n, threads);
            fftwf_execute_dft(backward, wave, wave);
        }
        benchmark::DoNotOptimize(wave);
    }
    gLimitMs[threads] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                        double(std::max<benchmark::IterationCount>(1, state.iterations()));
    DestroyBenchFFTPlan(forward);
    DestroyBenchFFTPlan(backward);
    fftwf_free(wave);
    fftwf_free(term);
    fftwf_free(factor);
    Report(threads);
}

// The bond-valence energy a trial evaluates, on a 16 x 16 SrTiO3 supercell (1280
// atoms), against one cell-list neighbour build over the same atoms at the same
// cutoff: the partners are found bin by bin, so the ratio stays flat as the cell grows.
std::map<std::string, double> gBondValenceMs;

// The caller owns the folder and must keep it at least until Open has read the file.
std::unique_ptr<StructureRefinement> BondValenceEngine(QTemporaryDir& dir, QString& error)
{
    const QString path = dir.filePath("sto16.at");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(RefinementBench::SrTiO3Supercell(16, false)) < 0)
        return nullptr;
    f.close();
    auto e = std::make_unique<StructureRefinement>();
    if (!e->Open(path, error))
        return nullptr;
    TBondStrength titanium;
    titanium.firstAtomNdx = 22;
    titanium.secondAtomNdx = 8;
    // Ti and O, atomic numbers 22 and 8, sit half a cell apart, 3.905 / 2 = 1.95 A. The next Ti-O
    // distance is about 4.37 A, so 2.4 takes in the nearest oxygens only.
    titanium.maxBondLength = 2.4f;
    titanium.valenceSum = 4.0f;
    titanium.valenceTolerance = 0.1f;
    e->mBondStrengthList = {titanium};
    e->mCalculateBondStrengths = true;
    return e;
}

void BM_BondValenceTrial(benchmark::State& state)
{
    QTemporaryDir dir;
    QString error;
    auto e = BondValenceEngine(dir, error);
    if (!e) {
        state.SkipWithError(("set-up failed: " + error).toStdString().c_str());
        return;
    }
    const bool limit = state.range(0) == 1;
    const TMolecularModel model = MolecularModelOf(*e->mSpecimen);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (limit) {
            // A new object on each pass, so the timing includes allocating the lists. The cutoff
            // of 2.4 has to match maxBondLength in BondValenceEngine for the ratio to compare
            // equal searches.
            TNeighbourLists lists;
            BuildNeighbourLists(lists, model.xyz.data(), model.Count(), 2.4, TNeighbourTags{});
            benchmark::DoNotOptimize(lists);
        } else {
            benchmark::DoNotOptimize(RefinementBondValenceEnergy(*e));
        }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
                      double(std::max<benchmark::IterationCount>(1, state.iterations()));
    gBondValenceMs[limit ? "limit" : "trial"] = ms;
    state.counters["atoms"] = model.Count();
    if (gBondValenceMs.count("limit") && gBondValenceMs.count("trial"))
        std::printf("bond-valence energy of a trial / one neighbour build: %.2f\n",
                    gBondValenceMs["trial"] / gBondValenceMs["limit"]);
}

} // namespace StructureRefinementBench

// Real time is reported because the work is spread over several threads, and the main thread's CPU
// time would miss the others' share.
BENCHMARK(StructureRefinementBench::BM_StructureRefinementTrialLimit)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Argument 1 is the neighbour build and runs first, so its time is already stored when argument 0,
// the energy, finishes and prints the ratio.
BENCHMARK(StructureRefinementBench::BM_BondValenceTrial)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StructureRefinementBench::BM_StructureRefinementTrial)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
