/*
 * Checks the search for short reciprocal-lattice vectors (h k l) that lie in a zone [u v w], where
 * h*u + k*v + l*w = 0, first for a single vector and then for a pair.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/model/ZoneAxis.h"

namespace {

TEST(ZoneAxis, ShortestVector)
{
    TCellGeometry tetragonal;
    tetragonal.SetCell(5, 3, 4, 90, 90, 90);  // a* shorter than b*
    double g[4];
    const double z001[4] = {0, 0, 1, 0};
    FindShortestZoneGVector(tetragonal, z001, g);
    // Zone [001] gives (0 1 0) although a* = 1/5 is shorter than b* = 1/3; [002] below gives the
    // shorter one.
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(g[1], 1);
    EXPECT_EQ(g[2], 0);
    const double z002[4] = {0, 0, 2, 0};
    FindShortestZoneGVector(tetragonal, z002, g);  // searched: the shortest (hk0) is (+-1 0 0)
    EXPECT_EQ(std::fabs(g[0]), 1);
    EXPECT_EQ(g[1], 0);
    EXPECT_EQ(g[2], 0);

    TCellGeometry cubic;
    cubic.SetCell(4, 4, 4, 90, 90, 90);
    const double z112[4] = {1, 1, 2, 0};
    FindShortestZoneGVector(cubic, z112, g);
    EXPECT_EQ(std::fabs(g[0]), 1);
    EXPECT_EQ(g[1], -g[0]);
    EXPECT_EQ(g[2], 0);
    EXPECT_EQ(g[0] * 1 + g[1] * 1 + g[2] * 2, 0);
}

TEST(ZoneAxis, PairPrefersTheGivenDirectionAndFollowsTheZone)
{
    TCellGeometry cell;
    cell.SetCell(4, 4, 6, 90, 90, 90);
    const double zone[4] = {0, 0, 1, 0};
    // (2 0 0) asks for the direction; the shortest vector along it is (1 0 0).
    double g1[4] = {2, 0, 0, 0}, g2[4] = {};
    FindZoneGVectorPair(cell, zone, g1, g2);
    EXPECT_EQ(g1[0], 1);
    EXPECT_EQ(g1[1], 0);
    // With a = b and right angles the indices serve as Cartesian components, so c is the cosine of
    // the angle between the two vectors.
    const double c = (g1[0] * g2[0] + g1[1] * g2[1]) / (std::hypot(g1[0], g1[1]) * std::hypot(g2[0], g2[1]));
    EXPECT_GT(c, 0);
    EXPECT_LT(c, 0.8);
    // The cross product must not point against the zone, which fixes the order of the pair.
    EXPECT_GE((g1[0] * g2[1] - g1[1] * g2[0]) * zone[2], 0);
    EXPECT_EQ(g2[2], 0);

    double diagonal[4] = {3, 3, 0, 0}, h2[4];
    FindZoneGVectorPair(cell, zone, diagonal, h2);
    EXPECT_EQ(diagonal[0], 1);
    EXPECT_EQ(diagonal[1], 1);

    double far[4] = {7, 3, 0, 0};  // no vector along it among the 31 shortest: the shortest is taken
    FindZoneGVectorPair(cell, zone, far, h2);
    EXPECT_EQ(std::fabs(far[0]) + std::fabs(far[1]), 1);
}

}  // namespace
