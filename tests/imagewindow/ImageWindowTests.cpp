#include "app/QuorelApplication.h"
#include "image/TImage.h"
#include "app/services/AppGlobals.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/floating/ImageControlWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "fileformats/ui/THDFFileInspectorWindow.h"
#include "imagewindow/ImageControlTarget.h"
#include "imagewindow/ImageFromFile.h"
#include "imagewindow/AberrationWindowOpener.h"
#include "imagewindow/MaxEntCommandSeam.h"
#include "imagewindow/PotentialReconstructor.h"
#include "imagewindow/TImageWindow.h"
#include "app/window/WindowPlacement.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineTrace.h"
#include "plots/TGraphOptionsWindow.h"
#include "plots/TGraphWindow.h"
#include "overlays/masks/TCircleMask.h"
#include "overlays/selections/TSelection.h"
#include "peaks/TLattice.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TListArray.h"
#include "core/TListener.h"
#include "core/TMessage.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TSectionImage.h"
#include <QGestureEvent>
#include <QKeyEvent>
#include <QPinchGesture>
#include <QTest>
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TScaleMarker.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <cmath>

namespace {

class ImageWindowTest : public ::testing::Test {
protected:
    void SetUp() override { InstallImageWindows(); }
    void TearDown() override
    {
        // Each test leaves no windows behind.
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }

    // A real image with a smooth pattern, shown in a window of its own.
    static TImageWindow* OpenPattern(int width, int height, const QString& name)
    {
        auto* image = new TImage(width, height, kPixelFloat32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image->SetPixel(x, y, float(std::sin(0.3 * x) + std::cos(0.2 * y)));
        image->SetName(name);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    static TImageWindow* NewestWindow() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }
};

namespace image_window_test {
class ImageChangeListener : public TListener {
public:
    bool HandleMessage(TMessage* m) override
    {
        if (m->code == TImageWindow::kImageChangedCode)
            images.push_back(m->DataAs<TImage>());
        return true;
    }
    std::vector<TImage*> images;
};
} // namespace image_window_test

TEST_F(ImageWindowTest, DisplayingAShownImageAgainRaisesItsWindowAndTellsItsListeners)
{
    TImageWindow* w = OpenPattern(40, 30, "shown");
    ASSERT_TRUE(w);
    const int windows = ImageWindowList().size();
    image_window_test::ImageChangeListener listener;
    w->AddListenerForCode(&listener, TImageWindow::kImageChangedCode);
    w->Image()->Display();
    EXPECT_EQ(ImageWindowList().size(), windows) << "no second window";
    ASSERT_EQ(listener.images.size(), 1u);
    EXPECT_EQ(listener.images.front(), w->Image());
}

TEST_F(ImageWindowTest, SmallImageOpensMagnifiedToAtLeast256Wide)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_GE(screen.width(), 512);
    ASSERT_GE(screen.height(), 248);
    TImageWindow* w = OpenPattern(20, 10, "small");
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w->Zoom(), 12.8, 1e-6);
    EXPECT_EQ(w->ImageRect().size(), QSize(256, 128));
    EXPECT_TRUE(QString(w->windowTitle()).endsWith(" : small"));
    EXPECT_TRUE(QString(w->windowTitle()).startsWith("A"));
}

TEST_F(ImageWindowTest, InitialSizeFollowsTheScreenAndTheMinimumWidth)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int sw = screen.width(), sh = screen.height();
    struct Case {
        int width, height;
        double zoom; // expected zoom
    };
    const Case cases[] = {
        {128, 128, 2.0},                                    // below 256 wide: doubled
        {300, 200, 1.0},                                    // fits as it is
        // x floor(128 / 20) = 6 gives 600 x 120, unless that is too wide for the screen
        {100, 20, 600 > sw - 256 ? double(sw - 256) / 100.0 : 6.0},
        {4 * sw, 64, double(sw - 256) / double(4 * sw)},    // too wide for the screen
        {64, 8 * sh, double(sh - 120) / double(8 * sh)},    // too high for the screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        TImage image(c.width, c.height, kPixelFloat32);
        image.SetName("size");
        TImageWindow* w = new TImageWindow(&image);
        EXPECT_NEAR(w->OpeningZoom(), c.zoom, 1e-5);
        EXPECT_EQ(int(w->OpeningSize().width()), int(c.width * c.zoom));
        EXPECT_EQ(int(w->OpeningSize().height()), int(c.height * c.zoom));
        // The shown image keeps its proportions whatever the layout left for it.
        EXPECT_NEAR(double(w->ImageRect().width()) / w->ImageRect().height(), double(c.width) / c.height,
                    double(c.width) / c.height * 0.15);
        w->ReleaseImage();
        delete w;
    }
}

// The image carries the number of its window's tag: asked for when free,
// else the lowest free one, and set again when a script gives another.
TEST_F(ImageWindowTest, WindowTagAndImageTagNumberStayEqual)
{
    auto* first = new TImage(16, 16, kPixelFloat32);
    first->SetName("first");
    first->SetWindowTagStart(407);
    first->Display();
    auto* w1 = first->GetWindowAs<TImageWindow>();
    ASSERT_NE(w1, nullptr);
    EXPECT_STREQ(w1->ShortName(), "A407");
    EXPECT_EQ(first->WindowTagStart(), 407);
    // Tag 407 is taken: the second image gets the lowest free number and knows it.
    auto* second = new TImage(16, 16, kPixelFloat32);
    second->SetName("second");
    second->SetWindowTagStart(407);
    second->Display();
    auto* w2 = second->GetWindowAs<TImageWindow>();
    ASSERT_NE(w2, nullptr);
    EXPECT_EQ(second->WindowTagStart(), w2->TagNumber());
    EXPECT_NE(w2->TagNumber(), 407);
    EXPECT_EQ(QString::fromLatin1(w2->ShortName()), QStringLiteral("A%1").arg(w2->TagNumber()));
    // A script's number: an image window keeps "A" and its image's name.
    w2->SetWindowTag(433);
    EXPECT_STREQ(w2->ShortName(), "A433");
    EXPECT_EQ(second->WindowTagStart(), 433);
    EXPECT_EQ(w2->windowTitle(), QStringLiteral("A433 : second"));
    EXPECT_TRUE(IsWindowTagUsed(433));
}

// Opening a window activates it: the information window describes the image.
// Adding a display object does not select it; a scale bar is selected.
TEST_F(ImageWindowTest, ActivationDescribesTheImageAndAddingSelectsNothing)
{
    TInfoWindow info;
    TInfoWindow* saved = gInfoWindow;
    gInfoWindow = &info;
    TImageWindow* w = OpenPattern(40, 30, "described");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(info.ObjectText(), QStringLiteral("Image: \ndescribed\nWidth = 40\nHeight = 30"));
    gInfoWindow = saved;
    EXPECT_EQ(gFrontWindow, w);
    EXPECT_EQ(FrontImageWindow(), w);
    auto* line = new TLine(QPointF(2, 2), QPointF(20, 10));
    w->AddDisplayObject(line);
    EXPECT_EQ(w->SelectedObject(), nullptr);
    EXPECT_FALSE(line->IsSelected());
    w->Image()->SetScale(0.1f, 0.1f);
    w->Image()->SetCalibrationUnit(2);
    ASSERT_TRUE(w->CanAddScaleBar());
    w->AddScaleBar();
    ASSERT_NE(w->SelectedObject(), nullptr);
    EXPECT_NE(dynamic_cast<TScaleMarker*>(w->SelectedObject()), nullptr);
}

// Back from maximised the picture is laid out from the corner again, not
// centred as in a maximised window.
TEST_F(ImageWindowTest, LeavingMaximisedDropsTheCentredFit)
{
    TImageWindow* w = OpenPattern(200, 100, "wide");
    ASSERT_NE(w, nullptr);
    w->showMaximized();
    QCoreApplication::processEvents();
    w->showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Origin(), QPointF(0, 0));
    w->ResizeContent(600, 100);
    QCoreApplication::processEvents();
    ASSERT_EQ(w->ImageRect().height(), 100);
    EXPECT_EQ(w->ImageRect().left(), 0);
}

