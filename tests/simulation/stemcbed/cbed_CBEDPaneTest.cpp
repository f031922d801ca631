// The pane side of the CBED dialog: tilt from angles and back, the disk
// radius that snaps to the spot distance, the zone's spots at their pane
// positions and the plain disk drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "CbedFixtures.h"
#include "simulation/stemcbed/BlochWaveCBED.h"
#include "simulation/stemcbed/CBEDPane.h"
#include "crystal/model/ZoneAxis.h"

TEST(CbedPane, TiltFromAnglesAndBack)
{
    const TCBEDCrystal cu = cbedfix::Copper();
    const double zone[4] = {0, 0, 1, 0}, gx[4] = {2, 0, 0, 0};
    const double lambda = CBEDWavelength(200);
    double t[4];
    ASSERT_TRUE(CBEDTiltDirection(cu.cell, zone, gx, lambda, 2, 0, t));
    // along the x-axis reflection, of length sin(2 deg)/lambda
    EXPECT_NEAR(t[0] / cbedfix::kCuA, std::sin(2 * M_PI / 180) / lambda, 1e-9);
    EXPECT_NEAR(t[1], 0, 1e-12);
    EXPECT_NEAR(t[2], 0, 1e-12);
    struct TCase {
        double theta, phi;
    };
    for (const TCase c : {TCase{1.5, 30}, TCase{0.7, 150}, TCase{2.2, 250}, TCase{0.3, 330}}) {
        ASSERT_TRUE(CBEDTiltDirection(cu.cell, zone, gx, lambda, c.theta, c.phi, t));
        double theta = 0, phi = 0;
        ASSERT_TRUE(CBEDTiltAngles(cu.cell, zone, gx, lambda, t, theta, phi));
        EXPECT_NEAR(theta, c.theta, 1e-9);
        EXPECT_NEAR(phi, c.phi, 1e-7);
    }
    const double zero[4] = {0, 0, 0, 0}, nothing[4] = {0, 0, 0, 0};
    double theta = 5, phi = 5;
    EXPECT_TRUE(CBEDTiltAngles(cu.cell, zone, gx, lambda, zero, theta, phi));
    EXPECT_EQ(theta, 0);
    EXPECT_EQ(phi, 0);
    EXPECT_FALSE(CBEDTiltDirection(cu.cell, zone, nothing, lambda, 2, 0, t)) << "no x axis, no tilt";
}

// The x axis comes from the zone's pair search with the given reflection as
// the preferred direction: one the search finds along the zone stays as given,
// any other becomes the search's first vector, the zone's shortest.
TEST(CbedPane, XAxisFollowsTheZonePairSearch)
{
    const TCBEDCrystal cu = cbedfix::Copper();
    struct TCase {
        double zone[4], x[4];
        bool kept;
    } cases[] = {{{0, 0, 1, 0}, {2, 0, 0, 0}, true},   {{0, 0, 1, 0}, {-3, 3, 0, 0}, true},
                 {{1, -1, 0, 0}, {2, 2, 2, 0}, true},  {{0, 0, 1, 0}, {2, 2, 2, 0}, false},
                 {{1, -1, 0, 0}, {1, 0, 0, 0}, false}, {{0, 0, 1, 0}, {0, 0, 0, 0}, false},
                 {{1, 1, 2, 0}, {1, 1, -1, 0}, true},  {{0, 0, 1, 0}, {7, 3, 0, 0}, false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone[0] << c.zone[1] << c.zone[2] << " x " << c.x[0] << c.x[1] << c.x[2]);
        double x[4] = {c.x[0], c.x[1], c.x[2], 0};
        CBEDZoneXAxis(cu.cell, c.zone, x);
        double g1[4] = {c.x[0], c.x[1], c.x[2], 0}, g2[4] = {0, 0, 0, 0};
        FindZoneGVectorPair(cu.cell, c.zone, g1, g2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(x[i], c.kept ? c.x[i] : g1[i]) << i;
        EXPECT_EQ(x[0] * c.zone[0] + x[1] * c.zone[1] + x[2] * c.zone[2], 0) << "in the zone";
        if (!c.kept) {
            // The shortest vector of the zone: no whole-number vector in it is shorter.
            double shortest = 1e30;
            for (int h = -4; h <= 4; ++h)
                for (int k = -4; k <= 4; ++k)
                    for (int l = -4; l <= 4; ++l) {
                        const double v[3] = {double(h), double(k), double(l)};
                        if ((h || k || l) && h * c.zone[0] + k * c.zone[1] + l * c.zone[2] == 0)
                            shortest = std::min(shortest, ReciprocalVectorLength(cu.cell, v));
                    }
            EXPECT_NEAR(ReciprocalVectorLength(cu.cell, x), shortest, 1e-12);
        }
    }
}

TEST(CbedPane, ZoneWithFractionsBecomesWholeNumbersAndATilt)
{
    // A monoclinic cell, so the Cartesian and the index directions differ.
    TCellGeometry cell;
    cell.SetCell(4.2, 5.1, 6.3, 90, 104, 90);
    const double lambda = CBEDWavelength(200);
    struct TCase {
        double zone[3];
        bool rounds;
        double rounded[3];
    } cases[] = {{{0, 0.05, 1}, true, {0, 0, 1}},  {{0.1, 1, 1.15}, true, {0, 1, 1}},
                 {{0, 0.4, 1}, false, {0, 0.4, 1}}, {{1, 1, 0}, false, {1, 1, 0}}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone[0] << " " << c.zone[1] << " " << c.zone[2]);
        double zone[4] = {c.zone[0], c.zone[1], c.zone[2], 0};
        double x[4] = {1, 0, 0, 0}, tilt[4] = {0, 0, 0, 0};
        ASSERT_EQ(CBEDRoundZoneToTilt(cell, lambda, zone, x, tilt), c.rounds);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(zone[i], c.rounded[i]);
        if (!c.rounds) {
            EXPECT_EQ(tilt[0] * tilt[0] + tilt[1] * tilt[1] + tilt[2] * tilt[2], 0);
            continue;
        }
        // The angle between the typed and the rounded direction, from the direct metric.
        const double typed[3] = {c.zone[0], c.zone[1], c.zone[2]};
        const double angle = std::acos(DirectDotProduct(cell, typed, c.rounded) /
                                       (DirectVectorLength(cell, typed) * DirectVectorLength(cell, c.rounded)));
        EXPECT_NEAR(ReciprocalVectorLength(cell, tilt), std::sin(angle) / lambda, 1e-6);
        // The tilt lies across the new zone (t . z = 0 for reciprocal t, direct z) ...
        EXPECT_NEAR(tilt[0] * zone[0] + tilt[1] * zone[1] + tilt[2] * zone[2], 0, 1e-6);
        // ... and the beam k = z/lambda + t points along the typed zone.
        double k[4];
        ReciprocalToDirectComponents(cell, tilt, k);
        const double lz = DirectVectorLength(cell, c.rounded);
        double beam[3];
        for (int i = 0; i < 3; ++i)
            beam[i] = c.rounded[i] / (lz * lambda) * std::cos(angle) + k[i];
        const double ratio = beam[2] != 0 ? c.zone[2] / beam[2] : c.zone[1] / beam[1];
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(beam[i] * ratio, c.zone[i], 1e-6) << i;
        // The x axis stays a reflection of the zone.
        EXPECT_EQ(x[0] * zone[0] + x[1] * zone[1] + x[2] * zone[2], 0);
    }
}
