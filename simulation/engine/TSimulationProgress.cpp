// Progress of a simulation's long calculations: a count against a target,
// shown by the one simulation progress dialog when the window layer shows
// it, else (when asked to show) as percent lines in the run's log, or in the
// log window when the run has no log of its own. Calculations
// that count for themselves report through ReportProgress.
#include <cstdio>

#include <QCoreApplication>
#include <QThread>

#include "core/Alerts.h"

#include "simulation/engine/SimulationProgress.h"
#include "simulation/engine/TSimulation.h"

namespace TSimulationProgressHelpers {

TSimulationProgressDisplay* ShownDisplay()
{
    TSimulationProgressDisplay* display = SimulationProgressDisplay();
    return display && display->IsShown() ? display : nullptr;
}

// A run without a log of its own (a script's calculation) writes into the
// log window, which lives on the interface thread.
void LogFromAnyThread(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        AppendToLog(text);
    else
        QMetaObject::invokeMethod(app, [text] { AppendToLog(text); }, Qt::QueuedConnection);
}

} // namespace TSimulationProgressHelpers

void LogLineFromAnyThread(const QString& text)
{
    TSimulationProgressHelpers::LogFromAnyThread(text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
}

using TSimulationProgressHelpers::ShownDisplay;

void TSimulation::SetProgressTitle(const char* title)
{
    if (TSimulationProgressDisplay* display = ShownDisplay())
        display->SetTitle(title);
}

void TSimulation::RestartProgressCount(const char* title, int target, bool begin)
{
    std::lock_guard<std::recursive_mutex> lock(fProgressLock);
    mProgressTarget = target;
    mProgressCount = 0;
    if (TSimulationProgressDisplay* display = ShownDisplay()) {
        if (begin)
            display->Begin(title, target);
        else
            display->Restart(title, target);
    }
    fProgressStart = std::chrono::steady_clock::now();
    fProgressClock = true;
}

void TSimulation::StartProgress(const char* title, int target) { RestartProgressCount(title, target, false); }

void TSimulation::BeginProgress(const char* title, int target) { RestartProgressCount(title, target, true); }

void TSimulation::AdvanceProgress(int step, bool show, const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(fProgressLock);
    mProgressCount += step;
    if (mRunControl.progress)
        mRunControl.progress(mProgressCount, mProgressTarget);
    if (TSimulationProgressDisplay* display = ShownDisplay()) {
        display->Advance(step, show, text);
        return;
    }
    // A target of 0 has no percentage to show.
    if (!show || mProgressTarget <= 0)
        return;
    const double percent = double(mProgressCount) * 100.0 / double(mProgressTarget);
    char line[320];
    if (text && *text)
        std::snprintf(line, sizeof line, "%s  %.0f percent Completed\n", text, percent);
    else
        std::snprintf(line, sizeof line, "%.0f percent Completed\n", percent);
    if (mRunControl.log)
        mRunControl.log(QString::fromUtf8(line));
    else
        TSimulationProgressHelpers::LogFromAnyThread(QString::fromUtf8(line));
}

void TSimulation::EndProgress()
{
    std::lock_guard<std::recursive_mutex> lock(fProgressLock);
    mProgressCount = 0;
    if (TSimulationProgressDisplay* display = SimulationProgressDisplay())
        display->Close();
    if (fProgressClock) {
        mLastElapsedTime = std::int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - fProgressStart)
                                            .count());
        fProgressClock = false;
    }
}

void TSimulation::ReportProgress(const char* title, int done, int total, bool begin, const char* text)
{
    std::lock_guard<std::recursive_mutex> lock(fProgressLock);
    // A new step (another total, a count from 0 or after a finished one)
    // restarts the count; a report that threads overtook is passed over.
    if (total != mProgressTarget || (done < mProgressCount && (done == 0 || mProgressCount >= total)))
        RestartProgressCount(title, total, begin);
    if (done > mProgressCount)
        AdvanceProgress(done - mProgressCount, true, text);
}

std::function<void(int, int)> TSimulation::ProgressReporter(const char* title, bool begin, const char* text)
{
    return [this, title, begin, text](int done, int total) {
        ReportProgress(title, done, total, begin, text);
        // The text stands from the start of the count.
        if (done == 0 && text && *text)
            if (TSimulationProgressDisplay* display = ShownDisplay())
                display->Advance(0, true, text);
    };
}
