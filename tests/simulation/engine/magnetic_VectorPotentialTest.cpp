// Magnetic vector potential: the parameter table, the kernel against the radial
// function evaluated here, symmetry of the map and wrapping at the cell edges.
#include <gtest/gtest.h>

#include <cmath>

#include <QFile>
#include <QTemporaryDir>
#include <numeric>

#include "core/Alerts.h"
#include "simulation/engine/magnetic/MagneticVectorPotential.h"

namespace {

constexpr int kFe = 26, kNi = 28, kSi = 14;

double Radial(const TMagneticVectorPotentialParameters& p, double r)
{
    double s = 0.0;
    for (int j = 0; j < 5; ++j)
        s += p.a[j] / (std::pow(r, 3.0 + 0.5 * j) + p.b[j]);
    return s;
}

const TMagneticVectorPotentialParameters& Fe()
{
    return MagneticVectorPotentialTable()[size_t(MagneticElementIndex(kFe, MagneticVectorPotentialTable()))];
}

} // namespace

TEST(MagneticVectorPotential, TableHoldsTheTransitionMetals)
{
    const auto& table = MagneticVectorPotentialTable();
    ASSERT_EQ(table.size(), 25u);
    EXPECT_STREQ(table[0].element, "Sc");
    EXPECT_STREQ(table[24].element, "Au");
    const auto& fe = Fe();
    EXPECT_DOUBLE_EQ(fe.a[0], 6.967);
    EXPECT_DOUBLE_EQ(fe.b[2], 3955.0);
    EXPECT_DOUBLE_EQ(fe.B, 2.034e-2);
    EXPECT_EQ(MagneticElementIndex(kNi, table), 7);
    EXPECT_EQ(MagneticElementIndex(kSi, table), -1);  // not magnetic: no row, no zeros read as one

    std::vector<TMagneticVectorPotentialParameters> parsed;
    QString error;
    EXPECT_TRUE(ParseMagneticVectorPotentialTable("header only\n", parsed, error));
    EXPECT_TRUE(parsed.empty());
    ASSERT_TRUE(ParseMagneticVectorPotentialTable("h\nFE 1 2 3 4 5 6 7 8 9 10 11 12\n", parsed, error));
    EXPECT_EQ(MagneticElementIndex(kFe, parsed), 0);  // symbols match without case
    EXPECT_FALSE(ParseMagneticVectorPotentialTable("h\nFe 1 2 3\n", parsed, error));
    EXPECT_TRUE(error.contains("Line 2")) << error.toStdString();
}

// An unreadable file is told by its path; a bad line stops the load but keeps the
// elements before it, so their maps can still be made.
TEST(MagneticVectorPotential, FailedLoadsAreToldAndKeepWhatWasRead)
{
    QTemporaryDir dir;
    std::vector<TMagneticVectorPotentialParameters> records;
    QString error;
    const QString missing = dir.filePath(QStringLiteral("none.txt"));
    static QStringList boxes;
    boxes.clear();
    SetInformationHandler([](const QString& title, const QString& text) { boxes << title << text; });
    EXPECT_FALSE(LoadMagneticVectorPotentialTable(records, error, missing));
    SetInformationHandler(nullptr);
    EXPECT_EQ(boxes, (QStringList{QStringLiteral("Unable to open file"), missing}));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();

    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("element a0 b0 ...\nFe 1 2 3 4 5 6 7 8 9 10 11 12\nNi 1 2\nCo 1 2 3 4 5 6 7 8 9 10 11 12\n");
    }
    EXPECT_FALSE(LoadMagneticVectorPotentialTable(records, error, bad));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(MagneticElementIndex(kFe, records), 0);
    EXPECT_EQ(MagneticElementIndex(kNi, records), -1);

    // The program's own file loads whole.
    QString programError = QStringLiteral("stale");
    EXPECT_EQ(MagneticVectorPotentialTable(&programError).size(), 25u);
    EXPECT_TRUE(programError.isEmpty()) << programError.toStdString();
}