TEST_F(ImageWindowTest, FourierCommandsOpenNamedResultWindows)
{
    TImageWindow* source = OpenPattern(64, 64, "pattern");
    ASSERT_NE(source, nullptr);
    const int before = ImageWindowList().size();

    EXPECT_TRUE(source->handleCommand('fft '));
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImageWindow* fft = NewestWindow();
    ASSERT_NE(fft->Image(), nullptr);
    EXPECT_EQ(fft->Image()->GetName(), QString("Fourier Transform of pattern"));
    EXPECT_TRUE(fft->windowTitle().endsWith(" : Fourier Transform of pattern"));
    EXPECT_TRUE(fft->Image()->IsComplex());
    EXPECT_FALSE(fft->Image()->IsRealSpace());
    EXPECT_EQ(source->Image()->GetName(), QString("pattern")); // the source is untouched
    EXPECT_FALSE(source->Image()->IsComplex());

    // The inverse of a real image's transform is real and gives the image back.
    EXPECT_TRUE(fft->handleCommand('ifft'));
    TImageWindow* back = NewestWindow();
    ASSERT_NE(back, fft);
    EXPECT_EQ(back->Image()->GetName(), QString("Inverse Fourier Transform of Fourier Transform of pattern"));
    EXPECT_FALSE(back->Image()->IsComplex());
    for (auto [x, y] : {std::pair{0, 0}, std::pair{13, 40}, std::pair{63, 63}})
        EXPECT_NEAR(back->Image()->GetPixelValue(x, y), source->Image()->GetPixelValue(x, y), 1e-3);

    EXPECT_TRUE(source->handleCommand('pwsp'));
    TImageWindow* ps = NewestWindow();
    EXPECT_EQ(ps->Image()->GetName(), QString("Power Spectrum of pattern"));
    EXPECT_FALSE(ps->Image()->IsComplex());
    EXPECT_EQ(ImageWindowList().size(), before + 3);
}

TEST_F(ImageWindowTest, CommandsThatDoNotApplyDoNothing)
{
    TImageWindow* wide = OpenPattern(64, 32, "wide");
    ASSERT_NE(wide, nullptr);
    const int before = ImageWindowList().size();
    for (int code : {int('fft '), int('pwsp'), int('ifft'), int('phas')})
        wide->handleCommand(code);
    EXPECT_EQ(ImageWindowList().size(), before);
    EXPECT_FALSE(wide->Image()->IsComplex());

    // A window whose image was taken away answers every command safely.
    TImageWindow* empty = OpenPattern(32, 32, "empty");
    delete empty->ReleaseImage();
    for (int code : {int('fft '), int('pwsp'), int('ifft'), int('MODU'), int('modu')})
        empty->handleCommand(code);
    empty->UpdateDisplay();
    empty->repaint();
    EXPECT_EQ(ImageWindowList().size(), before + 1);
}

TEST_F(ImageWindowTest, MenusFollowRealAndComplexImages)
{
    TImageWindow* real = OpenPattern(32, 32, "real");
    ASSERT_NE(real, nullptr);
    real->handleCommand('fft ');
    TImageWindow* complex = NewestWindow();
    ASSERT_NE(complex, real);

    struct Expect {
        TImageWindow* window;
        bool fft, ifft, extract;
    };
    for (const Expect& e : {Expect{real, true, false, false}, Expect{complex, false, true, true}}) {
        SCOPED_TRACE(e.window->windowTitle().toStdString());
        e.window->on_actionImageMenuAboutToShow();
        e.window->on_actionViewMenuAboutToShow();
        EXPECT_EQ(e.window->FindAction("actionFFT")->isEnabled(), e.fft);
        EXPECT_EQ(e.window->FindAction("actionPower_Spectrum")->isEnabled(), e.fft);
        EXPECT_EQ(e.window->FindAction("actionIFFT")->isEnabled(), e.ifft);
        EXPECT_EQ(e.window->FindAction("actionModulus")->isEnabled(), e.extract);
        EXPECT_EQ(e.window->FindMenu("menuComplex_Display_Mode")->isEnabled(), e.extract);
        bool enabled = false, checked = false;
        e.window->CommandStatus('fft ', &enabled, &checked, nullptr);
        EXPECT_EQ(enabled, e.fft);
        e.window->CommandStatus('ifft', &enabled, &checked, nullptr);
        EXPECT_EQ(enabled, e.ifft);
    }
    // A new transform shows its modulus square; switching the mode checks the item.
    complex->on_actionViewMenuAboutToShow();
    EXPECT_TRUE(complex->FindAction("complexModulusSquare")->isChecked());
    complex->handleCommand('phas');
    complex->on_actionViewMenuAboutToShow();
    EXPECT_EQ(complex->Image()->GetComplexDisplayMode(), 2);
    EXPECT_TRUE(complex->FindAction("complexPhase")->isChecked());
    EXPECT_FALSE(complex->FindAction("complexModulusSquare")->isChecked());
    // Extraction gives a real image named after its source.
    complex->handleCommand('MODU');
    EXPECT_EQ(NewestWindow()->Image()->GetName(), QString("Modulus of Fourier Transform of real"));
    EXPECT_FALSE(NewestWindow()->Image()->IsComplex());
}

TEST_F(ImageWindowTest, OpeningAFileByPathShowsItsImage)
{
    testsupport::AlertRecorder alerts;
    const int before = ImageWindowList().size();
    // The three sections open as an image stack.
    int questions = 0;
    SetModalDialogHook([&](QDialog* d) {
        ++questions;
        d->accept();
        return int(QDialog::Accepted);
    });
    OpenImageFromPath(testsupport::RealDataPath("mrc/temp.mrc"));
    SetModalDialogHook({});
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("\n").toStdString();
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImage* image = NewestWindow()->Image();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 128);
    EXPECT_EQ(image->Height(), 128);
    EXPECT_TRUE(image->GetName().startsWith("temp"));
    EXPECT_FALSE(NewestWindow()->IsModified());
    ASSERT_NE(image->GetDisplayPicture(), nullptr);
    // Sensible contrast: the display picture is not one flat grey.
    const QImage& picture = *image->GetDisplayPicture();
    int lowest = 255, highest = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int g = qGray(picture.pixel(x, y));
            lowest = std::min(lowest, g);
            highest = std::max(highest, g);
        }
    EXPECT_GT(highest - lowest, 100);
}

TEST_F(ImageWindowTest, UnreadableFileShowsOneAlertAndOpensNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.mrc");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image at all");
    f.close();
    testsupport::AlertRecorder alerts;
    const int before = ImageWindowList().size();
    EXPECT_FALSE(OpenImageFile(path));
    EXPECT_EQ(ImageWindowList().size(), before);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().contains("broken.mrc"));

    alerts.Clear();
    OpenImageFromPath(path);
    EXPECT_EQ(ImageWindowList().size(), before);
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

TEST_F(ImageWindowTest, HeadlessReadKeepsCalibration)
{
    QString error;
    auto image = ReadImageFromFile(testsupport::RealDataPath("tia/64x64_TEM_images_acquire_1.ser"), error);
    ASSERT_TRUE(image) << error.toStdString();
    EXPECT_EQ(image->Width(), 64);
    EXPECT_EQ(image->Height(), 64);
    EXPECT_GT(image->XScale(), 0.0f);
    EXPECT_TRUE(image->HasFile());
}

} // namespace

namespace {

TEST(WindowPlacement, MoveWindowOnScreenKeepsTheWholeFrameInside)
{
    QWidget w;
    w.resize(300, 200);
    w.show();
    const QRect area = AvailableAreaFor(&w);
    ASSERT_FALSE(area.isEmpty());
    const QMargins m = FrameMarginsOf(&w);
    // Past each edge: back inside with the frame; a place inside is kept.
    const QPoint places[] = {area.topLeft() + QPoint(-50, -200), area.bottomRight() + QPoint(40, 40),
                             area.topLeft() + QPoint(20, 30)};
    for (const QPoint& at : places) {
        MoveWindowOnScreen(&w, at);
        const QRect frame = w.geometry().marginsAdded(m);
        EXPECT_TRUE(area.contains(frame)) << at.x() << "," << at.y();
        EXPECT_EQ(frame.size(), QSize(300, 200).grownBy(m));
    }
    EXPECT_EQ(w.geometry().marginsAdded(m).topLeft(), area.topLeft() + QPoint(20, 30));
}

TEST(WindowPlacement, KeepOnScreenMovesWindowsBackInside)
{
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        QPoint at;
        QSize frame;
        QPoint expected;
    } cases[] = {
        {{160, 140}, {400, 300}, {160, 140}},    // fits: unchanged
        {{160, 800}, {400, 300}, {160, 700}},    // runs off the bottom: moved up
        {{1400, 140}, {400, 300}, {1200, 140}},  // runs off the right
        {{160, 140}, {2000, 1200}, {0, 0}},      // larger than the screen: top-left corner
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepOnScreen(c.at, c.frame, screen), c.expected) << c.at.x() << "," << c.at.y();
    EXPECT_EQ(KeepOnScreen({50, 60}, {10, 10}, QRect()), QPoint(50, 60));
}

