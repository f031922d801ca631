// The drawing-area base: its coordinate rounding, how presses, moves and
// keys reach display objects by tool, zoom limits and its messages.
#include "core/TDisplayObjectList.h"
#include "core/TListener.h"
#include "core/TObject.h"
#include "core/ui/TDrawingArea.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <string>

namespace {

// The current tool is a global because the two free functions installed as hooks share it. SetUp
// puts it back to 0 before each test.
int gTool = 0;
int CurrentTestTool() { return gTool; }
void SetTestTool(int tool) { gTool = tool; }

// Records what the area hands it; accepts presses when asked to.
class Probe : public TObject {
public:
    // The counter is optional and is written by the destructor, so it has to outlive the probe.
    explicit Probe(QRect area, int* destroyed = nullptr) : fDestroyed(destroyed) { fRect = area; }
    ~Probe() override
    {
        if (fDestroyed)
            ++*fDestroyed;
    }
    bool Contains(QPoint p) override { return fRect.contains(p); }
    // The answer decides what follows: true ends the press at the object, false lets the area go
    // on with its own tool.
    bool MouseDown(QMouseEvent*, int tool) override
    {
        ++downs;
        lastTool = tool;
        return takesPress;
    }
    bool MouseMove(QMouseEvent*, int) override
    {
        ++moves;
        return true;
    }
    // Sums the moves and shifts the rectangle too, so that hit tests follow the object.
    void Offset(int dx, int dy) override
    {
        offset += QPoint(dx, dy);
        fRect.translate(dx, dy);
    }
    // The copy starts with fresh counts and without the destruction counter; the call is counted
    // on the original.
    TObject* Clone() override
    {
        ++clones;
        return new Probe(fRect);
    }

    int downs = 0, moves = 0, clones = 0, lastTool = -1;
    bool takesPress = false;
    QPoint offset;
    int* fDestroyed;
};

class Recorder : public TListener {
public:
    bool HandleMessage(TMessage* m) override
    {
        codes.push_back(m->code);
        // Only the text message has its data read, so other codes may come with null data. The
        // text is copied during the call, which leaves the later check independent of how long the
        // message's data lives.
        if (m->code == TDrawingArea::kTextMessage)
            text = m->DataAs<const char>();
        return true;
    }
    std::vector<TCommandCode> codes;
    std::string text;
};

class DrawingAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The hooks are shared by all drawing areas in the process. The former set is kept here
        // and put back in TearDown, or later tests would run with this file's tool functions.
        fSaved = DrawingAreaHooks();
        TDrawingAreaHooks h;
        h.currentTool = &CurrentTestTool;
        h.setCurrentTool = &SetTestTool;
        SetDrawingAreaHooks(h);
        gTool = 0;
        area.resize(200, 100);
    }
    void TearDown() override { SetDrawingAreaHooks(fSaved); }

    void Press(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier, Qt::MouseButton b = Qt::LeftButton)
    {
        QTest::mousePress(&area, b, m, p);
    }
    // Built by hand because QTest::mouseMove takes no modifiers. A move has no button that caused
    // it, hence NoButton, while the left button is listed as held, which makes it a drag.
    void Drag(QPoint p, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), area.mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton, m);
        QApplication::sendEvent(&area, &e);
    }
    // Returns whether the area took the event. The area has no parent here, so a refused event
    // goes no further and the flag is the area's own answer.
    bool Wheel(int delta)
    {
        QWheelEvent e(QPointF(50, 50), area.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        e.setAccepted(false);
        QApplication::sendEvent(&area, &e);
        return e.isAccepted();
    }

    TDrawingArea area;
    TDrawingAreaHooks fSaved;
};

