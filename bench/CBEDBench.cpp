// Bloch-wave CBED of SrTiO3 [001] as a user runs it: the CBED dialog's
// defaults (zone, x axis, disk, area, beams) with the thickness set to
// 200 A, OK, then the 'cbed' calculation on the cores of the affinity mask.
// Prints the seconds, the disk points and the beams (target: <= 20 s on 8
// cores), and the first progress report (the points start at once). Also one
// disk point by each of the two solutions of the Bloch-wave equations.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <atomic>
#include <complex>
#include <chrono>
#include <cstdio>
#include <memory>

#include "BenchCores.h"
#include "BenchGui.h"
#include "simulation/dialogs/CBEDParameterDialog.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/stemcbed/BlochWaveCBED.h"
#include "simulation/stemcbed/TCBEDSimulation.h"

namespace {

constexpr const char* kSrTiO3 = "SrTiO3 perovskite\n221\n3.905 3.905 3.905 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n3 3\n"
                                "1 Sr 0 0 0 0.5 1.0\n2 Ti 0.5 0.5 0.5 0.4 1.0\n3 O 0.5 0.5 0 0.6 1.0\n"
                                "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";

void BM_BlochWaveCBEDSrTiO3(benchmark::State& state)
{
    EnsureGuiApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SrTiO3.at"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(kSrTiO3) < 0) {
        state.SkipWithError("cannot write the structure file");
        return;
    }
    file.close();
    QString error;
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
    TSimulation* sim = doc ? doc->Simulation() : nullptr;
    if (!sim) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    sim->mCBEDParameters = std::make_shared<TCBEDParameters>(NewCBEDParameters(*sim));
    sim->mCBEDSelectedBeams = std::make_shared<std::vector<TCBEDBeam>>();
    {
        TCBEDParameterDialog dialog(*sim->mCBEDParameters, *sim->mSpecimen->sourceCrystal,
                                    *sim->mCBEDSelectedBeams, nullptr);
        dialog.findChild<QLineEdit*>(QStringLiteral("specimenThickness"))->setText(QStringLiteral("200"));
        dialog.accept();
    }
    const int threads = state.range(0) == 0 ? BenchCores() : int(state.range(0));
    sim->mRunControl.threads = threads;
    double seconds = 0, firstReport = -1;
    int points = 0, beams = 0;
    // The log lists every beam kept after the forbidden ones are dropped.
    sim->mRunControl.log = [&beams](const QString& text) { beams = 1 + int(text.count(QStringLiteral("F-Squared"))); };
    for (auto _ : state) {
        std::atomic<int> total{0};
        std::atomic<bool> reported{false};
        const auto start = std::chrono::steady_clock::now();
        sim->mRunControl.progress = [&](int done, int all) {
            total = all;
            if (done > 0 && !reported.exchange(true))
                firstReport = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        if (!sim->RunCBEDCommand(error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        points = total.load();
    }
    state.counters["seconds"] = seconds;
    state.counters["points"] = points;
    state.counters["beams"] = beams;
    std::printf("Bloch-wave CBED SrTiO3 [001], 200 A, dialog defaults, %d threads: %.1f s for %d disk points and %d "
                "beams, first progress after %.2f s (target <= 20 s on 8 cores)\n",
                threads, seconds, points, beams, firstReport);
}

// One disk point of copper [001] (200 kV, g-max 5 1/A, all beams strong): the amplitudes of
// the output beams by the matrix exponential the pattern uses (arg 0) and by
// the eigensystem and excitation solve (arg 1) and by the pattern's choice
// of the two (arg 2), at the thickness in A.
void BM_BlochWavePoint(benchmark::State& state)
{
    TCBEDCrystal copper;
    copper.cell.SetCell(3.615, 3.615, 3.615, 90, 90, 90);
    const double sites[4][3] = {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}};
    for (const auto& q : sites)
        copper.atoms.push_back({29, q[0], q[1], q[2], 1.0});
    TCBEDParameters p;
    for (int i = 0; i < 3; ++i) {
        p.zoneAxis[i] = p.surfaceNormal[i] = i == 2 ? 1 : 0;
        p.xAxisReflection[i] = i == 0 ? 2 : 0;
    }
    p.microscopeVoltage = 200;
    p.diskRadius = 3;
    p.diskRadiusInverseAngstrom = 0.2f;
    p.gMaxCalculation = 5.0f;
    p.strongBeamExcitation = 1e9f; // every beam strong: 85 beams
    p.specimenThickness = float(state.range(1));
    TCBEDBeamSet set;
    QString log, message;
    if (!BuildCBEDBeamSet(copper, p, {{0, 0, 0}}, set, log, message)) {
        state.SkipWithError(message.toStdString().c_str());
        return;
    }
    const double kt[3] = {0.05, -0.02, 0};
    std::vector<std::complex<double>> amplitudes;
    for (auto _ : state) {
        const bool ok = state.range(0) == 0
                            ? BlochWaveAmplitudesByPropagation(set, p, kt, set.outputBeams, amplitudes, message)
                        : state.range(0) == 1
                            ? BlochWaveAmplitudes(set, p, kt, set.outputBeams, amplitudes, message)
                            : BlochWaveAmplitudesFastest(set, p, kt, set.outputBeams, amplitudes, message);
        if (!ok) {
            state.SkipWithError(message.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(amplitudes.data());
    }
    state.counters["beams"] = set.n();
}

} // namespace

BENCHMARK(BM_BlochWavePoint)->ArgsProduct({{0, 1, 2}, {200, 2000, 10000}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlochWaveCBEDSrTiO3)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
