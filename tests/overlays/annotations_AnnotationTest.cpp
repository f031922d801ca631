// Annotations and the scale marker without an owner (image and screen
// coordinates are the same).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <memory>
#include <vector>

#include "image/TImage.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TAnnotationLine.h"
#include "overlays/annotations/TAnnotationTextRect.h"
#include "overlays/annotations/TScaleMarker.h"

TEST(ScaleMarker, OneUnitOfTheImageCentredOnIt)
{
    std::vector<float> v(100 * 60, 0.0f);
    TImage image(100, 60, kPixelFloat32, v.data());
    image.SetScale(0.2f, 0.2f);
    image.SetCalibrationUnit(2);
    QString error;
    std::unique_ptr<TScaleMarker> m(TScaleMarker::ForImage(image, error));
    ASSERT_TRUE(m) << error.toStdString();
    EXPECT_EQ(m->Length(), 5);
    EXPECT_EQ(m->Label().toStdString(), "1nm");
    // An odd length: ends x - 2 and x + 3.
    EXPECT_EQ(m->Start(), QPointF(48, 30));
    EXPECT_EQ(m->End(), QPointF(53, 30));
    // Vertical keeps the middle and the length.
    m->SetOrientation(1);
    EXPECT_EQ(m->Start(), QPointF(50.5, 27.5));
    EXPECT_EQ(m->End(), QPointF(50.5, 32.5));
    m->SetOrientation(7); // not an orientation: unchanged
    EXPECT_EQ(m->Orientation(), 1);
}

