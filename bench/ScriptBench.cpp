// The script interpreter: a scalar loop, and a whole-image expression against
// the same array calls made directly in C++ in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "image/TArray.h"
#include "image/TImage.h"
#include "ScriptCallTiming.h"
#include "script/interpreter/ScriptHarness.h"

namespace {

// Sum of i for 10^7 iterations (the limit is 1 s on one thread).
void BM_ScriptScalarLoop(benchmark::State& state)
{
    const QString script = QStringLiteral("int i\nnumber s = 0\nfor (i = 0; i < 10000000; i++) s = s + i;\n");
    for (auto _ : state) {
        const TScriptRunCapture run = RunScriptCapturing(script);
        if (!run.completed || !run.alerts.isEmpty())
            state.SkipWithError("the script failed");
    }
}

constexpr int kScriptBenchSide = 4096;
constexpr int kScriptBenchRepeats = 16;

QString ScriptImageExpressionText(int repeats)
{
    return QStringLiteral("image a(%1, %1) = irow\nimage b(%1, %1) = icol\nimage c(%1, %1)\n"
                          "int k\nfor (k = 0; k < %2; k++) c = a*b + 2\n")
        .arg(kScriptBenchSide)
        .arg(repeats);
}

// One c = a*b + 2 on 4096 x 4096 images.
void BM_ScriptImageExpression(benchmark::State& state)
{
    TimeScriptCalls(state, ScriptImageExpressionText(kScriptBenchRepeats), ScriptImageExpressionText(0),
                    kScriptBenchRepeats);
}

// The same expression as direct array calls: a copy of a, the product with
// b, the sum with 2, and the result stored in c.
void BM_DirectImageExpression(benchmark::State& state)
{
    const int n = kScriptBenchSide;
    TImage a(n, n, kPixelFloat32), b(n, n, kPixelFloat32), c(n, n, kPixelFloat32);
    float* pa = a.GetArray()->Data();
    float* pb = b.GetArray()->Data();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            pa[std::size_t(y) * n + x] = float(y);
            pb[std::size_t(y) * n + x] = float(x);
        }
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kScriptBenchRepeats; ++k) {
            TArray t(*a.GetArray());
            t *= *b.GetArray();
            t += 2.0f;
            c.GetArray()->Swap(t);
        }
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(c.GetArray()->Data());
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count() / kScriptBenchRepeats);
    }
}

} // namespace

BENCHMARK(BM_ScriptScalarLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScriptImageExpression)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_DirectImageExpression)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
