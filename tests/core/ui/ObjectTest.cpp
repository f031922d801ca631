/*
 * Checks the base display object alone and attached to owners, from its defaults and geometry to
 * copying, coordinate conversion and painting. FakeHost supplies a zoom and an origin as a window
 * or drawing area would, and FakeImage gives fixed answers as an owner image. An object asks its
 * image first, then the drawing area, then the window, and uses its own zoom when it has none of
 * them. The host's plain mapping is also tested directly, since each coordinate type rounds in its
 * own way. The last test calls Redraw from a real paint event.
 */
#include "core/TObject.h"
#include "core/TObjectInfo.h"
#include "core/TDisplayObjectList.h"
#include <gtest/gtest.h>
#include <QPainter>
#include <QRegion>
#include <QTest>
#include <QWidget>
#include <string>

namespace {

// A host with the plain mapping, zoom 2 and origin (10, 20).
class FakeHost : public TObjectHost {
public:
    // The zoom can be set per host, so a test can tell from a result which host answered.
    explicit FakeHost(Kind kind, double zoom = 2.0) : fKind(kind), fZoomValue(zoom) {}
    Kind HostKind() const override { return fKind; }
    QWidget* HostWidget() override { return &widget; }
    double HostZoom() const override { return fZoomValue; }
    QPointF HostOrigin() const override { return QPointF(10.0, 20.0); }
    QRect GetDrawingRect() override { return QRect(0, 0, 640, 480); }
    void AddDisplayObject(TObject* object) override { list.Add(object); object->SetWindow(this); }

    QWidget widget;
    TDisplayObjectList list;

private:
    Kind fKind;
    double fZoomValue;
};

// An image-like owner that maps everything to a fixed answer.
class FakeImage : public TObject {
public:
    using TObject::ObjectToScreen;
    using TObject::ScreenToObject;
    // The answers are ones the plain mapping would not give for the tested points, so they prove
    // delegation. The using lines above keep the base overloads visible, which these overrides
    // would otherwise hide.
    void ScreenToObject(QPoint& p) override { p = QPoint(-1, -1); }
    int ObjectToScreenX(int) override { return 777; }
    float GetZoom() override { return 4.0f; }
};

bool gCallbackFired = false;
bool MouseDownCallback(TObject*, QMouseEvent*, int) { gCallbackFired = true; return true; }

} // namespace

TEST(Object, Defaults)
{
    TObject o;
    EXPECT_TRUE(o.GetRect().isNull());
    EXPECT_EQ(o.GetType(), std::uint32_t('tobj'));
    EXPECT_EQ(o.GetZoom(), 1.0f);
    // This is a flag that starts out true, not a sign of membership: the object is in no list yet.
    EXPECT_TRUE(o.IsOwnedByList());
    EXPECT_FALSE(o.IsSelected());
    EXPECT_FALSE(o.IsDataObject());
    EXPECT_EQ(o.GetLimits().bottom, 1.0);
    EXPECT_EQ(o.GetLimits().right, 1.0);
    // Filled beforehand, so the empty result shows that the call writes a terminator even without
    // an info record.
    char text[256] = "junk";
    o.GetDescription(text);
    EXPECT_STREQ(text, "");
}

TEST(Object, Geometry)
{
    TObject o;
    o.SetRect(0, 0, 19, 9);
    // The size is the distance between the edges, not the pixel count: 5 to 15 is 10 and 2 to 8 is
    // 6. The new rectangle lies around the old middle of (9.5, 4.5), rounded up to (10, 5).
    o.SetSize(10, 6);
    EXPECT_EQ(o.GetRect().topLeft(), QPoint(5, 2));
    EXPECT_EQ(o.GetRect().bottomRight(), QPoint(15, 8));

    o.MoveTo(5, 7); // top first
    EXPECT_EQ(o.GetRect().topLeft(), QPoint(7, 5));
    o.Offset(-2, 3);
    EXPECT_EQ(o.GetRect().topLeft(), QPoint(5, 8));

    o.SetRect(TIntRect{0, 0, 10, 10});
    o.SetCenter(100, 50);
    EXPECT_EQ(o.GetRect().center(), QPoint(100, 50));
    // Edges 0 and 10 are both included, which makes 11 pixels, and SetCenter keeps that width: 95
    // to 105 around 100.
    EXPECT_EQ(o.GetRect().width(), 11);

    o.SetRect(QRect(QPoint(0, 0), QPoint(19, 9)));
    EXPECT_TRUE(o.Contains(QPoint(19, 9))) << "edges included";
    EXPECT_FALSE(o.Contains(QPoint(20, 9)));
    EXPECT_TRUE(o.Intersects(TIntRect{0, 0, 19, 9}));
    EXPECT_FALSE(o.Intersects(TIntRect{20, 0, 30, 9}));
    // Sharing the single corner pixel (19, 9) is enough to intersect.
    EXPECT_TRUE(o.Intersects(TIntRect{19, 9, 30, 20}));
}

