// The profile graph of a line trace and the trace's markers on the image,
// driven as a user does: the trace is drawn with the palette's tool on an
// image window, the graph's cursor is placed and dragged with the mouse,
// and menus are opened before their items are read.
#include "app/floating/ToolWindow.h"
#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/TDisplayObjectList.h"
#include "image/CalibrationUnit.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/ui/InstallOverlays.h"
#include "overlays/ui/LineTraceGraphs.h"
#include "plots/GraphCursor.h"
#include "plots/GraphRuler.h"
#include "plots/TGraphWindow.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/MenuWalk.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace line_trace_link_test {

constexpr float kNmPerPixel = 0.5f;

float Fringes(int x, int y) { return float(10.0 + 3.0 * std::cos(2.0 * std::numbers::pi * x / 8.0) + 0.01 * y); }

class LineTraceLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallOverlays();
        static TToolWindow* palette = new TToolWindow(nullptr);
        fPalette = palette;
        SetCurrentTool(0);
        ClearScrap();
    }
    void TearDown() override
    {
        SetCurrentTool(0);
        ClearScrap();
        for (TGraphWindow* g : QList<TGraphWindow*>(GraphWindowList()))
            delete g;
        for (TImageWindow* w : QList<TImageWindow*>(ImageWindowList())) {
            w->SetModified(false);
            delete w;
        }
    }
    void Choose(const char* button)
    {
        auto* b = fPalette->findChild<QToolButton*>(QLatin1String(button));
        ASSERT_TRUE(b && b->isEnabled()) << button;
        b->click();
    }
    static TImageWindow* Open()
    {
        auto* image = new TImage(64, 64, kPixelFloat32);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                image->SetPixel(x, y, Fringes(x, y));
        image->SetScale(kNmPerPixel, kNmPerPixel);
        image->SetCalibrationUnit(kUnitNanometre);
        image->SetName(QStringLiteral("fringes"));
        image->Display();
        auto* window = image->GetWindowAs<TImageWindow>();
        if (window) {
            window->show();
            window->ResetView();
        }
        return window;
    }
    static QPoint At(TImageWindow* w, double x, double y)
    {
        const QPoint offset = w->centralWidget() ? w->centralWidget()->geometry().topLeft() : QPoint();
        return QPoint(int(std::lround(w->Origin().x() + x * w->Zoom())),
                      int(std::lround(w->Origin().y() + y * w->Zoom()))) +
               offset;
    }
    static void Move(QWidget* target, QPoint p)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(p), target->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    // Draws a trace with the palette's tool from image point a to b.
    TLineTrace* DrawTrace(TImageWindow* w, QPointF a, QPointF b)
    {
        Choose("lineTraceToolButton");
        QTest::mousePress(w, Qt::LeftButton, {}, At(w, a.x(), a.y()));
        for (int i = 1; i <= 5; ++i) {
            const QPointF p = a + (b - a) * (i / 5.0);
            Move(w, At(w, p.x(), p.y()));
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, At(w, b.x(), b.y()));
        return w->DisplayObjects()
                   ? dynamic_cast<TLineTrace*>(w->DisplayObjects()->FindOfType(TLineTrace::kTraceKind, 0))
                   : nullptr;
    }
    static TGraphWindow* ShowGraph(TLineTrace* trace)
    {
        TGraphWindow* g = LineTraceGraphWindow(trace);
        if (g) {
            g->resize(600, 400);
            QApplication::processEvents();
            // The profile opens beside the image being drawn on: the user's
            // first click only brings it to the front.
            QTest::mouseClick(g->centralWidget(), Qt::LeftButton, {}, QPoint(2, 2));
        }
        return g;
    }
    static QPoint GraphPixel(TGraphWindow* g, double x)
    {
        const TPlotView v = g->CurrentView();
        return QPoint(DataToScreen(g->Plot(), v, x, 0.0).x(), v.frame.top + 40);
    }
    static bool Reachable(TWindow* window, const char* action)
    {
        for (const testsupport::TMenuItem& item : testsupport::MenuItems(window))
            if (item.action == QLatin1String(action))
                return testsupport::OpenMenusOf(window, item);
        return false;
    }

    TToolWindow* fPalette = nullptr;
};

} // namespace line_trace_link_test

using namespace line_trace_link_test;

