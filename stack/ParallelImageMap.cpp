/*
 * Runs one operation per image on the thread pool, either blocking or, with a progress handler,
 * polling so that the interface stays alive and a stop can be noticed.
 */
#include "stack/ParallelImageMap.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <atomic>

#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"

bool RunImageMap(const QList<TImage*>& images, const std::function<void(TImage&)>& op, const QString& title)
{
    if (images.isEmpty())
        return true;
    QList<TImage*> items = images;
    std::atomic<int> done{0};
    auto one = [&op, &done](TImage*& image) {
        op(*image);
        done.fetch_add(1, std::memory_order_relaxed);
    };
    if (!HasStackProgressHandler()) {
        QtConcurrent::blockingMap(items, one);
        return true;
    }
    const int n = int(items.size());
    // Cleared first, or a stop left from an earlier calculation would end this one at once.
    gStopCalculation = false;
    ReportStackProgress(title, 0, n);
    // A stop pressed while the progress window opened starts nothing.
    ProcessEvents();
    if (gStopCalculation) {
        ReportStackProgress(title, n, n);
        return false;
    }
    QFuture<void> future = QtConcurrent::map(items, one);
    while (!future.isFinished()) {
        ProcessEvents();
        ReportStackProgress(title, future.progressValue(), n);
        // Cancelling only keeps further images from starting; those already running finish and are
        // counted in done.
        if (gStopCalculation)
            future.cancel();
        QThread::msleep(10);
    }
    // The workers hold references to op, done and items, so the function must not return before
    // they end.
    future.waitForFinished();
    ReportStackProgress(title, n, n);
    // A stop that came after the last image leaves nothing undone.
    return done.load() == n;
}

void RebuildShownImages(const QList<TImage*>& images)
{
    for (TImage* image : images)
        if (image->GetWindow())
            image->RebuildDisplay(true);
}
