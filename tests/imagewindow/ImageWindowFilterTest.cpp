#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "app/window/Scrap.h"
#include "core/TDisplayObjectList.h"
#include "app/services/AppGlobals.h"
#include "app/floating/ImageControlWindow.h"
#include "app/window/StackWindowSeams.h"
#include "core/Alerts.h"
#include "core/StopFlag.h"
#include "core/ui/ProgressDialogs.h"
#include "imagewindow/ImageControlTarget.h"
#include "image/ImageCounters.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/dialogs/TUnsharpMaskDialog.h"
#include "imagewindow/UnsharpReference.h"
#include "overlays/selections/TSelection.h"
#include "stack/TArray3D.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <vector>

namespace {

class FilterCommandTest : public ::testing::Test {
protected:
    void SetUp() override { InstallImageWindows(); }
    void TearDown() override
    {
        SetModalDialogHook({});
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }

    static std::vector<float> Pattern(int w, int h, float phase)
    {
        std::vector<float> v(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v[std::size_t(y) * w + x] = float(std::sin(0.37 * x + phase) * std::cos(0.21 * y) + 0.01 * x * y);
        return v;
    }

    static TImageWindow* Open(int w, int h, const QString& name)
    {
        const std::vector<float> v = Pattern(w, h, 0.0f);
        auto* image = new TImage(w, h, kPixelFloat32, v.data());
        image->SetName(name);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    }

    // A stack of patterned frames, optionally named, shown in a window at frame `current`.
    static TImageStack* ShowStack(int frames, int w, int h, int current = 0, const char* name = nullptr)
    {
        auto* stack = new TImageStack();
        if (name)
            stack->SetName(name);
        for (int i = 0; i < frames; ++i) {
            const std::vector<float> v = Pattern(w, h, float(i));
            EXPECT_TRUE(stack->Add(new TStackImage(stack, w, h, v.data(), kPixelFloat32)));
        }
        stack->SetCurrentImage(current);
        stack->Display();
        return stack;
    }

    static TImageWindow* Newest() { return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last(); }

    static void ExpectSamePixels(const TImage& a, const TImage& b)
    {
        ASSERT_EQ(a.Width(), b.Width());
        ASSERT_EQ(a.Height(), b.Height());
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x)
                ASSERT_FLOAT_EQ(a.GetPixelValue(x, y), b.GetPixelValue(x, y)) << x << "," << y;
    }
};

TEST_F(FilterCommandTest, EachFilterShowsANamedCopyAndLeavesTheSourceAlone)
{
    struct Case {
        int code;
        const char* prefix;
        std::function<TImage*(const TImage&)> expected;
    } cases[] = {
        {'shrp', "Sharpened ", [](const TImage& i) { auto* c = new TImage(i); c->Sharpen(); return c; }},
        {'smth', "Smoothed ", [](const TImage& i) { auto* c = new TImage(i); c->Smooth(); return c; }},
        {'sobl', "Sobel of ", [](const TImage& i) { auto* c = new TImage(i); c->Sobel(); return c; }},
        {'lapl', "Laplacian of ", [](const TImage& i) { auto* c = new TImage(i); c->Laplacian(); return c; }},
        {'InVr', "Inverse of ", [](const TImage& i) { auto* c = new TImage(i); c->Invert(); return c; }},
        {'BGSN', "Background Subtracted Filtered ", [](const TImage& i) { return i.CreateBGSFilteredImage(1.0f); }},
        {'WfSt', "Wiener Filtered ", [](const TImage& i) { return i.CreateWienerFilteredImage(4.0f); }},
    };
    TImageWindow* w = Open(64, 48, "src");
    ASSERT_NE(w, nullptr);
    const TImage before(*w->Image());
    for (const Case& c : cases) {
        const int count = ImageWindowList().size();
        bool enabled = false;
        w->CommandStatus(std::uint32_t(c.code), &enabled, nullptr, nullptr);
        EXPECT_TRUE(enabled) << c.prefix;
        EXPECT_TRUE(w->handleCommand(c.code));
        ASSERT_EQ(ImageWindowList().size(), count + 1) << c.prefix;
        TImage* result = Newest()->Image();
        EXPECT_EQ(result->GetName(), QString(c.prefix) + "src");
        std::unique_ptr<TImage> expected(c.expected(before));
        ExpectSamePixels(*result, *expected);
    }
    ExpectSamePixels(*w->Image(), before);
}

TEST_F(FilterCommandTest, ComplexImagesDisableTheFilters)
{
    TImageWindow* w = Open(32, 32, "c");
    ASSERT_NE(w, nullptr);
    w->Image()->FFT();
    bool enabled = true;
    w->CommandStatus('shrp', &enabled, nullptr, nullptr);
    EXPECT_FALSE(enabled);
    const int count = ImageWindowList().size();
    w->handleCommand('shrp'); // reached by its code anyway: nothing happens
    EXPECT_EQ(ImageWindowList().size(), count);
}

// Only the normal background subtraction takes a complex wave in real space;
// its result is real, the wave is kept.
TEST_F(FilterCommandTest, NormalBackgroundSubtractionTakesAComplexWave)
{
    const int n = 32;
    std::vector<float> pairs(2 * std::size_t(n) * n);
    const std::vector<float> re = Pattern(n, n, 0.0f), im = Pattern(n, n, 1.0f);
    for (std::size_t i = 0; i < re.size(); ++i) {
        pairs[2 * i] = re[i];
        pairs[2 * i + 1] = im[i];
    }
    auto* wave = new TImage(n, n, kPixelComplex32, pairs.data());
    wave->SetName("wave");
    wave->Display();
    TImageWindow* w = wave->GetWindowAs<TImageWindow>();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(wave->IsComplex() && wave->IsRealSpace());
    for (int code : {'BGSW', 'BGSS', 'BGSA', 'WfNr'}) {
        bool enabled = true;
        w->CommandStatus(std::uint32_t(code), &enabled, nullptr, nullptr);
        EXPECT_FALSE(enabled) << code;
    }
    const TImage before(*wave);
    const int count = ImageWindowList().size();
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionBGSNormal"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImage* result = Newest()->Image();
    EXPECT_EQ(result->GetName(), QStringLiteral("Background Subtracted Filtered wave"));
    EXPECT_FALSE(result->IsComplex());
    std::unique_ptr<TImage> expected(before.CreateBGSFilteredImage(1.0f));
    ASSERT_NE(expected, nullptr);
    ExpectSamePixels(*result, *expected);
    EXPECT_TRUE(wave->IsComplex());
}

TEST_F(FilterCommandTest, AnImageOfAStackInMemoryFiltersAWholeCopyOfTheStack)
{
    TImageStack* stack = ShowStack(3, 32, 16, 0, "series");
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Image()->GetOwningStack(), stack);
    const int count = ImageWindowList().size();
    w->handleCommand('smth');
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImage* shown = Newest()->Image();
    TImageStack* copy = shown->GetOwningStack();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, stack);
    EXPECT_EQ(copy->GetCount(), 3);
    EXPECT_EQ(copy->GetName(), "Smoothed series");
    for (int i = 0; i < 3; ++i) {
        TImage expected(*stack->GetImage(i));
        expected.Smooth();
        ExpectSamePixels(*copy->GetImage(i), expected);
    }
}

