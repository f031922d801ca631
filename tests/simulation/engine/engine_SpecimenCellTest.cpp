// The specimen's simulation cell for a zone axis, its bounds and its sampling.
#include <gtest/gtest.h>

#include <QBuffer>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "simulation/engine/ExtractedCrystal.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "support/TestSupport.h"
#include "SpecimenFixtures.h"

namespace specimen_cell_test {

using specimen_fixtures::AtText;
using specimen_fixtures::LoadCrystal;
using specimen_fixtures::ReadEngineFixture;

// Primitive cubic, one copper atom at the origin.
QByteArray CubicCell(double alpha = 90.0, const char* zone = "0 0 1")
{
    return AtText(4, 4, 4, alpha, 90, 90, "1", zone, 1, "1 Cu 0 0 0 0.5 1.0\n");
}

void ExpectRows(const double m[4][4], const double expected[3][3], const char* what)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], expected[i][j], 1e-6) << what << " row " << i << " column " << j;
}

struct TCut {
    specimen_fixtures::TLoadedCrystal source;
    std::unique_ptr<TSpecimen> specimen;
    QStringList alerts;
};

// A specimen of the fixture re-cut for zone through the structure-file constructor.
std::unique_ptr<TCut> Cut(const QByteArray& text, const TVector& zone)
{
    auto cut = std::make_unique<TCut>();
    testsupport::AlertRecorder recorder;
    cut->source = LoadCrystal(text);
    if (!cut->source.crystal)
        return cut;
    for (int i = 0; i < 3; ++i)
        cut->source.record->zoneAxis[i] = (&zone.x)[i];
    cut->specimen = std::make_unique<TSpecimen>(cut->source.crystal.get(), *cut->source.record);
    cut->alerts = recorder.Alerts();
    return cut;
}

// Every specimen atom, taken back to source fractional coordinates (x = L^T x'), sits
// on a source atom of the same element.
void ExpectAtomsOnSourceSites(const TSpecimen& s, const TCrystal& source, const char* what)
{
    for (int i = 0; i < s.atomCount; ++i) {
        const TAtom& atom = s.atoms[i];
        double r[3];
        for (int j = 0; j < 3; ++j)
            r[j] = s.latticeTransform[0][j] * atom.x + s.latticeTransform[1][j] * atom.y +
                   s.latticeTransform[2][j] * atom.z;
        bool found = false;
        for (int k = 0; k < source.atomCount && !found; ++k) {
            const TAtom& t = source.atoms[k];
            bool same = t.atomicNumber == atom.atomicNumber;
            for (int j = 0; j < 3 && same; ++j) {
                const double d = r[j] - (&t.x)[j];
                same = std::fabs(d - std::round(d)) < 1e-5;
            }
            found = same;
        }
        EXPECT_TRUE(found) << what << ": atom " << i << " Z " << atom.atomicNumber;
    }
}

std::map<int, int> Composition(const TCrystal& crystal)
{
    std::map<int, int> count;
    for (int i = 0; i < crystal.atomCount; ++i)
        ++count[crystal.atoms[i].atomicNumber];
    return count;
}

} // namespace specimen_cell_test

