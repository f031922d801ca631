// Built-ins called from a script against the same kernels called directly in
// C++ in the same run, on 4096 x 4096 images.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakSearch.h"
#include "script/interpreter/ScriptHarness.h"
#include "script/interpreter/ScriptWindowTags.h"
#include "script/interpreter/TScriptVariable.h"

namespace script_builtins_bench {

constexpr int kBuiltinsBenchSide = 4096;

// ------------------------------------------------------------------ peak search

// Spots of sigma 2 px every 16 px on a gentle slope: about 65000 peaks.
TImage* PeakSearchImage()
{
    static std::unique_ptr<TImage> image = [] {
        const int n = kBuiltinsBenchSide;
        auto im = std::make_unique<TImage>(n, n, kPixelFloat32);
        std::vector<float> row(16);
        for (int k = 0; k < 16; ++k)
            row[std::size_t(k)] = float(std::exp(-(k - 8) * (k - 8) / 8.0));
        float* d = im->GetArray()->Data();
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                d[std::size_t(y) * n + x] = 100.0f * row[std::size_t(x % 16)] * row[std::size_t(y % 16)] + 0.001f * x;
        return im;
    }();
    return image.get();
}

bool BindBenchImage(const QByteArray& tag, TScriptVariable& variable)
{
    if (tag.toUpper() != "A1")
        return false;
    variable.ReferenceImage(PeakSearchImage());
    return true;
}

constexpr int kPeakSearchRepeats = 4;

QString PeakSearchScript(int repeats)
{
    return QStringLiteral("int k\nimage p\nfor (k = 0; k < %1; k++) p = findpeaks(A1, 50, 0, 3)\n").arg(repeats);
}

// One findpeaks on an image in no window (the peaks come back as a table): a
// run with the calls less a run without, divided by their number.
void BM_ScriptFindPeaks(benchmark::State& state)
{
    PeakSearchImage();
    SetScriptWindowTagBinder(BindBenchImage);
    const QString with = PeakSearchScript(kPeakSearchRepeats);
    const QString without = PeakSearchScript(0);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const TScriptRunCapture setup = RunScriptCapturing(without);
        const auto t1 = std::chrono::steady_clock::now();
        const TScriptRunCapture run = RunScriptCapturing(with);
        const auto t2 = std::chrono::steady_clock::now();
        if (!setup.completed || !run.completed || !run.alerts.isEmpty())
            state.SkipWithError("the script failed");
        const double seconds = std::chrono::duration<double>((t2 - t1) - (t1 - t0)).count();
        state.SetIterationTime(std::max(seconds, 0.0) / kPeakSearchRepeats);
    }
    SetScriptWindowTagBinder(nullptr);
}

// The same search directly: minimum and maximum, the search, the table.
void BM_DirectFindPeaks(benchmark::State& state)
{
    TImage* image = PeakSearchImage();
    TArray& a = *image->GetArray();
    for (auto _ : state) {
        TPeakFindParameters p;
        benchmark::DoNotOptimize(a.GetMinimum());
        p.upperThreshold = a.GetMaximum();
        p.lowerThreshold = 50.0f;
        p.cmRadius = 3;
        std::vector<TPeak> peaks;
        FindPeaksInArray(a, p, nullptr, peaks);
        TImage table(3, int(peaks.size()), kPixelFloat32);
        float* d = table.GetArray()->Data();
        for (std::size_t m = 0; m < peaks.size(); ++m) {
            d[3 * m] = float(peaks[m].x);
            d[3 * m + 1] = float(peaks[m].y);
            d[3 * m + 2] = peaks[m].value;
        }
        benchmark::DoNotOptimize(d);
    }
}

} // namespace script_builtins_bench

BENCHMARK(script_builtins_bench::BM_ScriptFindPeaks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(script_builtins_bench::BM_DirectFindPeaks)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