TEST(WindowPlacement, ANewWindowStepsOffACornerAnotherWindowHolds)
{
    const QRect screen(0, 0, 1600, 1000);
    const QSize big(1200, 900);
    // Free: kept. Taken: one cascade step back.
    EXPECT_EQ(AvoidTakenCorners({400, 100}, big, screen, {{160, 140}}), QPoint(400, 100));
    EXPECT_EQ(AvoidTakenCorners({400, 100}, big, screen, {{400, 100}}), QPoint(370, 70));
    // A step on lands back on the screen's edge, on the taken corner: two steps back.
    EXPECT_EQ(AvoidTakenCorners({400, 100}, big, screen, {{400, 100}, {370, 70}}), QPoint(340, 40));
    // At the top-left corner of the screen there is no step back: one on, kept on the screen.
    const QSize wide(1550, 950);
    EXPECT_EQ(AvoidTakenCorners({0, 0}, wide, screen, {{0, 0}}), QPoint(30, 30));
    // A window as large as the screen has only one corner.
    EXPECT_EQ(AvoidTakenCorners({0, 0}, {1600, 1000}, screen, {{0, 0}}), QPoint(0, 0));
}

} // namespace

TEST_F(ImageWindowTest, NewWindowStaysOnTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (int i = 0; i < 12; ++i) {
        TImageWindow* w = OpenPattern(900, 900, QString("big%1").arg(i));
        ASSERT_NE(w, nullptr);
        EXPECT_LE(w->frameGeometry().bottom(), screen.bottom()) << i;
        EXPECT_LE(w->frameGeometry().right(), screen.right()) << i;
    }
}

TEST_F(ImageWindowTest, LargeWindowsOpenedInTurnDoNotCoverEachOtherExactly)
{
    // Large enough that the cascade pushes each back against the screen's edge.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = screen.width() * 3 / 4, h = screen.height() * 3 / 4;
    QList<QPoint> corners;
    for (int i = 0; i < 3; ++i) {
        TImageWindow* window = OpenPattern(w, h, QString("large%1").arg(i));
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(corners.contains(window->pos())) << i;
        corners << window->pos();
    }
}

// With an image-control window of the test's own as the program's.
class ImageWindowControlTest : public ImageWindowTest {
protected:
    void SetUp() override
    {
        ImageWindowTest::SetUp();
        gImageControlWindow = &control;
    }
    void TearDown() override
    {
        ImageWindowTest::TearDown();
        gImageControlWindow = fSaved;
    }
    TImageControlWindow control;
    TImageControlWindow* fSaved = gImageControlWindow;
};

TEST_F(ImageWindowControlTest, ControlWindowFollowsTheImageAndSteersIt)
{
    TImageWindow* w = OpenPattern(64, 32, "steered");
    ASSERT_NE(w, nullptr);
    FollowImageInControlWindow(w->Image(), true);
    ASSERT_NE(control.Target(), nullptr);
    EXPECT_EQ(control.Target()->Identity(), w->Image());
    // The labels give the pixel range.
    EXPECT_FLOAT_EQ(control.minimum, w->Image()->GetArray()->GetMinimum());
    EXPECT_FLOAT_EQ(control.maximum, w->Image()->GetArray()->GetMaximum());

    // Inverting the table through the window reaches the image.
    const float before = w->Image()->Contrast();
    control.invertLUT();
    EXPECT_FLOAT_EQ(w->Image()->Contrast(), -before);

    // A one-row image does not take the window over.
    auto* row = new TImage(16, 1, kPixelFloat32);
    FollowImageInControlWindow(row, true);
    EXPECT_EQ(control.Target()->Identity(), w->Image());
    delete row;

    // Closing the image's window leaves the control window following nothing.
    w->SetModified(false);
    delete w;
    EXPECT_EQ(control.Target(), nullptr);
}

TEST_F(ImageWindowControlTest, ControlWindowLogScaleBoxSwitchesTheImageDisplay)
{
    TImageWindow* w = OpenPattern(64, 32, "logged");
    ASSERT_NE(w, nullptr);
    TImage* image = w->Image();
    FollowImageInControlWindow(image, true);
    auto* box = control.findChild<QCheckBox*>("LogScale");
    ASSERT_NE(box, nullptr);
    ASSERT_FALSE(box->isChecked());
    const float linearWhite = image->WhiteLevel();

    box->click();
    EXPECT_TRUE(image->IsFourier());
    // Shown from ln(v + 1 - min): the pattern spans 4, so nothing above ln 5.
    EXPECT_LE(image->WhiteLevel(), std::log(1.0f + image->GetArray()->GetMaximum() - image->GetArray()->GetMinimum()) + 1e-4f);
    EXPECT_NE(image->WhiteLevel(), linearWhite);
    // The window shows the levels of the rebuilt display, not the linear ones.
    EXPECT_FLOAT_EQ(control.white, image->WhiteLevel());
    EXPECT_FLOAT_EQ(control.black, image->BlackLevel());
    EXPECT_EQ(control.findChild<QLineEdit*>("white")->text().toFloat(), QString::number(double(image->WhiteLevel()), 'g', 6).toFloat());

    // Following the image again keeps the box as the image is shown; the
    // minimum and maximum stay the pixel range, not the log display's.
    FollowImageInControlWindow(image, true);
    EXPECT_TRUE(box->isChecked());
    EXPECT_FLOAT_EQ(control.minimum, image->GetArray()->GetMinimum());
    EXPECT_FLOAT_EQ(control.maximum, image->GetArray()->GetMaximum());
    EXPECT_EQ(control.findChild<QLabel*>("maxValue")->text().toFloat(),
              QString::number(double(image->GetArray()->GetMaximum()), 'g', 6).toFloat());

    box->click();
    EXPECT_FALSE(image->IsFourier());
    EXPECT_FLOAT_EQ(image->WhiteLevel(), linearWhite);
}

