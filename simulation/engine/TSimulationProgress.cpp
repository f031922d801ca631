// Progress of a simulation's long calculations: a count against a target,
// shown by the window layer's progress display or, without one, as percent
// lines in the log.
#include <cstdio>

#include "core/ProgressSeams.h"
#include "simulation/engine/TSimulation.h"

namespace TSimulationProgressHelpers {

int Percent(int count, int target)
{
    return target > 0 ? int(100.0 * count / target + 0.5) : 0;
}

} // namespace TSimulationProgressHelpers

void TSimulation::StartProgress(const char* title, int target)
{
    mProgressTarget = target;
    mProgressCount = 0;
    if (!fProgressSink) {
        std::unique_ptr<TProgressSink> sink = OpenProgressSink(title ? title : "");
        fProgressSink = std::move(sink);
    }
    if (fProgressSink)
        fProgressSink->SetProgress(0, title);
    fProgressStart = std::chrono::steady_clock::now();
    fProgressClock = true;
}

void TSimulation::BeginProgress(const char* title, int target)
{
    StartProgress(title, target);
}

void TSimulation::AdvanceProgress(int step, bool show, const char* text)
{
    mProgressCount += step;
    if (mRunControl.progress)
        mRunControl.progress(mProgressCount, mProgressTarget);
    if (fProgressSink) {
        fProgressSink->SetProgress(TSimulationProgressHelpers::Percent(mProgressCount, mProgressTarget), nullptr);
        return;
    }
    // A target of 0 has no percentage to show.
    if (!show || mProgressTarget <= 0 || !mRunControl.log)
        return;
    const double percent = double(mProgressCount) * 100.0 / double(mProgressTarget);
    char line[320];
    if (text && *text)
        std::snprintf(line, sizeof line, "%s  %.0f percent Completed\n", text, percent);
    else
        std::snprintf(line, sizeof line, "%.0f percent Completed\n", percent);
    mRunControl.log(QString::fromUtf8(line));
}

void TSimulation::EndProgress()
{
    mProgressCount = 0;
    fProgressSink.reset();
    if (fProgressClock) {
        mLastElapsedTime = std::int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - fProgressStart)
                                            .count());
        fProgressClock = false;
    }
}
