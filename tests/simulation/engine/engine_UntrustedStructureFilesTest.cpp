// Damaged structure files, opened as the program opens a document: each is
// refused with a message naming the bad value, or builds its cell with bounded
// work, and a document already open stays as it was. The inputs are kept in
// tests/data/untrusted exactly as a fuzzer found them.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "crystal/model/TCrystal.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "tests/simulation/engine/SpecimenFixtures.h"
#include "tests/support/TestSupport.h"

namespace untrusted_structure_files {

QString Untrusted(const char* name)
{
    return QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/untrusted/") + QLatin1String(name);
}

// An engine fixture written into dir and opened as a document (null, with a
// failed expectation, when it does not open).
std::unique_ptr<TSimulationDocument> OpenEngineFixture(const QTemporaryDir& dir, const char* name)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(dir.isValid() && f.open(QIODevice::WriteOnly));
    f.write(specimen_fixtures::ReadEngineFixture(name));
    f.close();
    QString error;
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
    EXPECT_TRUE(doc) << error.toStdString();
    return doc;
}

TEST(UntrustedStructureFiles, RefusedWithTheBadValueAndNothingMadeUp)
{
    struct Case {
        const char* file;
        const char* says; // part of the error or of the reader's alert
    };
    const Case cases[] = {
        // Zone indices whose products overflowed.
        {"at_doc/min-ZoneAxisCell111-float-cast.at", "zone axis [1e+10 1 1]"},
        {"at_doc/min-ZoneAxisCell117-int-overflow.at", "zone axis [100000 1 1]"},
        // A 588 888 A edge whose search range left the int range.
        {"at_doc/rangebound-float-cast-hex-long-c.at", "edge of 588888 Angstrom"},
        // Cells that repeat in under an angstrom.
        {"at_doc/thin-cell-alpha-0.53deg.at", "repeats after 0.0642 Angstrom"},
        {"at_doc/thin-cell-c-0.189A.at", "repeats after 0.189 Angstrom"},
        {"at_doc/min-flat-cell-alpha1deg.at", "repeats after 0.0948 Angstrom"},
        // Counts beyond the atoms present: nothing reserved, no atom invented.
        {"xyz_doc/min-XyzFile165-count-1.6GB-alloc.xyz", "Found only 1 of 10000000 atoms"},
        {"xyz_doc/min-XyzFile165-count-600k-slow.xyz", "Found only 1 of 600000 atoms"},
        {"xyz_doc/count-3-one-atom-phantom-cu.xyz", "Found only 1 of 3 atoms"},
        // Boxes too large to sample.
        {"xyz_doc/min-SpecimenSampling266-float-cast.xyz", "edge of 1e+09 Angstrom"},
        {"xyz_doc/min-SpecimenSampling283-float-cast.xyz", "edge of 1e+09 Angstrom"},
        {"xyz_doc/min-UnitCellExpansion35-float-cast.xyz", "edge of 1e+19 Angstrom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        testsupport::AlertRecorder alerts;
        QString error;
        const std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(Untrusted(c.file), error);
        EXPECT_FALSE(doc);
        EXPECT_FALSE(error.isEmpty());
        const QString said = error + QLatin1Char('\n') + alerts.Alerts().join(QLatin1Char('\n'));
        EXPECT_TRUE(said.contains(QLatin1String(c.says))) << said.toStdString();
    }
}

// A hexagonal crystal along a plane normal: its zone cell holds about 10^5 atoms
// (the ctest time limit bounds the run; the counts show the cell was searched).
// The same limits for values typed into a sound file: each damaged copy of the
// fixture is refused with its value named.
TEST(UntrustedStructureFiles, DamagedValuesOfASoundFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = specimen_fixtures::ReadEngineFixture("SrTiO3.at");
    struct Case {
        const char* from;
        const char* to;
        const char* says;
    };
    const Case cases[] = {
        {"2 Ti 0.500000 0.500000 0.500000 0.400000", "2 Ti 0.500000 0.500000 0.500000 -inf", "Atom 2 of bad.at"},
        {"3 O 0.500000 0.500000 0.000000 0.600000", "3 O 0.500000 0.500000 0.000000 inf", "Atom 3 of bad.at"},
        {"\n0 0 1\n", "\n0 0 1001\n", "zone axis [0 0 1001]"},
        {"\n0 0 1\n", "\n0 -2000 1\n", "zone axis [0 -2000 1]"},
        {"3.905000 3.905000 3.905000 90", "3.905000 3.905000 100001 90", "edge of 100001 Angstrom"},
        {"3.905000 3.905000 3.905000 90", "3.905000 3.905000 0.3 90", "repeats after 0.3 Angstrom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        QByteArray text = good;
        ASSERT_TRUE(text.contains(c.from));
        text.replace(c.from, c.to);
        const QString path = dir.filePath(QStringLiteral("bad.at"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        testsupport::AlertRecorder alerts;
        QString error;
        EXPECT_FALSE(TSimulationDocument::Open(path, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
}

// The atoms of a zone cell counted by brute force: every image t + r of every source
// atom r (occupancy above 0) over a box of lattice translations t far wider than the
// cell, expressed in the cell's axes (rows of the lattice transform, in source
// indices) by a matrix inverse computed here, and kept when each coordinate lies in
// [0, 1) after the builder's snapping of values within tol of 0 and 1. Also counts
// the lattice points (t alone) in the cell, which for a cell of whole-index axes is
// its volume in source cells.
struct TZoneCellCount {
    int atoms = 0;
    int latticePoints = 0;
    double determinant = 0;
};

TZoneCellCount CountZoneCellByEnumeration(const TSpecimen& s)
{
    const double(*L)[4] = s.latticeTransform;
    // p = f0 a' + f1 b' + f2 c' with a', b', c' the rows of L: f = (L^T)^-1 p.
    const double m[3][3] = {{L[0][0], L[1][0], L[2][0]}, {L[0][1], L[1][1], L[2][1]}, {L[0][2], L[1][2], L[2][2]}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    double inv[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Cofactor of m[j][i] over the determinant.
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inv[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    int reach = 1;
    for (int r = 0; r < 3; ++r)
        reach += int(std::ceil(std::fabs(L[r][0]) + std::fabs(L[r][1]) + std::fabs(L[r][2])));
    const double tol = s.positionTolerance;
    auto inCell = [&](const double p[3]) {
        for (int i = 0; i < 3; ++i) {
            double f = inv[i][0] * p[0] + inv[i][1] * p[1] + inv[i][2] * p[2];
            if (std::fabs(f) < tol)
                f = 0;
            else if (std::fabs(f - 1) < tol)
                f = 1;
            if (!(f >= 0 && f < 1))
                return false;
        }
        return true;
    };
    TZoneCellCount count;
    count.determinant = det;
    const TCrystal& source = *s.sourceCrystal;
    for (int x = -reach; x <= reach; ++x)
        for (int y = -reach; y <= reach; ++y)
            for (int z = -reach; z <= reach; ++z) {
                const double t[3] = {double(x), double(y), double(z)};
                count.latticePoints += inCell(t);
                for (int i = 0; i < source.atomCount; ++i) {
                    const TAtom& a = source.atoms[i];
                    const double p[3] = {x + a.x, y + a.y, z + a.z};
                    count.atoms += a.occupancy > 0 && inCell(p);
                }
            }
    return count;
}

// The normal of (2 -1 -1) in a hexagonal cell is no lattice direction: the cell is
// built along the whole direction of small indices nearest to it. The files ask for a
// bounded specimen (a 10 A box cut from that cell), which opens. The cell itself is
// built again here and its atoms are those a brute-force enumeration finds in it; built
// whole (whole-index axes, images wrapped) it holds as many lattice points as its
// volume holds source cells, and that many times the source cell's atoms.
TEST(UntrustedStructureFiles, LargeHexagonalZoneCellIsBuilt)
{
    for (const char* file :
         {"at_doc/hang-FillTransformedCell-hex-hkl-zone.at", "at_doc/probe-timeout-FillTransformedCell.at"}) {
        SCOPED_TRACE(file);
        testsupport::AlertRecorder alerts;
        QString error;
        const std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(Untrusted(file), error);
        ASSERT_TRUE(doc) << error.toStdString();
        TSpecimen& s = *doc->Specimen();
        EXPECT_TRUE(s.bounded);
        EXPECT_GT(s.atomCount, 0);
        EXPECT_GT(s.volume, 0.0);
        const TCrystal& source = *doc->Crystal();
        int sourceAtoms = 0;
        for (int i = 0; i < source.atomCount; ++i)
            sourceAtoms += source.atoms[i].occupancy > 0;

        // The cell cut from the crystal (images outside it dropped).
        s.bounded = false;
        s.slicesPerCell = 1;
        s.completeCell = false;
        BuildZoneAxisCell(s, s.zoneAxis);
        TZoneCellCount count = CountZoneCellByEnumeration(s);
        EXPECT_GT(count.atoms, 0);
        EXPECT_EQ(s.atomCount, count.atoms);
        EXPECT_NEAR(s.volume / source.volume, std::fabs(count.determinant), 1e-6);

        // The whole cell.
        s.slicesPerCell = 2;
        s.completeCell = true;
        BuildZoneAxisCell(s, s.zoneAxis);
        count = CountZoneCellByEnumeration(s);
        const long cells = std::lround(std::fabs(count.determinant));
        EXPECT_GT(cells, 1);
        EXPECT_NEAR(std::fabs(count.determinant), double(cells), 1e-6);
        EXPECT_NEAR(s.volume / source.volume, double(cells), 1e-6 * double(cells));
        EXPECT_EQ(count.latticePoints, cells);
        EXPECT_EQ(count.atoms, cells * sourceAtoms);
        EXPECT_EQ(s.atomCount, cells * sourceAtoms);
    }
}

// A zone of high indices in an oblique cell (monoclinic ZrO2 along [5 9 0], found by
// the fuzzer) would need a zone cell of about 22 000 unit cells: refused at once with
// the zone and the size named, and the specimen keeps the source cell along [0 0 1].
TEST(UntrustedStructureFiles, ZoneCellBeyondTheAtomLimitIsRefusedAtOnce)
{
    testsupport::AlertRecorder alerts;
    QString error;
    const std::unique_ptr<TSimulationDocument> doc =
        TSimulationDocument::Open(Untrusted("at_doc/zone-590-cell-of-135k-atoms.at"), error);
    const QString said = alerts.Alerts().join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QLatin1String("The cell for the zone axis [5,9,0] would hold about"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QLatin1String("at most 100000 are supported"))) << said.toStdString();
    ASSERT_TRUE(doc) << error.toStdString();
    const TSpecimen& s = *doc->Specimen();
    EXPECT_EQ(s.zoneAxis.x, 0.0);
    EXPECT_EQ(s.zoneAxis.y, 0.0);
    EXPECT_EQ(s.zoneAxis.z, 1.0);
    EXPECT_LT(s.atomCount, 100);
}

// The lowered limit the fuzz targets set refuses a cell the default builds (Si [3 2 1]
// as a whole cell: 196 source cells, 1568 atoms), and 0 restores the default.
TEST(UntrustedStructureFiles, LoweredZoneCellLimitRefusesAndZeroRestores)
{
    QTemporaryDir dir;
    const std::unique_ptr<TSimulationDocument> doc = OpenEngineFixture(dir, "Si.at");
    ASSERT_TRUE(doc);
    TSpecimen& s = *doc->Specimen();
    const auto build = [&s](std::int64_t limit) {
        testsupport::AlertRecorder alerts;
        SetZoneCellAtomLimit(limit);
        SetZoneAxisAndRebuild(s, TVector{3, 2, 1, 0});
        s.slicesPerCell = 2;
        SetCompleteCell(s, true);
        SetZoneCellAtomLimit(0);
        return alerts.Alerts().join(QLatin1Char('\n'));
    };
    QString said = build(0);
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();
    EXPECT_EQ(s.zoneAxis.x, 3.0);
    EXPECT_EQ(s.atomCount, 1568);

    said = build(1000);
    EXPECT_TRUE(said.contains(QLatin1String("at most 1000 are supported"))) << said.toStdString();
    EXPECT_EQ(s.zoneAxis.x, 0.0);
    EXPECT_LT(s.atomCount, 1000);

    said = build(0);
    EXPECT_TRUE(said.isEmpty()) << said.toStdString();
    EXPECT_EQ(s.atomCount, 1568);
}

// The binned duplicate check of the new cell leaves no two atoms of one element
// within the position tolerance, as a pairwise check would: with the complete cell every atom image is wrapped into the cell, so the
// search box meets each site several times and only one copy may stay.
TEST(UntrustedStructureFiles, CellSearchDropsExactlyTheDuplicates)
{
    QTemporaryDir dir;
    const std::unique_ptr<TSimulationDocument> doc = OpenEngineFixture(dir, "Si.at");
    ASSERT_TRUE(doc);
    TSpecimen& s = *doc->Specimen();
    const TCrystal& source = *doc->Crystal();
    // Each zone's search box holds several cells' worth of images of every site
    // (Si [3 2 1]: a cell of 196 source cells, 1568 atoms).
    for (const TVector zone : {TVector{3, 2, 1, 0}, TVector{1, 1, 1, 0}, TVector{5, 1, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << zone.x << zone.y << zone.z);
        testsupport::AlertRecorder alerts;
        SetZoneAxisAndRebuild(s, zone);
        s.slicesPerCell = 2; // whole-index axes: the new cell is a true cell of the crystal
        SetCompleteCell(s, true);
        EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(s.zoneAxis.x, zone.x);
        const double tol = s.positionTolerance;
        int pairs = 0;
        for (int i = 0; i < s.atomCount; ++i)
            for (int j = 0; j < i; ++j) {
                const TAtom& p = s.atoms[i];
                const TAtom& q = s.atoms[j];
                pairs += p.atomicNumber == q.atomicNumber && std::fabs(p.x - q.x) < tol &&
                         std::fabs(p.y - q.y) < tol && std::fabs(p.z - q.z) < tol;
            }
        EXPECT_EQ(pairs, 0);
        // As many atoms as the source cells the new cell spans hold.
        const double cells = s.volume / source.volume;
        EXPECT_EQ(s.atomCount, int(std::lround(cells)) * source.atomCount);
    }
}

TEST(UntrustedStructureFiles, OpenDocumentStaysAsItWas)
{
    QTemporaryDir dir;
    const std::unique_ptr<TSimulationDocument> open = OpenEngineFixture(dir, "SrTiO3.at");
    ASSERT_TRUE(open);
    QString error;
    const QByteArray before = open->FormatText(false);
    testsupport::AlertRecorder alerts;
    for (const char* bad : {"xyz_doc/count-3-one-atom-phantom-cu.xyz", "at_doc/thin-cell-c-0.189A.at",
                            "at_doc/min-ZoneAxisCell111-float-cast.at"})
        EXPECT_FALSE(TSimulationDocument::Open(Untrusted(bad), error)) << bad;
    EXPECT_EQ(open->FormatText(false), before);
}

// Oblique cells open with their neighbours found: monoclinic ZrO2 whose gamma the
// fuzzer turned to 0.98 degrees, along [5 9 0] (a zone cell of 1166 atoms, 437 A long
// and about 1 A thin across, whose neighbour search crossed hundreds of cells per
// atom; the file's box then holds 1484), and real Bi2Te3 on its rhombohedral axes (alpha 24.17 degrees) along [1 1 1].
// The crystal's nearest distance is that over every image of every atom written out,
// and for Bi2Te3 that of its sites placed in the cell built here.
TEST(UntrustedStructureFiles, ObliqueCellsOpenWithTheirNearestDistance)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString rhombohedral = dir.filePath(QStringLiteral("Bi2Te3.at"));
    {
        QFile f(rhombohedral);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Bi2Te3 on rhombohedral axes\n1\n"
                "10.473000 10.473000 10.473000 24.170000 24.170000 24.170000\n2.000000 0\n1 1 1\n1 1 0 0 0\n5 2\n"
                "1 Te1 0.000000 0.000000 0.000000 0.500000 1.000000\n"
                "1 Te2 0.209500 0.209500 0.209500 0.500000 1.000000\n"
                "1 Te2 0.790500 0.790500 0.790500 0.500000 1.000000\n"
                "2 Bi1 0.400100 0.400100 0.400100 0.500000 1.000000\n"
                "2 Bi1 0.599900 0.599900 0.599900 0.500000 1.000000\n"
                "CM300 0.6000 20.00 0.2000 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.0000 0.010000 0 0.00 0.010000\n"
                "300.000000\n0.000000 0.000000\n100.000000\nNO\n-600.000000\n2.000000 0.000000\n"
                " 0.000000 0.000000 0.000000 0.000000\nx,y,z\n");
    }
    // Nearest distance between sites (fractional, 3 each) over the images within R cells.
    const auto nearestOverImages = [](const double cell[3][3], const std::vector<double>& frac) {
        constexpr int R = 12;
        double nearest = 1e300;
        const std::size_t n = frac.size() / 3;
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j)
                for (int u = -R; u <= R; ++u)
                    for (int v = -R; v <= R; ++v)
                        for (int w = -R; w <= R; ++w) {
                            const double f[3] = {frac[3 * j] - frac[3 * i] + u, frac[3 * j + 1] - frac[3 * i + 1] + v,
                                                 frac[3 * j + 2] - frac[3 * i + 2] + w};
                            double r[3] = {0, 0, 0};
                            for (int k = 0; k < 3; ++k)
                                for (int m = 0; m < 3; ++m)
                                    r[m] += f[k] * cell[k][m];
                            const double d = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
                            if (d > 1e-6)
                                nearest = std::min(nearest, d);
                        }
        return nearest;
    };
    const double a = 10.473, ca = std::cos(24.17 * M_PI / 180.0), sa = std::sin(24.17 * M_PI / 180.0);
    const double bi2te3Cell[3][3] = {
        {a, 0, 0},
        {a * ca, a * sa, 0},
        {a * ca, a * (ca - ca * ca) / sa, a * std::sqrt(1 - 3 * ca * ca + 2 * ca * ca * ca) / sa}};
    std::vector<double> bi2te3Sites;
    for (double t : {0.0, 0.2095, 0.7905, 0.4001, 0.5999})
        bi2te3Sites.insert(bi2te3Sites.end(), {t, t, t});
    const double bi2te3Nearest = nearestOverImages(bi2te3Cell, bi2te3Sites);
    EXPECT_GT(bi2te3Nearest, 3.0); // Bi-Te, about 3.07 A
    EXPECT_LT(bi2te3Nearest, 3.2);

    struct Case {
        QString path;
        int cellAtoms, specimenAtoms;
        double nearest; // 0: not known beforehand
    };
    for (const Case& c : {Case{Untrusted("at_doc/slow-oblique-zone-cell-gamma-0.98deg.at"), 11, 1484, 0.0},
                          Case{rhombohedral, 5, 5, bi2te3Nearest}}) {
        SCOPED_TRACE(c.path.toStdString());
        testsupport::AlertRecorder alerts;
        QString error;
        const std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(c.path, error);
        ASSERT_TRUE(doc) << error.toStdString();
        TCrystal& crystal = *doc->Crystal();
        const TSpecimen& s = *doc->Specimen();
        ASSERT_EQ(crystal.atomCount, c.cellAtoms);
        EXPECT_EQ(s.atomCount, c.specimenAtoms);
        int partnered = 0;
        for (int i = 0; i < s.atomCount; ++i)
            partnered += s.atoms[i].neighbours[0] >= 0;
        EXPECT_EQ(partnered, s.atomCount);

        crystal.ComputeNeighbourDistances();
        double cell[3][3];
        for (int r = 0; r < 3; ++r)
            for (int m = 0; m < 3; ++m)
                cell[r][m] = crystal.cartesianMatrix[r][m];
        std::vector<double> frac;
        for (int i = 0; i < crystal.atomCount; ++i)
            frac.insert(frac.end(), {crystal.atoms[i].x, crystal.atoms[i].y, crystal.atoms[i].z});
        const double nearest = nearestOverImages(cell, frac);
        // The crystal holds the distance searched, 1 % over.
        EXPECT_NEAR(crystal.shortestDistance, 1.01 * nearest, 1e-5 * nearest);
        if (c.nearest > 0.0)
            EXPECT_NEAR(nearest, c.nearest, 1e-6);
    }
}

} // namespace untrusted_structure_files
