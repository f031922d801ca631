// Patterns and reflection tables of a real simulation: SrTiO3 (a = 3.905 A) seen along
// [110]. The simulation cell's reflections must be crystal reflections of that zone
// (Weiss zone law h + k = 0) with the cubic spacing a / sqrt(h^2 + k^2 + l^2).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <cmath>

#include "diffraction/HKLTableData.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"

namespace simulation_pattern_test {

std::unique_ptr<TSimulationDocument> OpenSrTiO3Along110(const QTemporaryDir& dir)
{
    QFile source(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/SrTiO3.at"));
    if (!source.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray text = source.readAll();
    text.replace("\n0 0 1\n", "\n1 1 0\n");
    const QString path = dir.filePath(QStringLiteral("SrTiO3.at"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        return nullptr;
    out.close();
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    EXPECT_TRUE(doc) << error.toStdString();
    return doc;
}

// A transform with |F| / N = amplitude at the cell reflections (h, k) given.
TArray Planted(int n, const std::vector<std::array<int, 2>>& at)
{
    TArray a(n, n, TArray::kComplex);
    std::fill(a.Data(), a.Data() + a.FloatCount(), 0.0f);
    for (const auto& p : at)
        a.AtWrapped(p[0], p[1])[0] = 0.1f * n * n;
    a.AtWrapped(0, 0)[0] = 0.9f * n * n;
    return a;
}

void ExpectZoneReflection(int H, int K, int L, float dStar)
{
    EXPECT_EQ(H + K, 0) << H << " " << K << " " << L;
    EXPECT_NEAR(dStar, std::sqrt(double(H * H + K * K + L * L)) / 3.905, 1e-4) << H << " " << K << " " << L;
}

} // namespace simulation_pattern_test

using namespace simulation_pattern_test;

TEST(SimulationPattern, SpotsAndTableRowsAreReflectionsOfTheZone)
{
    QTemporaryDir dir;
    auto doc = OpenSrTiO3Along110(dir);
    ASSERT_TRUE(doc);
    TSimulation& sim = *doc->Simulation();
    // The options record a simulation starts with.
    EXPECT_EQ(sim.mPatternOptions.minIntensity, 5.0f);
    EXPECT_FLOAT_EQ(sim.mPatternOptions.divergenceAngle, sim.mMicroscope->divergence * 1000);
    const std::vector<std::array<int, 2>> at = {{1, 0}, {0, 1}, {1, 1}, {-1, 2}, {2, 0}, {-2, 0}};
    const TArray transform = Planted(32, at);

    TDiffractionPattern pattern(transform, sim, 1.0f);
    EXPECT_EQ(pattern.title, sim.mBaseName);
    EXPECT_EQ(pattern.wavelength, sim.mMicroscope->wavelength);
    EXPECT_EQ(pattern.options.minIntensity, 5.0f);
    int found = 0;
    for (const TDiffractionSpot& s : pattern.Spots()) {
        if (s.hk[0] == 0 && s.hk[1] == 0)
            continue;
        ++found;
        const int H = int(std::lround(s.hkl[0])), K = int(std::lround(s.hkl[1])), L = int(std::lround(s.hkl[2]));
        EXPECT_NEAR(s.hkl[0], H, 1e-6);
        ExpectZoneReflection(H, K, L, std::sqrt(s.LengthSquared()));
    }
    EXPECT_EQ(found, int(at.size()));

    // The table the script's Simulation object asks for: the half plane k >= 0 without (000).
    THKLTableData table;
    QString error;
    ASSERT_TRUE(HKLTableDataOf(transform, sim, table, error)) << error.toStdString();
    EXPECT_EQ(table.rows.size(), 5u);  // (-2 0) lies in the other half
    for (const TFourierReflection& r : table.rows)
        ExpectZoneReflection(r.h, r.k, r.l, r.dStar);
    EXPECT_FALSE(HKLTableDataOf(TArray(8, 8, TArray::kReal), sim, table, error));
    EXPECT_FALSE(error.isEmpty());

    // The pattern takes one copy of the current simulation, whatever its name, and keeps it.
    TSimulation renamed(sim);
    renamed.mBaseName = QStringLiteral("Renamed");
    EXPECT_FALSE(pattern.EnsureSimulation(nullptr));
    EXPECT_EQ(pattern.OwnSimulation(), nullptr);
    ASSERT_TRUE(pattern.EnsureSimulation(&renamed));
    ASSERT_NE(pattern.OwnSimulation(), nullptr);
    EXPECT_NE(pattern.OwnSimulation(), &renamed);
    EXPECT_EQ(pattern.OwnSimulation()->mBaseName, QStringLiteral("Renamed"));
    const TSimulation* kept = pattern.OwnSimulation();
    EXPECT_TRUE(pattern.EnsureSimulation(&sim));
    EXPECT_EQ(pattern.OwnSimulation(), kept);
    const TDiffractionPattern copy(pattern);
    ASSERT_NE(copy.OwnSimulation(), nullptr);
    EXPECT_NE(copy.OwnSimulation(), pattern.OwnSimulation());
    EXPECT_EQ(copy.OwnSimulation()->mBaseName, QStringLiteral("Renamed"));
}
