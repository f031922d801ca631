/*
 * Turns the stack shown in a window into a movie by stepping through its images and encoding a
 * rendering of the window for each. Start checks the stack, opens the encoder, shows image 0 to
 * learn the frame size and starts a timer. Each timeout then records one frame, until the limit is
 * reached or the stack is no longer shown. Finish stops the timer and closes the encoder;
 * fRecording guards both it and the timer slot.
 */
#include "imagewindow/WindowMovieRecorder.h"

#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/movie/VideoEncoder.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace window_movie_recorder {

TImageStack* ShownStack(TImageWindow* window)
{
    // Looked up afresh for every frame, because the window may have been given another image since
    // the last one.
    TImage* image = window ? window->Image() : nullptr;
    if (!image || image->GetType() != TStackImage::kStackImageKind)
        return nullptr;
    return image->GetOwningStack();
}

// Shows stack image `index` in the window and repaints it.
bool ShowFrame(TImageWindow* window, TImageStack* stack, int index)
{
    stack->SetCurrentImage(index);
    // The index is read back because the stack may have shrunk since the count was taken; a
    // mismatch ends the recording.
    if (stack->GetCurrentIndex() != index || !stack->GetCurrentImage())
        return false;
    stack->Display();
    window->update();
    return true;
}

} // namespace window_movie_recorder

TWindowMovieRecorder::TWindowMovieRecorder(TImageWindow* window) : QObject(window), fWindow(window) {}

// Finish must not use fWindow: when the window deletes its children, its TImageWindow part has
// already been destroyed.
TWindowMovieRecorder::~TWindowMovieRecorder() { Finish("Stopping: the window closed\n"); }

QString TWindowMovieRecorder::FileName() const { return fFileName; }

bool TWindowMovieRecorder::Start(const QString& path, int tickMilliseconds)
{
    using namespace window_movie_recorder;
    if (fRecording) {
        ShowAlert(QStringLiteral("A movie of this window is being recorded already"));
        return false;
    }
    TImageStack* stack = ShownStack(fWindow);
    if (!stack) {
        ShowAlert(QStringLiteral("Only a window showing an image of a stack can record a movie"));
        return false;
    }
    const int count = stack->GetCount();
    if (count < 1) {
        ShowAlert(QStringLiteral("The stack holds no images: there is no movie to record"));
        return false;
    }
    try {
        fEncoder = std::make_unique<tgt::VideoEncoder>(path, AV_CODEC_ID_MPEG2VIDEO);
    } catch (const tgt::Exception& e) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Video Export Failed"),
                        QStringLiteral("Failed to initialize video export:\n%1").arg(QString::fromUtf8(e.what())),
                        QMessageBox::Ok);
        RunModalDialog(&box);
        return false;
    }
    fFileName = fEncoder->FileName();
    ProcessEvents();
    // Fixed at the start: a stack of 12 images gives frames 0 to 11, and images added later are
    // not recorded.
    fFrameLimit = count;
    if (!ShowFrame(fWindow, stack, 0)) {
        fEncoder.reset();
        ShowAlert(QStringLiteral("The first image of the stack cannot be shown"));
        return false;
    }
    QImage first;
    // This rendering only sets the movie's size. The counter stays at 0, so the first timeout
    // shows and encodes image 0 again.
    fWindow->RenderToImage(&first);
    fFrameSize = first.size();
    fFrameCounter = 0;
    AppendToLog("Starting video recorder\n");
    if (first.isNull() || !fEncoder->initCodec(fFrameSize.width(), fFrameSize.height())) {
        fEncoder.reset();
        ShowAlert("Failed to start the movie recorder\n");
        return false;
    }
    // Set only once the encoder has accepted the size. The failures above leave it false, so Start
    // can be called again.
    fRecording = true;
    fTimer = new QTimer(this);
    connect(fTimer, &QTimer::timeout, this, &TWindowMovieRecorder::recordNextVideoFrame);
    fTimer->start(std::max(0, tickMilliseconds));
    return true;
}

void TWindowMovieRecorder::recordNextVideoFrame()
{
    using namespace window_movie_recorder;
    if (!fRecording)
        return;
    TImageStack* stack = ShownStack(fWindow);
    if (!stack || !ShowFrame(fWindow, stack, fFrameCounter)) {
        Finish("Stopping: the stack is no longer shown\n");
        return;
    }
    // Handling events can delete this recorder. The guard has to be tested before fRecording,
    // since reading a member of a deleted object is undefined.
    const QPointer<TWindowMovieRecorder> self(this);
    ProcessEvents();
    if (!self || !fRecording) // the events may have closed the window
        return;
    AppendToLog(QStringLiteral("Recording frame # %1\n").arg(fFrameCounter));
    QImage picture;
    fWindow->RenderToImage(&picture);
    if (!picture.isNull()) {
        // Always the first frame's size, whatever the window did since.
        if (picture.size() != fFrameSize)
            picture = picture.scaled(fFrameSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        fEncoder->encodePicture(picture.convertToFormat(QImage::Format_RGB32));
    }
    ++fFrameCounter;
    // The counter has already moved on: with a limit of 3, frame 2 raises it to 3 and ends the
    // movie.
    if (fFrameCounter >= fFrameLimit) {
        AppendToLog("Reached the number of frames to record\n");
        Finish("Stopping\n");
    }
}

void TWindowMovieRecorder::Finish(const char* why)
{
    if (!fRecording)
        return;
    fRecording = false;
    if (fTimer) {
        fTimer->stop();
        delete fTimer;
        fTimer = nullptr;
    }
    AppendToLog(why);
    if (fEncoder) {
        // Frames the encoder still holds back are written before it is destroyed; otherwise the
        // end of the movie would be lost.
        fEncoder->outputDelayedFrames();
        fEncoder.reset(); // writes the end code and closes the file
    }
}
