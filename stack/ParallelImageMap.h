#pragma once
// One item per image on the global thread pool, the caller waiting for all.
// With a progress handler installed (StackSeams.h) the caller keeps the
// interface alive, reports progress and stops taking new images once
// gStopCalculation is set (also when it is set while the progress display
// opens: then nothing is done); headless it simply blocks.
#include <QList>
#include <QString>
#include <functional>

class TImage;

// False when stopped before every image was done; the images done keep
// their change.
bool RunImageMap(const QList<TImage*>& images, const std::function<void(TImage&)>& op,
                 const QString& title = QString());

// Rebuilds, on the calling thread, the display of the images a window shows.
void RebuildShownImages(const QList<TImage*>& images);
