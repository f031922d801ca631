/*
 * Checks the direct and reciprocal geometry of a unit cell against closed formulas and against
 * vectors built by hand. SetCell takes three lengths and three angles in degrees and fills the
 * metric, the Cartesian axes and the reciprocal values, which the length and conversion functions
 * then read, so it has to come before them. Tolerances are tighter for the metric and the axes
 * than for most reciprocal values of oblique cells. The sorting test needs no cell.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/model/CellGeometry.h"

namespace {

TEST(CellGeometry, CubicCell)
{
    TCellGeometry cell;
    cell.SetCell(4, 4, 4, 90, 90, 90);
    EXPECT_DOUBLE_EQ(cell.aStar, 0.25);
    EXPECT_DOUBLE_EQ(cell.bStar, 0.25);
    EXPECT_DOUBLE_EQ(cell.cStar, 0.25);
    // Reciprocal lengths carry no factor 2 pi: a* is 1/4 and the reciprocal volume 1/64.
    EXPECT_NEAR(cell.volumeStar, 1.0 / 64.0, 1e-15);
    // Compared exactly on purpose: the cosine of 90 degrees computed in floating point is about
    // 6e-17, so the residue must have been cleaned to 0.
    EXPECT_EQ(cell.cosAlphaStar, 0.0);
    EXPECT_EQ(cell.cosGammaStar, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(cell.metric[i][i], 16.0);
        EXPECT_DOUBLE_EQ(cell.cartesian[i][i], 4.0);
        for (int j = 0; j < 3; ++j)
            if (i != j) {
                EXPECT_EQ(cell.metric[i][j], 0.0);
                EXPECT_EQ(cell.cartesian[i][j], 0.0);
            }
    }
    const double g[3] = {1, 1, 1};
    EXPECT_NEAR(ReciprocalVectorLength(cell, g), std::sqrt(3.0) / 4.0, 1e-15);
    const double v[3] = {1, 1, 0};
    EXPECT_NEAR(DirectVectorLength(cell, v), 4.0 * std::sqrt(2.0), 1e-12);
}

TEST(CellGeometry, HexagonalCell)
{
    TCellGeometry cell;
    cell.SetCell(3, 3, 5, 90, 90, 120);
    EXPECT_NEAR(cell.cosGamma, -0.5, 1e-15);
    EXPECT_NEAR(cell.metric[0][1], -4.5, 1e-12);  // -0.5 is not cleaned
    // The reciprocal angle is 180 - 120 = 60 degrees. In the next line asin(1) is pi/2, so the
    // factor 90 / asin(1) turns radians into degrees.
    EXPECT_NEAR(cell.cosGammaStar, 0.5, 1e-6);
    EXPECT_NEAR(cell.gammaStar * 90.0 / std::asin(1.0), 60.0, 1e-4);
    // Rows of the matrix are the cell axes, with a along x: b = 3 (cos 120, sin 120) = (-1.5,
    // 2.598).
    EXPECT_NEAR(cell.cartesian[1][0], -1.5, 1e-12);
    EXPECT_NEAR(cell.cartesian[1][1], 1.5 * std::sqrt(3.0), 1e-6);
    EXPECT_NEAR(cell.aStar, 2.0 / (3.0 * std::sqrt(3.0)), 1e-6);
    // d(100) of a hexagonal cell is a*sqrt(3)/2.
    const double g[3] = {1, 0, 0};
    EXPECT_NEAR(1.0 / ReciprocalVectorLength(cell, g), 3.0 * std::sqrt(3.0) / 2.0, 1e-5);
}

TEST(CellGeometry, MonoclinicAlphaTakesTheGeneralPath)
{
    TCellGeometry cell;
    cell.SetCell(3, 4, 5, 95, 90, 90);
    const double ca = std::cos(95.0 * std::asin(1.0) / 90.0), sa = std::sin(95.0 * std::asin(1.0) / 90.0);
    // With the other two angles at 90, alpha* is 180 - 95 = 85 degrees, so the cosine only changes
    // sign.
    EXPECT_NEAR(cell.cosAlphaStar, -ca, 1e-6);
    EXPECT_NEAR(cell.aStar, 1.0 / 3.0, 1e-6);
    EXPECT_NEAR(cell.bStar, 1.0 / (4.0 * sa), 1e-6);
    EXPECT_NEAR(cell.cStar, 1.0 / (5.0 * sa), 1e-6);
    EXPECT_NEAR(cell.volume, 60.0 * sa, 1e-4);
}

// An angle 0.3 degrees off 90 is a real angle: the metric and the Cartesian frame keep
// it (only rounding residue next to 0 or 1 is cleaned), so both agree with the lengths.
TEST(CellGeometry, NearRightAnglesAreKeptInMetricAndMatrix)
{
    TCellGeometry cell;
    cell.SetCell(4, 4, 4, 90.3, 90, 90);
    const double cosAlpha = std::cos(90.3 * std::asin(1.0) / 90.0);
    EXPECT_NEAR(cell.metric[1][2], 16.0 * cosAlpha, 1e-12);
    EXPECT_NEAR(cell.cartesian[2][1], 4.0 * cosAlpha, 1e-12);
    // The c row must keep its length of 4: what the tilt puts into y has to be taken from z.
    const double* C = cell.cartesian[2];
    EXPECT_NEAR(std::sqrt(C[0] * C[0] + C[1] * C[1] + C[2] * C[2]), 4.0, 1e-12);
    const double v[3] = {0, 1, 1};
    // The squared length of b + c is 16 + 16 + 2 x 16 cos(alpha), about 31.83 instead of 32. The
    // length differs from the right-angled one by about 0.015, well above the 1e-3 asked for
    // below.
    const double exact = std::sqrt(32.0 + 2.0 * 16.0 * std::cos(90.3 * std::asin(1.0) / 90.0));
    EXPECT_NEAR(DirectVectorLength(cell, v), exact, 1e-12);
    EXPECT_GT(std::fabs(DirectVectorLength(cell, v) - std::sqrt(32.0)), 1e-3);
}

// A triclinic cell checked against vectors built explicitly in Cartesian space.
TEST(CellGeometry, TriclinicAgreesWithExplicitVectors)
{
    TCellGeometry cell;
    cell.SetCell(5.1, 6.3, 7.2, 82, 97, 109);
    double A[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            A[i][j] = cell.cartesian[i][j];
    EXPECT_NEAR(std::sqrt(A[2][0] * A[2][0] + A[2][1] * A[2][1] + A[2][2] * A[2][2]), 7.2, 1e-9);
    // Reciprocal basis: a* = (b x c)/V etc.
    auto cross = [](const double* u, const double* v, double* w) {
        w[0] = u[1] * v[2] - u[2] * v[1];
        w[1] = u[2] * v[0] - u[0] * v[2];
        w[2] = u[0] * v[1] - u[1] * v[0];
    };
    double bc[3], ca[3], ab[3];
    cross(A[1], A[2], bc);
    cross(A[2], A[0], ca);
    cross(A[0], A[1], ab);
    // The triple product a . (b x c) is the cell volume, and dividing the cross products by it
    // gives the reciprocal axes.
    const double V = A[0][0] * bc[0] + A[0][1] * bc[1] + A[0][2] * bc[2];
    EXPECT_NEAR(cell.volume / V, 1.0, 1e-6);
    const int hkl[][3] = {{1, 0, 0}, {0, 1, 0}, {1, -2, 3}, {2, 1, -1}};
    for (const auto& h : hkl) {
        double g[3];
        for (int k = 0; k < 3; ++k)
            g[k] = (h[0] * bc[k] + h[1] * ca[k] + h[2] * ab[k]) / V;
        const double expect = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        const double hd[3] = {double(h[0]), double(h[1]), double(h[2])};
        EXPECT_NEAR(ReciprocalVectorLength(cell, hd) / expect, 1.0, 1e-6);
        // The direct components of the same vector give the same length.
        const double hklt[4] = {hd[0], hd[1], hd[2], 7.0};
        // The fourth component, 7, is no part of the vector and must come through unchanged.
        double uvw[4];
        ReciprocalToDirectComponents(cell, hklt, uvw);
        EXPECT_EQ(uvw[3], 7.0);
        EXPECT_NEAR(DirectVectorLength(cell, uvw) / expect, 1.0, 1e-5);
    }
}

TEST(CellGeometry, SortVectorsByKeyKeepsPairsTogether)
{
    // Each vector starts with its own key, so after sorting both must read 1 to 5; a vector parted
    // from its key would show. The last call checks that a count of 0 is accepted.
    double v[5][4] = {{5, 0, 0, 0}, {1, 0, 0, 0}, {4, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
    double keys[5] = {5, 1, 4, 2, 3};
    SortVectorsByKey(v, keys, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(keys[i], i + 1);
        EXPECT_EQ(v[i][0], i + 1);
    }
    SortVectorsByKey(v, keys, 0);
}

TEST(CellGeometry, PositionsCoincide)
{
    TCellGeometry cell;
    cell.SetCell(2, 2, 2, 90, 90, 90);
    // The offset is fractional but the tolerance is a length: 0.0004 x 2 = 0.0008 lies within
    // 0.001, while 0.0004 x 3 = 0.0012 does not.
    EXPECT_TRUE(PositionsCoincide(cell, 0.0004, 0, 0, 0.001));
    cell.SetCell(3, 3, 3, 90, 90, 90);
    EXPECT_FALSE(PositionsCoincide(cell, 0.0004, 0, 0, 0.001));
}

}  // namespace
