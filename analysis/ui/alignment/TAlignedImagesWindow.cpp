/*
 * Shows aligned images for browsing, looped play, saving, export and recording as a movie. Both
 * constructors fill fImages and end in Finish, which builds the controls and hands the images to
 * the view. One timer serves play and recording, and fActivity decides what a tick does, so the
 * two cannot run together. Browsing, play and recording all change the image through ShowIndex,
 * which keeps the index, name, view and buttons in step. A recording draws each image off screen
 * and passes it to the encoder, one per tick, until EndRecording closes the file.
 */
#include "analysis/ui/alignment/TAlignedImagesWindow.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include "analysis/alignment/AlignedSeriesFiles.h"
#include "analysis/ui/FormPlacement.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/QuestionDialogs.h"
#include "fileformats/movie/VideoEncoder.h"
#include "image/TImage.h"
#include "fileformats/ui/ExportPaths.h"
#include "imagewindow/TImageWidget.h"

namespace aligned_images_window {

// Asks before files are replaced; true when none exist or the user agrees.
bool MayReplace(const QStringList& paths)
{
    // One question covers the whole list, so a single OK allows every existing file to be
    // replaced. With 3 of 10 files present the text says "3 of the files exist already" and names
    // the first of them.
    const QStringList existing = ExistingFiles(paths);
    if (existing.isEmpty())
        return true;
    const QString text = existing.size() == 1
                             ? QStringLiteral("The file %1 exists already. Replace it?").arg(existing.first())
                             : QStringLiteral("%1 of the files exist already (%2 ...). Replace them?")
                                   .arg(existing.size())
                                   .arg(QFileInfo(existing.first()).fileName());
    return AskOkCancel(text.toUtf8().constData());
}

} // namespace aligned_images_window

namespace aiw = aligned_images_window;

// Takes the images out of their unique_ptrs; Finish then passes them to the view. Null entries are
// dropped and later ones move up: from {A, null, B}, B gets index 1.
TAlignedImagesWindow::TAlignedImagesWindow(const TIERecord& record, std::vector<std::unique_ptr<TImage>> images)
    : fRecord(record)
{
    for (auto& image : images)
        if (image)
            fImages.push_back(image.release());
    Finish();
}

// Copies every image, so the caller keeps its own and may delete them while the window is open.
// Nulls are dropped as in the other constructor.
TAlignedImagesWindow::TAlignedImagesWindow(const TIERecord& record, const std::vector<const TImage*>& images)
    : fRecord(record)
{
    for (const TImage* image : images)
        if (image)
            fImages.push_back(new TImage(*image));
    Finish();
}

// The images are not deleted here, because Finish gave them to the view.
TAlignedImagesWindow::~TAlignedImagesWindow()
{
    // A movie being recorded keeps the frames it has (the encoder closes it).
    StopTimer();
    fEncoder.reset();
}

void TAlignedImagesWindow::Finish()
{
    SetKind(kKind);
    // Must come first among the steps that touch controls: the view, labels and input fields used
    // below are created in it.
    BuildForm();
    // The view takes the images and the array that lists them.
    auto** list = new TImage*[std::max<std::size_t>(1, fImages.size())];
    // The array has at least one slot even for an empty series. Display pictures are built only
    // where missing, so images that bring one are not rendered twice.
    for (std::size_t i = 0; i < fImages.size(); ++i) {
        list[i] = fImages[i];
        if (!list[i]->GetDisplayPicture())
            list[i]->RebuildDisplay(true);
    }
    fView->SetImageList(list, int(fImages.size()), true);
    fRecord.imagesUsed = int(std::min<std::size_t>(fImages.size(), kMaxFocalSeriesImages));
    fTimer = new QTimer(this);
    // A tick that arrives while the window is idle does nothing.
    connect(fTimer, &QTimer::timeout, this, [this] {
        if (fActivity == Activity::Playing)
            loopImage();
        else if (fActivity == Activity::Recording)
            recordNextVideoFrame();
    });
    fDelay->setText(QStringLiteral("100"));
    // Has to run before the name is set below, because it writes its own text into the same label.
    ShowIndex(0);
    // At opening the file the series was read from; browsing names the images.
    fName->setText(QFileInfo(fRecord.seriesPath).fileName());
    SetTitle(QStringLiteral("Aligned Images"));
    SetupMenuCallBacks();
}

