// What follows the image an image window shows: line traces and a linked
// Fourier transform when the arrow keys step a stack, line traces when a
// command changes the image in place, and the numbers of untitled windows.
#include <QApplication>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numeric>
#include <vector>

#include "app/floating/ImageControlWindow.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include "app/window/WindowPlacement.h"
#include "core/TDisplayObjectList.h"
#include "core/TListener.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "imagewindow/ImageControlTarget.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/ui/InstallOverlays.h"
#include "overlays/ui/LineTraceGraphs.h"
#include "plots/TGraphOptionsWindow.h"
#include "plots/TGraphWindow.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"
#include "support/ViewInput.h"

namespace image_window_stack_frames_test {

// Frame f is f + 1 times one pattern, so every linear result scales with it.
float Pattern(int x, int y) { return float(2.0 + std::cos(0.4 * x) + 0.05 * y); }

class StackFramesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallOverlays();
        SetCurrentTool(0);
    }
    void TearDown() override
    {
        SetCurrentTool(0);
        testsupport::CloseTestWindows();
    }

    static TImageWindow* Shown(TImageWindow* window)
    {
        if (window) {
            window->show();
            window->ResetView();
        }
        return window;
    }

    static TImageStack* MakeStack(int frames, int w, int h)
    {
        auto* stack = new TImageStack();
        stack->SetName(QStringLiteral("series"));
        for (int f = 0; f < frames; ++f) {
            std::vector<float> v(std::size_t(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    v[std::size_t(y) * w + x] = float(f + 1) * Pattern(x, y);
            stack->Add(new TStackImage(stack, w, h, v.data(), kPixelFloat32));
        }
        return stack;
    }

    static TImageWindow* ShowStack(int frames, int w, int h)
    {
        TImageStack* stack = MakeStack(frames, w, h);
        stack->SetCurrentImage(0);
        stack->Display();
        return Shown(stack->GetWindow() ? dynamic_cast<TImageWindow*>(stack->GetWindow()->HostWidget()) : nullptr);
    }

    static TImageWindow* Open(TImage* image)
    {
        image->Display();
        return Shown(image->GetWindowAs<TImageWindow>());
    }

    // A trace drawn with the line-trace tool along a row, then left unselected
    // (a click beside it) so that the arrow keys go to the image.
    TLineTrace* DrawTrace(TImageWindow* w, double y, double x0, double x1)
    {
        EXPECT_TRUE(testsupport::ChoosePaletteTool("lineTraceToolButton"));
        testsupport::DragAcrossWindowPixels(w, QPointF(x0, y), QPointF(x1, y));
        auto* trace = w->DisplayObjects()
                          ? dynamic_cast<TLineTrace*>(w->DisplayObjects()->FindOfType(TLineTrace::kTraceKind, 0))
                          : nullptr;
        if (trace) {
            QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, testsupport::WindowPointOfPixel(w, x0, y + 8));
            trace->SetSelected(false);
        }
        return trace;
    }

    // Moduli of a complex image's pixels.
    static std::vector<double> Moduli(TImageWindow* w)
    {
        std::vector<double> m;
        const TArray* a = w->Image()->GetArray();
        for (int y = 0; y < w->Image()->Height(); ++y)
            for (int x = 0; x < w->Image()->Width(); ++x) {
                const float* v = a->At(x, y);
                m.push_back(std::abs(std::complex<double>(v[0], v[1])));
            }
        return m;
    }

    static void ExpectScaled(const std::vector<double>& now, const std::vector<double>& base, double factor)
    {
        ASSERT_EQ(now.size(), base.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            ASSERT_NEAR(now[i], factor * base[i], 1e-3 * (1.0 + factor * base[i])) << "times " << factor << ", " << i;
    }

    static double Mean(const std::vector<float>& v)
    {
        return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size());
    }
};