TEST(SpecimenCell, CubicZoneAxesGiveTheKnownCells)
{
    using namespace specimen_cell_test;
    const double third = 1.0 / 3.0;
    struct Case {
        const char* what;
        TVector zone;
        double lattice[3][3];
        double a, b, c;
        int range[3][2];
    } cases[] = {
        // g1 = (001), g2 = (0-10): (g1, g2, zone) right-handed, so that a' and b' are their duals.
        {"[100]", {1, 0, 0, 0}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}}, 4, 4, 4, {{0, 1}, {-1, 0}, {0, 1}}},
        {"[110]", {1, 1, 0, 0}, {{0, 0, 1}, {0.5, -0.5, 0}, {1, 1, 0}}, 4, 2.828427, 5.656854, {{0, 2}, {-1, 1}, {0, 1}}},
        {"[111]", {1, 1, 1, 0}, {{third, third, -2 * third}, {-2 * third, third, third}, {1, 1, 1}},
         4 * std::sqrt(6.0) / 3, 4 * std::sqrt(6.0) / 3, 4 * std::sqrt(3.0), {{-1, 2}, {-1, 1}, {0, 2}}},
    };
    for (const auto& t : cases) {
        auto cut = Cut(CubicCell(), t.zone);
        ASSERT_TRUE(cut->specimen) << t.what;
        const TSpecimen& s = *cut->specimen;
        EXPECT_TRUE(cut->alerts.isEmpty()) << t.what << ": " << cut->alerts.join('\n').toStdString();
        ExpectRows(s.latticeTransform, t.lattice, t.what);
        EXPECT_NEAR(s.a, t.a, 1e-5) << t.what;
        EXPECT_NEAR(s.b, t.b, 1e-5) << t.what;
        EXPECT_NEAR(s.c, t.c, 1e-5) << t.what;
        // The new cell holds one lattice point, as the source does.
        EXPECT_NEAR(s.volume, 64.0, 1e-4) << t.what;
        EXPECT_EQ(s.atomCount, 1) << t.what;
        // c lies along z, a in the x-z plane.
        EXPECT_NEAR(s.cellVectorC.z, s.c, 1e-9) << t.what;
        EXPECT_EQ(s.cellVectorA.y, 0.0) << t.what;
        // The coordinate transform is the transposed inverse of the lattice transform.
        double product[4][4], transposed[4][4];
        TransposeMatrix4(s.coordinateTransform, transposed);
        MultiplyMatrix4(product, s.latticeTransform, transposed);
        const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        ExpectRows(product, identity, t.what);

        // The search ranges of the same construction.
        TSpecimen again(*cut->specimen);
        again.sourceCrystal = cut->source.crystal.get();
        again.zoneAxis = t.zone;
        TZoneReflectionTable& table = ZoneReflections();
        ComputeZoneReflections(again, t.zone, table);
        SortZoneReflections(table);
        int xr[2], yr[2], zr[2];
        ASSERT_TRUE(TransformCell(again, table, xr, yr, zr)) << t.what;
        const int* ranges[3] = {xr, yr, zr};
        if (std::string(t.what) != "[111]")
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(ranges[k][0], t.range[k][0]) << t.what << " axis " << k;
                EXPECT_EQ(ranges[k][1], t.range[k][1]) << t.what << " axis " << k;
            }
    }
}

// Sub-slicing cuts the cell again so that it repeats in depth as well: the
// projection cell of primitive cubic copper along [110] (b' = [1/2 -1/2 0])
// becomes 4 x 5.66 x 5.66 A with the lattice points (0, 0, 0) and
// (0, 1/2, 1/2); along [111] the cell on [1 1 -2], [-2 1 1], [1 1 1] with
// nine points, three at each of the depths 0, 1/3 and 2/3; along [001] the
// source cell itself. Switched off, the projection cell comes back.
TEST(SpecimenCell, SubSlicingCutsACellThatRepeatsInDepth)
{
    using namespace specimen_cell_test;
    struct Case {
        const char* what;
        TVector zone;
        double a, b;
        int atoms, depths;
        std::vector<std::array<double, 3>> sites;
    } cases[] = {
        {"[110]", {1, 1, 0, 0}, 4, 4 * std::sqrt(2.0), 2, 2, {{0, 0, 0}, {0, 0.5, 0.5}}},
        {"[111]", {1, 1, 1, 0}, 4 * std::sqrt(6.0), 4 * std::sqrt(6.0), 9, 3, {}},
        {"[001]", {0, 0, 1, 0}, 4, 4, 1, 1, {{0, 0, 0}}},
    };
    for (const Case& t : cases) {
        auto cut = Cut(CubicCell(), t.zone);
        ASSERT_TRUE(cut->specimen) << t.what;
        TSpecimen& s = *cut->specimen;
        const double a = s.a, b = s.b, c = s.c;
        testsupport::AlertRecorder alerts;
        SetSubSlicingOptions(s, 1);
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << t.what << ": " << alerts.Alerts().join('\n').toStdString();
        EXPECT_EQ(s.subSlicing, 1);
        EXPECT_TRUE(s.completeCell);
        EXPECT_EQ(s.slicesPerCell, 2);
        EXPECT_NEAR(s.a, t.a, 1e-5) << t.what;
        EXPECT_NEAR(s.b, t.b, 1e-5) << t.what;
        EXPECT_NEAR(s.c, c, 1e-9) << t.what;
        // One lattice point per 64 A^3, each on a source site, as many at each depth.
        EXPECT_EQ(s.atomCount, t.atoms) << t.what;
        EXPECT_NEAR(s.volume, 64.0 * t.atoms, 1e-3) << t.what;
        ExpectAtomsOnSourceSites(s, *cut->source.crystal, t.what);
        std::vector<int> atDepth(std::size_t(t.depths), 0);
        for (int i = 0; i < s.atomCount; ++i) {
            const double d = s.atoms[i].z * t.depths;
            ASSERT_NEAR(d, std::round(d), 1e-6) << t.what << " atom " << i;
            ++atDepth[std::size_t(RoundToInt(d)) % std::size_t(t.depths)];
        }
        for (int n : atDepth)
            EXPECT_EQ(n, t.atoms / t.depths) << t.what;
        for (std::size_t k = 0; k < t.sites.size(); ++k) {
            ASSERT_EQ(std::size_t(s.atomCount), t.sites.size()) << t.what;
            bool found = false;
            for (int i = 0; i < s.atomCount && !found; ++i)
                found = std::fabs(s.atoms[i].x - t.sites[k][0]) < 1e-6 && std::fabs(s.atoms[i].y - t.sites[k][1]) < 1e-6 &&
                        std::fabs(s.atoms[i].z - t.sites[k][2]) < 1e-6;
            EXPECT_TRUE(found) << t.what << " site " << k;
        }
        SetSubSlicingOptions(s, 0);
        EXPECT_EQ(s.subSlicing, 0);
        EXPECT_FALSE(s.completeCell);
        EXPECT_NEAR(s.a, a, 1e-9) << t.what;
        EXPECT_NEAR(s.b, b, 1e-9) << t.what;
        EXPECT_EQ(s.atomCount, 1) << t.what;
    }
}

