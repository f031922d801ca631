// Rows of the reflection tables: which reflections enter, what column 4 holds, the
// classes the plane groups make, the two orders and the saved text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <numbers>

#include "diffraction/HKLTableData.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"

namespace hkl_table_data_test {

TArray ZeroComplex(int w, int h)
{
    TArray a(w, h, TArray::kComplex);
    std::fill(a.Data(), a.Data() + a.FloatCount(), 0.0f);
    return a;
}

int ClassOf(const THKLTableData& t, int h, int k)
{
    for (const TFourierReflection& r : t.rows)
        if (r.h == h && r.k == k)
            return r.equivalenceClass;
    return -1;
}

const TFourierReflection* Row(const THKLTableData& t, int h, int k)
{
    for (const TFourierReflection& r : t.rows)
        if (r.h == h && r.k == k)
            return &r;
    return nullptr;
}

THKLTableData PlaneGroupTable(int code, const std::vector<std::array<int, 2>>& at, float aStar = 0.1f,
                              float bStar = 0.1f, float gamma = 90)
{
    TArray a = ZeroComplex(16, 16);
    float amplitude = 10;
    for (const auto& p : at) {
        float* v = a.AtWrapped(p[0], p[1]);
        v[0] = amplitude;
        v[1] = 0.5f;
        amplitude += 1;  // distinct amplitudes
    }
    THKLTableData t;
    QString error;
    EXPECT_TRUE(CrystalDiffractionTableData(a, aStar, bStar, gamma, code, t, error)) << error.toStdString();
    return t;
}

} // namespace hkl_table_data_test

using namespace hkl_table_data_test;

