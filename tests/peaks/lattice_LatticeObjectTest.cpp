// The lattice object: the click constructor, vectors from spans and counts,
// the description in each unit, handles and drags, Alt-click counts and the
// lattice lines drawn over an image.
#include <gtest/gtest.h>

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <cstring>

#include "image/TImage.h"
#include "peaks/TLattice.h"

namespace lattice_object_test {

std::string Describe(TLattice& l)
{
    char text[256] = {};
    l.GetDescription(text);
    return text;
}

QMouseEvent Mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QMouseEvent(type, at, at, at, Qt::LeftButton, Qt::LeftButton, modifiers);
}

} // namespace lattice_object_test

using namespace lattice_object_test;

TEST(LatticeObject, ClickConstructorTakesAnEighthTowardTheFarEdge)
{
    TImage image(512, 256, kPixelFloat32);
    TLattice left(QPoint(10, 20), &image);
    EXPECT_EQ(left.u.x, 62.0); // (512 - 10) / 8 truncated
    EXPECT_EQ(left.u.y, 0.0);
    EXPECT_EQ(left.v.y, 29.0); // (256 - 20) / 8
    EXPECT_EQ(left.origin.x, 10.0);
    EXPECT_EQ(left.handleOrigin.y, 20.0);
    EXPECT_EQ(left.spanU.x, 62.0);
    EXPECT_TRUE(left.IsSelected());
    TLattice right(QPoint(300, 200), &image);
    EXPECT_EQ(right.u.x, -37.0);
    EXPECT_EQ(right.v.y, -25.0);
    EXPECT_EQ(right.ownerImage, &image);
}

TEST(LatticeObject, VectorsFollowSpansAndCounts)
{
    TLattice l({0, 0}, {40, 0}, {0, 30});
    l.numLatticeVectorsU = 2;
    l.DeriveVectors();
    EXPECT_EQ(l.u.x, 20.0);
    EXPECT_EQ(l.v.y, 30.0);
    l.numLatticeVectorsU = 0; // no repetition: u is the span itself
    l.DeriveVectors();
    EXPECT_EQ(l.u.x, 40.0);
    EXPECT_NEAR(l.VectorLength(1, 1), 50.0, 1e-12);
    EXPECT_TRUE(l.HasIndependentVectors());
    TLattice flat({0, 0}, {10, 0}, {-30, 0});
    EXPECT_FALSE(flat.HasIndependentVectors());
}

TEST(LatticeObject, DescriptionByUnit)
{
    TImage image(64, 64, kPixelFloat32);
    TLattice l(QPoint(0, 0), &image);
    l.u = {30, 0};
    l.v = {0, 0};
    EXPECT_EQ(Describe(l), "Lattice: \nU=30.0Px V=0.0Px");
    l.v = {0, 20};
    EXPECT_EQ(Describe(l), "Lattice: \nU=30.0Px V=20.0Px \nGa=90.0 Deg");
    l.v = {30, 30}; // 45 degrees; cosines rounding past 1 cannot give NaN
    EXPECT_EQ(Describe(l), "Lattice: \nU=30.0Px V=42.4Px \nGa=45.0 Deg");
    image.SetCalibrationUnit(2);
    image.SetScale(0.1f, 0.1f);
    l.v = {0, 20};
    EXPECT_EQ(Describe(l), "Lattice: \nU=3.00nm V=2.00nm \nGa=90.0 Deg");
    image.SetCalibrationUnit(3);
    image.SetScale(1.0f / 600.0f, 1.0f / 600.0f);
    l.u = {30, 0};
    l.v = {0, 0};
    EXPECT_EQ(Describe(l), "Lattice: \nU=1/20.0Px V=1/0.0Px");
    // Without an owner image its own unit and scale describe it.
    TLattice alone({0, 0}, {12, 0}, {0, 0});
    EXPECT_EQ(Describe(alone), "Lattice: \nU=12.0Px V=0.0Px");
}

