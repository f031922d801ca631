// The aligned-images window: browsing with the series' own numbers, the play
// loop and the movie sharing one timer, saving beside the series without
// replacing files unasked, raw export, and Align Image Series reached through
// the menu on a numbered series with known drifts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <cstring>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/alignment/AlignedSeriesFiles.h"
#include "analysis/alignment/ImageSeriesAlignment.h"
#include "analysis/ui/AnalysisWindows.h"
#include "analysis/ui/alignment/ImageSeriesAlignmentCommand.h"
#include "analysis/ui/alignment/TAlignImageSeriesDialog.h"
#include "analysis/ui/alignment/TAlignedImagesWindow.h"
#include "app/services/RecentFiles.h"
#include "app/window/ApplicationCommands.h"
#include "core/Alerts.h"
#include "core/numerics/MathConstants.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/TImageWidget.h"
#include "tests/support/MenuWalk.h"
#include "tests/support/TestSupport.h"

namespace aligned_images_window_test {

// Blobs on a smooth background, the content displaced by (dx, dy).
std::unique_ptr<TImage> Blobs(int n, double dx, double dy)
{
    auto image = std::make_unique<TImage>(n, n, kPixelFloat32);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const double u = x - dx, v = y - dy;
            double value = 20.0 + 4.0 * std::cos(2 * kPi * u / n) + 3.0 * std::sin(2 * kPi * v / n);
            // Well inside the central square that a series correlates.
            for (const auto& b : {std::array<double, 3>{0.35, 0.4, 40}, {0.6, 0.35, 60}, {0.45, 0.7, 50},
                                  {0.72, 0.62, 45}})
                value += b[2] * std::exp(-((u - b[0] * n) * (u - b[0] * n) + (v - b[1] * n) * (v - b[1] * n)) / 18.0);
            image->SetPixel(x, y, float(value));
        }
    image->GetArray()->ResetCaches();
    return image;
}

TIERecord SeriesRecord(const QString& folder)
{
    TIERecord r;
    r.folderPath = folder;
    r.seriesPath = folder + "/a05.raw";
    r.baseName = "a";
    r.fileExtension = ".raw";
    r.numberDigits = 1;
    r.firstNumber = 5;
    r.increment = 2;
    r.fileFormat = 0;
    r.dataType = kPixelFloat32;
    return r;
}

std::vector<std::unique_ptr<TImage>> ThreeImages()
{
    std::vector<std::unique_ptr<TImage>> images;
    for (int i = 0; i < 3; ++i)
        images.push_back(Blobs(64, i, -i));
    return images;
}

QStringList gLog;
void RecordLog(const QString& text) { gLog << text; }

struct TDialogAnswers {
    explicit TDialogAnswers(TModalDialogHook hook) { SetModalDialogHook(std::move(hook)); }
    ~TDialogAnswers() { SetModalDialogHook({}); }
};

class AlignedImagesWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath("settings.ini"));
        gLog.clear();
        SetLogHandler(&RecordLog);
        InstallImageWindows(); // the file writers
    }
    void TearDown() override
    {
        SetLogHandler(nullptr);
        SetSettingsFileForTests(QString());
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TAlignedImagesWindow*>(w) || dynamic_cast<TImageWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            delete w.data();
    }
    QTemporaryDir fDir;
};

TEST_F(AlignedImagesWindowTest, BrowsingShowsTheSeriesNumbers)
{
    auto* w = new TAlignedImagesWindow(SeriesRecord(fDir.path()), ThreeImages());
    auto* name = w->findChild<QLabel*>("imageName");
    auto* next = w->findChild<QPushButton*>("nextImage");
    auto* previous = w->findChild<QPushButton*>("previousImage");
    ASSERT_TRUE(name && next && previous);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Aligned Images"));
    // Numbers advance by the series' increment.
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        names << name->text();
        EXPECT_EQ(previous->isEnabled(), i > 0);
        EXPECT_EQ(next->isEnabled(), i < 2);
        next->click();
    }
    EXPECT_EQ(names, QStringList({"a05.raw", "a07.raw", "a09.raw"}));
    EXPECT_EQ(w->CurrentIndex(), 2);
    w->nextImage(); // at the last image nothing moves
    EXPECT_EQ(w->CurrentIndex(), 2);
    w->loopImage();
    EXPECT_EQ(w->CurrentIndex(), 0);
    EXPECT_EQ(w->ImageView()->ShownImage(), w->CurrentImage());
    EXPECT_EQ(w->RenderCurrentImage().size(), QSize(740, 740));

    std::vector<std::unique_ptr<TImage>> one;
    one.push_back(Blobs(32, 0, 0));
    auto* single = new TAlignedImagesWindow(SeriesRecord(fDir.path()), std::move(one));
    single->loopImage();
    EXPECT_EQ(single->CurrentIndex(), 0);
    EXPECT_FALSE(single->findChild<QPushButton*>("nextImage")->isEnabled());
    EXPECT_FALSE(single->findChild<QPushButton*>("previousImage")->isEnabled());

    // At opening the name is the file the series was read from, here one
    // file holding every image.
    TIERecord oneFile = SeriesRecord(fDir.path());
    oneFile.seriesPath = fDir.filePath("series.mrc");
    auto* fromOneFile = new TAlignedImagesWindow(oneFile, ThreeImages());
    EXPECT_EQ(fromOneFile->findChild<QLabel*>("imageName")->text(), QStringLiteral("series.mrc"));
}