void TAlignedImagesWindow::BuildForm()
{
    setObjectName(QStringLiteral("TAlignedImagesWindow"));
    setWindowTitle(QStringLiteral("Aligned Images Inspector"));
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("centralwidget"));
    QFont font = form->font();
    font.setPointSize(8);
    form->setFont(font);
    form->setFixedSize(1000, 794);
    setCentralWidget(form);
    // The menu bar takes its height from the window, so that height is added to leave the form its
    // full 794 pixels.
    setFixedSize(1000, 794 + (menuBar() ? menuBar()->sizeHint().height() : 0));

    fView = PlaceOnForm(form, new TImageWidget, "imageWidget", QRect(10, 20, kViewSize, kViewSize));
    fPrevious =
        PlaceOnForm(form, new QPushButton(QStringLiteral("Previous")), "previousImage", QRect(770, 20, 100, 28));
    fNext = PlaceOnForm(form, new QPushButton(QStringLiteral("Next")), "nextImage", QRect(880, 20, 100, 28));
    fName = PlaceOnForm(form, new QLabel, "imageName", QRect(770, 56, 220, 20));
    PlaceOnForm(form, new QLabel(QStringLiteral("Time between frames")), "label_3", QRect(770, 96, 130, 20));
    fDelay = PlaceOnForm(form, new QLineEdit(QStringLiteral("100")), "delayTime", QRect(900, 94, 50, 22));
    PlaceOnForm(form, new QLabel(QStringLiteral("msec")), "label_2", QRect(955, 96, 40, 20));
    fPlay = PlaceOnForm(form, new QPushButton(QStringLiteral("Play Loop")), "playMovie", QRect(770, 124, 210, 28));
    fMovie =
        PlaceOnForm(form, new QPushButton(QStringLiteral("Create Movie...")), "createMovie", QRect(770, 160, 210, 28));
    fSave = PlaceOnForm(form, new QPushButton(QStringLiteral("Save Aligned Images")), "saveImages",
                        QRect(770, 210, 210, 28));
    auto* group =
        PlaceOnForm(form, new QGroupBox(QStringLiteral("Export Images")), "groupBox", QRect(770, 256, 210, 100));
    PlaceOnForm(group, new QLabel(QStringLiteral("Data Type:")), "label", QRect(10, 26, 70, 20));
    // The order of these entries is part of the export: exportImages passes the position plus 1 as
    // the data type. The preset index 6, "Real 4 Bytes", is thus sent as 7, and inserting an entry
    // would shift the types after it.
    fDataType = PlaceOnForm(group, new QComboBox, "dataType", QRect(10, 46, 190, 24));
    for (const char* item :
         {"Integer 1 Byte Signed", "Integer 1 Byte Unsigned", "Integer 2 Bytes Signed", "Integer 2 Bytes Unsigned",
          "Integer 4 Bytes Signed", "Integer 4 Bytes Unsigned", "Real 4 Bytes"})
        fDataType->addItem(QLatin1String(item));
    fDataType->setCurrentIndex(6);
    fExport = PlaceOnForm(group, new QPushButton(QStringLiteral("Export...")), "exportImages", QRect(100, 72, 100, 24));
    auto* note = PlaceOnForm(
        form,
        new QLabel(QStringLiteral("Double clicking in the image will cause it to open in a separate window  Double "
                                  "clicking ( + Option Key Down) in the image will cause an ImageStack to open in a "
                                  "separate window")),
        "label_5", QRect(770, 380, 210, 120));
    note->setWordWrap(true);

    connect(fPrevious, &QPushButton::clicked, this, &TAlignedImagesWindow::previousImage);
    connect(fNext, &QPushButton::clicked, this, &TAlignedImagesWindow::nextImage);
    connect(fPlay, &QPushButton::clicked, this, &TAlignedImagesWindow::playLoop);
    connect(fMovie, &QPushButton::clicked, this, &TAlignedImagesWindow::createMovie);
    connect(fSave, &QPushButton::clicked, this, &TAlignedImagesWindow::saveImages);
    connect(fExport, &QPushButton::clicked, this, &TAlignedImagesWindow::exportImages);
}

// Returns null for an empty series or an index outside it, so callers have to test the result.
TImage* TAlignedImagesWindow::CurrentImage() const
{
    return fIndex >= 0 && fIndex < ImageCount() ? fImages[std::size_t(fIndex)] : nullptr;
}

void TAlignedImagesWindow::ShowIndex(int index)
{
    const int n = ImageCount();
    // An empty series must leave here, since the clamp below would get an upper bound of -1, under
    // its lower bound, which std::clamp does not allow.
    if (n == 0) {
        UpdateButtons();
        return;
    }
    // Callers may pass an index beyond either end: with 5 images, 7 becomes 4 and -1 becomes 0.
    fIndex = std::clamp(index, 0, n - 1);
    fName->setText(AlignedDisplayName(fRecord, fIndex));
    fView->SetImage(fImages[std::size_t(fIndex)], false);
    UpdateButtons();
    fView->update();
}

