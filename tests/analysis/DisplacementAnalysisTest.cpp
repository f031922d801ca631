// Peak displacements from a lattice: matching, plane order, plane averages
// and the drawn vectors, on a lattice and peaks made here.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/displacements/DisplacementAnalysis.h"

namespace {

// An oblique lattice: a = (20, 0), b = (5, 18), origin (10, 12).
const TLatticeRecord kLattice{20.0, 0.0, 5.0, 18.0, 10.0, 12.0};

TDisplacementRecord Point(int n, int m, double dx = 0.0, double dy = 0.0)
{
    TDisplacementRecord r;
    r.x = kLattice.ox + n * kLattice.ax + m * kLattice.bx + dx;
    r.y = kLattice.oy + n * kLattice.ay + m * kLattice.by + dy;
    return r;
}

// Peak (n, m) is displaced by (0.1 n, 0.2 m) plus one pixel along x in
// plane m = 1: the plane means are known in closed form.
std::vector<TDisplacementRecord> Peaks()
{
    std::vector<TDisplacementRecord> peaks;
    for (int m = 2; m >= 0; --m) // deliberately out of plane order
        for (int n = 0; n < 4; ++n)
            peaks.push_back(Point(n, m, 0.1 * n + (m == 1 ? 1.0 : 0.0), 0.2 * m));
    peaks.push_back(Point(1, 1, 10.0, 0.0)); // half way between points: left out
    peaks.push_back(Point(2, 2, 2.5, 0.0));  // a second, farther peak at (2, 2)
    return peaks;
}

TEST(DisplacementAnalysis, MatchesPeaksToLatticePointsPlaneByPlane)
{
    TDisplacementAnalysis a;
    QString error;
    TDisplacementOptions options;
    options.magnification = 10.0;
    ASSERT_TRUE(AnalyzeDisplacements(Peaks(), kLattice, options, &a, error));
    ASSERT_EQ(a.peaks.size(), 12u);
    ASSERT_EQ(a.latticePoints.size(), 12u);
    ASSERT_EQ(a.vectors.size(), 12u);
    EXPECT_TRUE(a.planeAverages.empty());
    for (std::size_t i = 0; i < 12; ++i) {
        const int m = int(i) / 4, n = int(i) % 4;
        EXPECT_EQ(a.peaks[i].m, m);
        EXPECT_EQ(a.peaks[i].n, n);
        const TDisplacementRecord p = Point(n, m);
        EXPECT_NEAR(a.latticePoints[i].x, p.x, 1e-12);
        EXPECT_NEAR(a.latticePoints[i].y, p.y, 1e-12);
        // The nearer of the two peaks at (2, 2) is kept.
        const double dx = 0.1 * n + (m == 1 ? 1.0 : 0.0), dy = 0.2 * m;
        EXPECT_NEAR(a.peaks[i].x - p.x, dx, 1e-12) << n << "," << m;
        EXPECT_NEAR(a.vectors[i].x0, p.x, 1e-12);
        EXPECT_NEAR(a.vectors[i].x1, p.x + 10.0 * dx, 1e-9);
        EXPECT_NEAR(a.vectors[i].y1, p.y + 10.0 * dy, 1e-9);
    }
}

TEST(DisplacementAnalysis, PlaneAveragesAndDerivatives)
{
    QString error;
    TDisplacementOptions options;
    options.averageAlongPlane = true;
    options.plot = TDisplacementPlot::AverageDeviation;
    options.magnification = 1.0;
    TDisplacementAnalysis a;
    ASSERT_TRUE(AnalyzeDisplacements(Peaks(), kLattice, options, &a, error));
    ASSERT_EQ(a.planeAverages.size(), 12u);
    // Mean over n = 0..3 of 0.1 n is 0.15.
    const double mean[3][2] = {{0.15, 0.0}, {1.15, 0.2}, {0.15, 0.4}};
    for (std::size_t i = 0; i < 12; ++i) {
        const int m = a.peaks[i].m;
        EXPECT_NEAR(a.planeAverages[i].x, mean[m][0], 1e-12);
        EXPECT_NEAR(a.planeAverages[i].y, mean[m][1], 1e-12);
        EXPECT_NEAR(a.vectors[i].x1 - a.vectors[i].x0, mean[m][0], 1e-12);
    }
    // Derivatives: plane m against plane m - 1; the first plane has none and
    // the minimum length leaves it out.
    options.plot = TDisplacementPlot::AverageDerivative;
    options.minDisplacement = 0.01;
    ASSERT_TRUE(AnalyzeDisplacements(Peaks(), kLattice, options, &a, error));
    ASSERT_EQ(a.vectors.size(), 8u);
    EXPECT_NEAR(a.vectors[0].x1 - a.vectors[0].x0, 1.0, 1e-12);  // plane 1
    EXPECT_NEAR(a.vectors[0].y1 - a.vectors[0].y0, 0.2, 1e-12);
    EXPECT_NEAR(a.vectors[4].x1 - a.vectors[4].x0, -1.0, 1e-12); // plane 2
}

TEST(DisplacementAnalysis, RefusesDegenerateLatticesAndKeepsNothingFarAway)
{
    TDisplacementAnalysis a;
    QString error;
    EXPECT_FALSE(AnalyzeDisplacements(Peaks(), TLatticeRecord{20, 0, 40, 0, 0, 0}, {}, &a, error));
    EXPECT_EQ(error, "The lattice vectors are zero or parallel");
    TDisplacementOptions tight;
    tight.maxDeviation = 0.01; // 0.18 pixels: only the peaks closer than that
    ASSERT_TRUE(AnalyzeDisplacements(Peaks(), kLattice, tight, &a, error));
    for (const TDisplacementRecord& p : a.peaks)
        EXPECT_EQ(p.m, 0);
    EXPECT_EQ(a.peaks.size(), 2u); // n = 0 and n = 1 of plane 0
    ASSERT_TRUE(AnalyzeDisplacements({}, kLattice, {}, &a, error));
    EXPECT_TRUE(a.vectors.empty());
}

} // namespace
