// The display window's selections, lines and line traces, double-click,
// wheel, pinch, context menu and pixel read-out, driven by the events the
// mouse sends to the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QGestureEvent>
#include <QMouseEvent>
#include <QPinchGesture>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include "app/window/WindowRegistry.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/ui/ImageContextMenu.h"
#include "imagewindow/TImageWindow.h"
#include "image/TImage.h"
#include "image/TArray.h"
#include "overlays/lines/TLine.h"
#include "overlays/lines/TLineTrace.h"
#include "overlays/ui/InstallOverlays.h"
#include "simulation/engine/SimulatedRecords.h"
#include "simulation/engine/TSImage.h"
#include "simulation/windows/TDisplayWindow.h"
#include "support/WindowsBefore.h"

namespace {

// Counts what the window hands to it.
class TProbe : public TObject {
public:
    explicit TProbe(QRect r) { SetRect(r); }
    bool MouseDoubleClick(QMouseEvent*, int tool) override
    {
        ++doubleClicks;
        lastTool = tool;
        return true;
    }
    void MouseWheel(QWheelEvent*) override { ++wheels; }
    bool ContextMenu(QContextMenuEvent*) override
    {
        ++menus;
        selectedInMenu = IsSelected();
        if (removeInMenu && list)
            list->Remove(this); // a popup command that deletes the object
        return true;
    }
    void Zoom(float factor) override { zoom *= factor; }
    bool MouseMove(QMouseEvent*, int tool) override
    {
        ++moves;
        moveTool = tool;
        return false;
    }
    void MouseUp(QMouseEvent*, int tool) override { upTools.push_back(tool); }
    int doubleClicks = 0, wheels = 0, menus = 0, lastTool = -1, moves = 0, moveTool = -1;
    std::vector<int> upTools;
    bool selectedInMenu = false, removeInMenu = false;
    float zoom = 1.0f;
    TDisplayObjectList* list = nullptr;
};

void SendMouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    SendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
}

