// Region selections without an owner (object and screen coordinates are the
// same): creation drags, constraints, grabbing, moving against the limit and
// the pixels each shape cuts out.
#include <gtest/gtest.h>

#include <cmath>

#include "overlays/selections/TSelection.h"

namespace {

TDoubleRect Rect(double left, double top, double right, double bottom) { return TDoubleRect{top, left, bottom, right}; }

void ExpectRect(const TDoubleRect& r, double left, double top, double right, double bottom)
{
    EXPECT_DOUBLE_EQ(r.left, left);
    EXPECT_DOUBLE_EQ(r.top, top);
    EXPECT_DOUBLE_EQ(r.right, right);
    EXPECT_DOUBLE_EQ(r.bottom, bottom);
}

int CountPixels(const TSelection& s, int w, int h)
{
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += s.ContainsPixel(x, y);
    return n;
}

} // namespace

TEST(RectSelection, FreeCornerDragMovesOnlyTheSidesOfThatCorner)
{
    TSelection s(QPointF(100, 100), nullptr);
    s.DragStep(QPointF(150, 150), Qt::NoModifier);
    ExpectRect(s.ObjectRect(), 100, 100, 150, 150);
    s.DragStep(QPointF(50, 50), Qt::NoModifier);
    ExpectRect(s.ObjectRect(), 50, 50, 150, 150);
    s.EndDrag();
    s.SetFinished(true, false);
    EXPECT_FALSE(s.IsEmptyRegion());
    EXPECT_EQ(s.Description().toStdString(), "Selection: \nW=100 H=100\nRect(T,L,B,R):\n50,50,150,150");
}

TEST(RectSelection, AClickWithoutDragIsEmpty)
{
    TSelection s(QPointF(10, 10), nullptr);
    s.EndDrag();
    EXPECT_TRUE(s.IsEmptyRegion());
}

TEST(RectSelection, ShiftMakesASquareOfTheSmallerOffset)
{
    TSelection s(QPointF(10, 10), nullptr);
    s.DragStep(QPointF(40, 30), Qt::ShiftModifier);
    ExpectRect(s.ObjectRect(), 10, 10, 30, 30);
    // The constraint stays after Shift is released.
    s.DragStep(QPointF(60, 25), Qt::NoModifier);
    ExpectRect(s.ObjectRect(), 10, 10, 25, 25);
}

TEST(RectSelection, AltGivesPowerOfTwoSquaresInsideTheLimit)
{
    TSelection s(QPointF(10, 10), nullptr);
    s.SetLimitRect(Rect(0, 0, 256, 256));
    s.DragStep(QPointF(10 + 60, 10 + 50), Qt::AltModifier); // log2 60 -> 6
    ExpectRect(s.ObjectRect(), 10, 10, 74, 74);
    // A square as large as the limit snaps to the whole image.
    TSelection whole(QPointF(0, 0), nullptr);
    whole.SetLimitRect(Rect(0, 0, 256, 256));
    whole.DragStep(QPointF(250, 250), Qt::AltModifier);
    ExpectRect(whole.ObjectRect(), 0, 0, 256, 256);
    // One that would cross the border keeps the dragged rectangle.
    TSelection edge(QPointF(200, 200), nullptr);
    edge.SetLimitRect(Rect(0, 0, 256, 256));
    edge.DragStep(QPointF(250, 250), Qt::AltModifier);
    ExpectRect(edge.ObjectRect(), 200, 200, 250, 250);
}

TEST(RectSelection, GrabsHandlesAndTheFrameBand)
{
    TSelection s(Rect(20, 20, 80, 60));
    s.SetSelected(false);
    EXPECT_FALSE(s.StartDrag(QPointF(50, 40))); // inside, away from the frame, unselected
    EXPECT_FALSE(s.IsSelected());
    EXPECT_TRUE(s.StartDrag(QPointF(22, 30))); // within 4 of the frame
    EXPECT_EQ(s.GetHandleMode(), TSelection::kMove);
    EXPECT_TRUE(s.StartDrag(QPointF(50, 40))); // selected now: anywhere inside
    EXPECT_TRUE(s.StartDrag(QPointF(79, 61)));
    EXPECT_EQ(s.GetHandleMode(), TSelection::kBottomRight);
    s.DragStep(QPointF(90, 70), Qt::NoModifier);
    ExpectRect(s.ObjectRect(), 20, 20, 90, 70);
    EXPECT_TRUE(s.StartDrag(QPointF(55, 20)));
    EXPECT_EQ(s.GetHandleMode(), TSelection::kTop);
    s.DragStep(QPointF(10, 5), Qt::NoModifier);
    ExpectRect(s.ObjectRect(), 20, 5, 90, 70);
    // Control mirrors the opposite edge about the centre.
    EXPECT_TRUE(s.StartDrag(QPointF(90, 37)));
    EXPECT_EQ(s.GetHandleMode(), TSelection::kRight);
    s.DragStep(QPointF(100, 37), Qt::ControlModifier);
    ExpectRect(s.ObjectRect(), 10, 5, 100, 70);
}

