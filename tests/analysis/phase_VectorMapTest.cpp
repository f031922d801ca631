// Arrows of a displacement field: grid positions and ends against the
// displacements written into the images.
#include "analysis/phase/VectorMap.h"
#include "image/TImage.h"
#include <cmath>
#include <gtest/gtest.h>

namespace phase_vector_map_test {

TEST(VectorMapArrows, OneArrowPerGridPointAlongTheDisplacement)
{
    // ux = x / 16, uy = -y / 32: the arrow from (x, y) ends at
    // (x + 10 ux, y - 10 uy) rounded.
    TImage ux(64, 32, kPixelFloat32), uy(64, 32, kPixelFloat32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            ux.SetPixel(x, y, x / 16.0f);
            uy.SetPixel(x, y, -y / 32.0f);
        }
    std::vector<TVectorMapArrow> arrows;
    QString message;
    ASSERT_TRUE(CreateVectorMap(ux, uy, 16, 8, 10.0f, &arrows, &message)) << message.toStdString();
    // x = 16, 32, 48 (the multiples of 16 from 8 to below 64 - 8); y = 8,
    // 16, 24 (below 32 - 4).
    ASSERT_EQ(arrows.size(), 9u);
    for (const TVectorMapArrow& a : arrows) {
        const double x = a.from.x(), y = a.from.y();
        EXPECT_EQ(a.to, QPointF(std::round(x + 10 * x / 16), std::round(y + 10 * y / 32))) << x << ", " << y;
    }
    EXPECT_EQ(arrows.front().from, QPointF(16, 8));
    EXPECT_EQ(arrows.back().from, QPointF(48, 24));
    TImage narrow(32, 32, kPixelFloat32);
    EXPECT_FALSE(CreateVectorMap(ux, narrow, 16, 8, 10.0f, &arrows, &message));
    EXPECT_FALSE(CreateVectorMap(ux, uy, 0, 8, 10.0f, &arrows, &message));
}

TEST(VectorMapArrows, HalfPixelComponentsRoundAwayFromTheStartEitherWay)
{
    // Components of exactly half a pixel after magnification: each is rounded
    // away from zero before it is added, so the arrow is 3 pixels long in
    // every direction (rounding the sum would give 2 pixels up or left).
    struct Case {
        float x, y;
        QPointF end;
    };
    const Case cases[] = {
        {0.25f, 0.25f, QPointF(16 + 3, 16 - 3)},
        {-0.25f, -0.25f, QPointF(16 - 3, 16 + 3)},
        {0.25f, -0.25f, QPointF(16 + 3, 16 + 3)},
        {-0.25f, 0.25f, QPointF(16 - 3, 16 - 3)},
    };
    for (const Case& c : cases) {
        TImage ux(32, 32, kPixelFloat32), uy(32, 32, kPixelFloat32);
        *ux.GetArray() = c.x;
        *uy.GetArray() = c.y;
        std::vector<TVectorMapArrow> arrows;
        QString message;
        ASSERT_TRUE(CreateVectorMap(ux, uy, 16, 16, 10.0f, &arrows, &message)) << message.toStdString();
        ASSERT_EQ(arrows.size(), 1u);
        EXPECT_EQ(arrows[0].from, QPointF(16, 16));
        EXPECT_EQ(arrows[0].to, c.end) << c.x << ", " << c.y;
    }
}

} // namespace phase_vector_map_test