TEST_F(FilterCommandTest, ClosingTheWindowOfAStackDeletesTheWholeStack)
{
    // Windows an earlier test closed are deleted first, or they would leave
    // the count between the two checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int before = LiveImageCount();
    TImageStack* stack = ShowStack(3, 16, 8, 1);
    QPointer<TImageWindow> w = Newest();
    ASSERT_FALSE(w.isNull());
    ASSERT_EQ(w->Image()->GetOwningStack(), stack);
    // A copy of a frame in a window of its own outlives the stack's window.
    auto* copy = new TImage(*w->Image());
    copy->Display();
    QPointer<TImageWindow> copyWindow = Newest();
    ASSERT_NE(copyWindow.data(), w.data());
    w->SetModified(false);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(LiveImageCount(), before + 1) << "only the copy is left";
    ASSERT_FALSE(copyWindow.isNull());
    copyWindow->SetModified(false);
    copyWindow->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(LiveImageCount(), before);
}

TEST_F(FilterCommandTest, CancelledQuestionsDoNothing)
{
    TImageWindow* w = Open(32, 32, "q");
    ASSERT_NE(w, nullptr);
    SetModalDialogHook([](QDialog* d) {
        d->reject();
        return int(QDialog::Rejected);
    });
    const int count = ImageWindowList().size();
    for (int code : {'BGSA', 'WfAd', 'Kern'})
        w->handleCommand(code);
    EXPECT_EQ(ImageWindowList().size(), count);
}