TEST(RectSelection, MovesAgainstTheLimitKeepTheSize)
{
    TSelection s(Rect(80, 80, 95, 90));
    s.SetLimitRect(Rect(0, 0, 100, 100));
    s.Offset(20, 20);
    ExpectRect(s.ObjectRect(), 85, 90, 100, 100);
    s.SetSelected(true);
    ASSERT_TRUE(s.StartDrag(QPointF(90, 95)));
    s.DragStep(QPointF(0, 0), Qt::NoModifier);
    ExpectRect(s.ObjectRect(), 0, 0, 15, 10);
}

TEST(RectSelection, CutsThePixelsItCovers)
{
    TSelection s(Rect(2.0, 3.0, 6.0, 5.0));
    EXPECT_EQ(CountPixels(s, 10, 10), 8);
    EXPECT_TRUE(s.ContainsPixel(2, 3));
    EXPECT_TRUE(s.ContainsPixel(5, 4));
    EXPECT_FALSE(s.ContainsPixel(6, 4));
    EXPECT_FALSE(s.ContainsPixel(1, 3));
}

TEST(OvalSelection, PixelsInsideTheEllipse)
{
    TOvalSelection oval(Rect(4.0, 10.0, 44.0, 30.0)); // a = 20, b = 10, centre (24, 20)
    int expected = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            const double u = (x + 0.5 - 24.0) / 20.0, v = (y + 0.5 - 20.0) / 10.0;
            const bool in = u * u + v * v <= 1.0;
            expected += in;
            ASSERT_EQ(oval.ContainsPixel(x, y), in) << x << "," << y;
        }
    EXPECT_NEAR(expected, std::acos(-1.0) * 200.0, 20.0);
    // A quarter turn swaps the axes.
    oval.SetRotation(90.0);
    EXPECT_TRUE(oval.ContainsPixel(24, 20 + 15));
    EXPECT_FALSE(oval.ContainsPixel(24 + 15, 20));
    EXPECT_NEAR(oval.ObjectRect().bottom - oval.ObjectRect().top, 40.0, 1e-9);
    const std::vector<QPointF> outline = oval.Outline();
    ASSERT_EQ(outline.size(), 181u);
    EXPECT_EQ(outline.front(), outline.back());
}

TEST(OvalSelection, RotationReducesWholeTurns)
{
    TOvalSelection oval(Rect(0, 0, 40, 20));
    oval.SetRotation(370.0);
    EXPECT_NEAR(oval.Rotation(), 10.0, 1e-9);
    oval.SetRotation(360.0);
    EXPECT_NEAR(oval.Rotation(), 360.0, 1e-9);
}

TEST(OvalSelection, ShiftDrawsACircle)
{
    TOvalSelection oval(QPointF(10, 10), nullptr);
    oval.DragStep(QPointF(50, 30), Qt::ShiftModifier);
    oval.EndDrag();
    oval.SetFinished(true, false);
    EXPECT_TRUE(oval.IsCircle());
    EXPECT_DOUBLE_EQ(oval.SemiAxisA(), 10.0);
}

TEST(PolygonSelection, ClosesNearTheFirstCorner)
{
    TPolygonSelection p(QPointF(10, 10), nullptr);
    p.AddVertex(QPointF(50, 10));
    p.AddVertex(QPointF(50, 50));
    p.AddVertex(QPointF(10 + std::sqrt(30.0), 10)); // exactly sqrt(30) away: a new corner
    EXPECT_FALSE(p.IsFinished());
    EXPECT_EQ(p.Vertices().size(), 4u);
    p.AddVertex(QPointF(12, 13)); // squared distance 13
    EXPECT_TRUE(p.IsFinished());
    EXPECT_EQ(p.Vertices().size(), 4u);
    ExpectRect(p.ObjectRect(), 10, 10, 50, 50);
}

TEST(PolygonSelection, TrianglePixelsAndMovesKeepTheShape)
{
    TPolygonSelection p({{0, 0}, {20, 0}, {0, 20}});
    int n = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool in = x + 0.5 + y + 0.5 < 20.0;
            n += in;
            ASSERT_EQ(p.ContainsPixel(x, y), in) << x << "," << y;
        }
    EXPECT_EQ(n, 190);
    p.SetLimitRect(Rect(0, 0, 30, 30));
    p.Offset(25, 3);
    ExpectRect(p.ObjectRect(), 10, 3, 30, 23);
    EXPECT_EQ(p.Vertices()[1], QPointF(30, 3));
    // A corner follows the pointer.
    ASSERT_TRUE(p.StartDrag(QPointF(30, 3)));
    EXPECT_EQ(p.GrabbedVertex(), 1);
    p.DragStep(QPointF(28, 8), Qt::NoModifier);
    EXPECT_EQ(p.Vertices()[1], QPointF(28, 8));
}