// Log Scale only changes how the image is shown: the wave and weak-phase
// commands stay offered and still run on a wave or an image shown on a log scale.
TEST_F(ImageWindowControlTest, LogScaleKeepsTheReconstructionItemsOfAWaveAndAnImage)
{
    static QStringList ran;
    ran.clear();
    SetMaxEntCommands([](TImageWindow*) { ran << "mxed"; }, [](TImageWindow*) { ran << "memx"; });
    SetAberrationWindowOpener({[](TImageWindow&) { ran << "aber"; }, [](TImageWindow&) { ran << "abER"; }});
    SetPropagationWindowOpener([](TImageWindow&) { ran << "ApPk"; });
    SetPotentialReconstructor({[](std::unique_ptr<TImage>) { ran << "RcnP"; }, [] { return false; }});
    struct Case {
        bool complex;
        std::vector<std::pair<const char*, const char*>> items; // action, what it runs
    };
    const Case cases[] = {
        {true,
         {{"actionAberration_Correction", "aber"},
          {"actionAnalyze_Aberrations", "abER"},
          {"actionAnalyze_Wave_Propagation_at_Peaks", "ApPk"},
          {"actionReconstruct_Potential_From_Exit_Wave", "RcnP"}}},
        {false, {{"actionWPO_MEM_Deconvolution", "memx"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.complex ? "wave" : "real image");
        auto* image = new TImage(32, 32, c.complex ? kPixelComplex32 : kPixelFloat32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                image->SetPixel(x, y, float(2.0 + std::sin(0.3 * x) * std::cos(0.2 * y)));
        image->SetCalibrationUnit(1);
        image->SetName(QStringLiteral("logged"));
        image->Display();
        TImageWindow* w = image->GetWindowAs<TImageWindow>();
        ASSERT_NE(w, nullptr);
        FollowImageInControlWindow(image, true);
        auto* box = control.findChild<QCheckBox*>("LogScale");
        ASSERT_NE(box, nullptr);
        box->click();
        ASSERT_TRUE(box->isChecked());
        w->UpdateAllMenus();
        const std::vector<testsupport::TMenuItem> walk = testsupport::MenuItems(w);
        for (const auto& [action, code] : c.items) {
            SCOPED_TRACE(action);
            QAction* a = w->FindAction(action);
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(a->isEnabled());
            // An item the menu bar places in a menu is reachable there.
            for (const testsupport::TMenuItem& i : walk)
                if (i.action == QLatin1String(action))
                    EXPECT_TRUE(testsupport::OpenMenusOf(w, i)) << i.blockedAt.toStdString();
            ran.clear();
            a->trigger();
            EXPECT_EQ(ran, QStringList{QLatin1String(code)});
        }
        w->SetModified(false);
        delete w;
    }
    SetMaxEntCommands(nullptr, nullptr);
    SetAberrationWindowOpener({});
    SetPropagationWindowOpener({});
    SetPotentialReconstructor({});
}

// ---- mouse, wheel and keys

namespace {
// Sends a click at a content point of the window (below its menu bar).
void ClickAt(TImageWindow* w, QPoint content, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPointF at = content + w->centralWidget()->geometry().topLeft();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
}

void HoverAt(TImageWindow* w, QPoint content)
{
    const QPointF at = content + w->centralWidget()->geometry().topLeft();
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void Wheel(TImageWindow* w, int delta)
{
    const QPointF at(10, 40);
    QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &wheel);
}
} // namespace

TEST_F(ImageWindowTest, ZoomToolStepsKeepTheClickedPixelInPlace)
{
    TImageWindow* w = OpenPattern(256, 256, "zoom");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    SetCurrentTool(1);
    ASSERT_EQ(GetCurrentTool(), 1);
    struct Case {
        Qt::KeyboardModifiers mods;
        double factor;
    } cases[] = {
        {Qt::NoModifier, double(1.1f)},
        {Qt::ShiftModifier, 2.0},
        {Qt::AltModifier, double(1.0f / 1.1f)},
        {Qt::AltModifier | Qt::ShiftModifier, 0.5},
    };
    for (const Case& c : cases) {
        const double before = w->Zoom();
        const QPoint at(100, 60);
        const QPoint pixel = w->ImagePointAt(at);
        ClickAt(w, at, c.mods);
        EXPECT_NEAR(w->Zoom(), before * c.factor, 1e-6 * before);
        EXPECT_EQ(w->ImagePointAt(at), pixel);
    }
    gToolWindow = savedTools;
}

// A double click with the zoom tool shows one window pixel per image pixel,
// also for an image wider than the screen: the window takes the picture's
// size, corners included.
TEST_F(ImageWindowTest, ZoomToolDoubleClickShowsOnePixelPerPixel)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int wide = (screen.width() + 300) & ~1;
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    SetCurrentTool(1);
    for (const QSize size : {QSize(wide, 100), QSize(64, 48)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        TImageWindow* w = OpenPattern(size.width(), size.height(), "reset");
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->Zoom(), 1.0);
        const QPointF at = QPointF(10, 10) + w->centralWidget()->geometry().topLeft();
        QMouseEvent click(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &click);
        QCoreApplication::processEvents();
        EXPECT_DOUBLE_EQ(w->Zoom(), 1.0);
        EXPECT_EQ(w->ImageRect(), QRect(QPoint(0, 0), size));
        // (The menu bar may keep a narrow window wider.)
        EXPECT_EQ(w->centralWidget()->height(), size.height() + 1);
        EXPECT_GE(w->centralWidget()->width(), size.width() + 1);
    }
    SetCurrentTool(0);
    gToolWindow = savedTools;
}

// A pinch and the wheel zoom about the window centre: the pixel there stays
// there, for an oblique cell too.
TEST_F(ImageWindowTest, PinchAndWheelZoomAboutTheCentre)
{
    struct Case {
        float gamma;
        bool pinch;
        double factor;
    } cases[] = {
        {90.0f, true, 1.5},
        {60.0f, true, 0.8},
        {60.0f, false, std::pow(1.2, 0.5)},
        {120.0f, false, std::pow(1.2, 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gamma " << c.gamma << (c.pinch ? " pinch" : " wheel"));
        auto* image = new TImage(200, 160, kPixelFloat32, nullptr, c.gamma);
        image->SetName("pinch");
        image->Display();
        auto* w = image->GetWindowAs<TImageWindow>();
        ASSERT_NE(w, nullptr);
        SetFrontImageWindow(w);
        // Off-centre first, so that a plain zoom would move the centre's pixel.
        w->PanBy(-37, -21);
        const QPoint centre(w->centralWidget()->width() / 2, w->centralWidget()->height() / 2);
        const QPoint pixel = w->ImagePointAt(centre);
        const double before = w->Zoom();
        if (c.pinch) {
            QPinchGesture pinch;
            pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
            pinch.setScaleFactor(c.factor);
            QGestureEvent event(QList<QGesture*>{&pinch});
            QApplication::sendEvent(w, &event);
        } else {
            const QPointF at = QPointF(centre) + w->centralWidget()->geometry().topLeft();
            QWheelEvent wheel(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(w, &wheel);
        }
        EXPECT_NEAR(w->Zoom(), before * c.factor, 1e-9 * before);
        EXPECT_EQ(w->ImagePointAt(centre), pixel);
        // The pixel's drawn place, not only its rounded index, stays put.
        QPointF drawn(pixel);
        w->ObjectToScreen(drawn);
        EXPECT_NEAR(drawn.x(), centre.x(), before * c.factor);
        EXPECT_NEAR(drawn.y(), centre.y(), before * c.factor);
        w->SetModified(false);
        delete w;
    }
}

// Alt-dragging a selected line leaves it in place and drags a copy.
TEST_F(ImageWindowTest, AltDragOfASelectedLineDragsACopy)
{
    TImageWindow* w = OpenPattern(128, 128, "lines");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    SetCurrentTool(0);
    auto* line = new TLine(QPointF(20, 30), QPointF(60, 30));
    w->AddDisplayObject(line);
    line->SetSelected(true);
    QPointF middle(40, 30);
    w->ObjectToScreen(middle);
    const QPointF origin = w->centralWidget()->geometry().topLeft();
    auto send = [&](QEvent::Type type, QPointF content, Qt::MouseButtons buttons) {
        const QPointF at = content + origin;
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::AltModifier);
        QApplication::sendEvent(w, &e);
    };
    const QPointF step(10 * w->Zoom(), 5 * w->Zoom());
    send(QEvent::MouseButtonPress, middle, Qt::LeftButton);
    send(QEvent::MouseMove, middle + step / 2, Qt::LeftButton);
    send(QEvent::MouseMove, middle + step, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, middle + step, Qt::NoButton);
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 2);
    EXPECT_EQ(line->Start(), QPointF(20, 30));
    EXPECT_EQ(line->End(), QPointF(60, 30));
    EXPECT_FALSE(line->IsSelected());
    auto* copy = dynamic_cast<TLine*>(w->DisplayObjects()->GetHead());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, line);
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_EQ(w->SelectedObject(), copy);
    EXPECT_NEAR(copy->Start().x(), 30.0, 0.51);
    EXPECT_NEAR(copy->Start().y(), 35.0, 0.51);
    EXPECT_NEAR(copy->End().x(), 70.0, 0.51);
    gToolWindow = savedTools;
}

// Mouse events as the window gets them, at points of its content area.
struct ContentMouse {
    TImageWindow* w;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    void Send(QEvent::Type type, QPointF content, Qt::MouseButtons buttons) const
    {
        const QPointF at = content + w->centralWidget()->geometry().topLeft();
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, modifiers);
        QApplication::sendEvent(w, &e);
    }
    void Drag(QPointF from, QPointF to) const
    {
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Send(QEvent::MouseMove, to, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
};

// A zoom-tool drag zooms to its rectangle only when it is more than 16
// window pixels both ways; a smaller one is a step about the release point.
// With Control a step keeps the window centre in place.
TEST_F(ImageWindowTest, ZoomToolRectangleAndControlStep)
{
    TImageWindow* w = OpenPattern(256, 256, "zoom rect");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    ContentMouse mouse{w};
    const QPointF from(60, 50);
    struct Case {
        QPointF size;
        bool toRect;
    } cases[] = {{QPointF(16, 40), false}, {QPointF(40, 16), false}, {QPointF(17, 17), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.x() << " x " << c.size.y());
        SetCurrentTool(1);
        const double before = w->Zoom();
        const QPoint release = (from + c.size).toPoint();
        const QPoint pixel = w->ImagePointAt(release);
        mouse.Drag(from, from + c.size);
        if (c.toRect) {
            EXPECT_GT(w->Zoom(), 4.0 * before);
            EXPECT_EQ(GetCurrentTool(), 0);
        } else {
            EXPECT_NEAR(w->Zoom(), before * double(1.1f), 1e-6 * before);
            EXPECT_EQ(w->ImagePointAt(release), pixel);
            EXPECT_EQ(GetCurrentTool(), 1);
        }
    }
    SetCurrentTool(1);
    const QPoint centre(w->centralWidget()->width() / 2, w->centralWidget()->height() / 2);
    const QPoint middle = w->ImagePointAt(centre);
    const double before = w->Zoom();
    ClickAt(w, QPoint(20, 20), Qt::ControlModifier);
    EXPECT_NEAR(w->Zoom(), before * double(1.1f), 1e-6 * before);
    EXPECT_EQ(w->ImagePointAt(centre), middle);
    SetCurrentTool(0);
    gToolWindow = savedTools;
}

// Alt-dragging a selected mask's ring leaves the mask as it was and resizes
// a copy, which the window follows like the masks it made.
TEST_F(ImageWindowTest, AltDragOfASelectedMaskDragsACopy)
{
    TImageWindow* w = OpenPattern(128, 128, "masks");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    QPointF centre(64, 64);
    w->ObjectToScreen(centre);
    ContentMouse mouse{w};
    SetCurrentTool(22);
    mouse.Send(QEvent::MouseButtonPress, centre, Qt::LeftButton);
    mouse.Send(QEvent::MouseButtonRelease, centre, Qt::NoButton);
    ASSERT_EQ(GetCurrentTool(), 0);
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 1);
    auto* mask = dynamic_cast<TCircleMask*>(w->DisplayObjects()->GetHead());
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(mask->IsSelected());
    const float outer = mask->Params().outerRadius;
    const QPointF ring = centre + QPointF(outer * w->Zoom(), 0.0);
    mouse.modifiers = Qt::AltModifier;
    mouse.Drag(ring, ring + QPointF(10 * w->Zoom(), 0.0));
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 2);
    EXPECT_FLOAT_EQ(mask->Params().outerRadius, outer);
    EXPECT_FALSE(mask->IsSelected());
    auto* copy = dynamic_cast<TCircleMask*>(w->DisplayObjects()->GetHead());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, mask);
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_EQ(w->SelectedObject(), copy);
    EXPECT_NEAR(copy->Params().outerRadius, outer + 10.0f, 0.6f);
    EXPECT_TRUE(copy->HasListenerFor(TMask::kChangedCode));
    gToolWindow = savedTools;
}

