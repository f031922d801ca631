// Peak displacements from a lattice: matching, order by m then n, row
// averages and row-to-row differences, the tab-separated file and the
// drawn vectors, on a lattice and peaks made here.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "peaks/PeakDisplacements.h"

namespace displacement_test {

// An oblique lattice: a = (20, 0), b = (5, 18), origin (10, 12).
const TDisplacementLattice kLattice{20.0, 0.0, 5.0, 18.0, 10.0, 12.0};

struct PeakSet {
    std::vector<double> x, y;
    void Add(int n, int m, double dx = 0.0, double dy = 0.0)
    {
        x.push_back(kLattice.ox + n * kLattice.ax + m * kLattice.bx + dx);
        y.push_back(kLattice.oy + n * kLattice.ay + m * kLattice.by + dy);
    }
};

// Peak (n, m) displaced by (0.1 n, 0.2 m) plus one pixel along x in row
// m = 1, listed out of order, and one peak half-way between points.
PeakSet Peaks()
{
    PeakSet s;
    for (int m = 2; m >= 0; --m)
        for (int n = 3; n >= 0; --n)
            s.Add(n, m, 0.1 * n + (m == 1 ? 1.0 : 0.0), 0.2 * m);
    s.Add(1, 1, 10.0, 0.0); // fractional n off by 0.5: not matched
    return s;
}

struct Analysis {
    TDisplacementSettings settings;
    std::vector<TDisplacementRecord> points, peaks;
    std::vector<TDisplacementRow> rows;
    bool Run(const PeakSet& s)
    {
        QString error;
        float largest = 0;
        if (!MatchPeaksToLattice(s.x, s.y, kLattice, settings, points, peaks, &largest, error))
            return false;
        SortDisplacementRecords(peaks, points);
        AverageDisplacements(points, peaks, settings, rows);
        return true;
    }
};

} // namespace displacement_test

using namespace displacement_test;

TEST(DisplacementLists, MatchesAndSortsByMThenN)
{
    Analysis a;
    ASSERT_TRUE(a.Run(Peaks()));
    ASSERT_EQ(a.peaks.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        const int m = int(i) / 4, n = int(i) % 4;
        EXPECT_EQ(a.peaks[i].m, m);
        EXPECT_EQ(a.peaks[i].n, n);
        EXPECT_EQ(a.points[i].n, n);
        EXPECT_NEAR(a.points[i].x, kLattice.ox + n * kLattice.ax + m * kLattice.bx, 1e-12);
        EXPECT_NEAR(a.peaks[i].x - a.points[i].x, 0.1 * n + (m == 1 ? 1.0 : 0.0), 1e-9);
    }
    EXPECT_EQ(a.settings.minM, 0);
    EXPECT_EQ(a.settings.maxM, 2);
    EXPECT_EQ(a.settings.maxN, 3);
    EXPECT_NEAR(a.settings.maxDisplacement, std::hypot(1.3, 0.2), 1e-6);
    EXPECT_NEAR(a.settings.minDisplacement, 0.0, 1e-6);

    // A fractional index exactly maxDeviation from a whole number is not
    // matched (0.25 of a = 5 px along x).
    Analysis edge;
    edge.settings.maxDeviation = 0.25f;
    PeakSet one;
    one.Add(1, 1, 5.0, 0.0);
    ASSERT_TRUE(edge.Run(one));
    EXPECT_TRUE(edge.peaks.empty());

    // Parallel vectors: refused with a message.
    TDisplacementSettings s;
    std::vector<TDisplacementRecord> p, l;
    QString error;
    EXPECT_FALSE(MatchPeaksToLattice({1.0}, {1.0}, {20, 0, 40, 0, 0, 0}, s, l, p, nullptr, error));
    EXPECT_EQ(error, "The lattice vectors are zero or parallel");
}

