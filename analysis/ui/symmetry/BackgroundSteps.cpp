/*
 * Runs work on a thread pool thread while a nested event loop keeps the interface alive and a
 * timer copies the progress into a dialog. Counted steps are wrapped into one such piece of work
 * that tests the stop flag before each step. TBackgroundRun adds the busy flag and the delayed
 * close on top. Since events are handled during a run, the caller's window can receive commands
 * and close requests before the call returns.
 */
#include "analysis/ui/symmetry/BackgroundSteps.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace background_steps {
constexpr int kQuietMs = 300;
}

bool RunInBackground(QWidget* parent, const QString& title, const std::function<void()>& work, int maximum,
                     const std::function<int()>& value, std::atomic<bool>& stop, bool modal)
{
    QFuture<void> future = QtConcurrent::run(work);
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    QProgressDialog progress(title, QStringLiteral("Stop"), 0, std::max(maximum, 1), parent);
    progress.setWindowTitle(title);
    progress.setWindowModality(modal ? Qt::ApplicationModal : Qt::NonModal);
    // A modal run shows at once: nothing else may be touched meanwhile.
    progress.setMinimumDuration(modal ? 0 : background_steps::kQuietMs);
    // Without these two settings the dialog would reset and hide itself as soon as the bar reached
    // its maximum, even with work still going on.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    if (modal)
        progress.show();
    QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop.store(true); });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(std::min(value(), maximum)); });
    tick.start(50);
    // The finished signal may already have been handled while the dialog was set up; a quit sent
    // before exec is lost, and the loop would then wait forever.
    if (!future.isFinished())
        loop.exec();
    // The work refers to objects of the callers' stack frames, so it must have ended before this
    // returns.
    future.waitForFinished();
    tick.stop();
    progress.reset();
    return !stop.load();
}

bool RunStepsInBackground(QWidget* parent, const QString& title, int count, const std::function<void(int)>& step,
                          std::atomic<bool>& stop)
{
    return RunStepsInBackground(parent, title, count, count, [&step](int i) { step(i); return 1; }, stop);
}

bool RunStepsInBackground(QWidget* parent, const QString& title, int count, int maximum,
                          const std::function<int(int)>& step, std::atomic<bool>& stop)
{
    std::atomic<int> done{0}, bar{0};
    auto work = [&] {
        for (int i = 0; i < count && !stop.load(); ++i) {
            // The bar and the step count are separate: two steps returning 3 and 2 put the bar at
            // 5 while done is 2.
            bar.fetch_add(step(i));
            done.store(i + 1);
        }
    };
    const bool finished = RunInBackground(parent, title, work, maximum, [&] { return bar.load(); }, stop);
    return finished && done.load() == count;
}

bool TBackgroundRun::Run(QWidget* window, const QString& title, int count, const std::function<void(int)>& step)
{
    return Run(window, title, count, count, [&step](int i) { step(i); return 1; });
}

bool TBackgroundRun::Run(QWidget* window, const QString& title, int count, int maximum,
                         const std::function<int(int)>& step)
{
    if (fBusy)
        return false;
    fBusy = true;
    // A stop left over from an earlier run would otherwise end this one before its first step.
    fStop.store(false);
    const bool done = RunStepsInBackground(window, title, count, maximum, step, fStop);
    fBusy = false;
    if (fCloseWhenDone) {
        fCloseWhenDone = false;
        // The close waits for the event loop, so the caller's code after Run finishes first; the
        // false return tells it not to go on, even if every step ran.
        QTimer::singleShot(0, window, &QWidget::close);
        return false;
    }
    return done;
}

bool TBackgroundRun::PutOffClose(QCloseEvent* event)
{
    if (!fBusy)
        return false;
    fStop.store(true);
    fCloseWhenDone = true;
    event->ignore();
    return true;
}
