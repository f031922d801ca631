#pragma once
// The movie of a refinement's progress window: grabs of the whole window,
// at most one per frame interval, written by the program's movie writer.
// Frames are grabbed on the interface thread whenever the window has shown
// something new; the last frame is always kept and the movie closed with
// its end code.
#include <QElapsedTimer>
#include <QString>
#include <memory>

class QWidget;
namespace tgt {
class VideoEncoder;
}

class TRefinementMovie {
public:
    TRefinementMovie();
    ~TRefinementMovie();

    // Opens the movie on path and records the window as its first frame.
    // A writer that cannot be made is told with its reason and skipped
    // (false): the run goes on without a movie.
    bool Open(const QString& path, QWidget* window, int secondsBetweenFrames);
    // A frame when force or more than the interval has passed since the last
    // one (an interval of 0: every call).
    void Frame(QWidget* window, bool force = false);
    // Drains the writer and closes the file (idempotent).
    void Close();

    bool IsOpen() const { return bool(fEncoder); }
    std::int64_t FrameCount() const { return fFrames; }
    QString FileName() const { return fFileName; }

private:
    std::unique_ptr<tgt::VideoEncoder> fEncoder;
    QElapsedTimer fClock;
    int fInterval = 1;
    std::int64_t fFrames = 0;
    QString fFileName;
};

// "<folder>/<name>_<stamp>.<suffix>": the run's log and movie files.
QString RefinementOutputPath(const QString& folder, const QString& name, const QString& stamp, const char* suffix);