TEST_F(StackFramesTest, ALineTraceFollowsTheFrameTheArrowKeysShow)
{
    TImageWindow* w = ShowStack(3, 48, 32);
    ASSERT_NE(w, nullptr);
    TImageStack* stack = w->Image()->GetOwningStack();
    TLineTrace* trace = DrawTrace(w, 12, 4, 40);
    ASSERT_TRUE(trace && trace->IsActive());
    TGraphWindow* graph = LineTraceGraphWindow(trace);
    ASSERT_NE(graph, nullptr);
    const double first = Mean(trace->Profile());
    ASSERT_GT(first, 0.0);
    // Frame f is (f + 1) times frame 0: so is the profile along the same line.
    const int frames[] = {1, 2, 1, 0};
    const Qt::Key keys[] = {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left};
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(w, keys[i]);
        ASSERT_EQ(stack->GetCurrentIndex(), frames[i]);
        EXPECT_EQ(trace->SourceImage(), w->Image());
        EXPECT_NEAR(Mean(trace->Profile()), (frames[i] + 1) * first, 1e-4 * first) << "frame " << frames[i];
        // The graph shows the new profile.
        ASSERT_EQ(graph->Image()->Width(), int(trace->Profile().size()));
        EXPECT_FLOAT_EQ(*graph->Image()->GetArray()->At(3, 0), trace->Profile()[3]);
    }
}

TEST_F(StackFramesTest, TheTraceGraphOpensInsideTheScreen)
{
    auto* image = new TImage(64, 64, kPixelFloat32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image->SetPixel(x, y, Pattern(x, y));
    TImageWindow* w = Open(image);
    ASSERT_NE(w, nullptr);
    // The image window at the top of the screen: the graph goes above it.
    w->move(AvailableAreaFor(w).topLeft());
    TLineTrace* trace = DrawTrace(w, 20, 4, 40);
    ASSERT_NE(trace, nullptr);
    TGraphWindow* graph = LineTraceGraphWindow(trace);
    ASSERT_NE(graph, nullptr);
    const QRect area = AvailableAreaFor(graph);
    EXPECT_TRUE(area.contains(graph->geometry().marginsAdded(FrameMarginsOf(graph))))
        << graph->geometry().x() << "," << graph->geometry().y() << " in " << area.width() << "x" << area.height();
}

TEST_F(StackFramesTest, ALinkedTransformOfAStackFollowsItsFrames)
{
    TImageWindow* w = ShowStack(3, 32, 32);
    ASSERT_NE(w, nullptr);
    const int windows = ImageWindowList().size();
    // The code reaches it for a stack image (the menu offers it for single images).
    EXPECT_TRUE(w->handleCommand('Lfft'));
    ASSERT_EQ(ImageWindowList().size(), windows + 1);
    TImageWindow* linked = ImageWindowList().last();
    ASSERT_TRUE(linked->Image()->IsComplex());
    const std::vector<double> frame0 = Moduli(linked);
    // The transform is linear: frame f's is (f + 1) times frame 0's.
    for (int f : {1, 2}) {
        QTest::keyClick(w, Qt::Key_Right);
        ExpectScaled(Moduli(linked), frame0, f + 1);
    }
}

TEST_F(StackFramesTest, AStackKeptInItsFileTellsItsFollowersOfEveryFrame)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("frames.mrc");
    {
        const std::unique_ptr<TImageStack> written(MakeStack(3, 32, 32));
        ASSERT_TRUE(written->SaveAsMRC(path));
    }
    auto* stack = new TImageStack(path, 0);
    ASSERT_TRUE(stack->IsFileBacked());
    stack->SetCurrentImage(0);
    stack->Display();
    TImageWindow* w = Shown(stack->GetCurrentImage()->GetWindowAs<TImageWindow>());
    ASSERT_NE(w, nullptr);
    TLineTrace* trace = DrawTrace(w, 12, 4, 28);
    ASSERT_TRUE(trace && trace->IsActive());
    const double first = Mean(trace->Profile());
    EXPECT_TRUE(w->handleCommand('Lfft'));
    TImageWindow* linked = ImageWindowList().last();
    ASSERT_NE(linked, w);
    const std::vector<double> frame0 = Moduli(linked);
    // The image control window steps the frames as well as the keys do.
    TImageControlWindow* const saved = gImageControlWindow;
    auto* control = new TImageControlWindow;
    FollowImageInControlWindow(w->Image(), true);
    auto* index = control->findChild<QSpinBox*>(QStringLiteral("imageIndex"));
    ASSERT_NE(index, nullptr);
    QTest::keyClick(w, Qt::Key_Right);
    ASSERT_EQ(stack->GetCurrentIndex(), 1);
    ExpectScaled(Moduli(linked), frame0, 2);
    EXPECT_NEAR(Mean(trace->Profile()), 2 * first, 1e-4 * first);
    index->setValue(3);
    ASSERT_EQ(stack->GetCurrentIndex(), 2);
    ExpectScaled(Moduli(linked), frame0, 3);
    EXPECT_NEAR(Mean(trace->Profile()), 3 * first, 1e-4 * first);
    EXPECT_EQ(index->value(), 3);
    delete control;
    gImageControlWindow = saved;
}

