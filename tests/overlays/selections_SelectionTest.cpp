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

TEST(SkewedSelection, ObliqueCellGivesAParallelogram)
{
    // Cell angle 60: the bottom side moves right by round(h tan 30).
    TSelection s(Rect(10, 10, 60, 40));
    s.SetCellAngle(60.0f);
    EXPECT_NEAR(s.Skew(), std::tan(30.0 * M_PI / 180.0), 1e-6);
    const double d = std::round(30.0 * std::tan(30.0 * M_PI / 180.0)); // 17
    const auto c = s.ScreenCorners();
    EXPECT_EQ(c[0], QPointF(10, 10));
    EXPECT_EQ(c[1], QPointF(60 - d, 10));
    EXPECT_EQ(c[2], QPointF(60, 40));
    EXPECT_EQ(c[3], QPointF(10 + d, 40));
    // Pixels: inside the slanted frame only; its area is width-d times height.
    EXPECT_TRUE(s.ContainsPixel(12, 11));
    EXPECT_FALSE(s.ContainsPixel(12, 38)); // left of the slanted left side near the bottom
    EXPECT_TRUE(s.ContainsPixel(58, 38));
    EXPECT_FALSE(s.ContainsPixel(58, 11));
    const double skewedArea = (50.0 - 30.0 * std::tan(30.0 * M_PI / 180.0)) * 30.0;
    EXPECT_NEAR(CountPixels(s, 100, 100), skewedArea, 30.0);
    // The handles sit on the slanted frame.
    const auto h = s.Handles();
    EXPECT_EQ(h[1].center(), QPointF(60 - d, 10)); // top-right
    EXPECT_EQ(h[2].center(), QPointF(10 + d, 40)); // bottom-left
    EXPECT_EQ(h[5].center(), QPointF(10 + std::trunc(d / 2), 25)); // left edge
    // A right angle is no skew.
    s.SetCellAngle(90.0f);
    EXPECT_EQ(s.Skew(), 0.0f);
    EXPECT_EQ(CountPixels(s, 100, 100), 50 * 30);
}

TEST(SkewedSelection, SlantedSidesKeepTheirLengthInEdgeDrags)
{
    TSelection s(Rect(10, 10, 60, 40));
    s.SetCellAngle(45.0f); // skew 1
    s.SetSelected(true);
    const double top = 50.0 - 30.0; // length of the slanted top side
    // Grab the bottom edge handle and pull it down by 10.
    const QPointF bottom = s.Handles()[6].center();
    ASSERT_TRUE(s.StartDrag(bottom));
    ASSERT_EQ(s.GetHandleMode(), TSelection::kBottom);
    s.DragStep(bottom + QPointF(0, 10), Qt::NoModifier);
    const TDoubleRect r = s.ObjectRect();
    EXPECT_DOUBLE_EQ(r.bottom, 50.0);
    EXPECT_DOUBLE_EQ((r.right - r.left) - (r.bottom - r.top), top);
}

TEST(PolygonSelection, CornerInsertedOnAnEdgeIsTheOneDragged)
{
    TPolygonSelection s(std::vector<QPointF>{{10, 10}, {50, 10}, {50, 50}, {10, 50}});
    s.SetFinished(true, false);
    // Away from every edge: nothing changes.
    EXPECT_FALSE(s.InsertVertex(QPointF(30, 30)));
    ASSERT_EQ(s.Vertices().size(), 4u);
    // On the top edge, 3 px off the line.
    ASSERT_TRUE(s.InsertVertex(QPointF(30, 13)));
    ASSERT_EQ(s.Vertices().size(), 5u);
    EXPECT_EQ(s.Vertices()[1], QPointF(30, 13));
    EXPECT_EQ(s.GrabbedVertex(), 1);
    s.DragStep(QPointF(30, 0), Qt::NoModifier);
    EXPECT_EQ(s.Vertices()[1], QPointF(30, 0));
    EXPECT_EQ(s.Vertices()[0], QPointF(10, 10)); // the edge's first corner stays
    // The closing edge (last to first) takes corners too.
    ASSERT_TRUE(s.InsertVertex(QPointF(10, 30)));
    EXPECT_EQ(s.Vertices().back(), QPointF(10, 30));
    // Other kinds have no corners to insert.
    TSelection rect(Rect(0, 0, 10, 10));
    EXPECT_FALSE(rect.InsertVertex(QPointF(5, 0)));
}