TEST(DisplacementLists, RowAveragesAndDifferencesToTheNextRow)
{
    Analysis a;
    a.settings.averageAlongPlane = true;
    a.settings.horizontalDisplacement = 1;
    a.settings.includeDerivatives = 1;
    ASSERT_TRUE(a.Run(Peaks()));
    ASSERT_EQ(a.rows.size(), 3u);
    // Mean over n = 0..3 of 0.1 n is 0.15.
    const double mean[3][2] = {{0.15, 0.0}, {1.15, 0.2}, {0.15, 0.4}};
    for (int m = 0; m < 3; ++m) {
        EXPECT_NEAR(a.rows[m].dx, mean[m][0], 1e-6);
        EXPECT_NEAR(a.rows[m].dy, mean[m][1], 1e-6);
        EXPECT_EQ(a.rows[m].count, 4);
    }
    EXPECT_NEAR(a.rows[0].ddx, 1.0, 1e-6);
    EXPECT_NEAR(a.rows[1].ddx, -1.0, 1e-6);
    EXPECT_EQ(a.rows[2].ddx, 0.0f); // the last row
    EXPECT_EQ(a.rows[2].ddy, 0.0f);

    // Horizontal off: the averages hold no x, the per-peak dx column does.
    Analysis v;
    v.settings.averageAlongPlane = true;
    ASSERT_TRUE(v.Run(Peaks()));
    EXPECT_EQ(v.rows[1].dx, 0.0f);
    const QByteArray text = DisplacementListsText(v.peaks, v.points, v.rows, v.settings, 0);
    const QList<QByteArray> lines = text.split('\n');
    EXPECT_EQ(lines[0], "Lattice(x)\tLattice(y)\tPeak(x)\tPeak(y)\tdx\tdy\tdr\tn\tm\t<dx>along a,n\t<dy>along a,n");
    EXPECT_EQ(lines[5].split('\t')[4], "1.000000"); // peak (0, 1): dx 1
    EXPECT_EQ(lines[5].split('\t')[9], "0.000000");

    // Rows along b follow n.
    Analysis b;
    b.settings.averageAlongPlane = true;
    b.settings.averageAlong = 1;
    b.settings.horizontalDisplacement = 1;
    ASSERT_TRUE(b.Run(Peaks()));
    ASSERT_EQ(b.rows.size(), 4u);
    EXPECT_NEAR(b.rows[2].dx, 0.2 + 1.0 / 3.0, 1e-6);
    EXPECT_TRUE(DisplacementListsText(b.peaks, b.points, b.rows, b.settings, 0).startsWith(
        "Lattice(x)\tLattice(y)\tPeak(x)\tPeak(y)\tdx\tdy\tdr\tn\tm\t<dx>along b,m\t<dy>along b,m\n"));
}

TEST(DisplacementLists, FileLinesAndInvertedY)
{
    // Lattice point (10, 20) with n = 1, m = 2 and its peak at (10.5, 19.5).
    const TDisplacementLattice l{5, 0, 0, 10, 5, 0};
    Analysis a;
    QString error;
    ASSERT_TRUE(MatchPeaksToLattice({10.5}, {19.5}, l, a.settings, a.points, a.peaks, nullptr, error));
    EXPECT_EQ(DisplacementListsText(a.peaks, a.points, a.rows, a.settings, 0),
              QByteArray("Lattice(x)\tLattice(y)\tPeak(x)\tPeak(y)\tdx\tdy\tdr\tn\tm\n"
                         "10.000000\t20.000000\t10.500000\t19.500000\t0.500000\t-0.500000\t0.707107\t1\t2\n"));
    a.settings.invertY = true;
    EXPECT_EQ(DisplacementListsText(a.peaks, a.points, a.rows, a.settings, 100).split('\n')[1],
              "10.000000\t79.000000\t10.500000\t79.500000\t0.500000\t0.500000\t0.707107\t1\t2");

    QTemporaryDir dir;
    const QString path = dir.filePath("displacements.txt");
    ASSERT_TRUE(SaveDisplacementLists(path, a.peaks, a.points, a.rows, a.settings, 100, error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), DisplacementListsText(a.peaks, a.points, a.rows, a.settings, 100));
    EXPECT_FALSE(SaveDisplacementLists(dir.filePath("no/dir/d.txt"), a.peaks, a.points, a.rows, a.settings, 100,
                                       error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DisplacementLists, VectorsKeepTheDrawnRangeOnly)
{
    Analysis a;
    a.settings.magnification = 10.0f;
    a.settings.minValue = 0.05f;
    a.settings.maxValue = 1.0f;
    a.settings.averageAlongPlane = true;
    a.settings.horizontalDisplacement = 1;
    ASSERT_TRUE(a.Run(Peaks()));
    const std::vector<TDisplacementVector> v = CreateDisplacementVectors(a.peaks, a.points, a.settings);
    // Row 1 (dx >= 1, length > 1) and peak (0, 0) (length 0) are left out.
    EXPECT_EQ(v.size(), 12u - 4u - 1u);
    for (const TDisplacementVector& d : v) {
        EXPECT_EQ(d.x0, std::round(d.x0));
        EXPECT_LE(std::hypot(d.x1 - d.x0, d.y1 - d.y0), 10.0 * 1.0 + 1.0);
    }
    a.settings.plotMode = 1;
    const std::vector<TDisplacementVector> rows = CreateAverageDisplacementVectors(a.rows, a.peaks, a.points, a.settings);
    EXPECT_EQ(rows.size(), 8u); // row 1's average is longer than maxValue
    EXPECT_EQ(rows[0].x1 - rows[0].x0, std::round(10.0 * 0.15));
}