TEST(HKLTableData, PlaneGroupClassesJoinEveryEquivalentReflection)
{
    // p4m: (1 0) marks (0 1); (2 1) and (1 2) are mirror images across the diagonal.
    THKLTableData p4m = PlaneGroupTable(11, {{1, 0}, {0, 1}, {2, 1}, {1, 2}, {-1, 2}, {3, 0}});
    EXPECT_EQ(ClassOf(p4m, 1, 0), ClassOf(p4m, 0, 1));
    EXPECT_EQ(ClassOf(p4m, 2, 1), ClassOf(p4m, 1, 2));
    EXPECT_EQ(ClassOf(p4m, 2, 1), ClassOf(p4m, -1, 2));
    EXPECT_NE(ClassOf(p4m, 1, 0), ClassOf(p4m, 3, 0));
    EXPECT_NE(ClassOf(p4m, 1, 0), ClassOf(p4m, 2, 1));
    // pm: (-1 1) and (1 1) one class; p1: every reflection its own.
    THKLTableData pm = PlaneGroupTable(3, {{-1, 1}, {1, 1}, {1, 0}});
    EXPECT_EQ(ClassOf(pm, -1, 1), ClassOf(pm, 1, 1));
    EXPECT_NE(ClassOf(pm, 1, 0), ClassOf(pm, 1, 1));
    THKLTableData p1 = PlaneGroupTable(1, {{-1, 1}, {1, 1}, {1, 0}});
    EXPECT_NE(ClassOf(p1, -1, 1), ClassOf(p1, 1, 1));
    // p3 on an uneven lattice: the mean length and gamma* 60 give one d* to a class.
    THKLTableData p3 = PlaneGroupTable(13, {{1, 0}, {-1, 1}, {0, 1}}, 0.1f, 0.12f, 58);
    ASSERT_EQ(p3.rows.size(), 3u);
    EXPECT_EQ(ClassOf(p3, 1, 0), ClassOf(p3, 0, 1));
    EXPECT_EQ(ClassOf(p3, 1, 0), ClassOf(p3, -1, 1));
    for (const TFourierReflection& r : p3.rows)
        EXPECT_NEAR(r.dStar, 0.11f, 1e-6);
    // Phases in degrees, amplitudes as given.
    EXPECT_NEAR(Row(p3, 1, 0)->phase, 0.5 * 180 / std::numbers::pi, 1e-4);
    EXPECT_EQ(Row(p3, 1, 0)->amplitude, 10.0f);

    THKLTableData t;
    QString error;
    for (int code : {0, 18}) {
        EXPECT_FALSE(CrystalDiffractionTableData(ZeroComplex(16, 16), 0.1f, 0.1f, 90, code, t, error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(HKLTableData, OrdersTiesAndSavesWhatIsShown)
{
    // Square p4m: {1 0} (amplitudes 10, 11), {1 1} (12), {2 0} (13): d* 0.1, 0.141, 0.2.
    THKLTableData t = PlaneGroupTable(11, {{1, 0}, {0, 1}, {1, 1}, {2, 0}});
    ASSERT_EQ(t.rows.size(), 4u);
    // The class {1 0} first (its members in either order), then (1 1), then (2 0).
    EXPECT_EQ(t.rows[0].h + t.rows[0].k + t.rows[1].h + t.rows[1].k, 2);
    EXPECT_EQ(t.rows[2].h * 10 + t.rows[2].k, 11);
    EXPECT_EQ(t.rows[3].h * 10 + t.rows[3].k, 20);
    // Classes read 1, 1, 2, 3 down the table.
    EXPECT_EQ(t.rows[0].equivalenceClass, 1);
    EXPECT_EQ(t.rows[1].equivalenceClass, 1);
    EXPECT_EQ(t.rows[2].equivalenceClass, 2);
    EXPECT_EQ(t.rows[3].equivalenceClass, 3);
    // Without symmetry the two reflections of one d* are in different classes: stronger first.
    THKLTableData p1 = PlaneGroupTable(1, {{1, 0}, {0, 1}});
    EXPECT_EQ(p1.rows[0].k, 1);
    EXPECT_EQ(p1.rows[0].equivalenceClass, 1);
    EXPECT_EQ(p1.rows[1].equivalenceClass, 2);
    // Column 3 orders by amplitude, strongest first; column 2 does nothing.
    EXPECT_FALSE(t.ColumnSelected(2));
    EXPECT_FALSE(t.ColumnSelected(1));
    EXPECT_TRUE(t.ColumnSelected(3));
    EXPECT_EQ(t.rows[0].h, 2);
    EXPECT_EQ(t.rows[3].amplitude, 10.0f);
    // The saved text has the header and the rows in the order shown.
    const QList<QByteArray> lines = t.SaveText().split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QByteArray("col/row\t[h,k]\td-star\td\tAmplitude\tPhase"));
    EXPECT_EQ(lines[1], QByteArray("1\t[  2,  0]\t0.200\t5.000\t13.00\t28.65"));
    EXPECT_EQ(t.CellText(0, 1), QStringLiteral("[  2,  0]"));
    EXPECT_EQ(t.CellText(0, 4), QStringLiteral("13.00"));
}

TEST(HKLTableData, PatternTableKeepsTheDisplayLimitAndRoundsIndices)
{
    const int W = 16, H = 16;
    TArray a = ZeroComplex(W, H);
    auto put = [&](int h, int k, float re, float im) {
        a.AtWrapped(h, k)[0] = re * W * H;
        a.AtWrapped(h, k)[1] = im * W * H;
    };
    put(0, 0, 0.9f, 0);
    put(1, 0, 0, 0.2f);
    put(3, 0, 0.1f, 0);
    TDiffractionPatternSource source;
    source.aStar = 0.3f;
    source.bStar = 0.3f;
    source.specimenGMax = 5;
    source.indexMatrix[0][0] = 0.9999;  // crystal H just short of h
    TDiffractionPattern p(a, source, 1.0f);
    ASSERT_EQ(p.SpotCount(), 3);
    // The limit lowered after the spots were found: (3 0) at 0.9 1/A leaves the table.
    p.options.limitGMax = true;
    p.options.maxG = 0.5f;
    THKLTableData t = HKLTableDataOf(p);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.columnTitles[3], QStringLiteral("Intensity"));
    const TFourierReflection* r = Row(t, 1, 0);
    ASSERT_NE(r, nullptr);  // 0.9999 rounds to 1
    EXPECT_NEAR(r->amplitude, std::pow(0.2 * W * H, 2), 1e-2);
    EXPECT_NEAR(r->phase, 90, 1e-4);
    EXPECT_NEAR(r->dStar, 0.3f, 1e-6);
    // The (000) row has no spacing: 0, not infinity.
    EXPECT_EQ(t.CellText(0, 3), QStringLiteral("0.000"));
    // Structure factors: column 4 holds |F| and says so.
    p.structureFactorMode = true;
    t = HKLTableDataOf(p);
    EXPECT_NEAR(Row(t, 1, 0)->amplitude, 0.2 * W * H, 1e-3);
    EXPECT_EQ(t.columnTitles[3], QStringLiteral("Amplitude"));
    EXPECT_EQ(p.HKLTableTitle(), QStringLiteral("HKL Structure Factor Data for "));
}