TEST_F(FilterCommandTest, KernelConvolutionAppliesTheChosenKernel)
{
    TImageWindow* w = Open(40, 30, "k");
    ASSERT_NE(w, nullptr);
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        return int(QDialog::Accepted);
    });
    const int count = ImageWindowList().size();
    w->handleCommand('Kern');
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    EXPECT_EQ(Newest()->Image()->GetName(), "Convoluted k");
    EXPECT_EQ(Newest()->Image()->Width(), 40);
}

TEST_F(FilterCommandTest, KernelConvolutionCutsALongResultNameAtACharacter)
{
    // "Convoluted " and 243 letters are 254 bytes; the two bytes of the e
    // with its accent would pass 255, so the name ends before it.
    const QString letters(243, QLatin1Char('a'));
    TImageWindow* w = Open(24, 16, "x");
    ASSERT_NE(w, nullptr);
    w->Image()->SetName(letters + QString::fromUtf8("\xc3\xa9tude"));
    SetModalDialogHook([](QDialog* d) {
        d->accept();
        return int(QDialog::Accepted);
    });
    const int count = ImageWindowList().size();
    ASSERT_TRUE(w->handleCommand('Kern'));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    const QString name = Newest()->Image()->GetName();
    EXPECT_LE(name.toUtf8().size(), 255);
    EXPECT_EQ(name, QStringLiteral("Convoluted ") + letters);
    // A short name is whole.
    w->Image()->SetName(QString::fromUtf8("\xc3\xa9tude"));
    ASSERT_TRUE(w->handleCommand('Kern'));
    EXPECT_EQ(Newest()->Image()->GetName(), QString::fromUtf8("Convoluted \xc3\xa9tude"));
}

