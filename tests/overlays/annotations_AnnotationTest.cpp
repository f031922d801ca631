// Annotations and the scale marker without an owner (image and screen
// coordinates are the same).
#include <gtest/gtest.h>

#include <vector>

#include "image/TImage.h"
#include "overlays/annotations/TAnnotation.h"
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
    ASSERT_TRUE(box.HitTest(QPointF(12, 12)));
    box.DragTo(QPointF(22, 17));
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
