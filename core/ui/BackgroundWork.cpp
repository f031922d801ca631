/*
 * Runs one piece of work on its own thread and holds the calling thread here until it has ended.
 * The caller first polls in 2 ms sleeps for up to 400 ms, then opens a dialog whose timer reads
 * the counters every 50 ms. Both threads use this function's locals by reference, so the join must
 * come before the return.
 */
#include "core/ui/BackgroundWork.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <thread>

#include "core/ui/DialogRunner.h"

namespace BackgroundWorkParts {
// Quiet for this long before the progress window shows.
constexpr int kQuietMs = 400;
} // namespace BackgroundWorkParts

bool RunWithProgressWindow(QWidget* parent, const QString& title, const QString& text,
                           const std::function<bool(TWorkProgress&)>& work)
{
    TWorkProgress progress;
    std::atomic<bool> finished{false};
    bool result = false;
    std::thread worker([&] {
        result = work(progress);
        // Set last, after the result is stored; the result itself is read only after the join.
        finished = true;
    });
    QElapsedTimer quiet;
    quiet.start();
    while (!finished && quiet.elapsed() < BackgroundWorkParts::kQuietMs)
        QThread::msleep(2);
    if (!finished) {
        // Modal, so the document stays as it is while the work reads it.
        QProgressDialog dialog(text, QStringLiteral("Stop"), 0, 1000, parent);
        dialog.setObjectName(QStringLiteral("workProgress"));
        dialog.setWindowTitle(title);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setMinimumDuration(0);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        // Stop only raises the flag; the join below still waits for the work to end.
        QObject::connect(&dialog, &QProgressDialog::canceled, [&progress] { progress.stop = true; });
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
            // Read once, so the zero test and the division see the same total; 3 done of 8 sets
            // the bar to 375 of 1000.
            const int total = progress.total.load();
            if (total > 0)
                dialog.setValue(int(1000.0 * progress.done.load() / total));
            if (finished)
                dialog.done(QDialog::Accepted);
        });
        tick.start(50);
        // The work may have ended while the dialog was being built; if it ends later, the tick
        // closes the dialog.
        if (!finished)
            RunModalDialog(&dialog);
    }
    worker.join();
    return result;
}
