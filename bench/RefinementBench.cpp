// One refinement trial's potential: one atom moved in SrTiO3 [001], 4 x 4 cells
// (80 atoms, 15.62 A square, 256 x 256 samples), updated from the accepted
// potential against the whole cell computed again; one slice per cell and the
// three-dimensional potential (64 planes, two slices); all cores (0) or one.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "image/FFTPlans.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace RefinementBench {

// Times one trial move of a single atom in two ways: updating the potential for that atom, or
// calculating the whole cell again. The supercell is written as text to a temporary file, opened
// as a simulation document and turned into a refinement simulation whose potentials are
// initialised before the loop starts. Both ways share this set-up and the loop, and differ in one
// call.
QByteArray SrTiO3Supercell(int n, bool threeD)
{
    const double a = 3.905;
    QByteArray text = "SrTiO3 supercell\n1\n";
    text += QByteArray::number(n * a, 'f', 6) + " " + QByteArray::number(n * a, 'f', 6) + " " +
            QByteArray::number(a, 'f', 6) + " 90 90 90\n4.2 0\n0 0 1\n";
    text += threeD ? "1 2 1 1 0\n" : "1 1 0 0 0\n";
    // Five atoms per cell, 5 x 4 x 4 = 80 for n = 4: the count has to agree with the lines written
    // by the loop below.
    text += QByteArray::number(5 * n * n) + " 3\n";
    auto line = [&](const char* type, double x, double y, double z, double B) {
        text += QByteArray(type) + " " + QByteArray::number(x, 'f', 6) + " " + QByteArray::number(y, 'f', 6) + " " +
                QByteArray::number(z, 'f', 6) + " " + QByteArray::number(B, 'f', 6) + " 1.0\n";
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Coordinates are fractions of the supercell, and h is half a cell: with n = 4, i = 1,
            // j = 2 puts Sr at (0.25, 0.5) and Ti at (0.375, 0.625). The height is one cell, so z
            // is not divided by n.
            const double x = double(i) / n, y = double(j) / n, h = 0.5 / n;
            line("1 Sr", x, y, 0.0, 0.5);
            line("2 Ti", x + h, y + h, 0.5, 0.4);
            line("3 O", x + h, y + h, 0.0, 0.6);
            line("3 O", x + h, y, 0.5, 0.6);
            line("3 O", x, y + h, 0.5, 0.6);
        }
    text += "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";
    return text;
}

// Members are destroyed in reverse order: the refinement goes before the document whose simulation
// it was built from, and the folder is removed last.
struct Document {
    QTemporaryDir dir;
    std::unique_ptr<TSimulationDocument> doc;
    std::unique_ptr<TRefinementSimulation> refinement;
};

std::unique_ptr<Document> Open(bool threeD, int threads)
{
    SetFFTPlanningRigor(FFTRigor::Measure);
    auto d = std::make_unique<Document>();
    const QString path = d->dir.filePath("sto.at");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(SrTiO3Supercell(4, threeD)) < 0)
        return nullptr;
    // Closing flushes the buffered text, so that the document reads a complete file.
    f.close();
    QString error;
    d->doc = TSimulationDocument::Open(path, error);
    if (!d->doc)
        return nullptr;
    d->refinement = std::make_unique<TRefinementSimulation>(*d->doc->Simulation());
    // Set before the potentials are initialised, so that they too are calculated with this thread
    // count.
    d->refinement->mRunControl.threads = threads;
    if (!d->refinement->InitialisePotentials(error))
        return nullptr;
    return d;
}

void Trial(benchmark::State& state, bool update)
{
    const bool threeD = state.range(0) != 0;
    auto d = Open(threeD, static_cast<int>(state.range(1)));
    if (!d) {
        state.SkipWithError("the SrTiO3 supercell could not be set up");
        return;
    }
    TRefinementSimulation& r = *d->refinement;
    QString error;
    double step = 0.002;
    for (auto _ : state) {
        bool ok;
        if (update) {
            ok = r.UpdatePotentialForAtom(TAtomChange{7, step, 0, 0, 0, 0}, error);
        } else {
            // Moves the atom in the specimen itself, so the shift stays for the next pass.
            r.Specimen().atoms[7].x += step;
            ok = r.CalculateNewPotential(error);
        }
        if (!ok) {
            state.SkipWithError(error.toStdString().c_str());
            break;
        }
        // The sign flips after each trial, so in the whole-cell case the shift of the atom runs
        // 0.002, 0, 0.002, 0 and does not grow with the number of iterations.
        step = -step;
        benchmark::DoNotOptimize(r.SlicePotentials().front().Data());
    }
    state.counters["width"] = r.SlicePotentials().front().Width();
    state.counters["slices"] = r.SlicesPerCell();
}

void UpdateForAtom(benchmark::State& state) { Trial(state, true); }
void WholeCell(benchmark::State& state) { Trial(state, false); }

} // namespace RefinementBench

// The arguments follow the name in the output: 1/0 is the three-dimensional potential on all
// cores.
BENCHMARK(RefinementBench::UpdateForAtom)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Name("RefinementTrialOneAtom/threeD,threads");
BENCHMARK(RefinementBench::WholeCell)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Name("RefinementTrialWholeCell/threeD,threads");