// Alt-dragging a selected lattice by its origin leaves the lattice where it
// was and moves the origin of a copy.
TEST_F(ImageWindowTest, AltDragOfASelectedLatticeDragsACopy)
{
    TImageWindow* w = OpenPattern(128, 128, "lattice");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    SetCurrentTool(0);
    auto* lattice = new TLattice(QPoint(40, 40), w->Image());
    w->AddDisplayObject(lattice);
    lattice->SetSelected(true);
    QPointF at(40, 40);
    w->ObjectToScreen(at);
    ContentMouse mouse{w, Qt::AltModifier};
    mouse.Drag(at, at + QPointF(10 * w->Zoom(), 6 * w->Zoom()));
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 2);
    EXPECT_DOUBLE_EQ(lattice->origin.x, 40.0);
    EXPECT_DOUBLE_EQ(lattice->origin.y, 40.0);
    EXPECT_FALSE(lattice->IsSelected());
    auto* copy = dynamic_cast<TLattice*>(w->DisplayObjects()->GetHead());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, lattice);
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_NEAR(copy->origin.x, 50.0, 0.6);
    EXPECT_NEAR(copy->origin.y, 46.0, 0.6);
    gToolWindow = savedTools;
}

// With the pointer, Shift-clicks gather display objects into the selection;
// dragging one of them by its body takes every selected object along by the
// same window step (each by its own Offset); a click on nothing drops them.
TEST_F(ImageWindowTest, ShiftClicksGatherObjectsThatDragTogether)
{
    TImageWindow* w = OpenPattern(128, 128, "gathered");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    SetCurrentTool(0);
    auto* first = new TLine(QPointF(20, 30), QPointF(60, 30));
    auto* second = new TLine(QPointF(20, 80), QPointF(60, 80));
    TAnnotation* box = TAnnotation::Make(TAnnotation::kRect, QPointF(80, 20), QPointF(110, 50));
    for (TObject* o : {static_cast<TObject*>(first), static_cast<TObject*>(second), static_cast<TObject*>(box)})
        w->AddDisplayObject(o);
    auto screen = [w](QPointF p) {
        w->ObjectToScreen(p);
        return p;
    };
    const QPointF onFirst = screen(QPointF(40, 30)), onSecond = screen(QPointF(40, 80)),
                  onBox = screen(QPointF(90, 20));
    ContentMouse mouse{w};
    auto click = [&](QPointF at, Qt::KeyboardModifiers modifiers) {
        mouse.modifiers = modifiers;
        mouse.Send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse.Send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    auto selected = [&] {
        return std::vector<bool>{first->IsSelected(), second->IsSelected(), box->IsSelected()};
    };
    click(onFirst, Qt::NoModifier);
    EXPECT_EQ(selected(), (std::vector<bool>{true, false, false}));
    click(onSecond, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<bool>{true, true, false}));
    EXPECT_EQ(w->SelectedObject(), second);
    click(onBox, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(w->SelectedObject(), box);

    // A Shift-press on a gathered object keeps the others for the drag.
    const QPointF boxBefore = screen(box->PointA());
    const QPointF step(12, 6); // window pixels, in two steps of (6, 3)
    mouse.modifiers = Qt::ShiftModifier;
    mouse.Drag(onFirst, onFirst + step);
    EXPECT_EQ(selected(), (std::vector<bool>{true, true, true}));
    // The grabbed line follows the pointer on the screen.
    EXPECT_NEAR(screen(first->Start()).x(), screen(QPointF(20, 30)).x() + step.x(), 0.51);
    EXPECT_NEAR(screen(first->Start()).y(), screen(QPointF(20, 30)).y() + step.y(), 0.51);
    // A line's Offset is in its object units, an annotation's in window pixels.
    EXPECT_EQ(second->Start(), QPointF(20, 80) + step);
    EXPECT_EQ(second->End(), QPointF(60, 80) + step);
    EXPECT_NEAR(screen(box->PointA()).x(), boxBefore.x() + step.x(), 0.51);
    EXPECT_NEAR(screen(box->PointA()).y(), boxBefore.y() + step.y(), 0.51);

    // A plain press drops the object picked before; one on nothing drops all.
    click(screen(QPointF(40, 80) + step), Qt::NoModifier);
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(w->SelectedObject(), second);
    click(screen(QPointF(5, 120)), Qt::NoModifier);
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false}));
    gToolWindow = savedTools;
}

// Resizing a placed rectangle selection with the rectangle tool tells the
// window's listeners each time the region becomes square, not before.
TEST_F(ImageWindowTest, RectangleDraggedSquareSignalsTheSelectionChange)
{
    TImageWindow* w = OpenPattern(128, 128, "square");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    QSignalSpy spy(w, &TImageWindow::selectionChanged);
    QPointF from(20, 20), to(60, 40);
    w->ObjectToScreen(from);
    w->ObjectToScreen(to);
    ContentMouse mouse{w};
    SetCurrentTool(2);
    mouse.Drag(from, to);
    auto* s = dynamic_cast<TSelection*>(w->CurrentSelection());
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(s->IsFinished());
    EXPECT_EQ(spy.count(), 0) << "drawing the region is not a change of a placed one";
    SetCurrentTool(2);
    TDoubleRect r = s->ScreenRect();
    const double side = r.right - r.left;
    ASSERT_GT(side, r.bottom - r.top);
    // Down to a square (the midway step is not), then on past it.
    const QPointF corner(r.right, r.bottom);
    mouse.Drag(corner, QPointF(r.right, r.top + side));
    r = s->ScreenRect();
    ASSERT_DOUBLE_EQ(r.bottom - r.top, r.right - r.left);
    EXPECT_EQ(spy.count(), 1);
    ASSERT_FALSE(spy.isEmpty());
    EXPECT_EQ(spy.first().first().value<TImageWindow*>(), w);
    mouse.Drag(QPointF(r.right, r.bottom), QPointF(r.right, r.bottom + 2 * w->Zoom()));
    EXPECT_EQ(spy.count(), 1);
    gToolWindow = savedTools;
}

