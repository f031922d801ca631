// Annotations and the scale marker without an owner (image and screen
// coordinates are the same).
#include <gtest/gtest.h>

#include <vector>

#include "image/TImage.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/annotations/TAnnotationLine.h"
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