TEST_F(DrawingAreaTest, ConversionsRoundEachFormAsDocumented)
{
    // Object to screen is value * 2 plus the origin, and screen to object is the reverse: x 15
    // gives (15 - 10) / 2 = 2.5, y 25 gives (25 - 20) / 2 = 2.5.
    area.SetZoomAndOrigin(2.0, 10.0, 20.0);
    QRect r(QPoint(15, 25), QPoint(18, 28)); // object (2.5, 2.5)-(4, 4): sides truncated
    area.ScreenToObject(r);
    EXPECT_EQ(r, QRect(QPoint(2, 2), QPoint(4, 4)));
    TIntRect ir{15, 25, 17, 29}; // 2.5 -> 3, 3.5 -> 4 half away from zero
    area.ScreenToObject(ir);
    EXPECT_EQ(ir.left, 3);
    EXPECT_EQ(ir.top, 3);
    EXPECT_EQ(ir.right, 4);
    // (29 - 20) / 2 = 4.5, rounded up to 5; the QRect form above would have cut it to 4.
    EXPECT_EQ(ir.bottom, 5);
    QPointF exact(15.0, 21.0);
    area.ScreenToObject(exact);
    EXPECT_DOUBLE_EQ(exact.x(), 2.5);
    EXPECT_DOUBLE_EQ(exact.y(), 0.5);
    FWholePoint whole{1.25, -1.25}; // to the screen: 12.5 -> 13, 17.5 -> 18
    area.ObjectToScreen(whole);
    EXPECT_DOUBLE_EQ(whole.x, 13.0);
    EXPECT_DOUBLE_EQ(whole.y, 18.0);
    FWholePoint back{15.0, 21.0}; // from the screen: exact
    area.ScreenToObject(back);
    EXPECT_DOUBLE_EQ(back.x, 2.5);
    // The same input as the point before, but this type rounds on the way to the object: 2.5
    // becomes 3 and 0.5 becomes 1.
    FPoint rounded{15.0, 21.0};
    area.ScreenToObject(rounded);
    EXPECT_DOUBLE_EQ(rounded.x, 3.0);
    EXPECT_DOUBLE_EQ(rounded.y, 1.0);
    // Three-part points pass through unmapped: with zoom and origin applied, x would be 1 * 2 + 10
    // = 12.
    const FPoint3D p3{1, 2, 3};
    const FPoint3D same = area.ObjectToScreen(p3);
    EXPECT_DOUBLE_EQ(same.z, 3.0);
    EXPECT_DOUBLE_EQ(same.x, 1.0);
    // Round trips of the exact forms.
    QPointF q(123.25, -7.5);
    // On the screen these are 256.5 and 5, with no rounding in between, so the way back restores
    // both values.
    area.ObjectToScreen(q);
    area.ScreenToObject(q);
    EXPECT_DOUBLE_EQ(q.x(), 123.25);
    EXPECT_DOUBLE_EQ(q.y(), -7.5);
}

TEST_F(DrawingAreaTest, PressesReachTheObjectUnderThePointFirst)
{
    // The area owns the probe from here on and deletes it, so the test must not.
    auto* probe = new Probe(QRect(10, 10, 20, 20));
    area.AddDisplayObject(probe);
    EXPECT_EQ(area.CurrentObject(), probe);
    EXPECT_EQ(probe->GetDrawingArea(), &area);
    // Tool 1 is the zoom tool. A press that the object declines falls through to it and multiplies
    // the zoom by 1.1.
    gTool = 1;
    probe->takesPress = true;
    Press(QPoint(15, 15));
    EXPECT_EQ(probe->downs, 1);
    EXPECT_EQ(probe->lastTool, 1);
    EXPECT_DOUBLE_EQ(area.Zoom(), 1.0) << "an object that takes the press ends it";
    probe->takesPress = false;
    Press(QPoint(15, 15));
    EXPECT_DOUBLE_EQ(area.Zoom(), 1.1);
    // Right-button presses start nothing.
    Press(QPoint(60, 60), Qt::NoModifier, Qt::RightButton);
    // The point lies outside the probe and the zoom tool is still set, so only the button can have
    // stopped this press.
    EXPECT_DOUBLE_EQ(area.Zoom(), 1.1);
}

