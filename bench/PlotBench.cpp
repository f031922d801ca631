// Painting a curve of a million points into a 1000-pixel-wide picture (the
// target is 10 ms per paint), a thousand curves of a thousand points, and the
// decimation alone.
#include "plots/CurveDecimation.h"
#include "plots/PlotData.h"
#include "plots/PlotPainter.h"

#include "BenchGui.h"
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

TPlotData MillionPointCurve(int graphStyle)
{
    const int n = 1000000;
    TPlotData d;
    d.Reset(1, n);
    for (int i = 0; i < n; ++i) {
        d.X(0)[i] = float(i) * 0.001f;
        d.Y(0)[i] = std::sin(0.00002f * float(i)) + 0.1f * std::sin(0.37f * float(i));
    }
    SetAllGraphStyles(d, graphStyle);
    AssignCurveColors(d);
    ComputeExtremes(d);
    FitShownRanges(d);
    return d;
}


// Paints the plot into a picture of the size once per iteration.
void PaintEachIteration(benchmark::State& state, const TPlotData& d, QSize size, std::int64_t points)
{
    QImage picture(size, QImage::Format_RGB32);
    TPlotPaintOptions options;
    for (auto _ : state) {
        QPainter painter(&picture);
        PaintPlot(painter, size, d, options);
        painter.end();
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetItemsProcessed(state.iterations() * points);
}

void PaintMillionPoints(benchmark::State& state)
{
    EnsureGuiApplication();
    PaintEachIteration(state, MillionPointCurve(int(state.range(0))), QSize(1000, 600), 1000000);
}
BENCHMARK(PaintMillionPoints)->Arg(kGraphLine)->Arg(kGraphFilled)->Arg(kGraphPointsLine)->Unit(benchmark::kMillisecond);

// View > Line Plot(s) of a 1024 x 1024 image: 1024 curves of 1024 points in
// a 600 x 400 window (each curve denser than the frame's columns).
void PaintEveryRowOfAnImage(benchmark::State& state)
{
    EnsureGuiApplication();
    const int rows = 1024, columns = 1024;
    TPlotData d;
    d.Reset(rows, columns);
    for (int k = 0; k < rows; ++k)
        for (int i = 0; i < columns; ++i) {
            d.X(k)[i] = float(i);
            d.Y(k)[i] = std::sin(0.3f * float(i) + 0.01f * float(k)) + 0.2f * std::sin(2.1f * float(i * k));
        }
    SetAllGraphStyles(d, kGraphLine);
    AssignCurveColors(d);
    ComputeExtremes(d);
    FitShownRanges(d);
    PaintEachIteration(state, d, QSize(600, 400), std::int64_t(rows) * columns);
}
BENCHMARK(PaintEveryRowOfAnImage)->Unit(benchmark::kMillisecond);

void DecimateMillionPoints(benchmark::State& state)
{
    const TPlotData d = MillionPointCurve(kGraphLine);
    for (auto _ : state) {
        std::vector<int> keep = DecimateCurve(d.X(0), d.Y(0), d.width, 1000.0 / 1000.0, 0.0, 0, 999);
        benchmark::DoNotOptimize(keep.data());
    }
}
BENCHMARK(DecimateMillionPoints)->Unit(benchmark::kMillisecond);

} // namespace