// The rectangle and oval tools make a square of the smaller side when Shift
// is down at the release that finishes the drag, whatever it was at the press.
TEST_F(ImageWindowTest, ShiftAtTheReleaseSquaresADrawnSelection)
{
    TImageWindow* w = OpenPattern(128, 128, "shift");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    QPointF from(20, 20), to(60, 40);
    w->ObjectToScreen(from);
    w->ObjectToScreen(to);
    const QPoint offset = w->centralWidget()->geometry().topLeft();
    struct Case {
        int tool;
        Qt::KeyboardModifiers atPress, atRelease;
        bool square;
    } cases[] = {{2, Qt::ShiftModifier, Qt::NoModifier, false},
                 {2, Qt::NoModifier, Qt::ShiftModifier, true},
                 {11, Qt::ShiftModifier, Qt::NoModifier, false},
                 {11, Qt::NoModifier, Qt::ShiftModifier, true}};
    for (const Case& c : cases) {
        w->SetCurrentSelection(nullptr);
        SetCurrentTool(c.tool);
        QTest::mousePress(w, Qt::LeftButton, c.atPress, from.toPoint() + offset);
        QTest::mouseMove(w, ((from + to) / 2).toPoint() + offset);
        QTest::mouseMove(w, to.toPoint() + offset);
        QTest::mouseRelease(w, Qt::LeftButton, c.atRelease, to.toPoint() + offset);
        auto* s = dynamic_cast<TSelection*>(w->CurrentSelection());
        ASSERT_NE(s, nullptr) << c.tool;
        ASSERT_TRUE(s->IsFinished());
        const TDoubleRect r = s->ObjectRect();
        EXPECT_EQ(r.right - r.left == r.bottom - r.top, c.square) << c.tool << " " << c.square;
        EXPECT_NEAR(r.bottom - r.top, 20.0, 1.0) << "the smaller side stays";
    }
    gToolWindow = savedTools;
}

// With the selection tools, a press on a finished region: the rectangle tool
// drags a selected one and draws anew deep inside an unselected one; the
// polygon tool leaves a finished polygon as it is and replaces any other
// region by a new polygon.
TEST_F(ImageWindowTest, SelectionToolPressesOnAFinishedRegion)
{
    TImageWindow* w = OpenPattern(128, 128, "regions");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    auto screen = [w](QPointF p) {
        w->ObjectToScreen(p);
        return p;
    };
    ContentMouse mouse{w};
    auto click = [&](QPointF objectPoint) {
        mouse.Send(QEvent::MouseButtonPress, screen(objectPoint), Qt::LeftButton);
        mouse.Send(QEvent::MouseButtonRelease, screen(objectPoint), Qt::NoButton);
    };
    auto drawRectangle = [&] {
        w->SetCurrentSelection(nullptr);
        SetCurrentTool(2);
        mouse.Drag(screen(QPointF(20, 20)), screen(QPointF(80, 80)));
        return dynamic_cast<TSelection*>(w->CurrentSelection());
    };
    auto drawPolygon = [&] {
        w->SetCurrentSelection(nullptr);
        SetCurrentTool(4);
        for (QPointF p : {QPointF(20, 20), QPointF(80, 20), QPointF(80, 80), QPointF(20, 80), QPointF(20, 20)})
            click(p);
        return dynamic_cast<TPolygonSelection*>(w->CurrentSelection());
    };
    const QPointF deep = screen(QPointF(50, 50)), step(10 * w->Zoom(), 0.0);

    // Polygon tool in a selected finished polygon: nothing moves.
    TPolygonSelection* polygon = drawPolygon();
    ASSERT_NE(polygon, nullptr);
    ASSERT_TRUE(polygon->IsFinished());
    ASSERT_TRUE(polygon->IsSelected());
    ASSERT_EQ(GetCurrentTool(), 0);
    const std::vector<QPointF> corners = polygon->Vertices();
    SetCurrentTool(4);
    mouse.Drag(deep, deep + step);
    EXPECT_EQ(w->CurrentSelection(), polygon);
    EXPECT_EQ(polygon->Vertices(), corners);
    EXPECT_TRUE(polygon->IsFinished());
    EXPECT_EQ(GetCurrentTool(), 0) << "its release hands the palette to the pointer";

    // Polygon tool in a finished rectangle: a new polygon starts there.
    ASSERT_NE(drawRectangle(), nullptr);
    ASSERT_TRUE(w->CurrentSelection()->IsSelected());
    SetCurrentTool(4);
    mouse.Drag(deep, deep + step);
    auto* started = dynamic_cast<TPolygonSelection*>(w->CurrentSelection());
    ASSERT_NE(started, nullptr);
    EXPECT_FALSE(started->IsFinished());
    ASSERT_EQ(started->Vertices().size(), 1u);
    EXPECT_NEAR(started->Vertices().front().x(), 50.0, 0.51);

    // Rectangle tool: a selected region is dragged, an unselected one is
    // replaced by a press deep inside it.
    TSelection* rectangle = drawRectangle();
    ASSERT_NE(rectangle, nullptr);
    SetCurrentTool(2);
    mouse.Drag(deep, deep + step);
    EXPECT_EQ(w->CurrentSelection(), rectangle);
    EXPECT_NEAR(rectangle->ObjectRect().left, 30.0, 0.51);
    rectangle->SetSelected(false);
    SetCurrentTool(2);
    mouse.Drag(deep, deep + QPointF(step.x(), step.x()));
    auto* drawn = dynamic_cast<TSelection*>(w->CurrentSelection());
    ASSERT_NE(drawn, nullptr);
    EXPECT_NEAR(drawn->ObjectRect().left, 50.0, 0.51);
    EXPECT_NEAR(drawn->ObjectRect().bottom, 60.0, 0.51);
    SetCurrentTool(0);
    gToolWindow = savedTools;
}

// With the pointer, a press on the rim of an unselected region selects the
// region even where a mask's ring crosses it; pressed again there, the
// selected region gives way to the mask. Deep inside an unselected region
// a press goes to the object there and leaves the region as it is.
TEST_F(ImageWindowTest, PointerPressOnARegionsRimSelectsItBeforeAnObjectThere)
{
    TImageWindow* w = OpenPattern(128, 128, "rim");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    auto screen = [w](QPointF p) {
        w->ObjectToScreen(p);
        return p;
    };
    ContentMouse mouse{w};
    auto click = [&](QPointF at) {
        mouse.Send(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse.Send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    };
    // A circle mask at the middle (outer radius 16), a line inside it and a
    // region whose right side runs through the ring's rightmost point.
    SetCurrentTool(22);
    click(screen(QPointF(64, 64)));
    ASSERT_EQ(GetCurrentTool(), 0);
    auto* mask = dynamic_cast<TCircleMask*>(w->DisplayObjects()->GetHead());
    ASSERT_NE(mask, nullptr);
    ASSERT_FLOAT_EQ(mask->Params().outerRadius, 16.0f);
    auto* line = new TLine(QPointF(50, 50), QPointF(70, 50));
    w->AddDisplayObject(line);
    auto* region = new TSelection(TDoubleRect{30, 40, 100, 80});
    w->SetCurrentSelection(region);
    ASSERT_FALSE(region->IsSelected());
    const QPointF onRim = screen(QPointF(80, 64));

    click(onRim);
    EXPECT_TRUE(region->IsSelected());
    EXPECT_FALSE(mask->IsSelected());
    EXPECT_EQ(w->SelectedObject(), nullptr);

    click(onRim);
    EXPECT_TRUE(mask->IsSelected());
    EXPECT_FALSE(region->IsSelected());
    EXPECT_EQ(w->SelectedObject(), mask);

    click(screen(QPointF(60, 50)));
    EXPECT_TRUE(line->IsSelected());
    EXPECT_FALSE(mask->IsSelected()) << "the object picked before is dropped";
    EXPECT_FALSE(region->IsSelected());
    EXPECT_EQ(w->SelectedObject(), line);
    gToolWindow = savedTools;
}

// While an open polygon is dragged, a segment runs from its last corner to
// the pointer; it goes with the release.
TEST_F(ImageWindowTest, OpenPolygonDragShowsARubberBand)
{
    TImageWindow* w = OpenPattern(128, 128, "band");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    SetCurrentTool(4);
    QPointF from(20, 40), to(100, 40);
    w->ObjectToScreen(from);
    w->ObjectToScreen(to);
    const QPointF middle = (from + to) / 2;
    auto redAtMiddle = [&] {
        const QImage shot = w->grab().toImage();
        const QPoint at = middle.toPoint() + w->centralWidget()->geometry().topLeft();
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor c = shot.pixelColor(at + QPoint(0, dy));
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60)
                return true;
        }
        return false;
    };
    ContentMouse mouse{w};
    mouse.Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    EXPECT_FALSE(redAtMiddle());
    mouse.Send(QEvent::MouseMove, (from + middle) / 2, Qt::LeftButton);
    mouse.Send(QEvent::MouseMove, to, Qt::LeftButton);
    EXPECT_TRUE(redAtMiddle());
    mouse.Send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_FALSE(redAtMiddle());
    auto* polygon = dynamic_cast<TPolygonSelection*>(w->CurrentSelection());
    ASSERT_NE(polygon, nullptr);
    EXPECT_EQ(polygon->Vertices().size(), 1u) << "the pointer is no corner";
    SetCurrentTool(0);
    gToolWindow = savedTools;
}

