#pragma once
// The time of one script statement: a run with `repeats` of them less a run
// with none (the same set-up), divided by their number.
#include <benchmark/benchmark.h>

#include <QString>
#include <algorithm>
#include <chrono>

#include "script/interpreter/ScriptHarness.h"

inline void TimeScriptCalls(benchmark::State& state, const QString& with, const QString& without, int repeats)
{
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const TScriptRunCapture setup = RunScriptCapturing(without);
        const auto t1 = std::chrono::steady_clock::now();
        const TScriptRunCapture run = RunScriptCapturing(with);
        const auto t2 = std::chrono::steady_clock::now();
        if (!setup.completed || !run.completed || !run.alerts.isEmpty())
            state.SkipWithError("the script failed");
        const double seconds = std::chrono::duration<double>((t2 - t1) - (t1 - t0)).count();
        state.SetIterationTime(std::max(seconds, 0.0) / repeats);
    }
}