TEST_F(FilterCommandTest, AutocorrelationByItsCodeTakesAVolumeSectionAsAnImage)
{
    // A volume whose section 1 has the pixels of a plain image.
    const int nx = 16, ny = 12;
    auto* volume = new TImage3D(nx, ny, 2, TArray3D::kReal);
    const std::vector<float> v = Pattern(nx, ny, 0.5f);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                *volume->GetData()->At(x, y, z) = float(z + 1) * v[std::size_t(y) * nx + x];
    volume->SetName(QStringLiteral("cube"));
    volume->SetCurrentImage(1);
    TSectionImage* section = volume->Display();
    ASSERT_NE(section, nullptr);
    auto* sw = section->GetWindowAs<TImageWindow>();
    ASSERT_NE(sw, nullptr);
    // The menu offers it for single and stack images only.
    bool enabled = true;
    sw->CommandStatus('acrl', &enabled, nullptr, nullptr);
    EXPECT_FALSE(enabled);
    std::vector<float> twice(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        twice[i] = 2.0f * v[i];
    auto* plain = new TImage(nx, ny, kPixelFloat32, twice.data());
    plain->SetName(QStringLiteral("plain"));
    plain->Display();
    auto* pw = plain->GetWindowAs<TImageWindow>();
    ASSERT_NE(pw, nullptr);
    int count = ImageWindowList().size();
    EXPECT_TRUE(sw->handleCommand('acrl'));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImage* fromSection = Newest()->Image();
    EXPECT_TRUE(fromSection->GetName().startsWith(QStringLiteral("AutoCorrelation Function of ")));
    EXPECT_TRUE(pw->handleCommand('acrl'));
    ExpectSamePixels(*fromSection, *Newest()->Image());
}

TEST_F(FilterCommandTest, UnsharpMaskSharpensTheSelectionsBoundingRectangle)
{
    TImageWindow* w = Open(64, 48, "u");
    ASSERT_NE(w, nullptr);
    // An oval: its bounding rectangle, columns 10..41 and rows 6..29, is sharpened.
    w->SetCurrentSelection(new TOvalSelection(TDoubleRect{6.0, 10.0, 30.0, 42.0}));
    SetModalDialogHook([](QDialog* d) {
        static_cast<TUnsharpMaskDialog*>(d)->KSlider()->setValue(10); // k = 1, sigma 2
        return int(QDialog::Accepted);
    });
    bool enabled = false;
    w->CommandStatus('SHRP', &enabled, nullptr, nullptr);
    ASSERT_TRUE(enabled);
    const int count = ImageWindowList().size();
    EXPECT_TRUE(w->handleCommand('SHRP'));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    const TImage* result = Newest()->Image();
    EXPECT_EQ(result->GetName(), QStringLiteral("Unsharp Mask Filtered u"));
    ASSERT_EQ(result->Width(), 32);
    ASSERT_EQ(result->Height(), 24);
    const QRect region(QPoint(10, 6), QPoint(42, 30)); // right and bottom exclusive
    const TImage copy(*w->Image(), &region);
    ASSERT_FLOAT_EQ(copy.GetPixelValue(0, 0), w->Image()->GetPixelValue(10, 6));
    const std::unique_ptr<TImage> expected = unsharp_reference::DirectUnsharp(copy, 2.0, 1.0);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_NEAR(result->GetPixelValue(x, y), expected->GetPixelValue(x, y), 1e-3) << x << "," << y;
}

// The menu leaves sections out, but the code sharpens a copy of the shown
// section like any other image: one plain image window.
TEST_F(FilterCommandTest, UnsharpMaskByItsCodeTakesAVolumeSectionAsAnImage)
{
    const int nx = 24, ny = 20;
    auto* volume = new TImage3D(nx, ny, 2, TArray3D::kReal);
    const std::vector<float> v = Pattern(nx, ny, 0.3f);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                *volume->GetData()->At(x, y, z) = float(z + 1) * v[std::size_t(y) * nx + x];
    volume->SetName(QStringLiteral("cube"));
    volume->SetCurrentImage(1);
    TSectionImage* section = volume->Display();
    ASSERT_NE(section, nullptr);
    auto* sw = section->GetWindowAs<TImageWindow>();
    ASSERT_NE(sw, nullptr);
    bool enabled = true;
    sw->CommandStatus('SHRP', &enabled, nullptr, nullptr);
    EXPECT_FALSE(enabled);
    SetModalDialogHook([](QDialog* d) {
        static_cast<TUnsharpMaskDialog*>(d)->KSlider()->setValue(10); // k = 1, sigma 2
        return int(QDialog::Accepted);
    });
    const int count = ImageWindowList().size();
    EXPECT_TRUE(sw->handleCommand('SHRP'));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImage* result = Newest()->Image();
    EXPECT_EQ(result->GetType(), TImage::kImageKind);
    EXPECT_EQ(result->GetName(), QStringLiteral("Unsharp Mask Filtered ") + section->GetName());
    std::vector<float> twice(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        twice[i] = 2.0f * v[i];
    const TImage plain(nx, ny, kPixelFloat32, twice.data());
    const std::unique_ptr<TImage> expected = unsharp_reference::DirectUnsharp(plain, 2.0, 1.0);
    ASSERT_EQ(result->Width(), nx);
    ASSERT_EQ(result->Height(), ny);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            ASSERT_NEAR(result->GetPixelValue(x, y), expected->GetPixelValue(x, y), 1e-3) << x << "," << y;
    // The section's own window is left as it was.
    EXPECT_EQ(sw->Image(), section);
}

} // namespace

namespace {

TEST_F(FilterCommandTest, ContextMenuOfAComplexImageExtractsItsPhase)
{
    TImageWindow* w = Open(32, 32, "wave");
    ASSERT_NE(w, nullptr);
    w->Image()->FFT();
    QStringList offered;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        QAction* pick = nullptr;
        for (QAction* a : menu->actions()) {
            offered << a->text();
            if (a->text() == "Extract Phase")
                pick = a;
        }
        return pick;
    });
    const int count = ImageWindowList().size();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 40), w->mapToGlobal(QPoint(10, 40)));
    QApplication::sendEvent(w, &event);
    SetPopupMenuHook({});
    EXPECT_TRUE(offered.contains("Copy")) << offered.join("|").toStdString();
    ASSERT_EQ(ImageWindowList().size(), count + 1) << offered.join("|").toStdString();
    EXPECT_FALSE(Newest()->Image()->IsComplex());
}

} // namespace