TEST_F(LineTraceLink, GraphCursorMovesTheMarkerOnTheImage)
{
    TImageWindow* w = Open();
    ASSERT_TRUE(w);
    TLineTrace* trace = DrawTrace(w, QPointF(4, 20), QPointF(40, 20));
    ASSERT_TRUE(trace);
    TGraphWindow* g = ShowGraph(trace);
    ASSERT_TRUE(g);
    ASSERT_TRUE(g->HasProfileLink());
    EXPECT_TRUE(g->windowTitle().endsWith(QStringLiteral("LineTrace fringes")));
    // Calibrated along the line: sample j at j * 0.5 nm.
    EXPECT_FLOAT_EQ(g->Image()->XScale(), kNmPerPixel);
    EXPECT_EQ(g->Plot().xUnit, QStringLiteral("nm"));
    EXPECT_EQ(g->Plot().width, int(trace->Profile().size()));
    EXPECT_FALSE(trace->MarkerShown(0));

    QWidget* view = g->centralWidget();
    QTest::mousePress(view, Qt::LeftButton, {}, GraphPixel(g, 5.0));
    ASSERT_NE(g->Cursor(), nullptr);
    EXPECT_TRUE(trace->MarkerShown(0));
    EXPECT_FALSE(trace->MarkerShown(1));
    EXPECT_NEAR(trace->MarkerPosition(0), g->Cursor()->X() / kNmPerPixel, 1e-4);
    EXPECT_NEAR(trace->MarkerPosition(0), 10.0, 1e-4); // 5 nm is sample 10
    EXPECT_EQ(g->Cursor()->XLabel(), QStringLiteral("5.00nm"));

    // Dragging the cursor carries the marker along the trace.
    Move(view, GraphPixel(g, 6.0));
    Move(view, GraphPixel(g, 8.0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, GraphPixel(g, 8.0));
    EXPECT_NEAR(trace->MarkerPosition(0), 16.0, 1e-4);

    // Zoomed in with the zoom tool, the cursor still marks its own sample.
    SetCurrentTool(1);
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, GraphPixel(g, 9.0));
    SetCurrentTool(0);
    const float zoomedMin = g->Plot().xMin, zoomedMax = g->Plot().xMax;
    ASSERT_LT(zoomedMax - zoomedMin, 0.6f * 17.5f);
    QTest::mouseClick(view, Qt::LeftButton, {}, GraphPixel(g, 9.5));
    ASSERT_NE(g->Cursor(), nullptr);
    EXPECT_NEAR(trace->MarkerPosition(0), 19.0, 1e-4);

    // The trace moved sideways keeps its length: the graph keeps its view,
    // the cursor and the marker go.
    trace->Offset(0, 6);
    EXPECT_FLOAT_EQ(g->Plot().xMin, zoomedMin);
    EXPECT_FLOAT_EQ(g->Plot().xMax, zoomedMax);
    EXPECT_EQ(g->Cursor(), nullptr);
    EXPECT_FALSE(trace->MarkerShown(0));
    EXPECT_NEAR(g->Plot().Y(0)[0], Fringes(4, 26), 1e-4);

    // Closing the graph clears the marker it had placed.
    QTest::mouseClick(view, Qt::LeftButton, {}, GraphPixel(g, 5.0));
    EXPECT_TRUE(trace->MarkerShown(0));
    delete g;
    EXPECT_FALSE(trace->MarkerShown(0));
    EXPECT_EQ(LineTraceGraphWindow(trace), nullptr);
}

// Wheel, pan and zoom clicks change only the view: the cursor keeps its sample
// and the marker stays; when the plotted data changes, the cursor reads it again
// and the marker follows.
TEST_F(LineTraceLink, GraphCursorKeepsItsSampleWhenTheViewChanges)
{
    TImageWindow* w = Open();
    ASSERT_TRUE(w);
    TLineTrace* trace = DrawTrace(w, QPointF(4, 20), QPointF(40, 20));
    ASSERT_TRUE(trace);
    TGraphWindow* g = ShowGraph(trace);
    ASSERT_TRUE(g);
    QWidget* view = g->centralWidget();
    QTest::mouseClick(view, Qt::LeftButton, {}, GraphPixel(g, 5.0));
    ASSERT_NE(g->Cursor(), nullptr);
    ASSERT_NEAR(trace->MarkerPosition(0), 10.0, 1e-4);

    const QPoint at = GraphPixel(g, 12.0);
    QWheelEvent wheel(QPointF(at), view->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 480), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    ASSERT_NE(g->Cursor(), nullptr);
    EXPECT_DOUBLE_EQ(g->Cursor()->X(), 5.0);
    EXPECT_NEAR(trace->MarkerPosition(0), 10.0, 1e-4);

    SetCurrentTool(1);
    QTest::mouseClick(view, Qt::LeftButton, {}, GraphPixel(g, 10.0));
    SetCurrentTool(0);
    ASSERT_NE(g->Cursor(), nullptr);
    EXPECT_DOUBLE_EQ(g->Cursor()->X(), 5.0);
    EXPECT_TRUE(trace->MarkerShown(0));

    // New units are a change of the plotted data: the marker shows the sample read.
    g->SetUnitLabels(QStringLiteral("nm"), QString());
    ASSERT_NE(g->Cursor(), nullptr);
    EXPECT_NEAR(trace->MarkerPosition(0), g->Cursor()->X() / kNmPerPixel, 1e-4);
}