TEST(Object, CallbacksOnlyForTheirOwnEvent)
{
    TObject o;
    // The function is registered for moves only, so a press must neither call it nor report itself
    // handled. Once registered for presses, its return value becomes the result of MouseDown.
    o.SetMouseMoveCallback(MouseDownCallback);
    EXPECT_FALSE(o.MouseDown(nullptr, 0));
    EXPECT_FALSE(gCallbackFired);
    o.SetMouseDownCallback(MouseDownCallback);
    EXPECT_TRUE(o.MouseDown(nullptr, 0));
    EXPECT_TRUE(gCallbackFired);
    EXPECT_FALSE(o.KeyDown(nullptr));
    EXPECT_FALSE(o.ContextMenu(nullptr));
}

TEST(Object, InfoRecord)
{
    // The longest name a record keeps: 255 characters and the terminator fill the 256-byte buffer
    // below exactly.
    const std::string longName(255, 'n');
    TObject o;
    TObjectInfo* info = o.CreateInfo(longName.c_str());
    EXPECT_EQ(info->GetOwner(), &o);
    EXPECT_EQ(o.GetInfo(), info);
    char text[256];
    o.GetDescription(text);
    EXPECT_EQ(std::string(text), longName);

    TObjectInfo tooLong(std::string(400, 'x').c_str());
    EXPECT_EQ(std::string(tooLong.GetName()).size(), 255u);
    TObjectInfo unnamed(nullptr);
    EXPECT_STREQ(unnamed.GetName(), "");

    auto* other = new TObjectInfo("other");
    // The object takes ownership of the record, so it has to come from new and must not be deleted
    // here.
    o.SetInfo(other); // the former record is released (ASan checks the leak)
    EXPECT_EQ(other->GetOwner(), &o);
}

TEST(Object, CopyAndAssignment)
{
    TObject a;
    a.SetRect(1, 2, 3, 4);
    a.SetZoom(2.5f);
    a.SetType('anot');
    a.SetSelected(true);
    a.CreateInfo("a");
    a.SetRegion(new QRegion(0, 0, 2, 2));

    TObject b(a);
    EXPECT_EQ(b.GetRect(), a.GetRect());
    EXPECT_EQ(b.GetOwnZoom(), 2.5f);
    EXPECT_EQ(b.GetType(), std::uint32_t('anot'));
    // Selection, info and region are not carried over. The last two are owned through raw
    // pointers, and sharing them would delete them twice.
    EXPECT_FALSE(b.IsSelected());
    EXPECT_EQ(b.GetInfo(), nullptr);
    EXPECT_EQ(b.GetRegion(), nullptr);

    TDisplayObjectList list;
    auto* c = new TObject;
    list.Add(c);
    c->CreateInfo("c");
    c->SetZoom(3.0f);
    *c = a;
    EXPECT_EQ(c->GetRect(), a.GetRect());
    // Assignment drops the target's own record without taking the source's. It also differs from
    // the copy constructor, which does take the zoom.
    EXPECT_EQ(c->GetInfo(), nullptr);
    EXPECT_EQ(c->GetOwnZoom(), 3.0f) << "zoom keeps its value";
    EXPECT_EQ(c->GetOwnerList(), &list) << "list membership is not copied";
    EXPECT_EQ(a.GetOwnerList(), nullptr);
    // The caller owns the clone.
    std::unique_ptr<TObject> clone(a.Clone());
    EXPECT_EQ(clone->GetRect(), a.GetRect());
}

TEST(Object, OwnConversionsUseOwnZoom)
{
    TObject o;
    o.SetZoom(2.0f);
    EXPECT_EQ(o.ScreenToObjectX(5), 3); // 2.5 away from zero
    EXPECT_EQ(o.ScreenToObjectY(-5), -3);
    // The double forms do not round, and without an owner there is no origin to add: 2.5 * 2 = 5.
    EXPECT_DOUBLE_EQ(o.ObjectToScreenX(2.5), 5.0);
    EXPECT_DOUBLE_EQ(o.ScreenToObjectY(5.0), 2.5);
    EXPECT_EQ(o.ObjectToScreenY(3), 6);

    QRect r(1, 2, 3, 4);
    o.ScreenToObject(r);
    EXPECT_EQ(r, QRect(1, 2, 3, 4)) << "no owner: rectangles stay";
    const FPoint3D p{1, 2, 3};
    const FPoint3D q = o.ObjectToScreen(p);
    EXPECT_EQ(q.z, 3.0);
}