namespace {

TEST_F(FilterCommandTest, CopyThenPasteOpensAnUntitledCopyAndPasteIntoFloatsOne)
{
    TImageWindow* w = Open(24, 16, "orig");
    ASSERT_NE(w, nullptr);
    ClearScrap();
    w->doCommandPaste(); // empty clipboard: nothing
    int count = ImageWindowList().size();
    EXPECT_EQ(ImageWindowList().size(), count);
    w->doCommandCopy();
    ASSERT_TRUE(ScrapHasObjects());
    w->doCommandPaste();
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    EXPECT_EQ(Newest()->Image()->GetName(), "untitled");
    ExpectSamePixels(*Newest()->Image(), *w->Image());
    // The command floats the copy even as large as the window's image (the
    // menu offers only smaller ones), and a smaller one too.
    w->doCommandPasteInto();
    ASSERT_NE(w->DisplayObjects(), nullptr);
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 1);
    PutOnScrap(new TImage(8, 8, kPixelFloat32));
    w->doCommandPasteInto();
    EXPECT_EQ(w->DisplayObjects()->GetCount(), 2);
    ClearScrap();
}

TEST_F(FilterCommandTest, DuplicateOfAStackImageCopiesTheWholeStack)
{
    TImageStack* stack = ShowStack(2, 16, 16);
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    const int count = ImageWindowList().size();
    EXPECT_TRUE(w->handleCommand('dupl'));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImageStack* copy = Newest()->Image()->GetOwningStack();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, stack);
    EXPECT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(copy->GetName(), "untitled");
}

TEST_F(FilterCommandTest, PaletteCommandsSetTheKindAndItsCheckMark)
{
    TImageWindow* w = Open(16, 16, "p");
    ASSERT_NE(w, nullptr);
    struct Case {
        int code;
        int kind;
    } cases[] = {{'blbd', kBlackBodyPalette}, {'rnbo', kRainbowPalette}, {'gray', kGrayPalette}};
    for (const Case& c : cases) {
        EXPECT_TRUE(w->handleCommand(c.code));
        EXPECT_EQ(w->Image()->GetPaletteKind(), c.kind);
        bool enabled = false, checked = false;
        w->CommandStatus(std::uint32_t(c.code), &enabled, &checked, nullptr);
        EXPECT_TRUE(enabled && checked);
    }
}

} // namespace

namespace {

TEST_F(FilterCommandTest, SteppingAStackShowsTheNewFrameInTheSameWindow)
{
    TImageStack* stack = ShowStack(3, 16, 16);
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    const int count = ImageWindowList().size();
    stack->SetCurrentImage(2);
    EXPECT_EQ(ImageWindowList().size(), count);
    EXPECT_EQ(w->Image(), stack->GetImage(2));

    // The slice box of the control window steps the same way.
    TImageControlWindow control;
    TImageControlWindow* saved = gImageControlWindow;
    gImageControlWindow = &control;
    FollowImageInControlWindow(w->Image(), true);
    control.setImageSlice(2);
    EXPECT_EQ(w->Image(), stack->GetImage(1));
    control.setImageSlice(7); // out of range: nothing
    EXPECT_EQ(w->Image(), stack->GetImage(1));
    gImageControlWindow = saved;
}

} // namespace

