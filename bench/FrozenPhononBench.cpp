// Frozen phonons over all cores against one core: 16 configurations of SrTiO3 [001],
// 8 x 8 cells (a = 3.905 A, B = 0.5 A^2), 512^2 samples, 20 slices (two per cell),
// one exit-wave intensity per configuration. Prints the speed-up against the number of
// cores (target >= 0.7 x cores).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <numbers>
#include <thread>

#include "BenchCores.h"
#include "crystal/model/ScatteringFactors.h"
#include "image/FFTPlans.h"
#include "simulation/engine/variants/FrozenPhonon.h"

namespace {

// Wall time of the one-thread run, left here for the run on all cores that follows in the same
// process. It stays 0 when a filter leaves the one-thread run out, and then no speed-up is
// printed.
double gOneCoreSeconds = 0.0;

// The job's cell holds only a raw pointer to the scattering factors, so ownership goes out through
// the reference: the caller must keep it alive as long as the job or a copy of it is in use.
TFrozenPhononJob SrTiO3Job(std::shared_ptr<TScatteringFactorSet>& factors)
{
    factors = std::make_shared<TScatteringFactorSet>();
    factors->Load({38, 22, 8}, {"Sr", "Ti", "O"}, true, false);
    const int cells = 8;
    const double a = 3.905;
    TFrozenPhononJob job;
    TPotentialModel& m = job.cell;
    m.a = m.b = cells * a;
    m.c = a;
    m.alpha = m.beta = m.gamma = std::numbers::pi / 2;
    m.volume = m.a * m.b * m.c;
    m.factors = factors.get();
    m.voltage = 300.0f;
    m.wavelength = 0.0196875f;
    // The type numbers count from 1 in the order of the elements loaded above, so the two lists
    // must change together.
    const struct { int type, z; double x, y, zc; } basis[] = {
        {1, 38, 0, 0, 0}, {2, 22, 0.5, 0.5, 0.5}, {3, 8, 0.5, 0.5, 0}, {3, 8, 0.5, 0, 0.5}, {3, 8, 0, 0.5, 0.5}};
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j)
            for (const auto& b : basis) {
                TPotentialAtom atom;
                atom.type = b.type;
                atom.atomicNumber = b.z;
                // Fractions of the 8 x 8 block, not of one cell: i = 3 with b.x = 0.5 gives 3.5 /
                // 8 = 0.4375. The height needs no division because the block is one cell thick.
                atom.x = (i + b.x) / cells;
                atom.y = (j + b.y) / cells;
                atom.z = b.zc;
                atom.B = 0.5;
                m.atoms.push_back(atom);
            }
    job.slicesPerCell = 2;
    job.setup.width = job.setup.height = 512;
    job.setup.aStar = job.setup.bStar = 1.0 / m.a;
    // The integer division gives 170 of the 256 samples from the centre to the edge, about two
    // thirds of the band: 170 / 31.24 = 5.44 per angstrom.
    job.setup.gMax = (512 / 3) * job.setup.aStar;
    // Must agree with slicesPerCell: two slices of 1.9525 A fill one cell, and the 20 slices make
    // ten cells, 39.05 A.
    job.setup.sliceThickness = a / 2;
    job.setup.wavelength = 0.0196875;
    job.setup.sigma = 6.5262e-4;
    job.totalSlices = 20;
    job.configurations = 16;
    job.seed = 2026;
    return job;
}

void BM_FrozenPhonons(benchmark::State& state)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    std::shared_ptr<TScatteringFactorSet> factors;
    const TFrozenPhononJob job = SrTiO3Job(factors);
    TFrozenPhononControl control;
    const int cores = BenchCores();
    control.threads = state.range(0) == 0 ? cores : int(state.range(0));
    // One configuration first: the transform plans are measured outside the timing.
    {
        TFrozenPhononJob warm = job;
        warm.configurations = 1;
        TFrozenPhononResult result;
        QString error;
        if (!RunFrozenPhonons(warm, control, result, error))
            state.SkipWithError(error.toStdString().c_str());
    }
    double seconds = 0.0;
    for (auto _ : state) {
        TFrozenPhononResult result;
        QString error;
        const auto start = std::chrono::steady_clock::now();
        if (!RunFrozenPhonons(job, control, result, error))
            state.SkipWithError(error.toStdString().c_str());
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["threads"] = control.threads;
    // With 16 s on one thread and 2.5 s on 8, the line gives a speed-up of 6.40 and 0.80 x cores.
    // On a machine with one core both runs come here and nothing is printed.
    if (control.threads == 1)
        gOneCoreSeconds = seconds;
    else if (gOneCoreSeconds > 0.0)
        std::printf("frozen phonons, 16 configurations: speed-up %.2f on %d threads = %.2f x cores (target >= 0.7)\n",
                    gOneCoreSeconds / seconds, control.threads, gOneCoreSeconds / seconds / control.threads);
}

} // namespace

// The order of the arguments matters: 1 records the reference time that 0, meaning all cores,
// divides by.
BENCHMARK(BM_FrozenPhonons)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
