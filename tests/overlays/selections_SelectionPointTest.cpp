// The selection point on a surface that zooms by 2 and shifts by (10, 20).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "overlays/selections/TSelectionPoint.h"

namespace {

class TPointSurface : public TObjectHost {
public:
    Kind HostKind() const override { return Kind::DrawingArea; }
    QWidget* HostWidget() override { return nullptr; }
    double HostZoom() const override { return 2.0; }
    QPointF HostOrigin() const override { return QPointF(10.0, 20.0); }
    QRect GetDrawingRect() override { return QRect(0, 0, 100, 100); }
    void AddDisplayObject(TObject*) override {}
};

} // namespace

TEST(SelectionPoint, FollowsThePointerBeyondTheLimitAndKeepsObjectPoint)
{
    TPointSurface surface;
    std::unique_ptr<TSelectionPoint> p(TSelectionPoint::AtScreen(QPoint(30, 40), &surface));
    EXPECT_EQ(p->ObjectPoint(), QPointF(10, 10));
    EXPECT_EQ(p->GetType(), TSelectionPoint::kPointKind);
    // Hit within 4 screen pixels, edges included.
    EXPECT_TRUE(p->Contains(QPoint(34, 36)));
    EXPECT_FALSE(p->Contains(QPoint(35, 40)));
    // A move far outside the drawing rectangle is followed.
    p->MoveTo(QPointF(410, 220));
    EXPECT_EQ(p->ObjectPoint(), QPointF(200, 100));
    // Offsets are screen pixels: 4 on the screen are 2 image pixels.
    p->Offset(4, -4);
    EXPECT_EQ(p->ObjectPoint(), QPointF(202, 98));

    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    TSelectionPoint drawn(QPointF(20, 20));
    {
        QPainter painter(&picture);
        drawn.Draw(&painter);
    }
    // Red centre, black ring of the middle cross, red outer arms.
    EXPECT_EQ(picture.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(23, 20), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(27, 20), QColor(Qt::red));
    EXPECT_EQ(picture.pixelColor(27, 27), QColor(Qt::white));
}