// The slice box of the control window moves through a stack or a volume as the
// arrow keys do: the information window describes the slice now shown, and a
// volume's window lets its traces follow the new plane and marks 'chIM' for
// its listeners.
TEST_F(StackFramesTest, TheControlWindowsSliceBoxTellsTheInfoWindowAndTheListeners)
{
    TInfoWindow info;
    TImageControlWindow* const saved = gImageControlWindow;
    auto* control = new TImageControlWindow;
    auto* index = control->findChild<QSpinBox*>(QStringLiteral("imageIndex"));
    ASSERT_NE(index, nullptr);

    TImageWindow* stackWindow = ShowStack(3, 32, 32);
    ASSERT_NE(stackWindow, nullptr);
    FollowImageInControlWindow(stackWindow->Image(), true);
    index->setValue(2);
    ASSERT_EQ(stackWindow->Image()->GetOwningStack()->GetCurrentIndex(), 1);
    EXPECT_TRUE(info.ObjectText().startsWith(QStringLiteral("ImageStack Position 2\n"))) << info.ObjectText().toStdString();

    // Section z holds z + 1 times the pattern.
    auto* volume = new TImage3D(32, 32, 3, TArray3D::kReal);
    float* d = volume->GetData()->Data();
    for (int z = 0; z < 3; ++z)
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                d[(std::size_t(z) * 32 + y) * 32 + x] = float(z + 1) * Pattern(x, y);
    volume->SetName(QStringLiteral("slab"));
    TSectionImage* section = volume->Display();
    TImageWindow* w = Shown(section ? section->GetWindowAs<TImageWindow>() : nullptr);
    ASSERT_NE(w, nullptr);
    TLineTrace* trace = DrawTrace(w, 12, 4, 28);
    ASSERT_TRUE(trace && trace->IsActive());
    const double first = Mean(trace->Profile());
    ASSERT_GT(first, 0.0);
    FollowImageInControlWindow(w->Image(), true);
    TListener follower; // one that listens to the window for a changed image
    follower.ListenForCode(w, TImageWindow::kImageChangedCode);
    w->MarkListenedCode(0); // nobody listens for that: the flag starts clear
    ASSERT_FALSE(w->Handled());
    index->setValue(3);
    ASSERT_EQ(volume->CurrentSection(), 2);
    EXPECT_TRUE(info.ObjectText().startsWith(QStringLiteral("Image3D Section 3\n"))) << info.ObjectText().toStdString();
    EXPECT_NEAR(Mean(trace->Profile()), 3 * first, 1e-4 * first);
    EXPECT_TRUE(w->Handled()) << "'chIM' marked for the window's listener";
    // Out of the volume's depth: nothing moves, nothing is told.
    info.SetObjectText(QStringLiteral("kept"));
    control->setImageSlice(4);
    EXPECT_EQ(volume->CurrentSection(), 2);
    EXPECT_EQ(info.ObjectText(), QStringLiteral("kept"));
    delete control;
    gImageControlWindow = saved;
}