TEST(Object, DelegationOrder)
{
    // Zooms 2 and 3 here and 4 in the image are all different, so each result below names its
    // source.
    FakeHost window(TObjectHost::Kind::Window, 2.0);
    FakeHost area(TObjectHost::Kind::DrawingArea, 3.0);
    FakeImage image;

    TObject o(&window);
    EXPECT_EQ(o.GetWindow(), &window);
    EXPECT_EQ(o.GetDrawingArea(), nullptr);
    EXPECT_EQ(o.GetParentWidget(), &window.widget);
    EXPECT_EQ(o.GetZoom(), 2.0f);
    EXPECT_EQ(o.ObjectToScreenX(3), 16); // 3 * 2 + 10
    EXPECT_DOUBLE_EQ(o.ScreenToObjectY(30.0), 5.0);
    QPoint p(16, 26);
    o.ScreenToObject(p);
    // (16 - 10) / 2 and (26 - 20) / 2 are both 3.
    EXPECT_EQ(p, QPoint(3, 3));

    TObject inArea(&area);
    // The constructor files the host by its HostKind, so the other getter stays null.
    EXPECT_EQ(inArea.GetDrawingArea(), &area);
    EXPECT_EQ(inArea.GetWindow(), nullptr);

    o.SetDrawingArea(&area); // drawing area before window
    EXPECT_EQ(o.GetZoom(), 3.0f);
    // 3 * 3 + 10 = 19; the window would still give 16.
    EXPECT_EQ(o.ObjectToScreenX(3), 19);

    o.SetOwnerImage(&image); // owner image before both
    EXPECT_EQ(o.GetZoom(), 4.0f);
    EXPECT_EQ(o.ObjectToScreenX(3), 777);
    o.ScreenToObject(p);
    EXPECT_EQ(p, QPoint(-1, -1));

    const TDoubleRect limits = o.GetLimitRect();
    // The drawing rectangle is 640 wide from 0, and its right edge is the last column, 639.
    EXPECT_EQ(limits.right, 639.0);
    TObject free;
    EXPECT_EQ(free.GetLimitRect().left, -32767.0);
}

TEST(ObjectHost, PlainMappingRounding)
{
    FakeHost host(TObjectHost::Kind::DrawingArea, 2.0);
    QRect r(QPoint(15, 25), QPoint(16, 27)); // screen to object: (2.5, 2.5)-(3, 3.5)
    host.ScreenToObject(r);
    EXPECT_EQ(r.topLeft(), QPoint(2, 2)) << "QRect sides truncate";
    EXPECT_EQ(r.bottomRight(), QPoint(3, 3));
    TIntRect ir{15, 25, 16, 27};
    host.ScreenToObject(ir);
    // The same sides as the QRect, but rounded: 2.5 becomes 3 and 3.5 becomes 4.
    EXPECT_EQ(ir.left, 3);
    EXPECT_EQ(ir.bottom, 4);
    FWholePoint w{1.25, 0.5};
    host.ObjectToScreen(w); // 12.5 and 21 rounded
    EXPECT_EQ(w.x, 13.0);
    EXPECT_EQ(w.y, 21.0);
    FWholePoint back{13.0, 21.0};
    host.ScreenToObject(back);
    // (13 - 10) / 2 = 1.5, not the 1.25 it started from: the rounding on the way to the screen is
    // lost for good.
    EXPECT_EQ(back.x, 1.5) << "screen to object is exact for the whole-unit point";
    FPoint f{15.0, 25.0};
    host.ScreenToObject(f);
    EXPECT_EQ(f.x, 3.0);
    QPointF qf(15.0, 25.0);
    host.ScreenToObject(qf);
    EXPECT_EQ(qf, QPointF(2.5, 2.5));
    // This type lists top before left, unlike TIntRect above, so 25 is the top and 16 the right
    // side.
    TDoubleRect d{25.0, 15.0, 27.0, 16.0};
    host.ScreenToObject(d);
    host.ObjectToScreen(d);
    EXPECT_EQ(d.top, 25.0);
    EXPECT_EQ(d.right, 16.0);
}

namespace {
struct DrawCounter : TObject {
    using TObject::TObject;
    int draws = 0;
    void Draw(QPainter* painter) override
    {
        // Only calls with an active painter count, so the count means real painting.
        if (painter && painter->isActive())
            ++draws;
    }
};

// A widget that redraws its object from its paint event.
struct PaintingWidget : QWidget {
    // Must be set before the widget is first shown, because paintEvent uses it without a check.
    DrawCounter* object = nullptr;
    int paints = 0;
    bool inPaint = false;
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        inPaint = testAttribute(Qt::WA_WState_InPaintEvent);
        object->Redraw();
    }
};
} // namespace

TEST(Object, RedrawPaintsOnlyInsideAPaintEvent)
{
    PaintingWidget widget;
    DrawCounter o(static_cast<QWidget*>(&widget));
    widget.object = &o;
    o.Redraw(); // outside a paint event: only a repaint is scheduled
    EXPECT_EQ(o.draws, 0);
    widget.resize(40, 30);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // Paints before it returns, so the counts can be read at once. Showing the window may have
    // painted already, hence at least one.
    widget.repaint();
    EXPECT_GE(widget.paints, 1);
    EXPECT_TRUE(widget.inPaint);
    EXPECT_GE(o.draws, 1);
    o.Invalidate();
    DrawCounter free;
    // Without a widget or host both calls do nothing.
    free.Redraw();
    free.Invalidate();
    EXPECT_EQ(free.draws, 0);
}
