// The pane side of the CBED dialog: tilt from angles and back, the disk
// radius that snaps to the spot distance, the zone's spots at their pane
// positions and the plain disk drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "CbedFixtures.h"
#include "simulation/stemcbed/BlochWaveCBED.h"
#include "simulation/stemcbed/CBEDPane.h"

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

TEST(CbedPane, SpotsSnapRadiusAndDiskDrawing)
{
    const TCBEDCrystal cu = cbedfix::Copper();
    TCBEDParameters p = cbedfix::CopperSettings(4, 0.1f, 1.6f);
    EXPECT_NEAR(CBEDSpotDistanceRadius(cu.cell, p.zoneAxis), 0.5 * 1 / cbedfix::kCuA, 1e-9)
        << "(100) is the shortest zone vector of the cell";
    p.gMaxDisplay = 0.75f;
    p.displayScale = 2 * p.gMaxDisplay / 511;
    cbedfix::SetSquareArea(p, 0.6);
    QString message;
    ASSERT_TRUE(MakeCBEDPatternTransform(cu.cell, p, message)) << message.toStdString();
    SetCBEDPaneFromPattern(p, 512);
    const std::vector<TCBEDSpot> spots = CBEDZoneSpots(cu.cell, p);
    const TCBEDSpot* s200 = nullptr;
    for (const TCBEDSpot& s : spots) {
        EXPECT_EQ(s.l, 0);
        EXPECT_LE(s.g, 0.75 + 1e-9);
        if (s.h == 2 && s.k == 0)
            s200 = &s;
    }
    ASSERT_TRUE(s200);
    // (200) lies to the right of the centre by |g|/scale, on the centre row
    EXPECT_NEAR(s200->x - 256, (2 / cbedfix::kCuA) / p.displayScale, 1e-6);
    EXPECT_NEAR(s200->y, 256, 1e-9);
    QImage image(512, 512, QImage::Format_RGB32);
    DrawCBEDDiscs(spots, p, image);
    EXPECT_EQ(image.pixelColor(int(std::lround(s200->x)), 256), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(256 + 47, 256), QColor(Qt::white)) << "halfway between (000) and (100)";
    EXPECT_EQ(image.pixelColor(p.imageAreaRect[0], 300), QColor(Qt::red)) << "the area's left edge";
}