TEST_F(StackFramesTest, ALineTraceFollowsACommandThatChangesTheImageInPlace)
{
    auto* image = new TImage(64, 64, kPixelFloat32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image->SetPixel(x, y, Pattern(x, y));
    image->SetPixel(20, 30, 1.0e6f); // a hot pixel on the line
    image->SetName(QStringLiteral("hot"));
    TImageWindow* w = Open(image);
    ASSERT_NE(w, nullptr);
    TLineTrace* trace = DrawTrace(w, 30, 4, 44);
    ASSERT_TRUE(trace && trace->IsActive());
    auto peak = [trace] { return *std::max_element(trace->Profile().begin(), trace->Profile().end()); };
    ASSERT_GT(peak(), 1.0e5f);
    ASSERT_TRUE(testsupport::TriggerReachableItem(w, "actionRemove_CCD_Defects"));
    ASSERT_LT(w->Image()->GetPixelValue(20, 30), 1.0e3f) << "the command replaced the hot pixel";
    // The profile reads the image as it is now.
    EXPECT_LT(peak(), 10.0f);
    const int x0 = int(std::lround(trace->Start().x()));
    for (std::size_t j = 0; j < trace->Profile().size(); ++j)
        ASSERT_NEAR(trace->Profile()[j], w->Image()->GetPixelValue(x0 + int(j), 30), 1e-4) << j;
}

TEST_F(StackFramesTest, UntitledWindowsAreNumberedFromTheSecondOn)
{
    for (TImageWindow* w : ImageWindowList())
        ASSERT_FALSE(w->windowTitle().contains(QLatin1String("untitled")));
    auto untitled = [] {
        auto* image = new TImage(16, 16, kPixelFloat32);
        image->Display();
        return image->GetWindowAs<TImageWindow>();
    };
    TImageWindow* first = untitled();
    TImageWindow* second = untitled();
    TImageWindow* third = untitled();
    ASSERT_TRUE(first && second && third);
    EXPECT_TRUE(first->windowTitle().endsWith(QLatin1String(" : untitled"))) << first->windowTitle().toStdString();
    EXPECT_TRUE(second->windowTitle().endsWith(QLatin1String(" : untitled 1")));
    EXPECT_TRUE(third->windowTitle().endsWith(QLatin1String(" : untitled 2")));
    // A closed window's number is free again.
    delete first;
    TImageWindow* fourth = untitled();
    EXPECT_TRUE(fourth->windowTitle().endsWith(QLatin1String(" : untitled"))) << fourth->windowTitle().toStdString();
    // Named images are not numbered.
    auto* named = new TImage(16, 16, kPixelFloat32);
    named->SetName(QStringLiteral("grain"));
    TImageWindow* w = Open(named);
    EXPECT_TRUE(w->windowTitle().endsWith(QLatin1String(" : grain")));
    // Renaming the shown image retitles its window with the name as given,
    // an empty one too.
    const QString tag = QString::fromLatin1(w->ShortName());
    named->SetName(QStringLiteral("Result"));
    EXPECT_EQ(w->windowTitle(), tag + QStringLiteral(" : Result"));
    named->SetName(QString());
    EXPECT_EQ(w->windowTitle(), tag + QStringLiteral(" : "));
}

} // namespace image_window_stack_frames_test

namespace image_window_stack_frames_test {

// The colours a frame is drawn with: its picture's table, entry by entry.
QList<QRgb> PictureColours(const TImage* image)
{
    const QImage* picture = image ? image->GetDisplayPicture() : nullptr;
    return picture ? picture->colorTable().mid(0, 256) : QList<QRgb>();
}

// A palette chosen from the menu on one frame of a stack is the palette of
// every frame: the arrow keys step to frames drawn in it, whose palette menu
// item is checked.
TEST_F(StackFramesTest, APaletteChosenOnOneFrameColoursEveryFrame)
{
    TImageWindow* w = ShowStack(3, 16, 16);
    ASSERT_NE(w, nullptr);
    TImageStack* stack = w->Image()->GetOwningStack();
    ASSERT_NE(stack, nullptr);
    struct Case {
        const char* action;
        int code;
        int kind;
        void (TImage::*set)();
    } cases[] = {
        {"actionBlackbody_Pseudocolor", 'blbd', kBlackBodyPalette, &TImage::SetBlackBodyPalette},
        {"actionRainbow_Pseudocolor", 'rnbo', kRainbowPalette, &TImage::SetRainbowPalette},
        {"actionGrayscale", 'gray', kGrayPalette, &TImage::SetGrayScalePalette},
    };
    for (const Case& c : cases) {
        TImage reference(4, 4, kPixelFloat32);
        (reference.*c.set)();
        const QList<QRgb> expected = reference.GetColorTable()->Colors().mid(0, 256);
        ASSERT_TRUE(testsupport::TriggerReachableItem(w, c.action)) << c.action;
        for (int step = 0; step < 3; ++step) {
            QTest::keyClick(w, Qt::Key_Right);
            const TImage* shown = w->Image();
            ASSERT_EQ(shown, stack->GetCurrentImage());
            EXPECT_EQ(shown->GetPaletteKind(), c.kind) << c.action << " frame " << stack->GetCurrentIndex();
            EXPECT_EQ(PictureColours(shown), expected) << c.action << " frame " << stack->GetCurrentIndex();
            bool enabled = false, checked = false;
            w->CommandStatus(std::uint32_t(c.code), &enabled, &checked, nullptr);
            EXPECT_TRUE(enabled && checked) << c.action;
        }
    }
}

} // namespace image_window_stack_frames_test