// Whatever branch chose the reciprocal pair, a' and b' are its duals (a'.g1 = b'.g2 = 1,
// a'.g2 = b'.g1 = 0) and c' points along the zone: otherwise every reflection of the
// cell carries the indices of its Friedel opposite.
TEST(SpecimenCell, NewAxesAreDualToTheReciprocalPairAndCFollowsTheZone)
{
    using namespace specimen_cell_test;
    const QByteArray hexagonal = AtText(3.2, 3.2, 5.2, 90, 90, 120, "1", "0 0 1", 1, "1 Zn 0 0 0 0.5 1.0\n");
    struct Case {
        const char* what;
        QByteArray crystal;
        TVector zone;
    } cases[] = {
        {"cubic [100]", CubicCell(), {1, 0, 0, 0}},       // preferred pair, reversed g2
        {"cubic [010]", CubicCell(), {0, 1, 0, 0}},       // preferred pair as found
        {"cubic [-100]", CubicCell(), {-1, 0, 0, 0}},
        {"cubic [110]", CubicCell(), {1, 1, 0, 0}},       // general search
        {"cubic [111]", CubicCell(), {1, 1, 1, 0}},
        {"cubic [001], alpha 89.98", CubicCell(89.98), {0, 0, 1, 0}},
        {"hexagonal [100]", hexagonal, {1, 0, 0, 0}},
        {"hexagonal [010]", hexagonal, {0, 1, 0, 0}},
        {"hexagonal [110]", hexagonal, {1, 1, 0, 0}},
        // beta 80: the preferred pair is obtuse once right-handed; the general search takes over.
        {"monoclinic [010], beta 80", AtText(4, 5, 6, 90, 80, 90, "1", "0 0 1", 1, "1 Cu 0 0 0 0.5 1.0\n"),
         {0, 1, 0, 0}},
        {"monoclinic [010], beta 100", AtText(4, 5, 6, 90, 100, 90, "1", "0 0 1", 1, "1 Cu 0 0 0 0.5 1.0\n"),
         {0, 1, 0, 0}},
    };
    auto expectDual = [](const TSpecimen& s, const TVector& zone, const std::string& what) {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                double dot = 0;
                for (int n = 0; n < 3; ++n)
                    dot += s.latticeTransform[i][n] * s.hklTransform[n][j];
                EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-5) << what << " axis " << i << ", reflection " << j;
            }
        // c' and the zone are parallel direct vectors: the plain dot product gives the sense.
        const double along =
            s.latticeTransform[2][0] * zone.x + s.latticeTransform[2][1] * zone.y + s.latticeTransform[2][2] * zone.z;
        EXPECT_GT(along, 0.0) << what;
    };
    for (const auto& t : cases) {
        auto cut = Cut(t.crystal, t.zone);
        ASSERT_TRUE(cut->specimen) << t.what;
        const TSpecimen& s = *cut->specimen;
        EXPECT_TRUE(cut->alerts.isEmpty()) << t.what << ": " << cut->alerts.join('\n').toStdString();
        expectDual(s, t.zone, t.what);
        ExpectAtomsOnSourceSites(s, *cut->source.crystal, t.what);
        // Whole-index axes of the complete cell (two slices): the reciprocal pair is rescaled with them.
        TSpecimen whole(cut->source.crystal.get(), t.zone, false);
        expectDual(whole, t.zone, std::string(t.what) + ", complete cell");
    }
}