// A right drag pans the view with the pointer and the hand tool; its
// release does nothing with the zoom tool.
TEST_F(ImageWindowTest, RightDragIsADrag)
{
    TImageWindow* w = OpenPattern(128, 128, "right");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    auto send = [w](QEvent::Type type, QPointF content, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF at = content + w->centralWidget()->geometry().topLeft();
        QMouseEvent e(type, at, w->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    struct Case {
        int tool;
        QPoint shift;
    } cases[] = {{0, QPoint(15, 10)}, {19, QPoint(15, 10)}, {1, QPoint(0, 0)}};
    for (const Case& c : cases) {
        SetCurrentTool(c.tool);
        const QRect before = w->ImageRect();
        const double zoom = w->Zoom();
        const QPointF from(40, 40);
        send(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
        send(QEvent::MouseMove, from + QPointF(5, 4), Qt::NoButton, Qt::RightButton);
        send(QEvent::MouseMove, from + QPointF(15, 10), Qt::NoButton, Qt::RightButton);
        send(QEvent::MouseButtonRelease, from + QPointF(15, 10), Qt::RightButton, Qt::NoButton);
        EXPECT_EQ(w->ImageRect(), before.translated(c.shift)) << c.tool;
        EXPECT_EQ(w->Zoom(), zoom) << c.tool;
        // The release ended the drag: a move without a button is a hover.
        send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(w->ImageRect(), before.translated(c.shift)) << c.tool;
    }
    SetCurrentTool(0);
    gToolWindow = savedTools;
}

// Presses beside the image (the window is larger than the zoomed-out image)
// start the tool's object as presses on it do; two line traces live side by
// side.
TEST_F(ImageWindowTest, ToolPressesBesideTheImageStartTheirObjects)
{
    TImageWindow* w = OpenPattern(128, 128, "beside");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    w->ZoomAbout(QPoint(0, 0), 0.5);
    const QRect image = w->ImageRect();
    ASSERT_LT(image.right() + 30, w->centralWidget()->width());
    const QPointF beside(image.right() + 20, image.top() + 20);
    const QPointF inside(image.left() + image.width() / 3, image.top() + image.height() / 2);
    ContentMouse mouse{w};
    struct Case {
        int tool;
        std::uint32_t kind; // 0: the current selection
    };
    for (const Case c : {Case{2, 0}, Case{11, 0}, Case{5, TLine::kRulerKind}, Case{25, TLine::kLineKind},
                         Case{26, TLineTrace::kTraceKind}, Case{26, TLineTrace::kTraceKind}}) {
        w->SetCurrentSelection(nullptr);
        SetCurrentTool(c.tool);
        const int before = w->DisplayObjects() ? w->DisplayObjects()->GetCount() : 0;
        mouse.Drag(beside, inside);
        if (c.kind == 0) {
            auto* s = dynamic_cast<TSelection*>(w->CurrentSelection());
            ASSERT_NE(s, nullptr) << c.tool;
            // The region starts at the image's edge.
            const TDoubleRect r = s->ObjectRect();
            EXPECT_GT(r.right - r.left, 40.0) << c.tool;
            EXPECT_LE(r.right, 128.0 + 1e-6) << c.tool;
        } else {
            ASSERT_NE(w->DisplayObjects(), nullptr);
            EXPECT_EQ(w->DisplayObjects()->GetCount(), before + 1) << c.tool;
            auto* line = dynamic_cast<TLine*>(w->DisplayObjects()->GetHead());
            ASSERT_NE(line, nullptr) << c.tool;
            EXPECT_EQ(line->GetType(), c.kind) << c.tool;
        }
    }
    // The traces' profile windows go with the test.
    for (TGraphWindow* g : QList<TGraphWindow*>(GraphWindowList()))
        delete g;
    gToolWindow = savedTools;
}

namespace image_keys {
QList<int> gKeys;
bool Record(TObject*, QKeyEvent* e)
{
    gKeys << e->key();
    return true;
}
} // namespace image_keys

// With a line selected, the arrows move it and Delete removes it; any other
// key still goes to the image.
TEST_F(ImageWindowTest, KeysOtherThanTheObjectKeysReachTheImage)
{
    TImageWindow* w = OpenPattern(64, 64, "keys");
    ASSERT_NE(w, nullptr);
    image_keys::gKeys.clear();
    w->Image()->SetKeyCallback(&image_keys::Record);
    auto* line = new TLine(QPointF(10, 10), QPointF(30, 10));
    w->AddDisplayObject(line);
    line->SetSelected(true);
    auto key = [&](int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    };
    key(Qt::Key_A);
    key(Qt::Key_PageDown);
    EXPECT_EQ(image_keys::gKeys, (QList<int>{Qt::Key_A, Qt::Key_PageDown}));
    const QPointF before = line->Start();
    key(Qt::Key_Right);
    EXPECT_GT(line->Start().x(), before.x());
    // Control+Z is the image's too: the selected line stays.
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(w, &undo);
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 1);
    key(Qt::Key_Delete);
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 0);
    EXPECT_EQ(image_keys::gKeys, (QList<int>{Qt::Key_A, Qt::Key_PageDown, Qt::Key_Z}));
}

// Keys that go to the image set the Shift, Alt and Control flags too: Alt
// with a key lets a modified window close without asking, a key without it
// asks again.
TEST_F(ImageWindowTest, KeysToTheImageSetTheModifierFlags)
{
    TImageWindow* w = OpenPattern(64, 64, "flags");
    ASSERT_NE(w, nullptr);
    int questions = 0;
    SetModalDialogHook([&](QDialog*) {
        ++questions;
        return int(QMessageBox::Cancel);
    });
    for (const Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers()}) {
        const bool alt = mods & Qt::AltModifier;
        SCOPED_TRACE(alt ? "Alt" : "no Alt");
        w->SetModified(true);
        questions = 0;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, mods);
        QApplication::sendEvent(w, &press);
        EXPECT_EQ(w->ConfirmClose(), alt);
        EXPECT_EQ(questions, alt ? 0 : 1);
    }
    SetModalDialogHook({});
}

// Control+W closes the window, Control+Shift+W every image window; W alone
// goes to the image.
TEST_F(ImageWindowTest, ControlWClosesOneOrEveryImageWindow)
{
    QPointer<TImageWindow> a = OpenPattern(32, 32, "a"), b = OpenPattern(32, 32, "b"), c = OpenPattern(32, 32, "c");
    ASSERT_TRUE(a && b && c);
    int questions = 0;
    SetModalDialogHook([&](QDialog*) {
        ++questions;
        return int(QMessageBox::Cancel);
    });
    for (TImageWindow* w : {a.data(), b.data(), c.data()})
        w->SetModified(false);
    auto key = [](TImageWindow* w, Qt::KeyboardModifiers mods) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_W, mods);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, mods);
        QApplication::sendEvent(w, &release);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    key(c, Qt::ControlModifier);
    EXPECT_TRUE(c.isNull());
    EXPECT_TRUE(a && b);
    image_keys::gKeys.clear();
    b->Image()->SetKeyCallback(&image_keys::Record);
    key(b, Qt::NoModifier);
    EXPECT_EQ(image_keys::gKeys, QList<int>{Qt::Key_W});
    ASSERT_TRUE(a && b);
    key(b, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_EQ(questions, 0);
    SetModalDialogHook({});
}

