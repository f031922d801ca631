// Images that continue across their edges, as a calculated crystal image
// does, told apart from parts cut from a larger picture (also a recorded
// lattice image): the first need neither fading nor a taper, the second
// both.
#include <gtest/gtest.h>

#include <QRect>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "core/numerics/MathConstants.h"
#include "fileformats/ser/TSERFile.h"
#include "image/EdgeContinuity.h"
#include "image/TImage.h"
#include "support/TestSupport.h"

namespace {

// A crystal-like pattern of `cells` x `cells` cells over an n x n field:
// cosines of the reciprocal lattice vectors (h, k) with the given weights,
// symmetric about (cx, cy) pixels, plus Gaussian noise of the given
// standard deviation.
struct TReflection {
    int h, k;
    double weight;
};

std::unique_ptr<TImage> Lattice(int n, int cells, const std::vector<TReflection>& reflections, double cx, double cy,
                                double noise = 0)
{
    std::mt19937 random(5);
    std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
    auto image = std::make_unique<TImage>(n, n, kPixelFloat32);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double v = 10;
            for (const TReflection& r : reflections)
                v += r.weight * std::cos(2 * kPi * cells * (r.h * (x - cx) + r.k * (y - cy)) / n);
            image->SetPixel(x, y, float(v + (noise > 0 ? gauss(random) : 0.0)));
        }
    image->GetArray()->ResetCaches();
    return image;
}

// The side x side pixels from (left, top); the copy constructor takes the
// rectangle's right and bottom as exclusive edges.
std::unique_ptr<TImage> Part(const TImage& image, int left, int top, int side)
{
    const QRect r(QPoint(left, top), QPoint(left + side, top + side));
    return std::make_unique<TImage>(image, &r);
}

const std::vector<TReflection> kFirst = {{1, 0, 3}, {0, 1, 3}, {1, 1, 2}, {2, 1, 1.5}, {1, 2, -1}, {3, 0, 0.8}};
const std::vector<TReflection> kSecond = {{1, 0, 2}, {0, 1, -2.5}, {1, 1, 2.5}, {2, 1, -1}, {1, 2, -1.5}, {3, 0, 1}};

} // namespace

TEST(PeriodicImages, WholeCellsContinueAcrossTheEdgesCutPartsDoNot)
{
    const auto lattice = Lattice(128, 4, kFirst, 11.3, 40.7);
    const auto noisy = Lattice(128, 4, kFirst, 11.3, 40.7, 2.5);
    struct {
        const char* name;
        std::unique_ptr<TImage> image;
        bool continues;
    } cases[] = {{"four cells", Lattice(128, 4, kFirst, 11.3, 40.7), true},
                 {"four cells, noise half the contrast", Lattice(128, 4, kFirst, 11.3, 40.7, 2.5), true},
                 {"one cell", Lattice(96, 1, kSecond, 30.2, 5.9), true},
                 {"2.5 cells", Part(*lattice, 7, 19, 80), false},
                 {"2.5 cells with noise", Part(*noisy, 7, 19, 80), false},
                 {"1.5 cells", Part(*lattice, 30, 2, 48), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContinuesAcrossEdges(*c.image), c.continues);
    }
    // A recorded lattice image and parts of it.
    TSERFile recorded(testsupport::RealDataPath(QStringLiteral("tia/16_STOimage_1.ser")));
    ASSERT_NE(recorded.Image(), nullptr);
    EXPECT_FALSE(ContinuesAcrossEdges(*recorded.Image()));
    for (const int side : {200, 256, 512})
        EXPECT_FALSE(ContinuesAcrossEdges(*Part(*recorded.Image(), 100, 150, side))) << side;
}