TEST_F(AlignedImagesWindowTest, PlayLoopAndMovieShareTheTimerOneAtATime)
{
    auto* w = new TAlignedImagesWindow(SeriesRecord(fDir.path()), ThreeImages());
    auto* play = w->findChild<QPushButton*>("playMovie");
    w->findChild<QLineEdit*>("delayTime")->setText("250");
    play->click();
    EXPECT_TRUE(w->IsPlaying());
    EXPECT_EQ(play->text(), QStringLiteral("Stop"));
    EXPECT_EQ(w->findChild<QTimer*>()->interval(), 250);
    play->click();
    EXPECT_FALSE(w->IsPlaying());
    EXPECT_EQ(play->text(), QStringLiteral("Play Loop"));

    // A movie started while the loop plays stops the loop first.
    play->click();
    const QString movie = fDir.filePath("aligned.mpg");
    ASSERT_TRUE(w->StartMovieRecording(movie));
    EXPECT_FALSE(w->IsPlaying());
    EXPECT_TRUE(w->IsRecording());
    EXPECT_FALSE(play->isEnabled());
    QElapsedTimer clock;
    clock.start();
    while (w->IsRecording() && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(w->IsRecording());
    EXPECT_EQ(w->RecordedFrames(), 3);
    EXPECT_GT(QFile(movie).size(), 1000);
    const QString log = gLog.join(QString());
    EXPECT_TRUE(log.contains("Starting video recorder\nRecording frame # 0\nRecording frame # 1\nRecording frame # 2\n"
                             "Reached the number of frames to record\nStopping\n"))
        << log.toStdString();
    EXPECT_TRUE(play->isEnabled());

    // Closing the window during a recording leaves a complete, shorter movie.
    const QString cut = fDir.filePath("cut.mpg");
    ASSERT_TRUE(w->StartMovieRecording(cut));
    w->recordNextVideoFrame();
    delete w;
    EXPECT_GT(QFile(cut).size(), 100);
}

TEST_F(AlignedImagesWindowTest, SavingAsksBeforeReplacingAndExportWritesTheType)
{
    auto* w = new TAlignedImagesWindow(SeriesRecord(fDir.path()), ThreeImages());
    testsupport::AlertRecorder alerts;
    w->saveImages();
    for (const char* name : {"aaligned_05.raw", "aaligned_07.raw", "aaligned_09.raw"}) {
        QFile f(fDir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(f.size(), 64 * 64 * 4);
    }
    QFile first(fDir.filePath("aaligned_05.raw"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QByteArray bytes = first.readAll();
    first.close();
    float pixel = 0;
    std::memcpy(&pixel, bytes.constData() + 4 * (3 * 64 + 7), 4);
    EXPECT_EQ(pixel, w->CurrentImage()->GetPixelValue(7, 3));
    // Saving again asks; declining keeps the files as they are.
    w->CurrentImage()->SetPixel(7, 3, -1.0f);
    int asked = 0;
    {
        TDialogAnswers answers([&](QDialog* d) {
            ++asked;
            d->reject();
            return int(QDialog::Rejected);
        });
        w->saveImages();
    }
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), bytes);
    first.close();

    // Export as unsigned 16-bit under a chosen base name.
    w->findChild<QComboBox*>("dataType")->setCurrentIndex(3);
    {
        TDialogAnswers answers([&](QDialog* d) {
            auto* files = dynamic_cast<QFileDialog*>(d);
            EXPECT_TRUE(files);
            if (!files)
                return int(QDialog::Rejected);
            EXPECT_EQ(files->windowTitle(), QStringLiteral("Image Series Base name"));
            files->selectFile(fDir.filePath("run_"));
            QMetaObject::invokeMethod(files, "accept");
            return int(QDialog::Accepted);
        });
        w->exportImages();
    }
    for (const char* name : {"run_05.raw", "run_07.raw", "run_09.raw"})
        EXPECT_EQ(QFile(fDir.filePath(name)).size(), 64 * 64 * 2) << name;
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("; ").toStdString();
}

TEST_F(AlignedImagesWindowTest, AlignImageSeriesThroughTheMenu)
{
    InstallImageWindows();
    InstallAlignmentSeams();
    InstallAnalysisWindows();
    // A series img_01.tif ... img_03.tif drifting by (+2, -1) pixels per image.
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<TImage> image = Blobs(128, 2.0 * i, -1.0 * i);
        ASSERT_TRUE(image->SaveInFormat(fDir.filePath(QString::asprintf("img_%02d.tif", i + 1)), kPixelFloat32, false, 5));
    }
    auto* host = new TImageWindow(Blobs(32, 0, 0).release());
    int dialogs = 0;
    TDialogAnswers answers([&](QDialog* d) {
        ++dialogs;
        if (auto* files = dynamic_cast<QFileDialog*>(d)) {
            files->selectFile(fDir.filePath("img_01.tif"));
            QMetaObject::invokeMethod(files, "accept");
            return int(QDialog::Accepted);
        }
        // The menu opens the alignment layer's series dialog, with its
        // export-shifts and whole-pixel options.
        EXPECT_EQ(d->objectName(), QLatin1String("TAlignImageSeriesDialog"));
        if (d->objectName() == QLatin1String("TAlignImageSeriesDialog")) {
            d->findChild<QLineEdit*>("numberOfImages")->setText("3");
            d->findChild<QPushButton*>("selectImage")->click();
            EXPECT_TRUE(d->findChild<QCheckBox*>("integerPixelShifts"));
            d->findChild<QCheckBox*>("exportImageShifts")->setChecked(true);
        }
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(testsupport::TriggerReachableItem(host, "actionAlign_Image_Series"));
    TAlignedImagesWindow* aligned = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* a = dynamic_cast<TAlignedImagesWindow*>(w))
            aligned = a;
    ASSERT_TRUE(aligned) << gLog.join("").toStdString();
    ASSERT_EQ(aligned->ImageCount(), 3);
    EXPECT_EQ(aligned->findChild<QLabel*>("imageName")->text(), QStringLiteral("img_01.tif"));
    // Every image ends in the frame of the first (by the record's method,
    // phase correlation unless changed): the third moved back by about
    // (4, -2), its content then on the first's within the fit's fraction of
    // a pixel.
    const QString log = gLog.join("");
    const QRegularExpressionMatch m =
        QRegularExpression("AlignBy(?:Cross|Phase)Correlation: Shift of image # 3 is \\(([-0-9.]+) , ([-0-9.]+)\\) pixels")
            .match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), 4.0, 0.15);
    EXPECT_NEAR(m.captured(2).toDouble(), -2.0, 0.15);
    const TImage* first = aligned->CurrentImage();
    aligned->nextImage();
    aligned->nextImage();
    const TImage* last = aligned->CurrentImage();
    double worst = 0;
    for (int y = 12; y < 116; ++y)
        for (int x = 12; x < 116; ++x)
            worst = std::max(worst, double(std::fabs(first->GetPixelValue(x, y) - last->GetPixelValue(x, y))));
    EXPECT_LT(worst, 3.0); // of peaks 40 to 60 high
    QFile shifts(fDir.filePath("img__ImageShifts.txt"));
    ASSERT_TRUE(shifts.open(QIODevice::ReadOnly));
    EXPECT_EQ(shifts.readAll().count('\n'), 3);
    RegisterApplicationCommand("actionAlign_Image_Series", {});
}

