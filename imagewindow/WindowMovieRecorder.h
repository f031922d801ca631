#pragma once
// Records the stack an image window shows as an MPEG movie: a timer on the
// interface thread shows each image in turn and encodes a picture of the
// window. The movie's size is the first picture's; every later picture is
// scaled to it, so resizing the window mid-recording cannot feed the encoder
// a frame of another size. The recorder is a child of its window: closing
// the window ends the movie with the frames recorded so far (a complete
// file, with its end code).
#include <QObject>
#include <QSize>
#include <memory>

class QTimer;
class TImageWindow;
namespace tgt {
class VideoEncoder;
}

class TWindowMovieRecorder : public QObject {
    Q_OBJECT
public:
    // A frame whenever the interface thread is free: recording runs at the
    // speed of rendering and encoding, not at a fixed pace.
    static constexpr int kTickMilliseconds = 0;

    explicit TWindowMovieRecorder(TImageWindow* window);
    ~TWindowMovieRecorder() override;

    // Opens the movie (the suffix becomes ".mpg") and starts the timer.
    // False after a message: the window shows no stack image, the stack is
    // empty, or the encoder could not start.
    bool Start(const QString& path, int tickMilliseconds = kTickMilliseconds);
    bool IsRecording() const { return fRecording; }
    int FrameLimit() const { return fFrameLimit; }
    int FramesRecorded() const { return fFrameCounter; }
    QSize FrameSize() const { return fFrameSize; }
    QString FileName() const;

public slots:
    void recordNextVideoFrame();

private:
    // Flushes and closes the movie (idempotent).
    void Finish(const char* why);

    TImageWindow* fWindow = nullptr;
    std::unique_ptr<tgt::VideoEncoder> fEncoder;
    QTimer* fTimer = nullptr;
    QSize fFrameSize;
    QString fFileName;
    int fFrameCounter = 0;
    int fFrameLimit = 0;
    bool fRecording = false;
};