TEST(ScaleMarker, LabelsAndUnusableScales)
{
    EXPECT_EQ(TScaleMarker::LabelForUnit(6).toStdString(), "1px");
    EXPECT_EQ(TScaleMarker::LabelForUnit(-3).toStdString(), "1px");
    EXPECT_EQ(TScaleMarker::LabelForUnit(5).toStdString(), "1/nm");
    std::vector<float> v(16 * 16, 0.0f);
    TImage image(16, 16, kPixelFloat32, v.data());
    QString error;
    image.SetScale(0.0f, 0.0f); // no calibration: no bar, no division by 0
    EXPECT_EQ(TScaleMarker::ForImage(image, error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    image.SetScale(5.0f, 5.0f); // a unit shorter than a pixel
    EXPECT_EQ(TScaleMarker::ForImage(image, error), nullptr);
}

TEST(Annotation, TextSizeStaysAtLeastOneAndTextIsKept)
{
    TAnnotation text(TAnnotation::kText, QPointF(10, 10), QPointF(10, 10));
    text.SetTextSize(0);
    EXPECT_EQ(text.TextSize(), 1);
    text.SetTextSize(14);
    EXPECT_EQ(text.DrawnTextSize(0.01), 1); // a small zoom never rounds to 0
    EXPECT_EQ(text.DrawnTextSize(2.0), 28);
    text.SetText(QStringLiteral("typed"));
    std::unique_ptr<TObject> copy(text.Clone());
    EXPECT_EQ(static_cast<TAnnotation*>(copy.get())->Text().toStdString(), "typed");
}

TEST(Annotation, MovesByDragAndKeys)
{
    TAnnotation box(TAnnotation::kRect, QPointF(10, 10), QPointF(30, 20));
    EXPECT_FALSE(box.HitTest(QPointF(60, 60)));
    ASSERT_TRUE(box.HitTest(QPointF(20, 11))); // on the top edge, clear of the corner handles
    EXPECT_EQ(box.GetHandleMode(), 1);
    box.DragTo(QPointF(30, 16));
    EXPECT_EQ(box.PointA(), QPointF(20, 15));
    EXPECT_EQ(box.PointB(), QPointF(40, 25));
    box.Offset(-1, 2);
    EXPECT_EQ(box.PointA(), QPointF(19, 17));
    box.SetColor(QColor(Qt::blue));
    EXPECT_EQ(box.Color(), QColor(Qt::blue));
    TAnnotation::Shape shape;
    EXPECT_TRUE(TAnnotation::ShapeOfCode('arw2', &shape));
    EXPECT_EQ(shape, TAnnotation::kDoubleArrow);
    EXPECT_FALSE(TAnnotation::ShapeOfCode('xxxx', &shape));
}

namespace {
// Without an owner, screen points are image pixels; the limit is set by hand.
constexpr TDoubleRect kLimit{0.0, 0.0, 100.0, 200.0}; // top, left, bottom, right

struct THit {
    QPointF at;
    bool selected;
    bool hit;
    int mode;
};
} // namespace

TEST(Annotation, BoxIsTakenNearItsOutlineUntilSelectedAndByItsCorners)
{
    // The box (40, 20)-(120, 60).
    const THit cases[] = {
        {{80, 40}, false, false, 0}, // inside, unselected: passes through
        {{80, 23}, false, true, 1},  // within 4 of the top edge, inside
        {{80, 16}, false, true, 1},  // within 4 of the top edge, outside
        {{80, 15}, false, false, 0}, // 5 outside
        {{80, 24}, false, false, 0}, // 4 inside: on the inner border, a miss
        {{80, 40}, true, true, 1},   // inside a selected box
        {{80, 17}, true, false, 0},  // outside a selected box
        {{42, 18}, false, true, 2},  // top-left handle
        {{117, 24}, false, true, 4}, // top-right
        {{44, 64}, false, true, 8},  // bottom-left
        {{120, 60}, true, true, 6},  // bottom-right
    };
    for (const THit& c : cases) {
        TAnnotation box(TAnnotation::kRect, QPointF(40, 20), QPointF(120, 60));
        box.SetSelected(c.selected);
        EXPECT_EQ(box.HitTest(c.at), c.hit) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(box.GetHandleMode(), c.mode) << c.at.x() << "," << c.at.y();
        if (c.hit)
            EXPECT_TRUE(box.IsSelected());
    }
}

TEST(Annotation, BoxCornerFollowsThePointerWithinTheLimitAndMovesStopAtIt)
{
    TAnnotation box(TAnnotation::kRect, QPointF(40, 20), QPointF(120, 60));
    box.SetLimits(kLimit);
    // The bottom-right corner pulled up and left past the top-left one: the
    // box runs from the old top-left corner to the pointer.
    ASSERT_TRUE(box.HitTest(QPointF(120, 60)));
    ASSERT_EQ(box.GetHandleMode(), 6);
    box.DragTo(QPointF(100, 50));
    EXPECT_EQ(QRectF(box.PointA(), box.PointB()), QRectF(QPointF(40, 20), QPointF(100, 50)));
    box.DragTo(QPointF(30, 5));
    EXPECT_EQ(QRectF(box.PointA(), box.PointB()).normalized(), QRectF(QPointF(30, 5), QPointF(40, 20)));
    // Past the limit the corner stops at it.
    box.DragTo(QPointF(-30, -9));
    EXPECT_EQ(QRectF(box.PointA(), box.PointB()).normalized(), QRectF(QPointF(0, 0), QPointF(40, 20)));
    EXPECT_EQ(box.Handles().size(), 4u);

    // A move against the right and bottom borders keeps the size.
    TAnnotation moved(TAnnotation::kRect, QPointF(40, 20), QPointF(120, 60));
    moved.SetLimits(kLimit);
    ASSERT_TRUE(moved.HitTest(QPointF(80, 20)));
    moved.DragTo(QPointF(280, 220));
    EXPECT_EQ(QRectF(moved.PointA(), moved.PointB()), QRectF(QPointF(120, 60), QPointF(200, 100)));
    // Offset likewise stops at the limit with its size.
    moved.Offset(-500, 3);
    EXPECT_EQ(QRectF(moved.PointA(), moved.PointB()), QRectF(QPointF(0, 60), QPointF(80, 100)));

    // A box of no height has no handles, so its corner cannot be pulled.
    TAnnotation flat(TAnnotation::kRect, QPointF(10, 10), QPointF(50, 10));
    EXPECT_TRUE(flat.Handles().empty());
    EXPECT_TRUE(flat.HitTest(QPointF(10, 10)));
    EXPECT_EQ(flat.GetHandleMode(), 1);
}

TEST(Annotation, CircleStaysRoundAndKeepsItsOppositeEdge)
{
    // Centre (50, 50), radius 20.
    TAnnotation circle(TAnnotation::kCircle, QPointF(30, 30), QPointF(70, 70));
    circle.SetLimits(TDoubleRect{0.0, 0.0, 80.0, 80.0});
    EXPECT_FALSE(circle.HitTest(QPointF(50, 50))) << "inside, more than 8 from the ring";
    EXPECT_FALSE(circle.IsSelected());
    EXPECT_TRUE(circle.HitTest(QPointF(50 + 26, 50))); // 6 outside the ring
    EXPECT_EQ(circle.GetHandleMode(), 1);
    EXPECT_TRUE(circle.IsSelected());
    EXPECT_TRUE(circle.HitTest(QPointF(50, 50))); // selected: inside counts

    // The top handle pulled up 30 beyond the limit: the bottom edge and the
    // centre x stay; resizing ignores the limit.
    ASSERT_TRUE(circle.HitTest(QPointF(50, 30)));
    ASSERT_EQ(circle.GetHandleMode(), 3);
    circle.DragTo(QPointF(53, -30));
    EXPECT_EQ(QRectF(circle.PointA(), circle.PointB()), QRectF(QPointF(0, -30), QPointF(100, 70)));
    // The right handle: the left edge stays, the centre y stays.
    ASSERT_TRUE(circle.HitTest(QPointF(100, 20)));
    ASSERT_EQ(circle.GetHandleMode(), 5);
    circle.DragTo(QPointF(40, 25));
    EXPECT_EQ(QRectF(circle.PointA(), circle.PointB()), QRectF(QPointF(0, 0), QPointF(40, 40)));
}

TEST(Annotation, OvalEdgeWithControlWidensBothSidesWithinTheLimit)
{
    // The oval (40, 20)-(120, 60): centre (80, 40), radii 40 and 20.
    TAnnotation oval(TAnnotation::kOval, QPointF(40, 20), QPointF(120, 60));
    oval.SetLimits(TDoubleRect{0.0, 0.0, 100.0, 140.0});
    EXPECT_FALSE(oval.HitTest(QPointF(80, 40)));
    EXPECT_TRUE(oval.HitTest(QPointF(80 + 40 * 0.6, 40 + 20 * 0.8))); // on the outline
    EXPECT_EQ(oval.GetHandleMode(), 1);
    ASSERT_TRUE(oval.HitTest(QPointF(120, 40)));
    ASSERT_EQ(oval.GetHandleMode(), 5);
    // Control: the right edge moves out by 10, the left one by the same.
    oval.DragTo(QPointF(130, 41), Qt::ControlModifier);
    EXPECT_EQ(QRectF(oval.PointA(), oval.PointB()), QRectF(QPointF(30, 20), QPointF(130, 60)));
    // Out to the limit's right edge (140) would put the left edge at 20: taken.
    oval.DragTo(QPointF(170, 41), Qt::ControlModifier);
    EXPECT_EQ(QRectF(oval.PointA(), oval.PointB()), QRectF(QPointF(20, 20), QPointF(140, 60)));
    // With the oval against the left of the limit, a wider step is refused.
    TAnnotation left(TAnnotation::kOval, QPointF(0, 20), QPointF(80, 60));
    left.SetLimits(TDoubleRect{0.0, 0.0, 100.0, 140.0});
    ASSERT_TRUE(left.HitTest(QPointF(80, 40)));
    left.DragTo(QPointF(90, 40), Qt::ControlModifier);
    EXPECT_EQ(QRectF(left.PointA(), left.PointB()), QRectF(QPointF(0, 20), QPointF(80, 60)));
    // Without a modifier only the pulled edge moves.
    left.DragTo(QPointF(100, 40));
    EXPECT_EQ(QRectF(left.PointA(), left.PointB()), QRectF(QPointF(0, 20), QPointF(100, 60)));
    // A flat oval is never taken by its outline.
    TAnnotation flat(TAnnotation::kOval, QPointF(10, 10), QPointF(50, 10));
    EXPECT_FALSE(flat.HitTest(QPointF(30, 10)));
}

TEST(AnnotationLine, EndsLengthAndCopiesOfEachStraightKind)
{
    TAnnotationLine line(10, 20, 13, 24);
    EXPECT_EQ(line.GetShape(), TAnnotation::kLine);
    EXPECT_EQ(line.GetType(), TAnnotation::kAnnotationKind);
    EXPECT_EQ(line.Color(), QColor(Qt::green));
    EXPECT_FLOAT_EQ(line.Length(), 5.0f);
    line.SetEnds(0, 0, 6, 8);
    EXPECT_FLOAT_EQ(line.Length(), 10.0f);
    // The rectangle form runs from (left, top) to (right, bottom).
    line.SetRect(TIntRect{1, 2, 4, 6});
    EXPECT_EQ(line.PointA(), QPointF(1, 2));
    EXPECT_EQ(line.PointB(), QPointF(4, 6));
    EXPECT_FLOAT_EQ(line.Length(), 5.0f);
    line.Offset(3, -1);
    EXPECT_FLOAT_EQ(line.Length(), 5.0f);

    const QColor red(Qt::red);
    TAnnotationArrow arrow(0, 0, 30, 0, &red);
    EXPECT_EQ(arrow.GetShape(), TAnnotation::kArrow);
    EXPECT_EQ(arrow.Color(), red);
    arrow.SetLineWidth(3);
    std::unique_ptr<TObject> copy(arrow.Clone());
    auto* arrowCopy = dynamic_cast<TAnnotationArrow*>(copy.get());
    ASSERT_TRUE(arrowCopy) << "a copy of an arrow is an arrow";
    EXPECT_EQ(arrowCopy->PointB(), QPointF(30, 0));
    EXPECT_EQ(arrowCopy->Color(), red);
    EXPECT_EQ(arrowCopy->LineWidth(), 3.0f);

    TAnnotationDoubleArrow both(5, 5, 5, 25);
    std::unique_ptr<TObject> bothCopy(both.Clone());
    EXPECT_TRUE(dynamic_cast<TAnnotationDoubleArrow*>(bothCopy.get()));
    // The menu's factory gives the same classes.
    std::unique_ptr<TAnnotation> made(TAnnotation::FromWindowRect(TAnnotation::kLine, QRectF(0, 0, 10, 10)));
    EXPECT_TRUE(dynamic_cast<TAnnotationLine*>(made.get()));
    std::unique_ptr<TAnnotation> box(TAnnotation::Make(TAnnotation::kRect, QPointF(0, 0), QPointF(4, 4)));
    EXPECT_FALSE(dynamic_cast<TAnnotationLine*>(box.get()));
}

TEST(AnnotationLine, EndsSnapWithShiftAndStayInsideTheLimit)
{
    struct TSnap {
        QPointF to; // from the fixed end (50, 50)
        QPointF end;
    };
    const TSnap snaps[] = {
        {{10, 3}, {10, 0}},     // nearly flat: horizontal
        {{10, 9}, {10, 10}},    // near the diagonal: 45 degrees
        {{-10, -8}, {-10, -10}},
        {{2, 10}, {0, 10}},     // steep: vertical
        {{0, 10}, {0, 10}},
    };
    for (const TSnap& c : snaps) {
        TAnnotationLine line(50, 50, 80, 50);
        line.SetLimits(kLimit);
        ASSERT_TRUE(line.HitTest(QPointF(81, 52)));
        ASSERT_EQ(line.GetHandleMode(), 11);
        line.DragTo(QPointF(50, 50) + c.to, Qt::ShiftModifier);
        EXPECT_EQ(line.PointA(), QPointF(50, 50));
        EXPECT_EQ(line.PointB(), QPointF(50, 50) + c.end) << c.to.x() << "," << c.to.y();
    }

    // The start end, dragged freely; outside the limit it stays put.
    TAnnotationLine line(50, 50, 80, 50);
    line.SetLimits(kLimit);
    ASSERT_TRUE(line.HitTest(QPointF(47, 53)));
    ASSERT_EQ(line.GetHandleMode(), 10);
    line.DragTo(QPointF(32, 14));
    EXPECT_EQ(line.PointA(), QPointF(32, 14));
    line.DragTo(QPointF(32, -5));
    EXPECT_EQ(line.PointA(), QPointF(32, 14));
    EXPECT_FLOAT_EQ(line.Length(), 60.0f); // (32, 14) to (80, 50)
}

TEST(AnnotationLine, WholeLineIsTakenNearItAndMovesOnlyWhenBothEndsStayInside)
{
    TAnnotationDoubleArrow line(40, 50, 120, 50);
    line.SetLimits(kLimit);
    EXPECT_FALSE(line.HitTest(QPointF(80, 55))) << "5 beside the middle";
    EXPECT_TRUE(line.HitTest(QPointF(80, 53)));
    EXPECT_EQ(line.GetHandleMode(), 1);
    EXPECT_FALSE(line.HitTest(QPointF(130, 50))) << "beyond the end, outside its square";
    ASSERT_TRUE(line.HitTest(QPointF(80, 50)));
    line.SetSelected(true);
    line.DragTo(QPointF(90, 40));
    EXPECT_EQ(line.PointA(), QPointF(50, 40));
    EXPECT_EQ(line.PointB(), QPointF(130, 40));
    // The right end would leave the limit (200): the line does not move at all.
    line.DragTo(QPointF(170, 40));
    EXPECT_EQ(line.PointA(), QPointF(50, 40));
    EXPECT_EQ(line.PointB(), QPointF(130, 40));
    line.Offset(0, -50);
    EXPECT_EQ(line.PointA(), QPointF(50, 40));
    line.Offset(0, -40);
    EXPECT_EQ(line.PointA(), QPointF(50, 0));
    EXPECT_EQ(line.PointB(), QPointF(130, 0));
    // Ends on one point: only their square takes a press.
    TAnnotationLine dot(30, 30, 30, 30);
    EXPECT_TRUE(dot.HitTest(QPointF(33, 30)));
    EXPECT_EQ(dot.GetHandleMode(), 10);
    EXPECT_FALSE(dot.HitTest(QPointF(36, 30)));
}

namespace {
// What an annotation paints on black, selected or not.
QImage Painted(TAnnotation& a, bool selected)
{
    QImage picture(80, 80, QImage::Format_RGB32);
    picture.fill(Qt::black);
    a.SetSelected(selected);
    QPainter p(&picture);
    a.Draw(&p);
    return picture;
}
} // namespace

TEST(AnnotationDrawing, SelectedShapesShowGreenHandlesAndShortArrowsNone)
{
    const QColor green(0, 255, 0), black(0, 0, 0);
    // Inside a handle square, off the outline: (17, 17) by the corner (20, 20).
    TAnnotation box(TAnnotation::kRect, QPointF(20, 20), QPointF(60, 50));
    EXPECT_EQ(Painted(box, true).pixelColor(17, 17), green);
    EXPECT_EQ(Painted(box, false).pixelColor(17, 17), black);
    EXPECT_EQ(Painted(box, true).pixelColor(40, 20), QColor(255, 0, 255)) << "outline inverted while selected";
    // A circle's handle sits on the middle of its top edge.
    TAnnotation circle(TAnnotation::kCircle, QPointF(20, 20), QPointF(60, 60));
    EXPECT_EQ(Painted(circle, true).pixelColor(37, 17), green);
    circle.SetFilled(true); // a disc shows its selection by colour only
    EXPECT_NE(Painted(circle, true).pixelColor(37, 17), green);

    TAnnotationLine line(20, 20, 60, 20);
    EXPECT_EQ(Painted(line, true).pixelColor(17, 17), green);
    EXPECT_EQ(Painted(line, true).pixelColor(63, 23), green);
    EXPECT_EQ(Painted(line, false).pixelColor(17, 17), black);
    // An arrow's head: strokes from the tip back 8 and aside 4.
    TAnnotationArrow arrow(20, 40, 60, 40);
    EXPECT_NE(Painted(arrow, false).pixelColor(56, 38), black);
    TAnnotationLine plain(20, 40, 60, 40);
    EXPECT_EQ(Painted(plain, false).pixelColor(56, 38), black);
    // Shorter than 5 pixels: a bare line, no head, no end squares.
    TAnnotationDoubleArrow shortArrow(20, 20, 24, 20);
    const QImage s = Painted(shortArrow, true);
    EXPECT_EQ(s.pixelColor(17, 17), black);
    EXPECT_EQ(s.pixelColor(27, 23), black);
    EXPECT_NE(s.pixelColor(22, 20), black);
}

// A filled disc is filled with its own colour, outlined inverted only while
// selected. A text rectangle labels itself right of its box, its base line
// level with the box's bottom, in its own text colour (red unless given);
// a colour set later changes frame and text; its copy is one too.
TEST(AnnotationDrawing, FilledDiscsAndLabelledBoxes)
{
    const QColor green(0, 255, 0), magenta(255, 0, 255), black(0, 0, 0);
    TAnnotation disc(TAnnotation::kCircle, QPointF(20, 20), QPointF(60, 60));
    disc.SetFilled(true);
    EXPECT_EQ(Painted(disc, true).pixelColor(40, 40), green);
    EXPECT_EQ(Painted(disc, false).pixelColor(40, 40), green);

    // Red pixels in a region of a picture.
    auto reds = [black](const QImage& picture, QRect region, QColor colour) {
        int n = 0;
        for (int y = region.top(); y <= region.bottom(); ++y)
            for (int x = region.left(); x <= region.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                n += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                             + std::abs(c.blue() - colour.blue()) < 200 && c != black;
            }
        return n;
    };
    TAnnotationTextRect spot(QStringLiteral("12"), QPointF(10, 30), QPointF(18, 38));
    EXPECT_EQ(spot.Color(), green);
    EXPECT_EQ(spot.TextColor(), QColor(Qt::red));
    const QImage unselected = Painted(spot, false);
    const QRect beside(23, 20, 40, 19), below(10, 40, 60, 30), inside(11, 31, 6, 6);
    EXPECT_GT(reds(unselected, beside, Qt::red), 10);
    EXPECT_EQ(reds(unselected, below, Qt::red), 0) << "the base line is the box's bottom";
    EXPECT_EQ(reds(unselected, inside, Qt::red), 0);
    EXPECT_EQ(unselected.pixelColor(14, 30), green) << "the frame";
    // Selected, the text is drawn in the inverted colour (cyan).
    EXPECT_GT(reds(Painted(spot, true), beside, QColor(0, 255, 255)), 10);

    spot.SetColor(Qt::blue);
    EXPECT_EQ(spot.Color(), QColor(Qt::blue));
    EXPECT_EQ(spot.TextColor(), QColor(Qt::blue));
    spot.SetUserData(reinterpret_cast<void*>(std::intptr_t(4)));
    std::unique_ptr<TObject> copy(spot.Clone());
    auto* labelled = dynamic_cast<TAnnotationTextRect*>(copy.get());
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->Text(), QStringLiteral("12"));
    EXPECT_EQ(labelled->TextColor(), QColor(Qt::blue));
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(labelled->GetUserData()), 40);
    EXPECT_FALSE(labelled->IsSelected());
}
