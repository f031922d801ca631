// The live diffraction pattern: which transform pixel is which reflection,
// where it lies in the zone-axis plane, its share of the intensity, and the
// Laue circle of a tilt.
#include <gtest/gtest.h>

#include <cmath>

#include "crystal/model/CellGeometry.h"
#include "image/TArray.h"
#include "microscope/LiveDiffraction.h"

namespace {

// A 16 x 16 transform with beams (0,0), (1,0), (-1,0) and (0,1) of
// amplitudes 4, 2, 2, 1: intensities 16, 4, 4, 1 of 25.
TArray FourBeams()
{
    TArray s(16, 16, TArray::kComplex);
    for (int i = 0; i < s.FloatCount(); ++i)
        s.Data()[i] = 0;
    s.At(0, 0)[0] = 4;
    s.At(1, 0)[1] = 2;   // a phase does not change the intensity
    s.At(15, 0)[0] = -2;
    s.At(0, 1)[0] = 1;
    return s;
}

const TLiveSpot* SpotAt(const std::vector<TLiveSpot>& spots, double x, double y)
{
    for (const TLiveSpot& s : spots)
        if (std::fabs(s.x - x) < 1e-5 && std::fabs(s.y - y) < 1e-5)
            return &s;
    return nullptr;
}

TEST(LiveDiffraction, ReflectionsLieAtTheirReciprocalPositions)
{
    const TArray s = FourBeams();
    TCellGeometry cell;
    cell.SetCell(4, 5, 6, 90, 90, 90);
    std::vector<TLiveSpot> spots;
    QString error;
    ASSERT_TRUE(LiveDiffractionSpots(s, cell, 1.25f, 1e-5f, spots, error)) << error.toStdString();
    ASSERT_EQ(spots.size(), 4u);
    EXPECT_NEAR(spots[0].intensity, 16.0 / 25, 1e-6);  // strongest first
    ASSERT_TRUE(SpotAt(spots, 0.25, 0));
    EXPECT_NEAR(SpotAt(spots, 0.25, 0)->intensity, 4.0 / 25, 1e-6);
    ASSERT_TRUE(SpotAt(spots, -0.25, 0));
    ASSERT_TRUE(SpotAt(spots, 0, 0.2));

    // A radius between 0.2 and 0.25 keeps (0,0) and (0,1); a floor above 1/25 drops (0,1).
    ASSERT_TRUE(LiveDiffractionSpots(s, cell, 0.22f, 1e-5f, spots, error));
    EXPECT_EQ(spots.size(), 2u);
    ASSERT_TRUE(LiveDiffractionSpots(s, cell, 1.25f, 0.05f, spots, error));
    EXPECT_EQ(spots.size(), 3u);

    // An oblique cell (gamma 60): h = 1 lies at x = 1/a, y = -1/(2 a sin 60), k = 1 along y at b*.
    TCellGeometry oblique;
    oblique.SetCell(4, 5, 6, 90, 90, 60);
    ASSERT_TRUE(LiveDiffractionSpots(s, oblique, 1.25f, 1e-5f, spots, error));
    const double s60 = std::sin(M_PI / 3);
    EXPECT_TRUE(SpotAt(spots, 0.25, -1.0 / (8 * s60)));
    EXPECT_TRUE(SpotAt(spots, 0, 1.0 / (5 * s60)));
}

TEST(LiveDiffraction, BadInputIsRefusedAndTheLaueCircleFollowsTheTilt)
{
    TCellGeometry cell;
    cell.SetCell(4, 5, 6, 90, 90, 90);
    std::vector<TLiveSpot> spots;
    QString error;
    EXPECT_FALSE(LiveDiffractionSpots(TArray(8, 8, TArray::kReal), cell, 1.25f, 1e-5f, spots, error));
    EXPECT_FALSE(error.isEmpty());
    TArray dark(8, 8, TArray::kComplex);
    for (int i = 0; i < dark.FloatCount(); ++i)
        dark.Data()[i] = 0;
    EXPECT_FALSE(LiveDiffractionSpots(dark, cell, 1.25f, 1e-5f, spots, error));
    TCellGeometry flat;
    EXPECT_FALSE(LiveDiffractionSpots(FourBeams(), flat, 1.25f, 1e-5f, spots, error));
    EXPECT_TRUE(spots.empty());

    // 10 mrad towards 90 degrees at 300 kV: the centre sits on +y at sin(0.01)/lambda.
    const float lambda = 0.0196875f;
    float x = 1, y = 0, r = 0;
    LiveLaueCircle(0.01, 90, lambda, &x, &y, &r);
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, std::sin(0.01) / lambda, 1e-4);
    EXPECT_NEAR(r, std::sin(0.01) / lambda, 1e-4);
    LiveLaueCircle(0, 0, lambda, &x, &y, &r);
    EXPECT_EQ(r, 0);
}

} // namespace