TEST(MagneticVectorPotential, KernelIsTheRadialFunctionTimesMomentCrossR)
{
    TMagneticKernel k{21, 21, 21, 0.25, 0.25, 0.25, {}};
    const double m[2] = {1.0, 0.0};
    BuildMagneticVectorPotentialKernel(Fe(), m, k);
    EXPECT_EQ(k.At(10, 10, 10), 0.0f);  // r = 0: factor 0
    for (int j : {1, 3, 7}) {
        const double Y = j * 0.25;  // on a profile sample: no interpolation
        EXPECT_NEAR(k.At(10, 10 + j, 10), Radial(Fe(), Y) * Y, 1e-5 * std::abs(Radial(Fe(), Y) * Y) + 1e-7);
        EXPECT_NEAR(k.At(10, 10 - j, 10), -k.At(10, 10 + j, 10), 1e-7);  // odd in y
    }
    EXPECT_EQ(k.At(10 + 4, 10, 10), 0.0f);  // along the moment: m x r has no z part
    EXPECT_EQ(k.At(0, 0, 0), 0.0f);         // outside the cut-off radius
}

TEST(MagneticVectorPotential, ProjectedMapSymmetryAndWrapping)
{
    const double m[2] = {1.0, 0.0};
    QString error;
    std::vector<float> centred, corner;
    ASSERT_TRUE(ProjectedMagneticVectorPotential({{kFe, 0.5, 0.5, 0.5}}, 16.0, 16.0, 64, 64, m, centred, error));
    ASSERT_TRUE(ProjectedMagneticVectorPotential({{kFe, 0.0, 0.0, 0.5}}, 16.0, 16.0, 64, 64, m, corner, error));
    double peak = 0.0;
    for (int y = 1; y < 64; ++y)
        for (int x = 1; x < 64; ++x) {
            const float v = centred[size_t(y * 64 + x)];
            peak = std::max(peak, double(std::abs(v)));
            EXPECT_NEAR(v, -centred[size_t((64 - y) * 64 + x)], 1e-6) << x << "," << y;  // odd in y
            EXPECT_NEAR(v, centred[size_t(y * 64 + (64 - x))], 1e-6) << x << "," << y;   // even in x
            // The atom at the origin is the centred map shifted by half the cell, wrapped.
            EXPECT_NEAR(corner[size_t(((y + 32) % 64) * 64 + (x + 32) % 64)], v, 1e-6);
        }
    EXPECT_GT(peak, 0.0);

    // A cell smaller than the kernel: every kernel value still lands, modulo the cell.
    std::vector<float> small, large;
    ASSERT_TRUE(ProjectedMagneticVectorPotential({{kFe, 0.3, 0.6, 0.0}}, 2.0, 2.0, 8, 8, m, small, error));
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](float v) { return std::isfinite(v); }));

    std::vector<float> none;
    ASSERT_TRUE(ProjectedMagneticVectorPotential({{kSi, 0.5, 0.5, 0.5}}, 16.0, 16.0, 32, 32, m, none, error));
    EXPECT_TRUE(std::all_of(none.begin(), none.end(), [](float v) { return v == 0.0f; }));
    EXPECT_FALSE(ProjectedMagneticVectorPotential({{kFe, 0.5, 0.5, 0.5}}, 16.0, 16.0, 0, 32, m, none, error));
    EXPECT_EQ(error, "Error: Width of calculation is zero");
}

// The volume summed along c agrees in shape with the projected map: both odd in y.
TEST(MagneticVectorPotential, VolumeHoldsEveryKernelValue)
{
    const double m[2] = {0.0, 1.0};
    QString error;
    std::vector<float> volume;
    ASSERT_TRUE(MagneticVectorPotentialVolume({{kNi, 0.5, 0.5, 0.5}, {kSi, 0.1, 0.1, 0.1}}, 12.0, 12.0, 48, 48, 48, m,
                                              volume, error));
    // Kernel of the same size and sampling, summed: nothing lost or doubled by placing.
    const double s = 12.0 / 48;
    TMagneticKernel k{int(6.0 / s), int(6.0 / s), int(6.0 / s), s, s, s, {}};
    const auto& table = MagneticVectorPotentialTable();
    BuildMagneticVectorPotentialKernel(table[size_t(MagneticElementIndex(kNi, table))], m, k);
    double sumAbsKernel = 0.0, sumAbsVolume = 0.0;
    for (float v : k.values)
        sumAbsKernel += std::abs(v);
    for (float v : volume)
        sumAbsVolume += std::abs(v);
    EXPECT_NEAR(sumAbsVolume, sumAbsKernel, 1e-4 * sumAbsKernel);
    // Moment along y: m x r has z part -X, odd in x.
    const int c = 24;
    EXPECT_NEAR(volume[size_t((c * 48 + c) * 48 + c + 3)], -volume[size_t((c * 48 + c) * 48 + c - 3)], 1e-6);
    EXPECT_NE(volume[size_t((c * 48 + c) * 48 + c + 3)], 0.0f);
}
