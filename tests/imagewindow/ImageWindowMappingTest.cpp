// Point conversions of the image window: the sheared map of oblique cells,
// the rounding of each point form, and the view reset.
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

#include <QPointF>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Pixels are never set, since the tests read only geometry. Callers hold the returned window in a
// unique_ptr, which deletes it, and assert that it is not null before use.
TImageWindow* OpenWith(int w, int h, float cellAngle)
{
    auto* image = new TImage(w, h, kPixelFloat32, nullptr, cellAngle);
    image->SetName("map");
    image->Display();
    return image->GetWindowAs<TImageWindow>();
}

TEST(ImageWindowMapping, ObliqueCellsAreShearedRightOfTheOrigin)
{
    InstallImageWindows();
    // The height of 100 fixes the expected values. A column leans by 100 * cos(60) = 50 and drops
    // by 100 * sin(60) = 86.6. At 120 degrees the lean is to the left, so the whole image moves
    // right by 50 and (0, 100) lands at x = 0.
    const double sin60 = std::sqrt(3.0) / 2.0;
    struct Case {
        float gamma;
        QPointF image, window;
    } cases[] = {
        {60.0f, {0, 100}, {50, 100 * sin60}},
        {60.0f, {0, 0}, {0, 0}},
        {120.0f, {0, 0}, {50, 0}},
        {120.0f, {0, 100}, {0, 100 * sin60}},
        {90.0f, {7, 9}, {7, 9}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TImageWindow> w(OpenWith(40, 100, c.gamma));
        ASSERT_TRUE(w);
        w->SetZoomValue(1.0);
        w->SetOrigin(0.0, 0.0);
        // Both conversions overwrite their argument, so a copy keeps c.image for the round trip.
        QPointF p = c.image;
        w->ObjectToScreen(p);
        EXPECT_NEAR(p.x(), c.window.x(), 1e-3) << c.gamma;
        EXPECT_NEAR(p.y(), c.window.y(), 1e-3) << c.gamma;
        // Back again with the unrounded forms, to single precision.
        w->ScreenToObject(p);
        EXPECT_NEAR(p.x(), c.image.x(), 1e-3) << c.gamma;
        EXPECT_NEAR(p.y(), c.image.y(), 1e-3) << c.gamma;
    }
}

TEST(ImageWindowMapping, PointFormsRoundOrTruncate)
{
    InstallImageWindows();
    std::unique_ptr<TImageWindow> w(OpenWith(64, 64, 90.0f));
    ASSERT_TRUE(w);
    w->SetZoomValue(2.0);
    w->SetOrigin(10.0, 10.0);
    // (15 - 10) / 2 = 2.5, a tie that tells the forms apart: QPoint drops to 2, FWholePoint rounds
    // to 3.
    QPoint truncated(15, 15);
    w->ScreenToObject(truncated);
    EXPECT_EQ(truncated, QPoint(2, 2));
    FWholePoint rounded{15.0, 15.0};
    w->ScreenToObject(rounded);
    EXPECT_EQ(rounded.x, 3.0);
    EXPECT_EQ(rounded.y, 3.0);
    // Only exactly 90 degrees is plain: 89.999 shears, if only a little.
    std::unique_ptr<TImageWindow> nearly(OpenWith(64, 1000, 89.999f));
    ASSERT_TRUE(nearly);
    nearly->SetZoomValue(1.0);
    nearly->SetOrigin(0.0, 0.0);
    // The shear here is 1000 * cos(89.999) = 0.017 pixels. Mapping the rounded point back gives x
    // near -0.017, which must come out as 0, not -1.
    FPoint q{0.0, 1000.0};
    nearly->ObjectToScreen(q);
    EXPECT_GT(q.x, 0.01);
    EXPECT_EQ(nearly->ImagePointAt(QPoint(int(std::lround(q.x)), int(std::lround(q.y)))), QPoint(0, 1000));
}

TEST(ImageWindowMapping, ResetViewShowsOneWindowPixelPerImagePixel)
{
    InstallImageWindows();
    std::unique_ptr<TImageWindow> w(OpenWith(120, 80, 90.0f));
    ASSERT_TRUE(w);
    // Zoom and origin both start away from the expected values, so a reset that missed either
    // would fail.
    w->SetZoomValue(3.5);
    w->SetOrigin(-40.0, 25.0);
    w->ResetView();
    EXPECT_DOUBLE_EQ(w->Zoom(), 1.0);
    EXPECT_EQ(w->Origin(), QPointF(0.0, 0.0));
    EXPECT_EQ(w->ImageRect().size(), QSize(120, 80));
}

} // namespace
