// Damaged structure files, opened as the program opens a document: each is
// refused with a message naming the bad value, or builds its cell with bounded
// work, and a document already open stays as it was. The inputs are kept in
// tests/data/untrusted exactly as a fuzzer found them.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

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
        // Cells too flat for their atoms.
        {"at_doc/thin-cell-alpha-0.53deg.at", "holds 48 atoms in 1.5 cubic Angstrom"},
        {"at_doc/thin-cell-c-0.189A.at", "holds 72 atoms in 0.174 cubic Angstrom"},
        {"at_doc/min-flat-cell-alpha1deg.at", "holds 8 atoms in 2.8 cubic Angstrom"},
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
        {"3.905000 3.905000 3.905000 90", "3.905000 3.905000 0.3 90", "holds 5 atoms in 4.57 cubic Angstrom"},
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

// The normal of (2 -1 -1) in a hexagonal cell is no lattice direction: the
// cell is built along the whole direction of small indices nearest to it.
TEST(UntrustedStructureFiles, LargeHexagonalZoneCellIsBuilt)
{
    struct Case {
        const char* file;
        int atoms;
    };
    for (const Case& c : {Case{"at_doc/hang-FillTransformedCell-hex-hkl-zone.at", 47},
                          Case{"at_doc/probe-timeout-FillTransformedCell.at", 93}}) {
        SCOPED_TRACE(c.file);
        testsupport::AlertRecorder alerts;
        QString error;
        const std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(Untrusted(c.file), error);
        ASSERT_TRUE(doc) << error.toStdString();
        EXPECT_EQ(doc->Specimen()->atomCount, c.atoms);
        EXPECT_GT(doc->Specimen()->volume, 0.0);
    }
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

} // namespace untrusted_structure_files
