/*
 * Checks the reflection listing and the symmetrized pattern against small hand-made sets of
 * reflections. Record packs indices and values into peaks on a lattice, and the resulting analysis
 * data feeds either a row table or the pattern painter. The table tests read rows back by index or
 * by position, so they rely on the sort order in force at that moment. The painting test reads
 * single pixels of the returned image.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "diffraction/DiffractionDataRows.h"
#include "diffraction/SpotQuantification.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace reflection_listing_test {

struct TReflection {
    int h, k;
    // Treated as an intensity by the listing, which shows its square root (16 gives amplitude 4),
    // but the painter multiplies the motif by the value itself.
    float value;
};

// With the default square cell, d* is 10 * sqrt(h^2 + k^2), so expected numbers can be worked out
// by hand.
TPlaneGroupAnalysisData Record(std::initializer_list<TReflection> reflections, FPoint a = {10, 0}, FPoint b = {0, 10},
                               bool friedel = false)
{
    TPeakArray peaks(int(reflections.size()));
    int i = 0;
    for (const TReflection& r : reflections) {
        peaks.h[i] = r.h;
        peaks.k[i] = r.k;
        peaks.value[i] = r.value;
        ++i;
    }
    return TPlaneGroupAnalysisData(peaks, TLattice({50, 50}, a, b), friedel);
}

// Returns 0 for a reflection that is not listed. Two absent reflections would therefore compare
// equal, which is why a test first checks that one of them is not 0.
int ClassOf(const TDiffractionDataRows& rows, int h, int k)
{
    for (int i = 0; i < rows.Count(); ++i)
        if (rows.h[i] == h && rows.k[i] == k)
            return rows.classes[i];
    return 0;
}

TEST(ReflectionListing, ListedHalfOrWholePlaneWithClasses)
{
    // p3 without Friedel pairs lists the whole plane: the three-fold orbit is one class.
    const TDiffractionDataRows p3(Record({{1, 0, 9}, {0, -1, 9}, {-1, 1, 9}, {-1, 0, 4}, {2, 0, 1}}), 18, false);
    EXPECT_EQ(p3.Count(), 5);
    EXPECT_NE(ClassOf(p3, 1, 0), 0);
    EXPECT_EQ(ClassOf(p3, 0, -1), ClassOf(p3, 1, 0));
    EXPECT_EQ(ClassOf(p3, -1, 1), ClassOf(p3, 1, 0));
    // (-1, 0) is the Friedel mate of (1, 0), not a member of its three-fold orbit, so it needs its
    // own class.
    EXPECT_NE(ClassOf(p3, -1, 0), ClassOf(p3, 1, 0));

    // p2 lists half the plane: (1, 0) but not its mate, never (0, 0) or a value <= 0.
    const TDiffractionDataRows p2(Record({{1, 0, 4}, {-1, 0, 4}, {0, 0, 50}, {2, 1, -3}, {0, 2, 16}}), 2, false);
    EXPECT_EQ(p2.Count(), 2);
    EXPECT_NE(ClassOf(p2, 1, 0), 0);
    EXPECT_EQ(ClassOf(p2, -1, 0), 0);
    EXPECT_EQ(ClassOf(p2, 0, 2), 2); // (1,0) d* 10, then (0,2) d* 20

    // p4mm: (1, 0) and (0, 1) are one class; amplitudes are square roots.
    const TDiffractionDataRows p4mm(Record({{1, 0, 16}, {0, 1, 16}, {1, 1, 25}}), 15, true);
    EXPECT_EQ(ClassOf(p4mm, 1, 0), ClassOf(p4mm, 0, 1));
    EXPECT_FLOAT_EQ(p4mm.amplitude[0], 4.0f);
    // Rows start out in order of rising d*, so (1, 1) comes last, in row 2.
    EXPECT_NEAR(p4mm.dStar[2], 10.0f * std::sqrt(2.0f), 1e-4f);
    EXPECT_EQ(p4mm.CellText(0, 1), "[  1,  0]");
    EXPECT_EQ(p4mm.CellText(2, 2), "14.142");
    EXPECT_EQ(p4mm.CellText(0, 4), "-");
    EXPECT_EQ(p4mm.CellText(0, 5), "/");
}

TEST(ReflectionListing, SortsAndOrdersTies)
{
    // Equal d*, different classes (rectangular cell: (1,0) and (0,1) are not equivalent in p2mm).
    TDiffractionDataRows rows(Record({{1, 0, 4}, {0, 1, 49}, {2, 0, 100}, {1, 1, 1}}), 9, true);
    ASSERT_EQ(rows.Count(), 4);
    EXPECT_EQ(rows.h[0], 0); // the larger amplitude first among the ties
    EXPECT_EQ(rows.k[0], 1);
    EXPECT_EQ(rows.h[1], 1);
    EXPECT_EQ(rows.classes[0], 1);
    EXPECT_EQ(rows.classes[1], 2);
    rows.SortByAmplitude();
    EXPECT_EQ(rows.SortMode(), 1);
    // Square roots of 100, 49, 4 and 1, largest first.
    const float expected[4] = {10, 7, 2, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(rows.amplitude[i], expected[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rows.classes[i], i + 1); // renumbered in row order
    rows.SortByDStar();
    // Not strictly rising: (1, 0) and (0, 1) both have d* 10.
    for (int i = 1; i < 4; ++i)
        EXPECT_LE(rows.dStar[i - 1], rows.dStar[i]);
}

TEST(ReflectionListing, SavesTabSeparatedText)
{
    const TDiffractionDataRows rows(Record({{1, 0, 4}, {0, 2, 16}}), 2, false);
    QTemporaryDir dir;
    const QString path = dir.filePath("rows.txt");
    QString error;
    ASSERT_TRUE(rows.SaveAsText(path, error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The comparison is byte for byte, so the padding and the tab before each newline count too.
    EXPECT_EQ(file.readAll(), QByteArray("h\tk\tu\t     Amp\t\n1\t0\t10.00\t         2\t\n0\t2\t20.00\t         4\t\n"));
    // The directory "missing" was never created, so the file cannot be opened for writing.
    EXPECT_FALSE(rows.SaveAsText(dir.filePath("missing/rows.txt"), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SymmetrizedPattern, PaintsTheMotifScaledByEachReflection)
{
    TPlaneGroupAnalysisData data = Record({{1, 0, 2}, {0, 1, 3}});
    TImage motif(3, 3, kPixelFloat32);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            *motif.GetArray()->At(x, y) = 1.0f + (x == 1 && y == 1 ? 4.0f : 0.0f);
    motif.GetArray()->ResetCaches();
    const TLattice lattice({30, 40}, {10, 0}, {0, 10});
    for (int run = 0; run < 2; ++run) { // the motif's minimum is 0 after the first run: same picture
        std::unique_ptr<TImage> p = PaintSymmetrizedPattern(data, lattice, motif, 64, 64, true);
        TArray& a = *p->GetArray();
        // Centred at (32, 32): (1, 0) centred at x = 42, (0, 1) at y = 42; the
        // motif's rim is 0 once its minimum is gone.
        EXPECT_FLOAT_EQ(*a.At(42, 32), 8.0f);
        EXPECT_FLOAT_EQ(*a.At(41, 32), 0.0f);
        EXPECT_FLOAT_EQ(*a.At(32, 42), 12.0f);
        // The record has no (0, 0), so nothing is painted at the pattern's centre.
        EXPECT_FLOAT_EQ(*a.At(32, 32), 0.0f);
        std::unique_ptr<TImage> atOrigin = PaintSymmetrizedPattern(data, lattice, motif, 64, 64, false);
        // Without centring the lattice's own origin counts: (30, 40) + (10, 0) = (40, 40).
        EXPECT_FLOAT_EQ(*atOrigin->GetArray()->At(40, 40), 8.0f);
    }
}

} // namespace reflection_listing_test
