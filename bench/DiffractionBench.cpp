// Kinematical patterns: the reflection table with its structure factors, the zone-axis
// turn and the painting of a Si [110] SAD pattern; a table of about 1e5 reflections
// built and ordered by |g|.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <numeric>
#include <vector>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/AngleSearch.h"
#include "diffraction/ReciprocalSpaceList.h"
#include "diffraction/ShellOrdering.h"
#include "diffraction/ui/TReciprocalSpaceTable.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

#include "BenchGui.h"

namespace {

struct TBenchCrystal {
    std::unique_ptr<TStructureFileRecord> record;
    std::unique_ptr<TCrystal> crystal;
};

TBenchCrystal CubicBenchCrystal(double a, int group, const char* atomLine)
{
    QByteArray text = "Bench cell\n" + QByteArray::number(group) + "\n";
    for (int i = 0; i < 3; ++i)
        text += QByteArray::number(a, 'f', 6) + " ";
    text += "90 90 90\n2.0 0\n1 1 0\n1 1 0 0 0\n1 1\n" + QByteArray(atomLine) +
            "\nCM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";
    TBenchCrystal out;
    out.record = std::make_unique<TStructureFileRecord>(false);
    if (out.record->ReadAtFile(text))
        out.crystal = std::make_unique<TCrystal>(out.record.get());
    return out;
}

// Si [110] with every reflection to 3 1/A: table, structure factors, turn and painting.
void BM_SiliconKinematicalPattern110(benchmark::State& state)
{
    EnsureGuiApplication();
    auto si = CubicBenchCrystal(5.4307, 227, "1 Si 0 0 0 0.5 1.0");
    if (!si.crystal) {
        state.SkipWithError("no crystal");
        return;
    }
    si.crystal->LoadScatteringFactors();
    QImage image(768, 768, QImage::Format_RGB32);
    const double zone[4] = {1, 1, 0, 0};
    for (auto _ : state) {
        TRecipLattice lattice(si.crystal.get(), TRecipLattice::kSAD, false);
        lattice.SetMaxGVector(3.0f, nullptr);
        lattice.SetZoneAxis(zone);
        lattice.indexDiffractionSpots = true;
        lattice.SetRect(0, 0, image.width(), image.height());
        image.fill(Qt::white);
        QPainter painter(&image);
        lattice.Draw(&painter);
        painter.end();
        benchmark::DoNotOptimize(lattice.reflections.data());
    }
}
BENCHMARK(BM_SiliconKinematicalPattern110)->Unit(benchmark::kMillisecond)->UseRealTime();

// About 1e5 reflections (47^3) of a cubic crystal, built and ordered by |g|.
void BM_ReflectionTable1e5(benchmark::State& state)
{
    auto cu = CubicBenchCrystal(4.0, 1, "1 Cu 0 0 0 0.5 1.0");
    if (!cu.crystal) {
        state.SkipWithError("no crystal");
        return;
    }
    cu.crystal->LoadScatteringFactors();
    for (auto _ : state) {
        TRecipLattice lattice(cu.crystal.get(), TRecipLattice::kSAD, false);
        lattice.SetMaxGVector(5.6f, nullptr);
        // A table view orders row numbers by the key, not the records.
        const std::vector<TReflection>& table = lattice.reflections;
        std::vector<int> rows(table.size());
        std::iota(rows.begin(), rows.end(), 0);
        ShellOrder(rows, [&table](int a, int b) { return table[size_t(a)].g > table[size_t(b)].g; });
        state.counters["reflections"] = double(rows.size());
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ReflectionTable1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reflection-pair search by angle over the first 1000 reflections of Si (every
// pair, so every zone axis they span), with an angle that no pair makes so that the
// search never stops early.
struct TBenchDocument {
    QTemporaryDir dir;
    std::unique_ptr<TSimulationDocument> doc;
    QString error;
};

// A one-atom cubic structure as a simulation document: Si (Fd-3m, a = 5.4307 A) by default.
std::unique_ptr<TBenchDocument> SiliconDocument(const char* groupAndCell = "227\n5.4307 5.4307 5.4307")
{
    auto out = std::make_unique<TBenchDocument>();
    const QString path = out->dir.filePath(QStringLiteral("Si.at"));
    QFile file(path);
    const QByteArray text = "Silicon\n" + QByteArray(groupAndCell) +
                            " 90 90 90\n2.0 0\n1 1 0\n1 1 0 0 0\n1 1\n"
                            "1 Si 0 0 0 0.5 1.0\nCM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        out->error = QStringLiteral("cannot write the structure file");
        return out;
    }
    file.close();
    out->doc = TSimulationDocument::Open(path, out->error);
    return out;
}

void BM_AngleSearchSiliconAllPairs(benchmark::State& state)
{
    auto si = SiliconDocument();
    if (!si->doc) {
        state.SkipWithError(si->error.toLatin1().constData());
        return;
    }
    const TSpecimen& specimen = *si->doc->Specimen();
    const TCrystal& crystal = specimen.sourceCrystal ? *specimen.sourceCrystal : *si->doc->Crystal();
    TAngleSearchSettings settings;
    settings.angle = 0.3;
    settings.angleToletanse = 0.1;
    for (auto _ : state) {
        auto matches = FindReflectionPairsByAngle(crystal, specimen, settings);
        benchmark::DoNotOptimize(matches.data());
    }
}
BENCHMARK(BM_AngleSearchSiliconAllPairs)->Unit(benchmark::kMillisecond)->UseRealTime();

// "Reciprocal Space Info..." of a primitive cubic cell (a = 12 A, one Si atom) to
// g = 2.5 1/A: 1.1e5 reflections out of an index box of 2.3e5 triples, listed with
// |F| and extinction distances and ordered by |g| (on all cores); and of Si to
// g = 9 1/A (an index box of 9e5 triples, 5.7e4 allowed).
bool BuildBenchList(benchmark::State& state, const TBenchDocument& doc, float gMax, TReciprocalSpaceList& list)
{
    const TSpecimen& specimen = *doc.doc->Specimen();
    const TCrystal& crystal = specimen.sourceCrystal ? *specimen.sourceCrystal : *doc.doc->Crystal();
    QString error;
    if (!list.Build(crystal, specimen, 300.0f, gMax, error)) {
        state.SkipWithError(error.toLatin1().constData());
        return false;
    }
    return true;
}

void BM_ReciprocalSpaceList(benchmark::State& state, const char* groupAndCell, float gMax)
{
    auto doc = SiliconDocument(groupAndCell);
    if (!doc->doc) {
        state.SkipWithError(doc->error.toLatin1().constData());
        return;
    }
    size_t rows = 0;
    for (auto _ : state) {
        TReciprocalSpaceList list;
        if (!BuildBenchList(state, *doc, gMax, list))
            return;
        rows = list.Entries().size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK_CAPTURE(BM_ReciprocalSpaceList, PrimitiveCubic1e5, "1\n12 12 12", 2.5f)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReciprocalSpaceList, SiliconTo9, "227\n5.4307 5.4307 5.4307", 9.0f)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A click on the S.F. header and then on the g header of the 1.1e5-row table: the
// rows re-ordered by |F| (equal values exchanged, so the many equal |F| of the
// one-atom cell walk far) and back by |g|.
// The 1.1e5 reflections of the primitive cell in list (the document kept alive); null,
// the benchmark skipped, when they cannot be listed.
std::unique_ptr<TBenchDocument> PrimitiveCubicList(benchmark::State& state, TReciprocalSpaceList& list)
{
    auto doc = SiliconDocument("1\n12 12 12");
    if (!doc->doc || !BuildBenchList(state, *doc, 2.5f, list)) {
        state.SkipWithError("no list");
        return nullptr;
    }
    return doc;
}

void BM_ReciprocalSpaceListResorted1e5(benchmark::State& state)
{
    TReciprocalSpaceList list;
    auto doc = PrimitiveCubicList(state, list);
    if (!doc)
        return;
    for (auto _ : state) {
        list.ColumnSelected(2);
        list.ColumnSelected(1);
    }
}
BENCHMARK(BM_ReciprocalSpaceListResorted1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 1.1e5-row list shown in its table window.
void BM_ReciprocalSpaceTableShown1e5(benchmark::State& state)
{
    EnsureGuiApplication();
    TReciprocalSpaceList list;
    auto doc = PrimitiveCubicList(state, list);
    if (!doc)
        return;
    for (auto _ : state) {
        TReciprocalSpaceTable table(list);
        table.show();
        QCoreApplication::processEvents();
    }
    state.counters["rows"] = double(list.Entries().size());
}
BENCHMARK(BM_ReciprocalSpaceTableShown1e5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