TEST(SpecimenCell, ZoneReflectionsAreTheZeroLayerSortedByLength)
{
    using namespace specimen_cell_test;
    auto cut = Cut(CubicCell(), TVector{1, 1, 0, 0});
    ASSERT_TRUE(cut->specimen);
    TZoneReflectionTable& table = ZoneReflections();
    ComputeZoneReflections(*cut->specimen, TVector{1, 1, 0, 0}, table);
    EXPECT_EQ(table.count, 31 * 31);
    SortZoneReflections(table);
    EXPECT_EQ(table.g2[0], 0.0f);
    for (int i = 0; i < table.count; ++i) {
        EXPECT_EQ(table.hkl[i].x + table.hkl[i].y, 0.0);  // h + k = 0 for [110]
        if (i > 0)
            EXPECT_LE(table.g2[i - 1], table.g2[i]);
        const double g2 = (table.hkl[i].x * table.hkl[i].x + table.hkl[i].y * table.hkl[i].y +
                           table.hkl[i].z * table.hkl[i].z) / 16.0;
        EXPECT_NEAR(table.g2[i], g2, 1e-5 * (1 + g2));
    }
    // A zone whose law leaves fractions: [1 2 3] keeps only whole third indices.
    ComputeZoneReflections(*cut->specimen, TVector{1, 2, 3, 0}, table);
    for (int i = 0; i < table.count; ++i)
        EXPECT_EQ(table.hkl[i].x + 2 * table.hkl[i].y + 3 * table.hkl[i].z, 0.0);
}

TEST(SpecimenCell, ZoneAlongCKeepsTheSourceCellWhenAlphaAndBetaAreRight)
{
    using namespace specimen_cell_test;
    for (double alpha : {90.0, 89.995}) {
        auto cut = Cut(CubicCell(alpha), TVector{0, 0, 1, 0});
        ASSERT_TRUE(cut->specimen);
        const TSpecimen& s = *cut->specimen;
        const double identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        ExpectRows(s.latticeTransform, identity, "shortcut");
        ExpectRows(s.hklTransform, identity, "shortcut");
        EXPECT_DOUBLE_EQ(s.alpha, cut->source.crystal->alpha);
        EXPECT_EQ(s.atomCount, 1);
    }
    // Further from 90 degrees the cell is searched; the cell is still the source's.
    auto cut = Cut(CubicCell(89.98), TVector{0, 0, 1, 0});
    ASSERT_TRUE(cut->specimen);
    EXPECT_NEAR(cut->specimen->alpha, cut->source.crystal->alpha, 1e-9);
    EXPECT_NEAR(cut->specimen->volume, cut->source.crystal->volume, 1e-6);
    EXPECT_EQ(cut->specimen->atomCount, 1);
}

