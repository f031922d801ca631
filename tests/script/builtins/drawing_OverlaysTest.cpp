// Overlays a script draws over a shown image (circles, rectangles) and the
// vector map of two displacement images, whose arrows are checked against
// the displacements written into the images.
#include "BuiltinTestSupport.h"
#include "ShownImageSupport.h"
#include "overlays/annotations/TAnnotation.h"
#include "overlays/shapes/TOval.h"
#include <cmath>
#include <gtest/gtest.h>

namespace drawing_overlays_test {

using builtin_test_support::RunBuiltinScript;
using shown_image_support::ShownState;

class OverlayBuiltins : public shown_image_support::ShownImages {};

std::unique_ptr<TImage> Blank(int w, int h)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, float(x + y));
    return image;
}

TEST_F(OverlayBuiltins, CirclesAndRectanglesJoinTheImagesWindow)
{
    testsupport::DisplayListHost* host = ShowTagged(1, Blank(64, 48));
    const auto run = RunBuiltinScript(QStringLiteral("fillcircle(T1, 10.9, 20, 5)\nframecircle(T1, 30, 12, 4, 0, 1, 0)\n"
                                                     "framerect(T1, 2, 3, 12, 18, 0, 0, 1)\nfillrect(T1, 20, 20, 30, 40)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    std::vector<TOval*> ovals;
    std::vector<TAnnotation*> boxes;
    for (TObject* o : host->fObjects) {
        if (auto* oval = dynamic_cast<TOval*>(o))
            ovals.insert(ovals.begin(), oval); // the list is newest first
        if (auto* box = dynamic_cast<TAnnotation*>(o))
            boxes.insert(boxes.begin(), box);
    }
    ASSERT_EQ(ovals.size(), 2u);
    EXPECT_EQ(ovals[0]->Center(), QPointF(10, 20)); // truncated toward zero
    EXPECT_EQ(ovals[0]->Radius(), 5.0f);
    EXPECT_TRUE(ovals[0]->IsFilled());
    EXPECT_EQ(ovals[0]->Color(), QColor::fromRgbF(1, 0, 0));
    EXPECT_FALSE(ovals[1]->IsFilled());
    EXPECT_EQ(ovals[1]->Color(), QColor::fromRgbF(0, 1, 0));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0]->GetShape(), TAnnotation::kRect);
    EXPECT_EQ(boxes[0]->PointA(), QPointF(3, 2)); // left, top
    EXPECT_EQ(boxes[0]->PointB(), QPointF(18, 12));
    EXPECT_FALSE(boxes[0]->IsFilled());
    EXPECT_EQ(boxes[0]->Color(), QColor::fromRgbF(0, 0, 1));
    EXPECT_TRUE(boxes[1]->IsFilled());
    // The pixels are not drawn into.
    EXPECT_EQ(ShownState().tagged[1]->GetPixelValue(10, 20), 30.0f);

    const builtin_test_support::TStopCase cases[] = {
        {"image a(8, 8) = 0\nfillcircle(a, 2, 2, 1)", "FillCircle: the image a is not shown in a window"},
        {"number n = 1\nframecircle(n, 2, 2, 1)", "Argument n to FrameCircle is not an image"},
        {"fillcircle(T1, 2, 2)", "Wrong number of arguments to FillCircle(Image img,number x, number y, number rad"},
        {"framerect(T1, 2, 2)", "Wrong number of arguments to FrameRect(Image img,number top, number left"},
        {"fillrect(T1, 2, 2, 4)", "FillRect: top, left, bottom and right are needed"},
        {"fillcircle(T1, 2, 2, -1)", "FillCircle: the radius must not be negative"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

TEST_F(OverlayBuiltins, VectorMapOpensAnImageWithItsArrows)
{
    const auto run = RunBuiltinScript(QStringLiteral("image ux(64, 64) = 0.5\nimage uy(64, 64) = 0.25\n"
                                                     "createvectormap(ux, uy)\nvectormap(ux, uy, 8, 16, 4, 0, 0, 1)\n"
                                                     "vectormap(ux, uy, 3)\nvectormap(ux, uy, 16, 16, 100)\n"));
    ASSERT_TRUE(run.completed) << run.FirstAlert().toStdString();
    // Values out of range only tell why nothing was made.
    ASSERT_EQ(run.alerts.size(), 2);
    EXPECT_EQ(run.alerts[0], QStringLiteral("The value for the spacing sx of vectors is out of Range (4-16)"));
    EXPECT_EQ(run.alerts[1], QStringLiteral("The value for the Magnification is out of Range (2.000000-32.000000)"));
    auto& opened = ShownState().opened;
    ASSERT_EQ(opened.size(), 2u);
    // Grid at the multiples of s from s/2 to below 64 - s/2: 3 by 3 at spacing 16, 7 by 3 at 8 by 16.
    const int expectedArrows[] = {3 * 3, 7 * 3};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(opened[size_t(k)]->GetName(), QStringLiteral("VectorMap"));
        // The flat canvas is painted with the palette's last entry: white.
        EXPECT_TRUE(opened[size_t(k)]->FlatImageColor());
        auto* host = dynamic_cast<testsupport::DisplayListHost*>(opened[size_t(k)]->GetWindow());
        ASSERT_TRUE(host);
        EXPECT_EQ(host->CountOf(TAnnotation::kAnnotationKind), expectedArrows[k]);
    }
    // Default magnification 10, black; the components 5 and 2.5 round on their
    // own (half away from zero): from (16, 16) to (16 + 5, 16 - 3).
    auto* first = dynamic_cast<testsupport::DisplayListHost*>(opened[0]->GetWindow());
    auto* arrow = dynamic_cast<TAnnotation*>(first->fObjects.back());
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->GetShape(), TAnnotation::kArrow);
    EXPECT_EQ(arrow->PointA(), QPointF(16, 16));
    EXPECT_EQ(arrow->PointB(), QPointF(21, 13));
    EXPECT_EQ(arrow->Color(), QColor::fromRgbF(0, 0, 0));
    const builtin_test_support::TStopCase cases[] = {
        {"image ux(64, 64) = 0\nvectormap(ux)", "Wrong number of arguments to CreateVectorMap(Image x, image y"},
        {"number n = 0\nimage uy(64, 64) = 0\nvectormap(n, uy)", "First argument to CreateVectorMap is not an image"},
        {"image ux(64, 64) = 0\nimage uy(32, 64) = 0\nvectormap(ux, uy)", "The two images do not have the same dimensions"},
    };
    builtin_test_support::ExpectScriptsStop(cases);
}

} // namespace drawing_overlays_test
