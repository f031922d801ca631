#pragma once
// The images of an aligned series, one at a time, so that the registration
// can be checked: step back and forth, play them as a loop, save them beside
// the series files, export them as raw files of a chosen pixel type, and
// record them as an MPEG movie. Opened by Align Image Series and by the
// focal-series reconstructions. The window owns its images (its image view
// holds them) and a copy of the series record.
//
// The play loop and a movie recording share the window's timer: one runs at
// a time (starting a movie stops the loop; the loop cannot start while a
// movie records), so the shown index stays within the series. Closing the
// window during a recording ends the movie with the frames recorded so far.
// Interface thread only.
#include <memory>
#include <vector>

#include <QImage>

#include "app/window/TWindow.h"
#include "fileformats/open/TIERecord.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class TImage;
class TImageWidget;
namespace tgt {
class VideoEncoder;
}

class TAlignedImagesWindow : public TWindow {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'AlIm';
    static constexpr int kViewSize = 740;

    // Takes the images (the series command).
    TAlignedImagesWindow(const TIERecord& record, std::vector<std::unique_ptr<TImage>> images);
    // Shows copies of the images (the reconstructions, which keep theirs).
    TAlignedImagesWindow(const TIERecord& record, const std::vector<const TImage*>& images);
    ~TAlignedImagesWindow() override;

    int ImageCount() const { return int(fImages.size()); }
    int CurrentIndex() const { return fIndex; }
    TImage* CurrentImage() const;
    const TIERecord& Record() const { return fRecord; }
    TImageWidget* ImageView() const { return fView; }
    bool IsPlaying() const { return fActivity == Activity::Playing; }
    bool IsRecording() const { return fActivity == Activity::Recording; }
    int RecordedFrames() const { return fRecordedFrames; }

    // The current image drawn to fill the view's size, rounded down to even
    // width and height (a movie frame).
    QImage RenderCurrentImage() const;
    QPixmap* GrabContents() override; // the caller owns the pixmap

    // Starts recording every image as a movie frame into the file (the
    // suffix becomes ".mpg"); false after a message when the encoder fails.
    bool StartMovieRecording(const QString& file);

public slots:
    void nextImage();
    void loopImage();
    void previousImage();
    void playLoop();
    void saveImages();
    void exportImages();
    void createMovie();
    void recordNextVideoFrame();

private:
    enum class Activity { Idle, Playing, Recording };

    void BuildForm();
    void Finish();
    void ShowIndex(int index);
    void UpdateButtons();
    void StopTimer();
    void EndRecording();

    TIERecord fRecord;
    std::vector<TImage*> fImages; // owned by the view
    TImageWidget* fView = nullptr;
    QPushButton* fPrevious = nullptr;
    QPushButton* fNext = nullptr;
    QPushButton* fPlay = nullptr;
    QPushButton* fMovie = nullptr;
    QPushButton* fSave = nullptr;
    QPushButton* fExport = nullptr;
    QComboBox* fDataType = nullptr;
    QLabel* fName = nullptr;
    QLineEdit* fDelay = nullptr;
    QTimer* fTimer = nullptr;
    int fIndex = 0;
    Activity fActivity = Activity::Idle;
    int fRecordedFrames = 0;
    int fFramesToRecord = 0;
    std::unique_ptr<tgt::VideoEncoder> fEncoder;
};
