// Repaint of a crystal window's drawing with about 100 000 drawn atoms: the
// projected positions are made when the view changes (rotation below), never
// by a paint; the polyhedra are built once.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "crystal/model/AtomTypes.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"

namespace {

// SrTiO3, 27 x 27 x 27 cells drawn: 5 atoms a cell plus the copies on the far faces.
std::unique_ptr<TCrystal> DrawBenchCrystal(const QRect& rect)
{
    // QGuiApplication keeps references to argc and argv for its whole life, so they are static and
    // outlast this call.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object per process, so one is made only when none exists. The
    // static initialiser runs once, and later calls reuse the same object.
    static QGuiApplication* app = QGuiApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    (void)app;
    LoadCovalentRadii();
    // Group 221 puts Sr on one site of the cell, Ti on one and O on three, which makes the five
    // atoms; 27 x 27 x 27 cells hold 98 415 before the far faces are added.
    const QByteArray text = "SrTiO3\n221\n3.905 3.905 3.905 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n3 3\n"
                            "1 Sr 0 0 0 0.5 1\n2 Ti 0.5 0.5 0.5 0.4 1\n3 O 0.5 0.5 0 0.6 1\n"
                            "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n"
                            " 0 0 0 0\nx,y,z\n";
    // The record ends with this function while the crystal is handed on to the caller.
    TStructureFileRecord record(text, 0);
    auto x = std::make_unique<TCrystal>(&record);
    x->SetNumberOfUnitCells(27, 27, 27);
    x->SetDisplayRect(rect);
    x->FitDisplayRect(rect);
    x->RotateByMouse(12, 7, false);
    // Comes last, so that the positions are projected with the cell count, the fit and the
    // rotation set above.
    x->BuildModel();
    return x;
}

void PaintBench(benchmark::State& state, bool polyhedra, bool rotate)
{
    const QRect rect(0, 0, 1000, 800);
    auto x = DrawBenchCrystal(rect);
    if (polyhedra) {
        // Switched on and built ahead of the loop, so the timed passes only paint the polyhedra.
        x->showPolyhedra = true;
        x->BuildCoordinationShapes();
    }
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The turn adds up from pass to pass, and its new projection is timed together with the
        // painting. Without it every pass repaints the same view.
        if (rotate) {
            x->RotateByMouse(1, 0, false);
            x->BuildModel();
        }
        image.fill(Qt::white);
        // Made inside the loop so that its destructor ends the painting before the next pass fills
        // the image again.
        QPainter painter(&image);
        x->Draw(&painter);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["drawn_atoms"] = x->projectedAtomCount;
    ResetElementTables();
}

void BM_CrystalRepaint(benchmark::State& state) { PaintBench(state, false, false); }
void BM_CrystalRepaintWithPolyhedra(benchmark::State& state) { PaintBench(state, true, false); }
void BM_CrystalTurnAndRepaint(benchmark::State& state) { PaintBench(state, false, true); }

} // namespace

BENCHMARK(BM_CrystalRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrystalRepaintWithPolyhedra)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrystalTurnAndRepaint)->Unit(benchmark::kMillisecond);