TEST_F(AlignedImagesWindowTest, AlignImageSeriesWithoutAChosenSeriesSaysSo)
{
    InstallImageWindows();
    InstallAlignmentSeams();
    InstallAnalysisWindows();
    auto* host = new TImageWindow(Blobs(32, 0, 0).release());
    // The alignment layer's series dialog, then the stack builder's dialogs
    // the command falls back on: every dialog accepted as it opens, no file
    // ever chosen.
    // A runner that answers without a series stands for any dialog that
    // lets one through: the command itself refuses then.
    struct Case {
        const char* name;
        TImageSeriesDialogRunner runner;  // null: the stack builder's dialogs
        const char* alert;
    };
    const TImageSeriesDialogRunner accepting = [](TIERecord&, QWidget*) { return true; };
    for (const Case& c : {Case{"series dialog", &RunAlignImageSeriesDialog, "Select the first image of the series first"},
                          Case{"stack builder's dialogs", nullptr, "Select the first image of the series first"},
                          Case{"no series", accepting, "No image series has been chosen."}}) {
        SCOPED_TRACE(c.name);
        SetImageSeriesDialogRunner(c.runner);
        testsupport::AlertRecorder alerts;
        TDialogAnswers answers([&](QDialog* d) {
            d->accept();
            return d->result();
        });
        ASSERT_TRUE(testsupport::TriggerReachableItem(host, "actionAlign_Image_Series"));
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(dynamic_cast<TAlignedImagesWindow*>(w));
        ASSERT_EQ(alerts.Alerts().size(), 1) << alerts.Alerts().join("; ").toStdString();
        EXPECT_TRUE(alerts.Alerts()[0].startsWith(QLatin1String(c.alert))) << alerts.Alerts()[0].toStdString();
        EXPECT_FALSE(alerts.Alerts()[0].contains("-0"));
    }
    SetImageSeriesDialogRunner(&RunAlignImageSeriesDialog);
    RegisterApplicationCommand("actionAlign_Image_Series", {});
}

} // namespace aligned_images_window_test