// Cells of a real crystal: primitive cells from the document constructor, whole-index
// cells (complete cell, two slices) from the zone constructor. The composition scales
// with the volume, every atom is a source atom, and the potential of a reflection is
// that of the same source reflection.
TEST(SpecimenCell, PerovskiteCellsKeepCompositionAndPotential)
{
    using namespace specimen_cell_test;
    struct Case {
        const char* what;
        TVector zone;
        int cells;   // source cells in the whole-index cell
    } cases[] = {{"[110]", {1, 1, 0, 0}, 2}, {"[111]", {1, 1, 1, 0}, 9}, {"[210]", {2, 1, 0, 0}, 5}};
    for (const auto& c : cases)
      for (bool wholeIndex : {false, true}) {
        struct {
            std::string what;
            int cells;
        } t{std::string(c.what) + (wholeIndex ? " whole" : " primitive"), wholeIndex ? c.cells : 1};
        auto cut = Cut(ReadEngineFixture("SrTiO3.at"), c.zone);
        ASSERT_TRUE(cut->specimen) << t.what;
        testsupport::AlertRecorder recorder;
        if (wholeIndex)
            cut->specimen = std::make_unique<TSpecimen>(cut->source.crystal.get(), c.zone, false);
        TSpecimen& s = *cut->specimen;
        TCrystal& source = *cut->source.crystal;
        EXPECT_TRUE(cut->alerts.isEmpty()) << t.what << ": " << cut->alerts.join('\n').toStdString();
        EXPECT_TRUE(recorder.Alerts().isEmpty()) << t.what << ": " << recorder.Alerts().join('\n').toStdString();
        EXPECT_NEAR(s.volume, t.cells * source.volume, 1e-6 * s.volume) << t.what;
        const std::map<int, int> want = {{8, 3 * t.cells}, {22, t.cells}, {38, t.cells}};
        EXPECT_EQ(Composition(s), want) << t.what;
        ExpectAtomsOnSourceSites(s, source, t.what.c_str());

        source.useElectronScatteringParameters = s.useElectronScatteringParameters = true;
        source.LoadScatteringFactors();
        s.LoadScatteringFactors();
        const int hk[][2] = {{1, 0}, {0, 1}, {1, 1}, {2, -1}};
        for (const auto& r : hk) {
            double hkl[4] = {double(r[0]), double(r[1]), 0, 0}, HKL[4];
            MultiplyMatrix4Vector(HKL, s.hklTransform, hkl);
            float vs[2], vc[2];
            s.PotentialFourierCoefficient(300, r[0], r[1], 0, vs);
            bool whole = true;
            for (double v : {HKL[0], HKL[1], HKL[2]})
                whole = whole && std::fabs(v - std::round(v)) < 1e-6;
            if (!whole) {
                // Between the source's reciprocal-lattice points a larger cell has no
                // scattering at all.
                EXPECT_NEAR(std::hypot(vs[0], vs[1]), 0.0, 1e-5) << t.what << " " << r[0] << r[1];
                continue;
            }
            source.PotentialFourierCoefficient(300, int(std::lround(HKL[0])), int(std::lround(HKL[1])),
                                               int(std::lround(HKL[2])), vc);
            EXPECT_NEAR(std::hypot(vs[0], vs[1]), std::hypot(vc[0], vc[1]), 1e-4) << t.what << " " << r[0] << r[1];
            // Same reflection length in both cells.
            const double gs[3] = {double(r[0]), double(r[1]), 0};
            const double gc[3] = {HKL[0], HKL[1], HKL[2]};
            EXPECT_NEAR(s.ReciprocalVectorLength(gs), source.ReciprocalVectorLength(gc), 1e-6) << t.what;
            // ReflectionStrength is |V| of the kinematic sum in volts.
            const float strength =
                ReflectionStrength(s, float(s.ReciprocalVectorLength(gs)), TVector{gs[0], gs[1], 0, 0});
            EXPECT_NEAR(strength, s.StructureFactorAmplitude(r[0], r[1], 0) * 47.874 / s.volume, 1e-4);
        }
    }
}

TEST(SpecimenCell, HexagonalSpecimenIsNamedWithFourIndices)
{
    using namespace specimen_cell_test;
    testsupport::AlertRecorder alerts;
    auto gan = LoadCrystal(ReadEngineFixture("GaN.at"));
    ASSERT_TRUE(gan.crystal);
    TSpecimen s(gan.crystal.get(), *gan.record);
    ASSERT_NE(s.GetInfo(), nullptr);
    EXPECT_EQ(QString::fromLatin1(s.GetInfo()->GetName()), QStringLiteral("Simulation Cell: Zone[1,0,-1,0]"));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(s.GetType(), TSpecimen::kKind);
    // Along c the hexagonal cell is kept and its angle reads exactly 120.
    SetZoneAxisAndRebuild(s, TVector{0, 0, 1, 0});
    EXPECT_EQ(s.GetCellAngle(), 120.0f);
    EXPECT_EQ(s.atomCount, 4);
}