// While recording, browsing and play are locked because fIndex also marks the next frame to
// record; moving it would skip or repeat images. With a single image both browsing buttons are
// off, as index 0 is first and last at once.
void TAlignedImagesWindow::UpdateButtons()
{
    const int n = ImageCount();
    const bool recording = fActivity == Activity::Recording;
    fPrevious->setEnabled(!recording && fIndex > 0);
    fNext->setEnabled(!recording && fIndex < n - 1);
    fPlay->setEnabled(!recording && n > 0);
    fMovie->setEnabled(!recording && n > 0);
}

void TAlignedImagesWindow::nextImage()
{
    if (fIndex + 1 < ImageCount())
        ShowIndex(fIndex + 1);
    else
        UpdateButtons();
}

void TAlignedImagesWindow::previousImage() { ShowIndex(std::max(0, fIndex - 1)); }

// Unlike nextImage, which stops at the last image, this wraps round: with 5 images, index 4 leads
// to (4 + 1) % 5 = 0.
void TAlignedImagesWindow::loopImage()
{
    if (ImageCount() > 0)
        ShowIndex((fIndex + 1) % ImageCount());
}

void TAlignedImagesWindow::StopTimer()
{
    if (fTimer)
        fTimer->stop();
}

// The same button starts and stops the loop. During a recording it does nothing, since the timer
// is in use.
void TAlignedImagesWindow::playLoop()
{
    if (fActivity == Activity::Playing) {
        StopTimer();
        fActivity = Activity::Idle;
        fPlay->setText(QStringLiteral("Play Loop"));
        UpdateButtons();
        return;
    }
    if (fActivity != Activity::Idle || ImageCount() == 0)
        return;
    // The delay is read only when play starts, so a new value counts from the next start. Negative
    // or unreadable text gives 0, and a timer with interval 0 fires as often as the event loop
    // allows.
    const int delay = std::max(0, fDelay->text().trimmed().toInt());
    fActivity = Activity::Playing;
    fTimer->start(delay);
    fPlay->setText(QStringLiteral("Stop"));
    UpdateButtons();
}

void TAlignedImagesWindow::saveImages()
{
    if (ImageCount() == 0)
        return;
    // The paths are gathered only for the question about replacing files; SaveAlignedImages gets
    // the record and the images, not this list. Images without a save name are left out, and if
    // none has one the format cannot be saved.
    QStringList paths;
    for (int i = 0; i < ImageCount(); ++i) {
        const QString name = AlignedSaveName(fRecord, i);
        if (!name.isEmpty())
            paths << fRecord.folderPath + QStringLiteral("/") + name;
    }
    if (paths.isEmpty()) {
        ShowAlert(QStringLiteral("The aligned images of this series cannot be saved in its file format"));
        return;
    }
    if (!aiw::MayReplace(paths))
        return;
    QString error;
    if (!SaveAlignedImages(fRecord, fImages, error))
        ShowAlert(error);
}

void TAlignedImagesWindow::exportImages()
{
    if (ImageCount() == 0)
        return;
    const int type = fDataType->currentIndex() + 1;
    const QString proposed = fRecord.folderPath + QStringLiteral("/") + fRecord.baseName + QStringLiteral("Series_");
    const QString answer = export_paths::AskSavePath(nullptr, QStringLiteral("Image Series Base name"), proposed,
                                                           QStringLiteral("All Files (*)"), QString());
    if (answer.isEmpty())
        return;
    const QFileInfo info(answer);
    // The converted base name is used for the paths checked below and also passed to
    // ExportAlignedImages, so the question about replacing files and the export start from the
    // same name.
    const QString base = QString::fromLatin1(info.fileName().toLatin1());
    const QString folder = info.absolutePath();
    QStringList paths;
    for (int i = 0; i < ImageCount(); ++i)
        paths << folder + QStringLiteral("/") + AlignedExportName(base, fRecord, i);
    if (!aiw::MayReplace(paths))
        return;
    QString error;
    if (!ExportAlignedImages(fRecord, fImages, folder, base, type, error))
        ShowAlert(error);
}

void TAlignedImagesWindow::createMovie()
{
    if (fActivity == Activity::Recording || ImageCount() == 0)
        return;
    const QString proposed = fRecord.folderPath + QStringLiteral("/") + QFileInfo(fRecord.seriesPath).completeBaseName()
                             + QStringLiteral(".mpg");
    const QString file = export_paths::AskSavePath(nullptr, QStringLiteral("Save as a Movie File..."), proposed,
                                                         QStringLiteral("*.mpg"), QStringLiteral("mpg"));
    if (!file.isEmpty())
        StartMovieRecording(file);
}

