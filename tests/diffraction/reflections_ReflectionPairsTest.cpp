// Sign variants, zone-axis reduction and the pair list of the angle / plane
// calculator, against values worked out by hand for a cubic and a hexagonal cell.
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/model/CellGeometry.h"
#include "diffraction/ReflectionPairs.h"

namespace reflection_pairs_test {

TEST(ReflectionPairs, VariantsReductionAndParallelPairs)
{
    const std::vector<THkl> variants = SignVariants({1, 0, 2});
    const std::vector<THkl> expected = {{1, 0, 2}, {1, 0, -2}, {-1, 0, 2}, {-1, 0, -2}};
    EXPECT_EQ(variants, expected);
    EXPECT_EQ(SignVariants({1, 1, 1}).size(), 8u);
    EXPECT_EQ(SignVariants({0, 0, 0}).size(), 1u);

    EXPECT_EQ(ReduceBySmallestIndex({2, 4, 6}), (THkl{1, 2, 3}));
    EXPECT_EQ(ReduceBySmallestIndex({4, 6, 0}), (THkl{4, 6, 0}));
    EXPECT_EQ(ReduceBySmallestIndex({0, 0, 4}), (THkl{0, 0, 1}));

    TCellGeometry cubic;
    cubic.SetCell(4, 4, 4, 90, 90, 90);
    EXPECT_TRUE(ReflectionPairs(cubic, {1, 0, 0}, {2, 0, 0}).empty()) << "all parallel or antiparallel";
    EXPECT_TRUE(ReflectionPairs(cubic, {0, 0, 0}, {1, 0, 0}).empty()) << "(000) has no direction";
    const std::vector<TReflectionPair> pairs = ReflectionPairs(cubic, {2, 0, 0}, {0, 2, 0});
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].zone, (THkl{0, 0, 1}));
    EXPECT_EQ(FormatReflectionPair(pairs[1]), QStringLiteral(" [ 2, 0, 0]     [ 0,-2, 0]     90.00     [ 0, 0,-1]"));
}

TEST(ReflectionPairs, AnglesFollowTheReciprocalMetric)
{
    // Hexagonal axes: a* and b* make 60 degrees, so (1 0 0) and (0 1 0) do too,
    // and (1 0 0) with (0 -1 0) makes 120.
    TCellGeometry hexagonal;
    hexagonal.SetCell(3.2, 3.2, 5.2, 90, 90, 120);
    const std::vector<TReflectionPair> pairs = ReflectionPairs(hexagonal, {1, 0, 0}, {0, 1, 0});
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_NEAR(pairs[0].angle, 60.0f, 1e-3);
    EXPECT_NEAR(pairs[1].angle, 120.0f, 1e-3);
}

// First pair of each list against angles worked out from the reciprocal axes:
// hexagonal a* = 2 / (a sqrt 3) at 60 degrees to b*, c* = 1/c normal to both.
TEST(ReflectionPairs, FirstPairAnglesAndZonesOfCubicAndHexagonalCells)
{
    TCellGeometry cubic, hexagonal;
    cubic.SetCell(5.43, 5.43, 5.43, 90, 90, 90);
    hexagonal.SetCell(3.2, 3.2, 5.2, 90, 90, 120);
    const double aStar = 2 / (3.2 * std::sqrt(3.0)), cStar = 1 / 5.2;
    struct TCase {
        const TCellGeometry* cell;
        THkl p, q;
        double angle;
        THkl zone;
        size_t count;
    } cases[] = {
        {&cubic, {1, 1, 1}, {1, 0, 0}, std::acos(1 / std::sqrt(3.0)) * 180 / M_PI, {0, 1, -1}, 16},
        {&cubic, {1, 1, 1}, {1, -1, 0}, 90, {1, 1, -2}, 32},
        {&cubic, {2, 2, 0}, {0, 0, 4}, 90, {1, -1, 0}, 8},
        {&hexagonal, {1, 1, 0}, {1, 0, 0}, 30, {0, 0, -1}, 8},
        {&hexagonal, {1, 0, 1}, {0, 0, 1}, std::atan(aStar / cStar) * 180 / M_PI, {0, -1, 0}, 8},
        {&hexagonal, {1, 0, 0}, {1, 1, 0}, 30, {0, 0, 1}, 8},
    };
    for (const TCase& c : cases) {
        const std::vector<TReflectionPair> pairs = ReflectionPairs(*c.cell, c.p, c.q);
        ASSERT_EQ(pairs.size(), c.count) << c.p[0] << c.p[1] << c.p[2];
        EXPECT_NEAR(pairs[0].angle, c.angle, 2e-3) << c.p[0] << c.p[1] << c.p[2];
        EXPECT_EQ(pairs[0].zone, c.zone) << c.p[0] << c.p[1] << c.p[2];
    }
}

} // namespace reflection_pairs_test