TEST(LatticeObject, HandlesAndDrags)
{
    TLattice l({50, 50}, {30, 0}, {0, 20});
    struct Hit {
        QPoint at;
        bool hit;
        int mode;
    };
    for (const Hit h : {Hit{{80, 50}, true, 11}, Hit{{87, 57}, true, 11}, Hit{{50, 70}, true, 10},
                        Hit{{52, 48}, true, 1}, Hit{{120, 51}, true, 1}, Hit{{120, 60}, false, 0}}) {
        QPoint p = h.at;
        EXPECT_EQ(l.HitTestHandle(&p), h.hit) << h.at.x() << "," << h.at.y();
        EXPECT_EQ(l.GetHandleMode(), h.mode);
    }
    // Drag the U tip to (90, 10): spanU follows, u with it.
    QPoint tip(80, 50);
    ASSERT_TRUE(l.HitTestHandle(&tip));
    QMouseEvent move = Mouse(QEvent::MouseMove, QPointF(90, 10));
    EXPECT_TRUE(l.MouseMove(&move, 0));
    EXPECT_EQ(l.spanU.x, 40.0);
    EXPECT_EQ(l.spanU.y, -40.0);
    EXPECT_EQ(l.u.x, 40.0);
    // Moving the whole object moves origin and handle together.
    l.Offset(5, -5);
    EXPECT_EQ(l.origin.x, 55.0);
    EXPECT_EQ(l.handleOrigin.y, 45.0);
}

TEST(LatticeObject, AltClickStepsTheCountsButNeverBelowTheFloor)
{
    TLattice l({50, 50}, {30, 0}, {0, 20});
    l.numLatticeVectorsV = 0;
    l.StepVectorCounts(QPoint(80, 50), true); // counts (1, 0): U stays 1
    EXPECT_EQ(l.numLatticeVectorsU, 1);
    l.numLatticeVectorsV = 1;
    l.StepVectorCounts(QPoint(80, 50), true);
    EXPECT_EQ(l.numLatticeVectorsU, 0);
    EXPECT_EQ(l.u.x, 30.0); // u is the span
    l.StepVectorCounts(QPoint(80, 50), false);
    l.StepVectorCounts(QPoint(81, 51), false);
    EXPECT_EQ(l.numLatticeVectorsU, 2);
    EXPECT_EQ(l.u.x, 15.0); // the arrow stays, the spacing halves
    l.StepVectorCounts(QPoint(90, 60), false); // away from both tips
    EXPECT_EQ(l.numLatticeVectorsU, 2);

    // Through the mouse: Alt on a selected lattice steps; the pointer tool only.
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, QPointF(50, 70), Qt::AltModifier);
    EXPECT_FALSE(l.MouseDown(&press, 3));
    EXPECT_EQ(l.numLatticeVectorsV, 1);
    l.SetSelected(true);
    EXPECT_TRUE(l.MouseDown(&press, 0));
    EXPECT_EQ(l.numLatticeVectorsV, 2);
}

TEST(LatticeObject, LinesOverAnImage)
{
    TImage image(100, 100, kPixelFloat32);
    TLattice l({10, 10}, {20, 0}, {0, 25});
    QImage canvas(100, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        l.DrawOverImage(&painter, &image);
    }
    const QRgb blue = qRgb(0, 0, 255), red = qRgb(255, 0, 0);
    for (int x : {10, 30, 50, 70, 90})
        EXPECT_EQ(canvas.pixel(x, 42), blue) << x; // V lines through origin + i u
    for (int y : {10, 35, 60, 85})
        EXPECT_EQ(canvas.pixel(43, y), red) << y; // U lines through origin + j v
    EXPECT_EQ(canvas.pixel(43, 42), qRgb(255, 255, 255));

    // A zero u: horizontal U lines 25 apart, vertical V lines 10 apart.
    TLattice zero({10, 10}, {0, 0}, {0, 25});
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        zero.DrawOverImage(&painter, &image);
    }
    EXPECT_EQ(canvas.pixel(20, 42), blue);
    EXPECT_EQ(canvas.pixel(43, 35), red);
    // Without an owner image Draw draws nothing.
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        zero.Draw(&painter);
    }
    EXPECT_EQ(canvas.pixel(20, 42), qRgb(255, 255, 255));
}