// Returns true once recording has begun, not when the movie is complete: the frames follow from
// the timer. A false return leaves no encoder behind, though a running loop has been stopped if an
// encoder step failed.
bool TAlignedImagesWindow::StartMovieRecording(const QString& file)
{
    if (fActivity == Activity::Recording || ImageCount() == 0)
        return false;
    if (fActivity == Activity::Playing)
        playLoop(); // one activity drives the timer at a time
    try {
        fEncoder = std::make_unique<tgt::VideoEncoder>(file, AV_CODEC_ID_MPEG2VIDEO);
    } catch (const tgt::Exception& e) {
        fEncoder.reset();
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Video Export Failed"),
                        QStringLiteral("Failed to initialize video export:\n%1").arg(QString::fromUtf8(e.what())),
                        QMessageBox::Ok, this);
        RunModalDialog(&box);
        return false;
    }
    ShowLog();
    fFramesToRecord = ImageCount();
    // Recording starts at the first image whatever was shown before, so the movie holds the whole
    // series in order.
    ShowIndex(0);
    fRecordedFrames = 0;
    AppendToLog("Starting video recorder\n");
    // This picture is drawn only for its size, which fixes the frame size of the codec. The first
    // frame is rendered again at the first tick.
    const QImage first = RenderCurrentImage();
    if (!fEncoder->initCodec(first.width(), first.height())) {
        fEncoder.reset();
        ShowAlert("Failed to start the movie recorder\n");
        return false;
    }
    // Set only after the codec has opened, so a failed start leaves the window idle with its
    // buttons usable.
    fActivity = Activity::Recording;
    UpdateButtons();
    // These 100 ms only pace the capture; the delay field applies to play and is not read here.
    fTimer->start(100);
    return true;
}

void TAlignedImagesWindow::recordNextVideoFrame()
{
    if (fActivity != Activity::Recording || !fEncoder)
        return;
    ShowIndex(fIndex);
    // Lets the view repaint between frames. Other handlers can run inside this call, so activity
    // and encoder are tested again before use.
    ProcessEvents();
    if (fActivity != Activity::Recording || !fEncoder)
        return; // ended while events ran
    AppendToLog(QString::asprintf("Recording frame # %d\n", fRecordedFrames));
    // encodeFrame receives bare pixel data without dimensions, so it is used only when the picture
    // has exactly the encoder's size. After a change of size the picture goes to encodePicture,
    // which gets the whole QImage.
    const QImage frame = RenderCurrentImage().convertToFormat(QImage::Format_RGB32);
    if (frame.width() == fEncoder->Width() && frame.height() == fEncoder->Height())
        fEncoder->encodeFrame(frame.constBits());
    else
        fEncoder->encodePicture(frame);
    ++fRecordedFrames;
    // With 5 images the fifth tick records index 4, raises the count to 5 and ends here, so no
    // image is recorded twice.
    if (fRecordedFrames >= fFramesToRecord) {
        AppendToLog("Reached the number of frames to record\n");
        EndRecording();
        return;
    }
    ShowIndex(fIndex + 1);
}

// The order matters: the timer stops first so that no tick finds a closing encoder, and the
// delayed frames are written before the encoder is destroyed, or the end of the movie would be
// lost.
void TAlignedImagesWindow::EndRecording()
{
    StopTimer();
    AppendToLog("Stopping\n");
    if (fEncoder)
        fEncoder->outputDelayedFrames();
    fEncoder.reset();
    fActivity = Activity::Idle;
    UpdateButtons();
}

QImage TAlignedImagesWindow::RenderCurrentImage() const
{
    // Both sides are rounded down to even numbers, as video with halved colour resolution needs:
    // 745 becomes 744. The minimum of 2 keeps the picture valid when the view has no size.
    const int w = (fView->width() / 2) * 2, h = (fView->height() / 2) * 2;
    QImage picture(std::max(2, w), std::max(2, h), QImage::Format_RGB32);
    // A new QImage has undefined contents, so it is filled first; without a current image the
    // black picture is the result.
    picture.fill(Qt::black);
    TImage* image = CurrentImage();
    if (!image)
        return picture;
    if (!image->GetDisplayPicture())
        image->RebuildDisplay(true);
    QPainter painter(&picture);
    const TIntRect target{0, 0, picture.width(), picture.height()};
    image->DrawImage(&painter, &target, false);
    return picture;
}

// The contents are drawn from the image and not grabbed from the screen, so the buttons and labels
// are not in them. Each call allocates a new pixmap and keeps no pointer to it.
QPixmap* TAlignedImagesWindow::GrabContents() { return new QPixmap(QPixmap::fromImage(RenderCurrentImage())); }