namespace {

QString gStoppedRunLog;

// The stack progress window as the program shows it, its Stop pressed as
// soon as it is up; the events run whenever the work lets them.
class StoppedStackRun {
public:
    StoppedStackRun()
        : fEvents(InstalledProcessEventsHandler()), fLog(CurrentLogHandler())
    {
        InstallStackWindowSeams();
        SetProcessEventsHandler([] { QCoreApplication::processEvents(); });
        gStoppedRunLog.clear();
        SetLogHandler([](const QString& text) { gStoppedRunLog += text; });
        QObject::connect(&fPress, &QTimer::timeout, [this] {
            if (TProgressDialog* progress = StackProgressWindow()) {
                progress->findChild<QPushButton*>(QStringLiteral("stop"))->click();
                ++fPressed;
                fPress.stop();
            }
        });
        fPress.start(0);
    }
    ~StoppedStackRun()
    {
        SetStackProgressHandler(nullptr);
        SetOverwriteQuestion(nullptr);
        SetProcessEventsHandler(fEvents);
        SetLogHandler(fLog);
        gStopCalculation = false;
    }
    int Pressed() const { return fPressed; }

private:
    TProcessEventsHandler fEvents;
    TLogHandler fLog;
    QTimer fPress;
    int fPressed = 0;
};

// Stop in the progress window of a filter over a stack held in memory: no
// window claims a result made of filtered and unfiltered images, the log
// says the run was stopped, and the stack shown is untouched.
TEST_F(FilterCommandTest, StoppingAStackFilterShowsNoResult)
{
    TImageStack* stack = ShowStack(4, 64, 64, 0, "series");
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    const TImage before(*stack->GetImage(3));
    const int count = ImageWindowList().size();
    {
        StoppedStackRun run;
        EXPECT_TRUE(testsupport::TriggerReachableItem(w, "actionSobel"));
        EXPECT_EQ(run.Pressed(), 1);
    }
    EXPECT_EQ(ImageWindowList().size(), count);
    EXPECT_TRUE(gStoppedRunLog.contains(QStringLiteral("Sobel of series was stopped: no result is shown")))
        << gStoppedRunLog.toStdString();
    ExpectSamePixels(*stack->GetImage(3), before);
    EXPECT_EQ(StackProgressWindow(), nullptr);

    // Without a stop the same command shows the filtered stack.
    EXPECT_TRUE(testsupport::TriggerReachableItem(w, "actionSobel"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    EXPECT_EQ(Newest()->Image()->GetOwningStack()->GetName(), QStringLiteral("Sobel of series"));
}

// The same for the Fourier commands and the Fourier filters over a stack; a
// stopped transform is not squared into a power spectrum either.
TEST_F(FilterCommandTest, StoppingAStackTransformOrFourierFilterShowsNoResult)
{
    ShowStack(3, 32, 32, 0, "tilt");
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    const int count = ImageWindowList().size();
    for (const char* action : {"actionFFT", "actionPower_Spectrum", "actionHanning_Masked_FFT", "actionBGSNormal"}) {
        StoppedStackRun run;
        EXPECT_TRUE(testsupport::TriggerReachableItem(w, action)) << action;
        EXPECT_EQ(run.Pressed(), 1) << action;
        EXPECT_EQ(ImageWindowList().size(), count) << action;
        EXPECT_TRUE(gStoppedRunLog.contains(QStringLiteral("was stopped: no result is shown"))) << action;
    }
}

} // namespace

namespace {

// Unsharp Mask on a frame of a stack opens one plain image, not a stack
// image without a stack: the single-image commands are open in its window.
TEST_F(FilterCommandTest, UnsharpMaskOfAStackFrameOpensAPlainImage)
{
    TImageStack* stack = ShowStack(3, 48, 40, 1, "focus");
    TImageWindow* w = Newest();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Image()->GetOwningStack(), stack);
    SetModalDialogHook([](QDialog* d) {
        static_cast<TUnsharpMaskDialog*>(d)->KSlider()->setValue(10); // k = 1, sigma 2
        return int(QDialog::Accepted);
    });
    const int count = ImageWindowList().size();
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionUnSharpMask"));
    ASSERT_EQ(ImageWindowList().size(), count + 1);
    TImageWindow* result = Newest();
    EXPECT_EQ(result->Image()->GetName(), QStringLiteral("Unsharp Mask Filtered focus"));
    EXPECT_EQ(result->Image()->GetType(), TImage::kImageKind);
    EXPECT_EQ(result->Image()->GetOwningStack(), nullptr);
    EXPECT_FLOAT_EQ(result->Image()->BlackLevel(), w->Image()->BlackLevel());
    EXPECT_FLOAT_EQ(result->Image()->WhiteLevel(), w->Image()->WhiteLevel());
    const std::unique_ptr<TImage> expected = unsharp_reference::DirectUnsharp(*stack->GetImage(1), 2.0, 1.0);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x)
            ASSERT_NEAR(result->Image()->GetPixelValue(x, y), expected->GetPixelValue(x, y), 1e-3) << x << "," << y;
    for (const char* action : {"actionCreateTable", "actionCreateLine_Plot", "actionReal_4_Byte"})
        EXPECT_TRUE(testsupport::ItemReachable(result, action)) << action;
}

} // namespace