// A line-trace click without a drag is too short to keep: the trace goes,
// and the window holds nothing for the keys that follow (they reach the image).
TEST_F(ImageWindowTest, RejectedLineTraceLeavesNothingSelectedForTheKeys)
{
    TImageWindow* w = OpenPattern(64, 64, "short trace");
    ASSERT_NE(w, nullptr);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    SetCurrentTool(26);
    QPointF at(30, 30);
    w->ObjectToScreen(at);
    ContentMouse mouse{w};
    mouse.Send(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse.Send(QEvent::MouseButtonRelease, at, Qt::NoButton);
    for (TGraphWindow* g : QList<TGraphWindow*>(GraphWindowList()))
        delete g;
    gToolWindow = savedTools;
    EXPECT_TRUE(!w->DisplayObjects() || w->DisplayObjects()->GetCount() == 0);
    EXPECT_EQ(GetCurrentTool(), 26) << "nothing was placed";
    ASSERT_EQ(w->SelectedObject(), nullptr);
    image_keys::gKeys.clear();
    w->Image()->SetKeyCallback(&image_keys::Record);
    for (int k : {int(Qt::Key_Shift), int(Qt::Key_Delete), int(Qt::Key_Right)}) {
        QKeyEvent press(QEvent::KeyPress, k, k == Qt::Key_Shift ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    EXPECT_EQ(image_keys::gKeys, (QList<int>{Qt::Key_Delete, Qt::Key_Right}));
}

namespace peak_log {
QString gText;
void Record(const QString& text) { gText += text; }
} // namespace peak_log

// A pointer press over a volume's section picks the best peak drawn there
// and logs it; with Alt it deletes the peak.
TEST_F(ImageWindowTest, PressOnAVolumeSectionPicksOrDeletesItsPeaks)
{
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    SetCurrentTool(0);
    peak_log::gText.clear();
    SetLogHandler(&peak_log::Record);
    auto* volume = new TImage3D(32, 32, 3, TArray3D::kReal);
    volume->SetCurrentImage(1);
    auto* peaks = new TListArray<TPeak3D>;
    const TPeak3D list[] = {{10.0, 12.0, 1.0, 5.0}, {11.0, 13.0, 1.0, 7.5}, {24.0, 20.0, 1.2, 3.0}, {12.0, 12.0, 1.0, 0.0}};
    for (const TPeak3D& p : list)
        peaks->Append(new TPeak3D(p));
    volume->SetPeakList(peaks);
    TSectionImage* section = volume->Display();
    ASSERT_NE(section, nullptr);
    auto* w = section->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    auto pressAt = [&](double x, double y, Qt::KeyboardModifiers mods) {
        QPointF p(x, y);
        w->ObjectToScreen(p);
        const QPointF at = p + w->centralWidget()->geometry().topLeft();
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mods);
        QApplication::sendEvent(w, &release);
    };
    // Two peaks lie within 6 window pixels of the press: the better is picked.
    ASSERT_LE(w->Zoom() * 0.5, 6.0);
    ASSERT_GT(w->Zoom() * 1.5, 6.0); // the peak of value 0 lies outside
    pressAt(10.5, 12.5, Qt::NoModifier);
    EXPECT_EQ(peak_log::gText, QStringLiteral("Peak at [ 11, 13, 1] : 7.5000\n"));
    EXPECT_TRUE(peaks->GetItem(1)->selected);
    EXPECT_FALSE(peaks->GetItem(0)->selected);
    EXPECT_FALSE(peaks->GetItem(3)->selected);
    // Alt deletes the peak under the press.
    pressAt(24.0, 20.0, Qt::AltModifier);
    EXPECT_EQ(peaks->GetCount(), 3);
    SetLogHandler(nullptr);
    gToolWindow = savedTools;
}

// Choosing a tool gives every image window that tool's cursor; tools without
// a cursor of their own (the point marker 3, the crystal views' angle tool 14,
// the lattice and mask tools) keep the arrow.
TEST_F(ImageWindowTest, EveryToolGivesImageWindowsItsCursor)
{
    TImageWindow* a = OpenPattern(32, 32, "first");
    TImageWindow* b = OpenPattern(32, 32, "second");
    ASSERT_TRUE(a && b);
    TToolWindow tools;
    TToolWindow* savedTools = gToolWindow;
    gToolWindow = &tools;
    const struct {
        int tool;
        Qt::CursorShape shape;
    } cases[] = {
        {19, Qt::OpenHandCursor}, {0, Qt::ArrowCursor},     {2, Qt::CrossCursor},  {3, Qt::ArrowCursor},
        {4, Qt::CrossCursor},     {5, Qt::CrossCursor},     {10, Qt::WhatsThisCursor}, {11, Qt::CrossCursor},
        {14, Qt::ArrowCursor},    {18, Qt::ArrowCursor},    {20, Qt::ArrowCursor}, {22, Qt::ArrowCursor},
        {24, Qt::ArrowCursor},    {25, Qt::CrossCursor},    {26, Qt::CrossCursor}, {1, Qt::BitmapCursor},
    };
    for (const auto& c : cases) {
        SetCurrentTool(c.tool);
        ASSERT_EQ(GetCurrentTool(), c.tool);
        EXPECT_EQ(a->cursor().shape(), c.shape) << "tool " << c.tool;
        EXPECT_EQ(b->cursor().shape(), c.shape) << "tool " << c.tool;
    }
    SetCurrentTool(0);
    gToolWindow = savedTools;
}

TEST_F(ImageWindowTest, WheelZoomsTheFrontWindowOnly)
{
    TImageWindow* back = OpenPattern(128, 128, "back");
    TImageWindow* front = OpenPattern(128, 128, "front");
    ASSERT_TRUE(back && front);
    SetFrontImageWindow(front);
    const double z = front->Zoom(), zb = back->Zoom();
    Wheel(front, 5); // too small a turn
    EXPECT_DOUBLE_EQ(front->Zoom(), z);
    Wheel(front, 120);
    EXPECT_NEAR(front->Zoom(), z * std::pow(1.2, 0.5), 1e-9);
    Wheel(back, 120);
    EXPECT_DOUBLE_EQ(back->Zoom(), zb);
}

TEST_F(ImageWindowTest, HoverShowsThePixelUnderTheCursor)
{
    TInfoWindow info;
    TInfoWindow* saved = gInfoWindow;
    gInfoWindow = &info;
    TImageWindow* w = OpenPattern(64, 64, "hover");
    ASSERT_NE(w, nullptr);
    const double z = w->Zoom();
    ASSERT_GT(z, 2.0);
    // A point in the right half of pixel (3, 5) still belongs to that pixel.
    const QPoint at(int(3.8 * z), int(5.8 * z));
    HoverAt(w, at);
    const float v = float(std::sin(0.3 * 3) + std::cos(0.2 * 5));
    EXPECT_TRUE(info.PixelText().startsWith("x = 3, y = 5")) << info.PixelText().toStdString();
    EXPECT_TRUE(info.PixelText().contains(FormatNumber(v))) << info.PixelText().toStdString();
    // Outside the image nothing new is shown.
    const QString last = info.PixelText();
    HoverAt(w, QPoint(int(70 * z), 2));
    EXPECT_EQ(info.PixelText(), last);
    gInfoWindow = saved;
}

TEST_F(ImageWindowTest, OpeningAnEmdFileShowsTheInspectorAndNoImageWindow)
{
    testsupport::AlertRecorder alerts;
    const int before = ImageWindowList().size();
    OpenImageFromPath(testsupport::RealDataPath("emd/example_image.emd"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join("\n").toStdString();
    EXPECT_EQ(ImageWindowList().size(), before);
    int inspectors = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* inspector = qobject_cast<THDFFileInspectorWindow*>(w)) {
            ++inspectors;
            inspector->close();
        }
    EXPECT_EQ(inspectors, 1);
}