TEST_F(DrawingAreaTest, ZoomToolStepsKeepTheOriginAndStayInRange)
{
    gTool = 1;
    area.SetZoomAndOrigin(1.0, 7.0, 9.0);
    struct Case {
        Qt::KeyboardModifiers mods;
        double factor;
    } cases[] = {{Qt::NoModifier, 1.1}, {Qt::ShiftModifier, 2.0}, {Qt::AltModifier, 1.0 / 1.1},
                 {Qt::AltModifier | Qt::ShiftModifier, 0.5}};
    for (const Case& c : cases) {
        // The zoom carries over from case to case, so each step is measured against the value just
        // before it: 1.0, 1.1, 2.2, 2.0 and back to 1.0.
        const double before = area.Zoom();
        Press(QPoint(50, 50), c.mods);
        EXPECT_NEAR(area.Zoom(), before * c.factor, 1e-12);
        // The origin stays put although the press is at (50, 50): the zoom does not centre on the
        // pressed point.
        EXPECT_EQ(area.Origin(), QPointF(7.0, 9.0));
    }
    // The right and bottom edges are inside; one beyond is not.
    const double z = area.Zoom();
    // The area is 200 by 100, so its last pixel is (199, 99). The hit test still accepts 200 and
    // 100, and refuses 201.
    Press(QPoint(200, 100));
    EXPECT_NEAR(area.Zoom(), z * 1.1, 1e-12);
    Press(QPoint(201, 100));
    EXPECT_NEAR(area.Zoom(), z * 1.1, 1e-12);
    // A hundred doublings would go far past the limit. The exact comparison shows that the zoom
    // lands on the limit itself, not on the last step below it; the halvings check the lower end
    // the same way.
    for (int i = 0; i < 100; ++i)
        Press(QPoint(5, 5), Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(area.Zoom(), TDrawingArea::kMaxZoom);
    for (int i = 0; i < 100; ++i)
        Press(QPoint(5, 5), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(area.Zoom(), TDrawingArea::kMinZoom);
}

TEST_F(DrawingAreaTest, WheelZoomsOnlyWhenSwitchedOnAndLeavesSmallStepsToTheParent)
{
    EXPECT_TRUE(Wheel(240)) << "switched off: taken and ignored";
    EXPECT_DOUBLE_EQ(area.Zoom(), 1.0);
    area.Switches().zoom = true;
    EXPECT_FALSE(Wheel(0));
    // The factor is about 1.0015, too small a change to apply, so the event is refused and the
    // zoom stays exactly 1.
    EXPECT_FALSE(Wheel(2)); // 1.2^(2/240) is within 1 % of 1
    EXPECT_DOUBLE_EQ(area.Zoom(), 1.0);
    EXPECT_TRUE(Wheel(240));
    EXPECT_NEAR(area.Zoom(), 1.2, 1e-12);
    // A delta of 240 is one factor of 1.2, so -480 divides by 1.2 twice: 1.2 / 1.44 is about
    // 0.833.
    EXPECT_TRUE(Wheel(-480));
    EXPECT_NEAR(area.Zoom(), 1.2 / 1.44, 1e-12);
}

TEST_F(DrawingAreaTest, PointerDragMovesTheCurrentObjectAndAltCopiesItOnce)
{
    auto* probe = new Probe(QRect(10, 10, 20, 20));
    area.AddDisplayObject(probe);
    // The probe declines the press, yet with tool 0 it still receives the moves as the current
    // object.
    Press(QPoint(15, 15));
    Drag(QPoint(20, 15));
    Drag(QPoint(25, 15));
    EXPECT_EQ(probe->moves, 2);
    QTest::mouseRelease(&area, Qt::LeftButton, Qt::NoModifier, QPoint(25, 15));
    // The release above ended the first drag, so this press begins a new one. Probe only counts
    // moves and keeps its rectangle, so the same point hits it again.
    Press(QPoint(15, 15));
    Drag(QPoint(20, 15), Qt::AltModifier);
    Drag(QPoint(25, 15), Qt::AltModifier);
    Drag(QPoint(30, 15), Qt::AltModifier);
    EXPECT_EQ(probe->clones, 1) << "one copy per drag, not per move";
    // The copy joins the area's list beside the original, and the area deletes both.
    EXPECT_EQ(area.DisplayObjects()->GetCount(), 2);
    QTest::mouseRelease(&area, Qt::LeftButton, Qt::AltModifier, QPoint(30, 15));
}

TEST_F(DrawingAreaTest, KeysDeleteAndMoveSelectedObjects)
{
    auto* a = new Probe(QRect(0, 0, 5, 5));
    auto* b = new Probe(QRect(50, 50, 5, 5));
    area.AddDisplayObject(a);
    area.AddDisplayObject(b);
    b->SetSelected(true);
    QTest::keyClick(&area, Qt::Key_Right);
    QTest::keyClick(&area, Qt::Key_Up);
    // One arrow key moves by one unit, and up is negative y. Only b is selected, so a must stay
    // where it is.
    EXPECT_EQ(b->offset, QPoint(1, -1));
    EXPECT_EQ(a->offset, QPoint(0, 0));
    // Offsets are 16-bit: 65536 is no move at all.
    area.MoveSelectedObjects(65536, 0);
    EXPECT_EQ(b->offset, QPoint(1, -1));
    area.MoveSelectedObjects(65535, 0); // -1 as 16 bits
    // The step of -1 takes x from 1 back to 0; y keeps the -1 from the Up key.
    EXPECT_EQ(b->offset, QPoint(0, -1));
    // X deletes with or without modifiers, as Delete and Backspace do.
    QTest::keyClick(&area, Qt::Key_X);
    EXPECT_EQ(area.DisplayObjects()->GetCount(), 1);
    // The current object becomes null although a is still listed: deletion does not choose a
    // successor, and no pointer to the deleted object remains.
    EXPECT_EQ(area.CurrentObject(), nullptr);
    a->SetSelected(true);
    QTest::keyClick(&area, Qt::Key_X, Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(area.DisplayObjects()->GetCount(), 0);
    auto* c = new Probe(QRect(0, 0, 5, 5));
    area.AddDisplayObject(c);
    c->SetSelected(true);
    QTest::keyClick(&area, Qt::Key_Delete);
    EXPECT_EQ(area.DisplayObjects()->GetCount(), 0);
}

TEST_F(DrawingAreaTest, ModifierFlagsFollowTheirOwnKeysOnly)
{
    QTest::keyPress(&area, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(area.ShiftDown());
    // QTest would release Shift too: the event alone.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier);
    // This release still reports Shift among its modifiers; the flag must react to the Shift key's
    // own release.
    QApplication::sendEvent(&area, &release);
    EXPECT_TRUE(area.ShiftDown()) << "releasing another key while Shift is held";
    QTest::keyRelease(&area, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(area.ShiftDown());
}

TEST_F(DrawingAreaTest, DeselectingWithoutObjectsKeepsTheCurrentObjectAndListsAreOwned)
{
    int destroyed = 0;
    {
        TDrawingArea local;
        local.DeselectAll(); // no list: nothing happens
        // The list is made by the first AddDisplayObject, so callers have to expect null before
        // that.
        EXPECT_EQ(local.DisplayObjects(), nullptr);
        local.AddDisplayObject(new Probe(QRect(0, 0, 4, 4), &destroyed));
        local.AddDisplayObject(new Probe(QRect(0, 0, 4, 4), &destroyed));
        local.SetSelection(new Probe(QRect(0, 0, 4, 4), &destroyed));
        local.SetSelection(new Probe(QRect(0, 0, 4, 4), &destroyed));
        EXPECT_EQ(destroyed, 1) << "a new selection replaces the old one";
    }
    // Two listed objects and two selections make four: one selection went when it was replaced,
    // the other three objects go with the area.
    EXPECT_EQ(destroyed, 4) << "the area deletes its objects and selection";
    auto* probe = new Probe(QRect(0, 0, 4, 4), &destroyed);
    area.AddDisplayObject(probe);
    // Removing also deletes, so probe dangles afterwards. It also has to happen within the test:
    // the fixture's area outlives the local counter that the destructor writes to.
    area.RemoveDisplayObject(probe);
    EXPECT_EQ(destroyed, 5);
    EXPECT_EQ(area.CurrentObject(), nullptr);
}

TEST_F(DrawingAreaTest, ListenersHearTextAndSelectionMessages)
{
    Recorder r;
    area.AddListener(&r);
    area.PostTextMessage("refined 3 atoms");
    ASSERT_EQ(r.codes.size(), 1u);
    EXPECT_EQ(r.codes[0], TDrawingArea::kTextMessage);
    EXPECT_EQ(r.text, "refined 3 atoms");
    area.NotifyListeners('CSel', nullptr);
    EXPECT_EQ(r.codes.back(), TCommandCode('CSel'));
}

} // namespace
