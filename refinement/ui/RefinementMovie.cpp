/*
 * Records a window as a movie: Open starts the encoder and takes the first frame, Frame adds more
 * at a limited rate, and Close finishes the file, also from the destructor.
 */
#include "refinement/ui/RefinementMovie.h"

#include <QDir>

#include <algorithm>

#include "core/Alerts.h"
#include "fileformats/movie/VideoEncoder.h"
#include "fileformats/ui/WidgetFrames.h"

TRefinementMovie::TRefinementMovie() = default;
TRefinementMovie::~TRefinementMovie() { Close(); }

bool TRefinementMovie::Open(const QString& path, QWidget* window, int secondsBetweenFrames)
{
    Close();
    fInterval = std::max(0, secondsBetweenFrames);
    fFrames = 0;
    try {
        fEncoder = std::make_unique<tgt::VideoEncoder>(path);
    } catch (const tgt::Exception& e) {
        // The run goes on; the user who asked for the movie learns it is not made.
        fEncoder.reset();
        ShowAlert(QStringLiteral("Failed to start the movie recorder\n%1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    fFileName = fEncoder->FileName();
    // Forced, since fClock may still be running from an earlier movie.
    Frame(window, true);
    return true;
}

void TRefinementMovie::Frame(QWidget* window, bool force)
{
    if (!fEncoder || !window)
        return;
    // With an interval of 5, a call at 5000 ms is skipped and one at 5001 ms records.
    if (!force && fClock.isValid() && fClock.elapsed() <= qint64(fInterval) * 1000)
        return;
    if (RecordWidgetFrame(*fEncoder, window))
        ++fFrames;
    // Restarted even when recording failed, so the next unforced try waits a full interval too.
    fClock.start();
}

void TRefinementMovie::Close()
{
    if (!fEncoder)
        return;
    // Frames the encoder still holds back must be written before it is destroyed.
    fEncoder->outputDelayedFrames();
    fEncoder.reset();
}

QString RefinementOutputPath(const QString& folder, const QString& name, const QString& stamp, const char* suffix)
{
    const QString file = QStringLiteral("%1_%2.%3").arg(name, stamp, QLatin1String(suffix));
    return folder.isEmpty() ? file : QDir(folder).filePath(file);
}