TEST(SpecimenCell, CopiesAndRecutsFollowTheirRules)
{
    using namespace specimen_cell_test;
    auto sto = LoadCrystal(ReadEngineFixture("SrTiO3.at"));
    ASSERT_TRUE(sto.crystal);
    sto.record->AllocateBeams(2);
    sto.record->storeAmplitudes = true;
    sto.record->slicesPerCell = 2;
    TSpecimen s(sto.crystal.get(), *sto.record);
    EXPECT_TRUE(s.storeAmplitudes);
    EXPECT_EQ(s.numStoredBeams, 2);
    std::unique_ptr<TSpecimen> copy(s.Clone());
    EXPECT_FALSE(copy->storeAmplitudes);
    EXPECT_EQ(copy->numStoredBeams, 0);
    EXPECT_TRUE(copy->storedBeamH.empty());
    EXPECT_EQ(copy->slicesPerCell, 2);
    EXPECT_EQ(copy->atomCount, s.atomCount);
    EXPECT_TRUE(copy->HasScatteringFactors());

    // The zone constructor leaves a cell whose own zone is [0 0 1] with one slice.
    TSpecimen recut(sto.crystal.get(), TVector{1, 1, 0, 0}, false);
    EXPECT_EQ(recut.zoneAxis.x, 0.0);
    EXPECT_EQ(recut.zoneAxis.z, 1.0);
    EXPECT_EQ(recut.slicesPerCell, 1);
    EXPECT_NEAR(recut.volume, 2 * sto.crystal->volume, 1e-6);
    EXPECT_EQ(recut.atomCount, 10);

    // Site groups: full occupancies each open a group.
    EXPECT_EQ(s.numSiteGroups, s.atomCount);
}

TEST(SpecimenCell, ImpossibleZoneFallsBackToTheSourceCell)
{
    using namespace specimen_cell_test;
    auto cut = Cut(CubicCell(), TVector{1, 1, 0, 0});
    ASSERT_TRUE(cut->specimen);
    testsupport::AlertRecorder alerts;
    SetZoneAxisAndRebuild(*cut->specimen, TVector{0, 0, 0, 0});
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(alerts.Alerts().first(),
              QStringLiteral("Failed to find a suitable unit cell for the specified zoneaxis [0,0,0]!"));
    EXPECT_EQ(cut->specimen->zoneAxis.z, 1.0);
    EXPECT_NEAR(cut->specimen->a, 4.0, 1e-12);
    EXPECT_EQ(cut->specimen->atomCount, 1);
}

TEST(SpecimenCell, PrintoutGoesToTheFileAndTheLogOnlyWhenOpen)
{
    using namespace specimen_cell_test;
    auto cut = Cut(CubicCell(), TVector{1, 1, 0, 0});
    ASSERT_TRUE(cut->specimen);
    TSpecimen& s = *cut->specimen;
    s.LoadScatteringFactors();
    const QString file = ZoneAxisInformation(s, true);
    const QString log = ZoneAxisInformation(s, false);
    EXPECT_TRUE(file.startsWith(QStringLiteral("Zone Axis = [1,1,0]\n")));
    EXPECT_TRUE(file.contains(QStringLiteral("A = 4.0000 A,   B = 2.8284 A,   C = 5.6569 A\n")));
    EXPECT_TRUE(file.contains(QStringLiteral("Coordinate/hkl Transformation Matrix")));
    EXPECT_FALSE(log.contains(QStringLiteral("Coordinate/hkl Transformation Matrix")));
    EXPECT_TRUE(file.contains(QStringLiteral(" ------ using 11 parameter x-ray scattering factor fits ------- \n")));
    EXPECT_TRUE(file.contains(QStringLiteral("\n C : ")));
    EXPECT_TRUE(file.contains(QStringLiteral("The unit cell contains 1 atoms")));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PrintZoneAxisInformation(s, &buffer);
    EXPECT_EQ(QString::fromLatin1(buffer.data()), file);
    PrintZoneAxisInformation(s, nullptr);  // no printout open: nothing, and no crash
}