TEST_F(LineTraceLink, ProfileGraphTakesNoPasteAndOutlivesItsTrace)
{
    TImageWindow* w = Open();
    ASSERT_TRUE(w);
    TLineTrace* trace = DrawTrace(w, QPointF(4, 10), QPointF(30, 30));
    ASSERT_TRUE(trace);
    QPointer<TGraphWindow> g = ShowGraph(trace);
    ASSERT_TRUE(g);
    // A plot on the clipboard cannot be merged into the trace's profile.
    ASSERT_TRUE(Reachable(g, "actionCopy"));
    g->findChild<QAction*>(QStringLiteral("actionCopy"))->trigger();
    ASSERT_TRUE(ScrapHasObjects());
    EXPECT_FALSE(Reachable(g, "actionPasteInto"));
    EXPECT_EQ(g->FindAction("actionPasteInto")->text(), QStringLiteral("Paste Into"));
    const int curves = g->Plot().curveCount;
    g->handleCommand('PAST');
    EXPECT_EQ(g->Plot().curveCount, curves);

    // A ruler on the graph marks both its ends on the trace.
    QToolButton* ruler = fPalette->ButtonForTool(5);
    ASSERT_TRUE(ruler && ruler->isEnabled());
    ruler->click();
    QWidget* view = g->centralWidget();
    QTest::mousePress(view, Qt::LeftButton, {}, GraphPixel(g, 2.0));
    Move(view, GraphPixel(g, 6.0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, GraphPixel(g, 6.0));
    ASSERT_EQ(g->Rulers().size(), 1);
    const TGraphRuler* r = g->Rulers()[0];
    ASSERT_TRUE(trace->MarkerShown(0) && trace->MarkerShown(1));
    EXPECT_NEAR(trace->MarkerPosition(0), r->StartX() / kNmPerPixel, 1e-4);
    EXPECT_NEAR(trace->MarkerPosition(1), r->EndX() / kNmPerPixel, 1e-4);
    EXPECT_NEAR(trace->MarkerPosition(1) - trace->MarkerPosition(0), 8.0, 0.5);

    // The trace deleted: the graph stays with its last curve, unlinked, and
    // its cursor marks nothing.
    const int width = g->Plot().width;
    w->DisplayObjects()->Remove(trace);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->HasProfileLink());
    EXPECT_EQ(g->Plot().width, width);
    QTest::mouseClick(g->centralWidget(), Qt::LeftButton, {}, GraphPixel(g, 3.0));
    EXPECT_NE(g->Cursor(), nullptr);
}

// The image under the trace changes (the window steps to the next frame of
// its stack): the profile is taken from the new frame and the graph, zoomed
// before, shows all of it again.
TEST_F(LineTraceLink, RecomputedProfileKeepsThePlotImageNameAndTitle)
{
    TImageWindow* w = Open();
    ASSERT_TRUE(w);
    TLineTrace* trace = DrawTrace(w, QPointF(4, 20), QPointF(40, 20));
    ASSERT_TRUE(trace);
    TGraphWindow* g = ShowGraph(trace);
    ASSERT_TRUE(g && g->Image());
    EXPECT_EQ(g->Image()->GetName(), QStringLiteral("LineTrace fringes"));
    const QString title = g->windowTitle();
    ASSERT_TRUE(title.endsWith(QStringLiteral(" : LineTrace fringes"))) << title.toStdString();
    w->Image()->SetName(QStringLiteral("renamed source"));

    // A click selects the trace; an arrow moves it one row down and the
    // profile is computed again.
    SetCurrentTool(0);
    QTest::mouseClick(w, Qt::LeftButton, {}, At(w, 20, 20));
    ASSERT_TRUE(trace->IsSelected());
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_NEAR(g->Plot().Y(0)[0], Fringes(4, 21), 1e-4);
    EXPECT_EQ(g->Image()->GetName(), QStringLiteral("LineTrace fringes"));
    EXPECT_EQ(g->windowTitle(), title);
}

