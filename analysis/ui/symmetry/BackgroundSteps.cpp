#include "analysis/ui/symmetry/BackgroundSteps.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace background_steps {
constexpr int kQuietMs = 300;
}

bool RunStepsInBackground(QWidget* parent, const QString& title, int count, const std::function<void(int)>& step,
                          std::atomic<bool>& stop)
{
    std::atomic<int> done{0};
    QFuture<void> work = QtConcurrent::run([&] {
        for (int i = 0; i < count && !stop.load(); ++i) {
            step(i);
            done.store(i + 1);
        }
    });
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(work);
    QProgressDialog progress(title, QStringLiteral("Stop"), 0, std::max(count, 1), parent);
    progress.setWindowTitle(title);
    progress.setWindowModality(Qt::NonModal);
    progress.setMinimumDuration(background_steps::kQuietMs);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    QObject::connect(&progress, &QProgressDialog::canceled, [&stop] { stop.store(true); });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] { progress.setValue(done.load()); });
    tick.start(50);
    if (!work.isFinished())
        loop.exec();
    work.waitForFinished();
    tick.stop();
    progress.reset();
    return done.load() == count && !stop.load();
}
