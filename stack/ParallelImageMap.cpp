#include "stack/ParallelImageMap.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "image/TImage.h"
#include "stack/StackSeams.h"

bool RunImageMap(const QList<TImage*>& images, const std::function<void(TImage&)>& op, const QString& title)
{
    if (images.isEmpty())
        return true;
    QList<TImage*> items = images;
    auto one = [&op](TImage*& image) { op(*image); };
    if (!HasStackProgressHandler()) {
        QtConcurrent::blockingMap(items, one);
        return true;
    }
    const int n = int(items.size());
    gStopCalculation = false;
    ReportStackProgress(title, 0, n);
    QFuture<void> future = QtConcurrent::map(items, one);
    while (!future.isFinished()) {
        ProcessEvents();
        ReportStackProgress(title, future.progressValue(), n);
        if (gStopCalculation)
            future.cancel();
        QThread::msleep(10);
    }
    future.waitForFinished();
    ReportStackProgress(title, n, n);
    return !future.isCanceled();
}

void RebuildShownImages(const QList<TImage*>& images)
{
    for (TImage* image : images)
        if (image->GetWindow())
            image->RebuildDisplay(true);
}