TEST_F(LineTraceLink, NewImageUnderTheTraceFitsTheGraphToTheNewProfile)
{
    auto* stack = new TImageStack();
    for (int f = 0; f < 2; ++f) {
        std::vector<float> v(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                v[size_t(y * 64 + x)] = (f + 1) * 10.0f * Fringes(x, y);
        ASSERT_TRUE(stack->Add(new TStackImage(stack, 64, 64, v.data(), kPixelFloat32)));
    }
    stack->SetCurrentImage(0);
    stack->Display();
    auto* w = stack->GetCurrentImage()->GetWindowAs<TImageWindow>();
    ASSERT_TRUE(w);
    w->show();
    w->ResetView();
    TLineTrace* trace = DrawTrace(w, QPointF(4, 20), QPointF(40, 20));
    ASSERT_TRUE(trace);
    TGraphWindow* g = ShowGraph(trace);
    ASSERT_TRUE(g);
    const int samples = g->Plot().width;
    SetCurrentTool(1);
    QTest::mouseClick(g->centralWidget(), Qt::LeftButton, Qt::ShiftModifier, GraphPixel(g, 9.0));
    SetCurrentTool(0);
    ASSERT_LT(g->Plot().xMax - g->Plot().xMin, 0.6f * float(samples - 1));

    // The new trace is selected (arrows would move it): a click aside
    // deselects it, then the arrow pages.
    QTest::mouseClick(w, Qt::LeftButton, {}, At(w, 50, 50));
    ASSERT_FALSE(trace->IsSelected());
    QTest::keyClick(w, Qt::Key_Right);
    ASSERT_EQ(stack->GetCurrentIndex(), 1);
    EXPECT_EQ(g->Plot().width, samples);
    // Frame 2 is twice frame 1: 20 x (10 + 3 cos ...) along the row.
    EXPECT_NEAR(g->Plot().Y(0)[0], 20.0f * Fringes(4, 20), 1e-3);
    EXPECT_FLOAT_EQ(g->Plot().xMin, g->Plot().dataXMin);
    EXPECT_FLOAT_EQ(g->Plot().xMax, g->Plot().dataXMax);
    const float margin = (g->Plot().dataYMax - g->Plot().dataYMin) / 20.0f;
    EXPECT_NEAR(g->Plot().yMax, g->Plot().dataYMax + margin, 1e-3);
    EXPECT_NEAR(g->Plot().yMin, g->Plot().dataYMin - margin, 1e-3);
    EXPECT_GT(g->Plot().dataYMax, 20.0f * 12.9f);
}

// The profile window of a long trace is one pixel wide per sample (within
// the screen); a short trace's window is 600 wide. Both are 400 high.
TEST_F(LineTraceLink, ProfileWindowIsAsWideAsTheProfile)
{
    auto* image = new TImage(1000, 40, kPixelFloat32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 1000; ++x)
            image->SetPixel(x, y, Fringes(x, y));
    image->SetName(QStringLiteral("long"));
    ResetCascadePosition();
    image->Display();
    auto* w = image->GetWindowAs<TImageWindow>();
    ASSERT_TRUE(w);
    w->show();
    w->ResetView();
    // The graph opens at the running position of new windows.
    const int left = PeekCascadePosition().x();
    TLineTrace* longTrace = DrawTrace(w, QPointF(10, 20), QPointF(710, 20));
    ASSERT_TRUE(longTrace);
    TGraphWindow* g = LineTraceGraphWindow(longTrace);
    ASSERT_TRUE(g);
    const int samples = int(longTrace->Profile().size());
    ASSERT_GE(samples, 690);
    auto expected = [](int points, int at) {
        const int room = QGuiApplication::primaryScreen()->availableGeometry().width() - std::max(0, at);
        const int width = std::max(points, 600);
        return room > 200 ? std::min(width, room) : width;
    };
    EXPECT_EQ(g->width(), expected(samples, left));
    EXPECT_EQ(g->height(), 400);

    ResetCascadePosition();
    TLineTrace* shortTrace = DrawTrace(w, QPointF(10, 30), QPointF(60, 30));
    ASSERT_TRUE(shortTrace);
    // The first trace stays beside the new one, each with its graph.
    ASSERT_NE(shortTrace, longTrace);
    EXPECT_EQ(LineTraceGraphWindow(longTrace), g);
    TGraphWindow* g2 = LineTraceGraphWindow(shortTrace);
    ASSERT_TRUE(g2);
    EXPECT_NE(g2, g);
    EXPECT_EQ(g2->width(), expected(50, 160));
    EXPECT_EQ(g2->height(), 400);
}