namespace extracted_crystal_test {

using specimen_fixtures::AtText;

// Shortest distance between two atoms of a P1 crystal with alpha = beta = 90,
// over the neighbouring cells.
double NearestNeighbour(const TCrystal& x)
{
    const double cg = std::cos(x.gamma), sg = std::sin(x.gamma);
    auto cartesian = [&](double f, double g, double h, double out[3]) {
        out[0] = f * x.a + g * x.b * cg;
        out[1] = g * x.b * sg;
        out[2] = h * x.c;
    };
    double best = 1e300;
    for (int i = 0; i < x.atomCount; ++i)
        for (int j = 0; j < x.atomCount; ++j)
            for (int u = -1; u <= 1; ++u)
                for (int v = -1; v <= 1; ++v)
                    for (int w = -1; w <= 1; ++w) {
                        double p[3], q[3];
                        cartesian(x.atoms[i].x, x.atoms[i].y, x.atoms[i].z, p);
                        cartesian(x.atoms[j].x + u, x.atoms[j].y + v, x.atoms[j].z + w, q);
                        const double d = std::hypot(q[0] - p[0], q[1] - p[1], q[2] - p[2]);
                        if (d > 1e-3)
                            best = std::min(best, d);
                    }
    return best;
}

// The extracted crystal is the specimen's cell in P1 with the beam along c:
// its atoms keep the structure's nearest-neighbour distance and density.
TEST(ExtractedCrystal, KeepsTheStructureInSpaceGroupOne)
{
    struct Case {
        QByteArray text;
        TVector zone;
        double nearest;        // A
        double volumePerAtom;  // A^3
    };
    const double kGamma = 100 * 3.14159265358979323846 / 180;
    const Case cases[] = {
        // Body-centred copper, a = 4: neighbours at a sqrt(3) / 2, two atoms per a^3.
        {AtText(4, 4, 4, 90, 90, 90, "1", "0 0 1", 2, "1 Cu 0 0 0 0.5 1.0\n2 Cu 0.5 0.5 0.5 0.5 1.0\n"),
         TVector{1, 1, 0, 0}, 2 * std::sqrt(3.0), 32},
        {AtText(4, 4, 4, 90, 90, 90, "1", "0 0 1", 2, "1 Cu 0 0 0 0.5 1.0\n2 Cu 0.5 0.5 0.5 0.5 1.0\n"),
         TVector{1, 1, 1, 0}, 2 * std::sqrt(3.0), 32},
        // Monoclinic 4 x 5 x 6, gamma 100: the oblique cell stays oblique.
        {AtText(4, 5, 6, 90, 90, 100, "1", "0 0 1", 1, "1 Cu 0 0 0 0.5 1.0\n"), TVector{0, 0, 1, 0}, 4,
         120 * std::sin(kGamma)},
    };
    for (const Case& k : cases) {
        std::unique_ptr<specimen_cell_test::TCut> cut = specimen_cell_test::Cut(k.text, k.zone);
        ASSERT_TRUE(cut->specimen);
        std::unique_ptr<TCrystal> x = MakeExtractedCrystal(*cut->specimen);
        ASSERT_TRUE(x);
        const std::string label = std::to_string(int(k.zone.x)) + std::to_string(int(k.zone.y)) + std::to_string(int(k.zone.z));
        EXPECT_EQ(x->spaceGroup, 1) << label;
        EXPECT_EQ(x->operatorCount, 1) << label;
        EXPECT_NEAR(x->alpha, 3.14159265358979323846 / 2, 1e-9) << label;
        EXPECT_NEAR(x->beta, 3.14159265358979323846 / 2, 1e-9) << label;
        EXPECT_EQ(x->atomCount, x->basisAtomCount) << label;
        ASSERT_GT(x->atomCount, 0) << label;
        for (int i = 0; i < x->atomCount; ++i) {
            EXPECT_GE(x->atoms[i].z, 0.0) << label;
            EXPECT_LT(x->atoms[i].z, 1.0) << label;
        }
        EXPECT_NEAR(NearestNeighbour(*x), k.nearest, 1e-4) << label;
        const double volume = x->a * x->b * x->c * std::sin(x->gamma);
        EXPECT_NEAR(volume / x->atomCount, k.volumePerAtom, 1e-3) << label;
        // The beam direction is the crystal's c: the repeat along the zone.
        EXPECT_NEAR(x->c, cut->specimen->c, 1e-9) << label;
    }
}

} // namespace extracted_crystal_test