// A left-button press, a drag in four steps to `to` and the release.
void Drag(QWidget* w, QPoint from, QPoint to)
{
    SendMouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        SendMouse(w, QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// Press, release, double-click, release: what a double-click sends.
void DoubleClick(QWidget* w, QPoint p)
{
    Click(w, p);
    SendMouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    SendMouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}

bool Wheel(QWidget* w, QPoint p)
{
    QWheelEvent e(QPointF(p), w->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    e.ignore();
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

void Pinch(QWidget* w, qreal factor)
{
    QPinchGesture g;
    g.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    g.setScaleFactor(factor);
    QGestureEvent e(QList<QGesture*>{&g});
    QApplication::sendEvent(w, &e);
}

void ContextMenu(QWidget* w, QPoint p)
{
    QContextMenuEvent e(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
    QApplication::sendEvent(w, &e);
}

class DisplayMouseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gToolWindow)
            palette = std::make_unique<TToolWindow>();
        tool = GetCurrentTool();
        SetCurrentTool(0);
        window = new TDisplayWindow;
        window->resize(400, 300);
    }
    void TearDown() override
    {
        delete window;
        SetCurrentTool(tool);
    }
    TProbe* Add(QRect r)
    {
        auto* p = new TProbe(r);
        window->AddDisplayObject(p);
        p->list = window->DisplayObjects();
        return p;
    }
    const QPoint kEmpty{380, 280};
    std::unique_ptr<TToolWindow> palette;
    TDisplayWindow* window = nullptr;
    int tool = 0;
};

TEST_F(DisplayMouseTest, DoubleClickGoesToTheSelectedObjectOnly)
{
    TProbe* a = Add(QRect(20, 40, 50, 50));
    TProbe* b = Add(QRect(200, 40, 50, 50));
    DoubleClick(window, QPoint(40, 60));
    EXPECT_EQ(a->doubleClicks, 1);
    EXPECT_EQ(a->lastTool, 0);
    EXPECT_EQ(b->doubleClicks, 0);

    // Shift-clicking b twice leaves a selected with no current object: a
    // double-click on a reaches it and makes it the selected object; one on
    // the unselected b does nothing.
    Click(window, QPoint(220, 60), Qt::ShiftModifier);
    Click(window, QPoint(220, 60), Qt::ShiftModifier);
    ASSERT_TRUE(a->IsSelected());
    ASSERT_FALSE(b->IsSelected());
    ASSERT_EQ(window->CurrentObject(), nullptr);
    SendMouse(window, QEvent::MouseButtonDblClick, QPoint(40, 60), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(a->doubleClicks, 2);
    EXPECT_EQ(window->SelectedObject(), a);
    Click(window, QPoint(220, 60), Qt::ShiftModifier); // b joins, becomes current
    Click(window, QPoint(220, 60), Qt::ShiftModifier); // and leaves again
    a->SetSelected(false);
    SendMouse(window, QEvent::MouseButtonDblClick, QPoint(220, 60), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(b->doubleClicks, 0);
    EXPECT_EQ(window->CurrentObject(), b);
    // On nothing: the current object is cleared.
    SendMouse(window, QEvent::MouseButtonDblClick, kEmpty, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(window->CurrentObject(), nullptr);
    EXPECT_EQ(a->doubleClicks + b->doubleClicks, 2);
}

TEST_F(DisplayMouseTest, WheelAndPinchReachTheSelectedObjects)
{
    Wheel(window, QPoint(10, 10)); // an empty window: nothing to reach

    TProbe* a = Add(QRect(20, 40, 50, 50));
    Click(window, kEmpty); // nothing selected
    ASSERT_FALSE(a->IsSelected());
    // A lone object is taken as the target.
    EXPECT_TRUE(Wheel(window, kEmpty));
    EXPECT_EQ(a->wheels, 1);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_EQ(window->CurrentObject(), a);

    // With two and none selected, nobody gets it; with both selected, both.
    TProbe* b = Add(QRect(200, 40, 50, 50));
    Click(window, kEmpty);
    EXPECT_TRUE(Wheel(window, kEmpty));
    EXPECT_EQ(a->wheels, 1);
    EXPECT_EQ(b->wheels, 0);
    Click(window, QPoint(40, 60));
    Click(window, QPoint(220, 60), Qt::ShiftModifier);
    Wheel(window, kEmpty);
    EXPECT_EQ(a->wheels, 2);
    EXPECT_EQ(b->wheels, 1);

    // A pinch zooms the selected ones by its factor; a factor of 1 does nothing.
    b->SetSelected(false);
    Pinch(window, 1.5);
    Pinch(window, 1.0);
    EXPECT_FLOAT_EQ(a->zoom, 1.5f);
    EXPECT_FLOAT_EQ(b->zoom, 1.0f);
}

TEST_F(DisplayMouseTest, APinchTakesALoneObjectAsTheWheelDoes)
{
    TProbe* a = Add(QRect(20, 40, 50, 50));
    Click(window, kEmpty); // nothing selected
    ASSERT_FALSE(a->IsSelected());
    Pinch(window, 2.0);
    EXPECT_FLOAT_EQ(a->zoom, 2.0f);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_EQ(window->CurrentObject(), a);
}

TEST_F(DisplayMouseTest, ContextMenuGoesToTheHitObjectAndClearsTheSelection)
{
    TProbe* a = Add(QRect(20, 40, 50, 50));
    // A lone object answers a request beside it, selected while its menu shows.
    Click(window, kEmpty);
    ContextMenu(window, kEmpty);
    EXPECT_EQ(a->menus, 1);
    EXPECT_TRUE(a->selectedInMenu);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(window->CurrentObject(), nullptr);
    EXPECT_EQ(window->SelectedObject(), nullptr);

    TProbe* b = Add(QRect(200, 40, 50, 50));
    ContextMenu(window, kEmpty); // two objects, none hit
    EXPECT_EQ(a->menus + b->menus, 1);
    ContextMenu(window, QPoint(220, 60));
    EXPECT_EQ(b->menus, 1);
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(window->SelectedObject(), nullptr);

    // A popup command that deletes its object leaves the window sound.
    b->removeInMenu = true;
    ContextMenu(window, QPoint(220, 60));
    EXPECT_EQ(window->DisplayObjects()->GetHead(), a);
    EXPECT_EQ(window->CurrentObject(), nullptr);
    ContextMenu(window, QPoint(220, 60));
    EXPECT_EQ(a->menus, 2); // the lone object again
}

TEST_F(DisplayMouseTest, ShowImageInNewWindowOpensACopyOfASimulatedImage)
{
    InstallImageWindows();
    InstallImageContextMenu();
    std::vector<float> v(16);
    for (int i = 0; i < 16; ++i)
        v[i] = float(i);
    auto* shown = new TSImage(TArray(4, 4, v.data(), kPixelFloat32), 90.0f);
    shown->SetName(QStringLiteral("Image 1"));
    window->AddDisplayObject(shown);
    shown->SetRect(QRect(20, 40, 40, 40));
    const qsizetype before = ImageWindowList().size();
    SetPopupMenuHook([](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("Show Image in new Window") && a->isEnabled())
                return a;
        ADD_FAILURE() << "no Show Image in new Window item";
        return nullptr;
    });
    ContextMenu(window, QPoint(40, 60));
    SetPopupMenuHook({});
    ASSERT_EQ(ImageWindowList().size(), before + 1);
    TImageWindow* opened = ImageWindowList().last();
    auto* copy = dynamic_cast<TSImage*>(opened->Image());
    ASSERT_NE(copy, nullptr) << "a simulated image is copied as one";
    EXPECT_NE(copy, shown);
    EXPECT_EQ(copy->GetName(), QStringLiteral("Image 1"));
    EXPECT_EQ(copy->GetPixelValue(3, 2), 11.0f);
    delete opened;
}

// The pointer moves a crystal view whole and lets a diffraction pattern drag
// its own centre and spots; with Alt, once clear of the press, a copy moves
// and the original stays.
TEST_F(DisplayMouseTest, PointerMovesCrystalViewsAndAltDragsACopy)
{
    TProbe* crystal = Add(QRect(20, 40, 60, 60));
    crystal->SetType('crys');
    TProbe* pattern = Add(QRect(200, 40, 60, 60));
    pattern->SetType('diff');
    Drag(window, QPoint(40, 60), QPoint(70, 80));
    EXPECT_EQ(crystal->GetRect(), QRect(50, 60, 60, 60));
    EXPECT_EQ(crystal->moves, 0);
    Drag(window, QPoint(220, 60), QPoint(250, 80));
    EXPECT_EQ(pattern->GetRect(), QRect(200, 40, 60, 60));
    EXPECT_EQ(pattern->moves, 4);
    EXPECT_EQ(pattern->moveTool, 0);

    const QPoint press(60, 80);
    SendMouse(window, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton, Qt::AltModifier);
    SendMouse(window, QEvent::MouseMove, press + QPoint(10, 0), Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(window->DisplayObjects()->GetCount(), 2) << "no copy within 10 pixels";
    SendMouse(window, QEvent::MouseMove, press + QPoint(15, 0), Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    SendMouse(window, QEvent::MouseButtonRelease, press + QPoint(15, 0), Qt::LeftButton, Qt::NoButton,
              Qt::AltModifier);
    ASSERT_EQ(window->DisplayObjects()->GetCount(), 3);
    EXPECT_EQ(crystal->GetRect(), QRect(50, 60, 60, 60));
    EXPECT_FALSE(crystal->IsSelected());
    TObject* copy = window->SelectedObject();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, crystal);
    EXPECT_TRUE(copy->IsSelected());
    EXPECT_EQ(copy->GetRect(), QRect(65, 60, 60, 60));
}

// The ruler released on an object ends its drag there: a later move without
// the button reaches the object no more.
TEST_F(DisplayMouseTest, RulerReleaseEndsTheDrag)
{
    TProbe* a = Add(QRect(20, 40, 60, 60));
    SetCurrentTool(5);
    Drag(window, QPoint(30, 50), QPoint(60, 70));
    EXPECT_EQ(a->moves, 4);
    EXPECT_EQ(a->moveTool, 5);
    EXPECT_EQ(a->upTools, std::vector<int>{5});
    SendMouse(window, QEvent::MouseMove, QPoint(70, 90), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(a->moves, 4);
    EXPECT_EQ(a->upTools.size(), 1u);
}

TEST_F(DisplayMouseTest, RectangleAndOvalSelectWhatTheyMeetAndGiveThePointerBack)
{
    InstallOverlays(); // the regions the tools draw, as at start-up
    TProbe* a = Add(QRect(20, 40, 50, 50));
    TProbe* b = Add(QRect(200, 40, 50, 50));
    TProbe* c = Add(QRect(300, 200, 30, 30));
    struct Case {
        int tool;
        QPoint from, to;
        std::vector<TProbe*> picked; // oldest first
    };
    const Case cases[] = {
        {2, QPoint(10, 30), QPoint(100, 100), {a}},       // a rectangle over a
        {11, QPoint(190, 30), QPoint(320, 220), {b, c}},  // an oval whose box meets b and c
        {2, QPoint(5, 10), QPoint(380, 15), {}},          // above them all
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.tool);
        SetCurrentTool(k.tool);
        Drag(window, k.from, k.to);
        for (TProbe* p : {a, b, c}) {
            const bool picked = std::find(k.picked.begin(), k.picked.end(), p) != k.picked.end();
            EXPECT_EQ(p->IsSelected(), picked);
        }
        // The oldest of the picked ones is the selected object.
        EXPECT_EQ(window->SelectedObject(), k.picked.empty() ? nullptr : k.picked.front());
        EXPECT_EQ(window->CurrentSelection(), nullptr) << "the region does not stay";
        EXPECT_EQ(GetCurrentTool(), 0);
    }
    // A click without a drag leaves no region and keeps the tool.
    Click(window, QPoint(40, 60)); // a
    SetCurrentTool(2);
    Click(window, kEmpty);
    EXPECT_EQ(window->CurrentSelection(), nullptr);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(GetCurrentTool(), 2);
}

TEST_F(DisplayMouseTest, LineToolDrawsALineAndAShortOneDisappears)
{
    TProbe* a = Add(QRect(20, 40, 50, 50));
    auto lines = [this] {
        std::vector<TLine*> found;
        for (auto* n = window->DisplayObjects()->GetHeadNode(); n; n = n->older)
            if (n->object->GetType() == TLine::kLineKind)
                found.push_back(static_cast<TLine*>(n->object));
        return found;
    };
    SetCurrentTool(25);
    Drag(window, QPoint(100, 150), QPoint(160, 230));
    ASSERT_EQ(lines().size(), 1u);
    TLine* line = lines().front();
    EXPECT_EQ(line->Start(), QPointF(100, 150));
    EXPECT_EQ(line->End(), QPointF(160, 230));
    EXPECT_DOUBLE_EQ(line->Length(), 100.0);
    EXPECT_TRUE(line->IsCompleted());
    EXPECT_TRUE(line->IsSelected());
    EXPECT_EQ(window->SelectedObject(), line);
    EXPECT_EQ(window->CurrentObject(), line);
    EXPECT_EQ(GetCurrentTool(), 0);

    // One drawn from a picked object deselects it; under 5 pixels it goes again.
    Click(window, QPoint(40, 60));
    ASSERT_TRUE(a->IsSelected());
    SetCurrentTool(25);
    Drag(window, QPoint(40, 60), QPoint(43, 63));
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines().front(), line);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(line->IsSelected());
    EXPECT_EQ(window->SelectedObject(), nullptr);
    EXPECT_EQ(window->CurrentObject(), nullptr);
    EXPECT_EQ(GetCurrentTool(), 25);
}

TEST_F(DisplayMouseTest, LineTraceOnAShownImageIsFinishedAndItsMarkersRepaintTheWindow)
{
    InstallOverlays();
    const testsupport::TWindowsBefore before;
    std::vector<float> v(64);
    for (int i = 0; i < 64; ++i)
        v[i] = float(i % 8);
    auto* shown = new TSImage(TArray(8, 8, v.data(), kPixelFloat32), 90.0f);
    window->AddDisplayObject(shown);
    shown->SetRect(QRect(20, 40, 160, 160));
    SetCurrentTool(26);
    Drag(window, QPoint(30, 100), QPoint(170, 100));
    auto* trace = dynamic_cast<TLineTrace*>(shown->GetSelection());
    ASSERT_NE(trace, nullptr);
    EXPECT_TRUE(trace->IsCompleted());
    EXPECT_TRUE(shown->IsSelected());
    EXPECT_EQ(window->SelectedObject(), shown);
    EXPECT_EQ(GetCurrentTool(), 0);
    // Markers set on the trace (by its profile graph) reach the window.
    trace->SetMarkers(1.0f, 3.0f);
    EXPECT_TRUE(trace->Handled());
    for (TWindow* w : QList<TWindow*>(gWindowList))
        if (before.IsNew(w) && w != window)
            delete w;
}

class DisplayPixelReadoutTest : public DisplayMouseTest {
protected:
    void SetUp() override
    {
        DisplayMouseTest::SetUp();
        if (!gInfoWindow)
            info = std::make_unique<TInfoWindow>();
        ASSERT_TRUE(gInfoWindow);
    }
    void TearDown() override
    {
        DisplayMouseTest::TearDown();
        info.reset();
    }
    // Shows the image in the rectangle and makes it the current object.
    void Show(TImage* image, QRect r)
    {
        window->AddDisplayObject(image);
        image->SetRect(r);
        Click(window, r.topLeft() + QPoint(1, 1));
        ASSERT_EQ(window->CurrentObject(), image);
    }
    QString Hover(QPoint p)
    {
        gInfoWindow->SetPixelText(QStringLiteral("-"));
        SendMouse(window, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        return gInfoWindow->PixelText();
    }
    std::unique_ptr<TInfoWindow> info;
};

// Dragging a region: the information window follows the current object, or
// without one the current selection while it is selected (a new polygon is,
// a new rectangle or oval is not).
TEST_F(DisplayPixelReadoutTest, RegionDragsReportTheSelectedRegion)
{
    InstallOverlays();
    Add(QRect(20, 40, 50, 50));
    auto describe = [](TObject* o) {
        char text[256] = {};
        o->GetDescription(text);
        return QString::fromUtf8(text);
    };
    struct Case {
        int tool;
        bool shown;
    };
    for (const Case& k : {Case{4, true}, Case{2, false}, Case{11, false}}) {
        SCOPED_TRACE(k.tool);
        window->SetCurrentSelection(nullptr);
        SetCurrentTool(k.tool);
        SendMouse(window, QEvent::MouseButtonPress, QPoint(150, 60), Qt::LeftButton, Qt::LeftButton);
        ASSERT_NE(window->CurrentSelection(), nullptr);
        gInfoWindow->SetObjectText(QStringLiteral("-"));
        SendMouse(window, QEvent::MouseMove, QPoint(150, 60), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(gInfoWindow->ObjectText(), QStringLiteral("-")) << "no movement, no report";
        SendMouse(window, QEvent::MouseMove, QPoint(230, 140), Qt::NoButton, Qt::LeftButton);
        TObject* region = window->CurrentSelection();
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->IsSelected(), k.shown);
        EXPECT_EQ(gInfoWindow->ObjectText(), k.shown ? describe(region) : QStringLiteral("-"));
        SendMouse(window, QEvent::MouseButtonRelease, QPoint(230, 140), Qt::LeftButton, Qt::NoButton);
    }
    window->SetCurrentSelection(nullptr);
}

TEST_F(DisplayPixelReadoutTest, HoverShowsThePixelOfARealImage)
{
    // 4 x 2 pixels drawn 10 times enlarged at (100, 50); value = 10 y + x.
    std::vector<float> v(8);
    for (int i = 0; i < 8; ++i)
        v[i] = float(10 * (i / 4) + i % 4);
    Show(new TImage(4, 2, kPixelFloat32, v.data()), QRect(100, 50, 40, 20));
    EXPECT_EQ(Hover(QPoint(125, 65)), QStringLiteral("x = 2, y = 1\nval = 12"));
    EXPECT_EQ(Hover(QPoint(100, 50)), QStringLiteral("x = 0, y = 0\nval = 0"));
    EXPECT_EQ(Hover(QPoint(139, 69)), QStringLiteral("x = 3, y = 1\nval = 13"));
    for (QPoint off : {QPoint(99, 60), QPoint(140, 60), QPoint(120, 70), QPoint(300, 200)})
        EXPECT_EQ(Hover(off), QStringLiteral("-")) << off.x() << "," << off.y();
}

TEST_F(DisplayPixelReadoutTest, HoverShowsModulusAndPhaseInDegreesOfAComplexImage)
{
    // Pixel (1, 0) = 2i: modulus 2, phase 90 degrees; pixel (0, 1) = -3.
    std::vector<float> v(8, 0.0f);
    v[3] = 2.0f;
    v[4] = -3.0f;
    Show(new TImage(2, 2, kPixelComplex32, v.data()), QRect(0, 30, 20, 20));
    EXPECT_EQ(Hover(QPoint(15, 35)), QStringLiteral("x = 1, y = 0\namp = 2\nphs = 90.0000"));
    EXPECT_EQ(Hover(QPoint(5, 45)), QStringLiteral("x = 0, y = 1\namp = 3\nphs = 180.0000"));
}

TEST_F(DisplayPixelReadoutTest, HoverOverAMontageTileSaysItsThicknessAndFocus)
{
    std::vector<float> v(16, 1.0f);
    auto* tile = new TSImage(TArray(4, 4, v.data(), kPixelFloat32), 90.0f);
    tile->SetInfo(new TImageInfo(5, 39.05f, -100.0f));
    Show(tile, QRect(100, 50, 40, 40));
    // Picked, the tile describes itself below the rule.
    EXPECT_TRUE(gInfoWindow->ObjectText().startsWith(QString::fromUtf8(tile->GetInfo()->GetName())))
        << gInfoWindow->ObjectText().toStdString();
    EXPECT_EQ(Hover(QPoint(125, 65)), QStringLiteral("x = 2, y = 1\nval = 1"));
    // Under its calibrated position.
    EXPECT_TRUE(gInfoWindow->CalibratedText().endsWith(QStringLiteral("\nT = 39.0500 \u00c5, F = -100 \u00c5")))
        << gInfoWindow->CalibratedText().toStdString();
    // An exit wave says its thickness only; a plain image nothing.
    tile->SetInfo(new TExitWaveInfo("Exit Wave", 2, 7.81f));
    Hover(QPoint(125, 65));
    EXPECT_TRUE(gInfoWindow->CalibratedText().endsWith(QStringLiteral("\nT = 7.8100 \u00c5")))
        << gInfoWindow->CalibratedText().toStdString();
    tile->SetInfo(nullptr);
    Hover(QPoint(125, 65));
    EXPECT_FALSE(gInfoWindow->CalibratedText().contains("T =")) << gInfoWindow->CalibratedText().toStdString();
}

TEST_F(DisplayPixelReadoutTest, HoverOnAnObliqueImageFollowsTheLeaningCells)
{
    // 8 x 4 pixels with a 60 degree cell, 10 screen pixels per image pixel:
    // pixel (c, r) sits at x = 10 c + 5 r, y = 8.66 r from the corner.
    std::vector<float> v(32);
    for (int i = 0; i < 32; ++i)
        v[i] = float(i);
    const int h = int(std::lround(4 * 10 * std::sin(std::numbers::pi / 3)));
    Show(new TImage(8, 4, kPixelFloat32, v.data(), 60.0f), QRect(100, 50, 100, h));
    struct Case { int c, r; };
    for (Case k : {Case{0, 0}, Case{7, 0}, Case{2, 1}, Case{7, 3}, Case{0, 3}}) {
        const QPoint p(100 + 10 * k.c + 5 * k.r, 50 + int(std::lround(10 * std::sin(std::numbers::pi / 3) * k.r)));
        EXPECT_EQ(Hover(p), QString::asprintf("x = %d, y = %d\nval = %d", k.c, k.r, 8 * k.r + k.c))
            << k.c << "," << k.r;
    }
}

} // namespace
