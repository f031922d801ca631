// Angles and zone axes of reflection pairs, against the geometry of the cells
// worked out here: cube diagonals, the hexagonal 60 degrees between a* and b*,
// the monoclinic 180 - beta between a* and c*.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "crystal/model/CellGeometry.h"
#include "diffraction/ReflectionComputations.h"

namespace reflection_computations_test {

float AngleOf(const TCellGeometry& cell, const THkl& p, const THkl& q, bool* parallel = nullptr)
{
    return AngleBetweenReflections(cell, p, float(ReciprocalVectorLength(cell, p.data())), q,
                                   float(ReciprocalVectorLength(cell, q.data())), parallel);
}

} // namespace reflection_computations_test

using namespace reflection_computations_test;

TEST(ReflectionComputations, AnglesBetweenReflectionsOfCubicHexagonalAndMonoclinicCells)
{
    TCellGeometry cubic, hexagonal, monoclinic;
    cubic.SetCell(4.05, 4.05, 4.05, 90, 90, 90);
    hexagonal.SetCell(3.21, 3.21, 5.21, 90, 90, 120);
    monoclinic.SetCell(5.0, 6.0, 7.0, 90, 105, 90);
    const double deg = 180 / std::numbers::pi;
    struct Case {
        const char* name;
        const TCellGeometry* cell;
        THkl p, q;
        double angle;
        bool parallel;
    };
    const Case cases[] = {
        {"cube diagonal to edge", &cubic, {1, 1, 1}, {1, 0, 0}, std::acos(1 / std::sqrt(3.0)) * deg, false},
        {"face diagonal to edge", &cubic, {1, 1, 0}, {1, 0, 0}, 45, false},
        {"diagonal across a face", &cubic, {1, 1, 1}, {1, -1, 0}, 90, false},
        {"Friedel mates", &cubic, {1, 1, 1}, {-1, -1, -1}, 180, true},
        {"orders of one row", &cubic, {1, 0, 0}, {3, 0, 0}, 0, true},
        // cos = 30 / sqrt(901): within 0.001 of 1, so exactly parallel ...
        {"almost parallel", &cubic, {30, 1, 0}, {1, 0, 0}, 0, true},
        // ... while cos = 20 / sqrt(401) is 0.00125 short of it.
        {"nearly parallel", &cubic, {20, 1, 0}, {1, 0, 0}, std::atan(1.0 / 20) * deg, false},
        {"a* to b*", &hexagonal, {1, 0, 0}, {0, 1, 0}, 60, false},
        {"a* to a* + b*", &hexagonal, {1, 0, 0}, {1, 1, 0}, 30, false},
        {"a* to c*", &hexagonal, {1, 0, 0}, {0, 0, 1}, 90, false},
        {"a* to c*", &monoclinic, {1, 0, 0}, {0, 0, 1}, 180 - 105, false},
        {"a* to b*", &monoclinic, {1, 0, 0}, {0, 1, 0}, 90, false},
    };
    // The quoted value of the cube's diagonal to its edge.
    EXPECT_NEAR(AngleOf(cubic, {1, 1, 1}, {1, 0, 0}), 54.7356, 1e-3);
    for (const Case& c : cases) {
        bool parallel = !c.parallel;
        const float angle = AngleOf(*c.cell, c.p, c.q, &parallel);
        if (c.parallel)
            EXPECT_EQ(angle, float(c.angle)) << c.name << ": exact, never from acos";
        else
            EXPECT_NEAR(angle, c.angle, 2e-3) << c.name;
        EXPECT_EQ(parallel, c.parallel) << c.name;
        EXPECT_EQ(AngleOf(*c.cell, c.q, c.p), angle) << c.name;
    }
    EXPECT_EQ(AngleOf(cubic, {1, 1, 0}, {1, 1, 0}), 0.0f);
    EXPECT_TRUE(std::isnan(AngleOf(cubic, {0, 0, 0}, {1, 0, 0}))) << "(000) has no direction";
}

TEST(ReflectionComputations, ZoneAxisOfTwoReflectionsIsTheirReducedCrossProduct)
{
    struct Case {
        THkl p, q, zone;
    };
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{2, 0, 0}, {0, 2, 0}, {0, 0, 1}},   // [0 0 4] reduced
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  // the order sets the sense
        {{1, 1, 1}, {1, -1, 0}, {1, 1, -2}},
        {{2, 2, 0}, {0, 0, 4}, {1, -1, 0}},  // [8 -8 0] reduced
        {{1, 2, 0}, {0, 0, 2}, {2, -1, 0}},  // [4 -2 0]: 2 divides both
        {{1, 0, 2}, {0, 3, 0}, {-2, 0, 1}},  // [-6 0 3]: 3 divides 6
        {{2, 0, 3}, {0, 1, 0}, {-3, 0, 2}},  // 2 does not divide 3: kept
        {{1, 0, 0}, {2, 0, 0}, {0, 0, 0}},   // parallel: no zone
    };
    for (const Case& c : cases) {
        const THkl z = ZoneAxisOf(c.p, c.q);
        EXPECT_EQ(z, c.zone) << c.p[0] << c.p[1] << c.p[2] << " x " << c.q[0] << c.q[1] << c.q[2];
        // Perpendicular to both.
        EXPECT_EQ(z[0] * c.p[0] + z[1] * c.p[1] + z[2] * c.p[2], 0.0);
        EXPECT_EQ(z[0] * c.q[0] + z[1] * c.q[1] + z[2] * c.q[2], 0.0);
    }
}
