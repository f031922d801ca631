/*
 * Tests reading and writing of the .at structure text format. MinimalAt supplies a small valid
 * text whose parts the tests swap, ReadFixture supplies whole files, and AlertRecorder collects
 * the messages raised on failure so that their wording and line number can be checked. Two reading
 * routes are covered: ReadAtFile on a record takes bytes already in memory, while
 * ReadAtDocumentFile takes a path and accepts fewer elements. The round trips send a record
 * through the writer and back and then compare fields.
 */
#include "crystal/model/AtFile.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/TStructureFileRecord.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>

namespace {

// Absolute: __FILE__ is relative to the build folder when compiled through ccache.
QString DataDir() { return QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data"); }

// If the file cannot be opened, the failure is recorded and the read goes on with no data, so the
// parse in the calling test fails as well.
QByteArray ReadFixture(const char* name)
{
    QFile f(DataDir() + QLatin1Char('/') + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// A small valid file; tests replace single lines of it.
QByteArray MinimalAt(const QByteArray& group = "225", const QByteArray& zone = "0 0 1",
                     const QByteArray& atoms = "1 1\n1 Cu 0 0 0 0.5 1.0\n", const QByteArray& ops = "1 1 0\n",
                     const QByteArray& tail = "x,y,z\n")
{
    // The line positions matter to the error tests: title 1, group 2, cell 3, g-max 4, zone 5,
    // operators and slices 6, atom count 7, the one atom 8, microscope 9, voltage 10, thickness
    // 12, the YES/NO option 13, and the first symmetry operator 17. More atom lines push the later
    // ones down.
    return "Quorel Structure File\n" + group + "\n3.6 3.6 3.6 90 90 90\n2.0 0\n" + zone + "\n" + ops + atoms +
           "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\n" + tail;
}

void ExpectSameRecord(const TStructureFileRecord& a, const TStructureFileRecord& b)
{
    EXPECT_EQ(a.spaceGroup, b.spaceGroup);
    EXPECT_EQ(a.hexagonalAxes, b.hexagonalAxes);
    EXPECT_EQ(a.spaceGroupSetting, b.spaceGroupSetting);
    EXPECT_FLOAT_EQ(a.a, b.a);
    EXPECT_FLOAT_EQ(a.b, b.b);
    EXPECT_FLOAT_EQ(a.c, b.c);
    EXPECT_FLOAT_EQ(a.alpha, b.alpha);
    EXPECT_FLOAT_EQ(a.beta, b.beta);
    EXPECT_FLOAT_EQ(a.gamma, b.gamma);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(a.zoneAxis[i], b.zoneAxis[i]);
    EXPECT_EQ(a.numberOfOperators, b.numberOfOperators);
    EXPECT_EQ(a.slicesPerCell, b.slicesPerCell);
    EXPECT_EQ(a.threeDPotential, b.threeDPotential);
    EXPECT_EQ(a.subSlicing, b.subSlicing);
    EXPECT_EQ(a.subSliceOption, b.subSliceOption);
    for (int k = 0; k < a.numberOfOperators; ++k)
        EXPECT_STREQ(a.operators[k], b.operators[k]);
    // The loop indexes both atom arrays, so a differing count has to end the comparison here.
    ASSERT_EQ(a.numberOfAtoms, b.numberOfAtoms);
    for (int i = 0; i < a.numberOfAtoms; ++i) {
        const TAtom& p = a.atoms->atoms[i];
        const TAtom& q = b.atoms->atoms[i];
        EXPECT_EQ(p.element, q.element);
        EXPECT_STREQ(p.label, q.label);
        EXPECT_EQ(p.type, q.type);
        EXPECT_NEAR(p.x, q.x, 1e-6);
        EXPECT_NEAR(p.y, q.y, 1e-6);
        EXPECT_NEAR(p.z, q.z, 1e-6);
        EXPECT_NEAR(p.b, q.b, 1e-6);
        EXPECT_NEAR(p.occupancy, q.occupancy, 1e-6);
        EXPECT_NEAR(p.radius, q.radius, 1e-6);
        // Colour channels run to 65535 in the record but are fractions from 0 to 1 in the file, so
        // the conversion may cost one step.
        EXPECT_NEAR(p.color.green, q.color.green, 1.0);
    }
    EXPECT_STREQ(a.microscopeName, b.microscopeName);
    EXPECT_FLOAT_EQ(a.voltage, b.voltage);
    EXPECT_FLOAT_EQ(a.cs, b.cs);
    EXPECT_FLOAT_EQ(a.thicknessStart, b.thicknessStart);
    EXPECT_FLOAT_EQ(a.focusStart, b.focusStart);
    EXPECT_FLOAT_EQ(a.apertureOuter, b.apertureOuter);
    EXPECT_EQ(a.calculationState, b.calculationState);
    EXPECT_EQ(a.absorptionType, b.absorptionType);
    EXPECT_EQ(a.bounded, b.bounded);
    EXPECT_FLOAT_EQ(a.boxA, b.boxA);
    EXPECT_FLOAT_EQ(a.minimumLensIntensity, b.minimumLensIntensity);
}

class AtFixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(AtFixtures, RoundTripThroughTheWriter)
{
    testsupport::AlertRecorder alerts;
    TStructureFileRecord first(false);
    ASSERT_TRUE(first.ReadAtFile(ReadFixture(GetParam()))) << alerts.Alerts().join('\n').toStdString();
    QTemporaryDir dir;
    // The path is not const because WriteAtFile changes it: the suffix becomes .at, and the second
    // read has to use the changed path.
    QString path = dir.filePath(QStringLiteral("copy.txt"));
    ASSERT_TRUE(WriteAtFile(path, first, first.atoms->atoms, first.numberOfAtoms, first.numberOfAtomTypes, false));
    EXPECT_TRUE(path.endsWith(QLatin1String("copy.at")));   // suffix replaced

    // The copy is read back through the document reader, whereas the original went through
    // ReadAtFile, so both routes must agree on these structures.
    TStructureFileRecord second(false);
    ASSERT_TRUE(ReadAtDocumentFile(path, second)) << alerts.Alerts().join('\n').toStdString();
    ExpectSameRecord(first, second);
    EXPECT_TRUE(alerts.Alerts().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Structures, AtFixtures,
                         ::testing::Values("Si-diamond.at", "Cu-fcc.at", "NaCl.at", "Mg-hcp.at", "ZrO2-monoclinic.at"));

TEST(AtFile, SpaceGroupAndZoneLines)
{
    // The suffix -2 selects the second setting and -h hexagonal axes. Hexagonal zones have four
    // numbers and become (2u+v, u+2v, w), with w the third number: 2 -1 -1 0 gives 2*2-1 = 3, 2-2
    // = 0 and -1. Group 0 is read as 1, and a zone of zeros as [001].
    struct Case {
        QByteArray group, zone;
        int number;
        bool hex, setting;
        double u, v, w;
    } cases[] = {
        {"225-2", "0 0 1", 225, false, true, 0, 0, 1},
        {"167-h", "1 0 1 -1", 167, true, false, 2, 1, 1},
        {"194-h", "2 -1 -1 0", 194, true, false, 3, 0, -1},
        {"0", "0 0 0", 1, false, false, 0, 0, 1},
        {"62", "2 4 6", 62, false, false, 2, 4, 6},
    };
    for (const auto& c : cases) {
        TStructureFileRecord rec(false);
        ASSERT_TRUE(rec.ReadAtFile(MinimalAt(c.group, c.zone))) << c.group.constData();
        EXPECT_EQ(rec.spaceGroup, c.number);
        EXPECT_EQ(rec.hexagonalAxes, c.hex);
        EXPECT_EQ(rec.spaceGroupSetting, c.setting);
        EXPECT_DOUBLE_EQ(rec.zoneAxis[0], c.u);
        EXPECT_DOUBLE_EQ(rec.zoneAxis[1], c.v);
        EXPECT_DOUBLE_EQ(rec.zoneAxis[2], c.w);
    }
}

TEST(AtFile, AtomLines)
{
    // After the number and the symbol with its label come x, y, z, then optionally B, occupancy,
    // three colour fractions and a radius. The lines stop at different points to show which
    // default fills each gap.
    const QByteArray atoms = "5 4\n"
                             "1 Si12 0.1 0.2 0.3 0.7 0.9 1 0 0 1.25\n"
                             "2 CA1 0.2 0.2 0.2\n"
                             "3 O 0.3 0.3 0.3 0.4 0.8 0 1 0\n"
                             "4 Zn 0.4 0.4 0.4 0.3 -1\n"
                             "5 Cu1234567 0.5 0.5 0.5 0.2 1.0\n";
    // This fills a table that the reader consults by itself, so it has to run before ReadAtFile.
    // The numbers are a radius and three colour fractions for calcium, which the CA1 line picks up
    // despite its capitals.
    LoadCovalentRadiiFromText("Ca     1.09       0.10000   0.20000   0.30000\n");
    TStructureFileRecord rec(false);
    ASSERT_TRUE(rec.ReadAtFile(MinimalAt("1", "0 0 1", atoms)));
    ASSERT_EQ(rec.numberOfAtoms, 4);   // the negative occupancy is consumed, not stored
    const TAtom* a = rec.atoms->atoms;
    EXPECT_STREQ(a[0].element, "Si");
    EXPECT_STREQ(a[0].label, "12");
    // The colour fraction 1 maps to the full 16-bit value.
    EXPECT_EQ(a[0].color.red, 65535);
    EXPECT_NEAR(a[0].radius, 1.25, 1e-6);
    // Five values: B, occupancy from the line before, radius and colour of calcium.
    EXPECT_EQ(a[1].atomicNumber, 20);
    EXPECT_DOUBLE_EQ(a[1].b, 0.7);
    EXPECT_DOUBLE_EQ(a[1].occupancy, 0.9);
    EXPECT_NEAR(a[1].radius, 1.09, 1e-6);
    EXPECT_EQ(a[1].color.green, std::uint16_t(0.2 * 65535));
    EXPECT_STREQ(a[2].label, "");
    EXPECT_EQ(a[2].color.green, 65535);
    EXPECT_NEAR(a[2].radius, TAtom().radius, 1e-6);   // eight values keep the default radius
    EXPECT_STREQ(a[3].label, "12345");                  // a long label is cut to 5
}

TEST(AtFile, DuplicatesAtZeroHeightDependOnTheReader)
{
    const QByteArray two0 = "2 1\n1 O 0.5 0.5 0 0.5 1\n1 O 0.5 0.5 0 0.5 1\n";
    const QByteArray two25 = "2 1\n1 O 0.5 0.5 0.25 0.5 1\n1 O 0.5 0.5 0.25 0.5 1\n";
    // One record serves all three parses, so each parse must replace the atoms of the one before.
    // The Record reader drops a repeated atom at z = 0 but keeps it at z = 0.25, while the
    // Document reader keeps it even at z = 0.
    TStructureFileRecord rec(false);
    ASSERT_TRUE(ParseAtText(MinimalAt("1", "0 0 1", two0), rec, TAtReaderKind::Record));
    EXPECT_EQ(rec.numberOfAtoms, 1);
    ASSERT_TRUE(ParseAtText(MinimalAt("1", "0 0 1", two0), rec, TAtReaderKind::Document));
    EXPECT_EQ(rec.numberOfAtoms, 2);
    ASSERT_TRUE(ParseAtText(MinimalAt("1", "0 0 1", two25), rec, TAtReaderKind::Record));
    EXPECT_EQ(rec.numberOfAtoms, 2);
}

TEST(AtFile, OptionalLinesAndRanges)
{
    TStructureFileRecord rec(false);
    // The minimal text ends after its one symmetry operator, so the values below are what the
    // reader sets when the optional lines are absent.
    ASSERT_TRUE(rec.ReadAtFile(MinimalAt()));
    EXPECT_EQ(rec.calculationState, 1);
    EXPECT_EQ(rec.absorptionType, 1);
    EXPECT_EQ(rec.bounded, 0);
    EXPECT_FLOAT_EQ(rec.minimumLensIntensity, 8.0f);
    EXPECT_FLOAT_EQ(rec.thicknessStart, 100.0f);
    // A single thickness sets both start and end; the three-value form further down sets start,
    // end and increment.
    EXPECT_FLOAT_EQ(rec.thicknessEnd, 100.0f);

    // The lines after the operator are, in order, the calculation state, vibration, absorption,
    // the bounding box and the minimum lens intensity. The box line holds a flag, nine matrix
    // values, the fixed-box flag and five more numbers, the last of which is boxRotationY.
    QByteArray text = MinimalAt("225", "0 0 1", "1 1\n1 Cu 0 0 0 0.5 1.0\n", "1 1 0\n",
                                "x,y,z\n15\n2.5\n2 12.5 1\n1 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9 1 5 6 7 8 9\n20\n");
    // YES must be followed by a beam count and that many lines of indices, so the replacement
    // inserts all of them at once.
    text.replace("\n100\nNO\n", "\n50,200,10\nyes\n2\n1 1 1\n2 0 0\n");
    ASSERT_TRUE(rec.ReadAtFile(text));
    EXPECT_FLOAT_EQ(rec.thicknessStart, 50);
    EXPECT_FLOAT_EQ(rec.thicknessEnd, 200);
    EXPECT_FLOAT_EQ(rec.thicknessIncrement, 10);
    EXPECT_TRUE(rec.storeAmplitudes);
    ASSERT_EQ(rec.numberOfAmplitudeBeams, 2);
    EXPECT_EQ(rec.beamH[1], 2);
    EXPECT_EQ(rec.calculationState, 31);   // 15 is read as 31
    EXPECT_FLOAT_EQ(rec.vibrationB, 2.5f);
    // The vibration line gives just one number, and the angle falls back to 0.
    EXPECT_FLOAT_EQ(rec.vibrationAngle, 0);
    EXPECT_EQ(rec.absorptionType, 2);
    EXPECT_FLOAT_EQ(rec.absorptionPercentage, 12.5f);
    EXPECT_TRUE(rec.lenzModel);
    EXPECT_EQ(rec.bounded, 1);
    EXPECT_DOUBLE_EQ(rec.boundingMatrix[2][2], 0.9);
    EXPECT_TRUE(rec.fixedBoundingBox);
    EXPECT_FLOAT_EQ(rec.boxRotationY, 9);
    EXPECT_FLOAT_EQ(rec.minimumLensIntensity, 8.0f);   // 20 is out of range
}

TEST(AtFile, SlicingAndMicroscopeNameSurviveARoundTrip)
{
    TStructureFileRecord rec(false);
    ASSERT_TRUE(rec.ReadAtFile(MinimalAt()));
    rec.subSliceOption = 3;   // one slice per cell
    rec.SetMicroscopeName("Titan 80-300");
    rec.numberOfArms = 2;
    rec.armsOn = 1;
    // The option has to come back as a sub-slice option and not as the 3D flag. The microscope
    // name holds a blank, which would split it into two values if the writer did not protect it.
    const QByteArray text = FormatAtText(rec, rec.atoms->atoms, 1, 1, false);
    TStructureFileRecord back(false);
    ASSERT_TRUE(back.ReadAtFile(text));
    EXPECT_EQ(back.threeDPotential, 0);
    EXPECT_EQ(back.subSliceOption, 3);
    EXPECT_STREQ(back.microscopeName, "Titan 80-300");
    EXPECT_EQ(back.numberOfArms, 2);
    EXPECT_EQ(back.armsOn, 1);
    EXPECT_FLOAT_EQ(back.voltage, 300);   // no value shifted by the blank in the name

    // An old three-value slicing line still means the 3D flag.
    TStructureFileRecord old(false);
    ASSERT_TRUE(old.ReadAtFile(MinimalAt("225", "0 0 1", "1 1\n1 Cu 0 0 0 0.5 1.0\n", "1 1 3\n")));
    EXPECT_EQ(old.threeDPotential, 3);
    EXPECT_EQ(old.subSliceOption, 0);
}

TEST(AtFile, ExpandedFormWritesP1)
{
    TStructureFileRecord rec(false);
    ASSERT_TRUE(rec.ReadAtFile(ReadFixture("ZrO2-monoclinic.at")));
    // The atoms passed to the writer replace those of the record. Its monoclinic group and
    // operators must not reach the output either, because the expanded list already holds the
    // whole cell.
    TAtomArray cell(2);
    cell.atoms[1].SetElement(8);
    const QByteArray text = FormatAtText(rec, cell.atoms, 2, 2, true);
    // The expanded form puts the title in quotes, and the reader has to accept it with or without
    // them.
    EXPECT_TRUE(text.startsWith("\"Quorel Structure File\"\n1\n"));
    EXPECT_TRUE(text.contains("\n1 1 0\n2 2\n"));
    EXPECT_TRUE(text.contains("\"CM300\""));
    TStructureFileRecord back(false);
    ASSERT_TRUE(back.ReadAtFile(text));
    EXPECT_EQ(back.spaceGroup, 1);
    EXPECT_EQ(back.numberOfOperators, 1);
    EXPECT_EQ(back.numberOfAtoms, 2);
    EXPECT_STREQ(back.microscopeName, "CM300");   // quotes do not pile up
    EXPECT_EQ(back.calculationState, 1);
}

// The message is a fragment that the alert must contain, and line is the number at its end,
// counted from 1.
struct BadCase {
    const char* what;
    QByteArray text;
    const char* message;
    int line;
};

TEST(AtFile, MalformedFilesNameTheLine)
{
    const QByteArray good = MinimalAt();
    auto cut = [&](int lines) {
        qsizetype pos = 0;
        for (int i = 0; i < lines; ++i)
            pos = good.indexOf('\n', pos) + 1;
        return good.left(pos);
    };
    QByteArray longOp(80, 'x');
    const BadCase cases[] = {
        {"empty", "", "Error reading the title line", 1},
        {"title only", cut(1), "Error reading the space group number", 2},
        {"group 231", MinimalAt("231"), "Error interpreting the spacegroup number", 2},
        {"after cell", cut(3), "Error reading g-max", 4},
        {"bad cell", QByteArray(good).replace("3.6 3.6 3.6", "3.6 0 3.6"), "Error reading a,b,c,alpha,beta,gamma", 3},
        {"short zone", MinimalAt("225", "0 1"), "Error reading the zone axis", 5},
        {"hex zone", MinimalAt("194-h", "0 0 1"), "Error reading the zone axis", 5},
        {"one slicing value", MinimalAt("225", "0 0 1", "1 1\n1 Cu 0 0 0\n", "1\n"),
         "Error reading number of symmetry operators and number of slices", 6},
        {"201 operators", MinimalAt("225", "0 0 1", "1 1\n1 Cu 0 0 0\n", "201 1\n"), "symmetry operators", 6},
        {"70000 operators", MinimalAt("225", "0 0 1", "1 1\n1 Cu 0 0 0\n", "70000 1\n"), "symmetry operators", 6},
        {"no atoms", MinimalAt("225", "0 0 1", "0 1\n"), "The file contains no atoms", 7},
        {"huge count", MinimalAt("225", "0 0 1", "2000000000 1\n1 Cu 0 0 0\n"),
         "Too many atoms in the structure Unable to allocate memory", 7},
        {"negative count", MinimalAt("225", "0 0 1", "-4 1\n1 Cu 0 0 0\n"),
         "Too many atoms in the structure Unable to allocate memory", 7},
        {"bad coordinate", MinimalAt("225", "0 0 1", "1 1\n1 Cu 0 zero 0\n"), "Error reading atom coordinates for atom # 1", 8},
        {"unknown element", MinimalAt("225", "0 0 1", "1 1\n1 Xx1 0 0 0\n"),
         "Unsupported atomic element number: -1 from atomic symbol Xx1 for atom number 1", 8},
        {"ends after the atoms", cut(7) + "1 Cu 0 0 0\n", "Error reading the microscope information", 9},
        {"bad voltage", QByteArray(good).replace("\n300\n", "\nkV\n"), "Error reading the voltage", 10},
        {"missing operator", MinimalAt("225", "0 0 1", "1 1\n1 Cu 0 0 0\n", "2 1 0\n"), "Error reading symmetry operator # 2", 18},
        {"long operator", MinimalAt("225", "0 0 1", "1 1\n1 Cu 0 0 0\n", "1 1 0\n", longOp + "\n"), "longer than 63", 17},
        {"huge beam count", QByteArray(good).replace("\nNO\n", "\nYES\n999999\n"), "Error reading the Pendellosung Option Indices", 14},
    };
    for (const auto& c : cases) {
        // A fresh recorder for each case makes the check for exactly one alert hold for that case
        // alone.
        testsupport::AlertRecorder alerts;
        TStructureFileRecord rec(false);
        EXPECT_FALSE(rec.ReadAtFile(c.text)) << c.what;
        EXPECT_FALSE(rec.readOk) << c.what;
        ASSERT_EQ(alerts.Alerts().size(), 1) << c.what;
        const QString alert = alerts.Alerts().first();
        EXPECT_TRUE(alert.contains(QLatin1String(c.message))) << c.what << ": " << alert.toStdString();
        EXPECT_TRUE(alert.endsWith(QStringLiteral("(line %1)").arg(c.line))) << c.what << ": " << alert.toStdString();
    }
}

TEST(AtFile, DocumentReaderRules)
{
    testsupport::AlertRecorder alerts;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("np.at"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(MinimalAt("1", "0 0 1", "1 1\n1 Np 0 0 0\n") + char(0xFF) + "garbage");
    // Closing flushes the text to disk before the reader opens the same path.
    f.close();
    TStructureFileRecord rec(false);
    EXPECT_FALSE(ReadAtDocumentFile(path, rec));   // the document accepts Z 1..92 only
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String("Unsupported atomic element number: 93")));
    TStructureFileRecord shown(false);
    // The same atom line is accepted by the record's own reader, so the limit of 92 belongs to the
    // document route.
    EXPECT_TRUE(shown.ReadAtFile(MinimalAt("1", "0 0 1", "1 1\n1 Np 0 0 0\n")));

    // Without this the alert about element 93 would still be first in the list when the next check
    // reads entry 0.
    alerts.Clear();
    EXPECT_FALSE(ReadAtDocumentFile(dir.filePath(QStringLiteral("missing.at")), rec));
    // The message carries the file name without its folder.
    EXPECT_EQ(alerts.Alerts().value(0), QStringLiteral("Error opening the file missing.at"));
}

TEST(AtFile, FailedWritesAreReportedAndKeepTheOldFile)
{
    testsupport::AlertRecorder alerts;
    TStructureFileRecord rec(false);
    ASSERT_TRUE(rec.ReadAtFile(MinimalAt()));
    QTemporaryDir dir;
    QString missing = dir.filePath(QStringLiteral("no/such/folder/x.at"));
    EXPECT_FALSE(WriteAtFile(missing, rec, rec.atoms->atoms, 1, 1, false));
    EXPECT_EQ(alerts.Alerts().value(0), QStringLiteral("Error opening the file x.at"));

    alerts.Clear();
    QString locked = dir.filePath(QStringLiteral("locked.at"));
    {
        // The inner scope closes the file, and so writes "old" to disk, before the permissions are
        // taken away.
        QFile f(locked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    // A user such as root can write in spite of the permission bits, so the refusal could not be
    // provoked and the rest is skipped.
    if (QFileInfo(locked).isWritable())
        GTEST_SKIP() << "permission bits do not bind this user";
    EXPECT_FALSE(WriteAtFile(locked, rec, rec.atoms->atoms, 1, 1, false));
    EXPECT_TRUE(alerts.Alerts().value(0).startsWith(QStringLiteral("You do not have the permission to modify existing file ")));
    QFile f(locked);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refusal must come before the file is opened for writing, since opening would already
    // have emptied it.
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

} // namespace
