/*
 * These tests feed small structure texts, kept in the code or in temporary folders, through the
 * xyz and layered-structure readers, and check the cell, atoms, layers and alerts that come out.
 * The writers are covered by a round trip and by targets that must be refused. Most cases follow
 * one path: a text is built, written by WriteText or handed straight to the record's constructor,
 * read into a TStructureFileRecord, and compared. An AlertRecorder has to exist before the call
 * whose alerts are checked. The last test runs the line reader on its own.
 */
#include "core/numerics/Random.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/LayFile.h"
#include "crystal/model/StructureText.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/model/XyzFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Returns the full path inside the temporary folder, so the folder object must outlive every use
// of it. A second call with the same name replaces the earlier text, which the loops below rely
// on. The file is closed when the local QFile goes out of scope, so the data is on disk before the
// importer opens it.
QString WriteText(const QTemporaryDir& dir, const char* name, const QByteArray& text)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
}

TEST(XyzFile, BoxCellIsTheExtentPlusFourAngstrom)
{
    // Only x varies, from 0 to 10, so a is 10 + 4 = 14, while b and c have no extent and keep just
    // the 4 of padding.
    TStructureFileRecord rec(QByteArray("3\ncomment\nC 0 0 0\nC 5 0 0\nC 10 0 0\n"), 1);
    ASSERT_TRUE(rec.readOk);
    EXPECT_FLOAT_EQ(rec.a, 14.0f);
    EXPECT_FLOAT_EQ(rec.b, 4.0f);
    EXPECT_FLOAT_EQ(rec.c, 4.0f);
    EXPECT_FLOAT_EQ(rec.gamma, 90.0f);
    EXPECT_EQ(rec.spaceGroup, 1);
    ASSERT_EQ(rec.numberOfAtoms, 3);
    // The padding is split evenly, 2 on each side, and coordinates are stored as fractions: (0 +
    // 2) / 14 = 1/7 and (10 + 2) / 14 = 6/7. In y and z every atom lies at 2 / 4 = 0.5.
    EXPECT_NEAR(rec.atoms->atoms[0].x, 1.0 / 7, 1e-12);
    EXPECT_NEAR(rec.atoms->atoms[2].x, 6.0 / 7, 1e-12);
    EXPECT_DOUBLE_EQ(rec.atoms->atoms[1].y, 0.5);
    EXPECT_DOUBLE_EQ(rec.atoms->atoms[1].z, 0.5);
}

TEST(XyzFile, RecordImporterNamesAndMissingComment)
{
    // The comment line may be left out (or be empty, which is skipped).
    for (const QByteArray text : {QByteArray("2\nCu1 0 0 0\nO 1 1 1\n"), QByteArray("2\n\nCu1 0 0 0\nO 1 1 1\n")}) {
        TStructureFileRecord rec(text, 1);
        ASSERT_TRUE(rec.readOk);
        ASSERT_EQ(rec.numberOfAtoms, 2);
        EXPECT_EQ(rec.numberOfAtomTypes, 2);
        // The copper atom is looked up by atomic number, so the test does not depend on the order
        // in which the record keeps its atoms.
        const TAtom& cu = rec.atoms->atoms[0].atomicNumber == 29 ? rec.atoms->atoms[0] : rec.atoms->atoms[1];
        // The name Cu1 is divided into the element and the rest, which becomes the label.
        EXPECT_STREQ(cu.element, "Cu");
        EXPECT_STREQ(cu.label, "1");
        EXPECT_DOUBLE_EQ(cu.b, 0.5);
    }
}

TEST(XyzFile, RecordImporterFailures)
{
    struct Case {
        QByteArray text;
        const char* message;
    } cases[] = {
        {"", "Error reading number of atoms (line 1)"},
        {"3\n", "Error reading the File. EOF found (line 2)"},
        {"0\nc\nC 0 0 0\n", "The file contains no atoms (line 1)"},
        {"-3\nc\nC 0 0 0\n", "Error reading number of atoms (line 1)"},
        {"900000000\nc\nC 0 0 0\n", "Too many atoms in the structure Unable to allocate memory (line 1)"},
        {"2\nc\nC 0 0 0\nC 1 x 0\n", "Error reading atom coordinates for atom # 2 (line 4)"},
        {"3\nc\nC 0 0 0\nC 1 1 0\n", "Found only 2 of 3 atoms: line 1 counts atoms the file does not hold (line 1)"},
        {"1\nc\nQq 0 0 0\n", "from atomic symbol Qq for atom number 1 (line 3)"},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the count of alerts at exactly one, so a failure that
        // is reported twice also fails the test.
        testsupport::AlertRecorder alerts;
        TStructureFileRecord rec(c.text, 1);
        EXPECT_FALSE(rec.readOk) << c.text.constData();
        ASSERT_EQ(alerts.Alerts().size(), 1) << c.text.constData();
        // Only the end is compared, which leaves any leading text of the alert unchecked.
        EXPECT_TRUE(alerts.Alerts().first().endsWith(QLatin1String(c.message))) << alerts.Alerts().first().toStdString();
    }
}

// The document importer differs from the record constructor in details checked here: it takes a
// colour after the coordinates, and it leaves the label of Cu1 empty where the other importer
// stores "1".
TEST(XyzFile, DocumentImporter)
{
    QTemporaryDir dir;
    testsupport::AlertRecorder alerts;
    {
        TStructureFileRecord rec(false);
        // The first atom carries the colour 1 0 0, and a line of blanks stands between the atoms;
        // it must not count as one of the three.
        const QString path = WriteText(dir, "o.xyz", "3\ncomment\nO 0 0 0 1 0 0\n   \nCu1 0 0 10\nO 0 10 0\n");
        ASSERT_TRUE(ReadXyzDocumentFile(path, rec));
        EXPECT_TRUE(alerts.Alerts().isEmpty());
        ASSERT_EQ(rec.numberOfAtoms, 3);
        ASSERT_EQ(rec.atoms->count, 3);
        int red = 0, copper = 0;
        for (int i = 0; i < 3; ++i) {
            const TAtom& t = rec.atoms->atoms[i];
            // Colour components from 0 to 1 become 0 to 65535. The other oxygen has no colour in
            // the file and must not match, so exactly one atom is found.
            if (t.atomicNumber == 8 && t.color.red == 65535 && t.color.green == 0) {
                ++red;
                EXPECT_NEAR(t.radius, TAtom().radius, 1e-9);   // coloured atoms keep the default radius
            }
            // Copper is at z = 10 in a cell of 10 + 4 = 14, so its fraction is 12 / 14, about
            // 0.86.
            if (t.atomicNumber == 29 && t.z > 0.5) {
                ++copper;
                EXPECT_STREQ(t.label, "");
            }
        }
        EXPECT_EQ(red, 1);
        EXPECT_EQ(copper, 1);
        EXPECT_FLOAT_EQ(rec.c, 14.0f);
    }
    // A count beyond the atoms present is refused: the missing atoms are not made up.
    {
        // The recorder is shared by the whole test, so it is emptied before each import; otherwise
        // value(0) would return the alert of an earlier one.
        alerts.Clear();
        TStructureFileRecord rec(false);
        const QString path = WriteText(dir, "short.xyz", "4\ncomment\nO 0 0 0\nCu1 0 0 10\nO 0 10 0\n");
        EXPECT_FALSE(ReadXyzDocumentFile(path, rec));
        EXPECT_TRUE(alerts.Alerts().value(0).startsWith(QStringLiteral("Found only 3 of 4 atoms")))
            << alerts.Alerts().value(0).toStdString();
    }
    // Zero, negative, too large and unreadable counts all give the same message here, unlike the
    // record constructor, which has separate messages for zero and for too many atoms.
    for (const char* count : {"0", "-3", "20000000", "many"}) {
        alerts.Clear();
        TStructureFileRecord rec(false);
        const QString path = WriteText(dir, "bad.xyz", QByteArray(count) + "\nc\nO 0 0 0\n");
        EXPECT_FALSE(ReadXyzDocumentFile(path, rec)) << count;
        EXPECT_TRUE(alerts.Alerts().value(0).startsWith(QStringLiteral("Error reading the number of atoms in the file")));
    }
}

QByteArray LayText(const QByteArray& title, const QByteArray& layers, const QByteArray& counts,
                   const QByteArray& stacking)
{
    return title + "\n1\n10 10 5 90 90 90\n2.0\n1 1 0\n" + counts + "\n" + layers + stacking +
           "CM300 0.6 20 0.2\n200\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\n1\n0 0 0\n1\n8\n";
}

// A file that cannot be created (its folder does not exist) gives each writer's
// own alert with the file's name, and nothing is written.
TEST(StructureFileWriters, AFileThatCannotBeCreatedIsNamedInTheAlert)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("missing"));
    testsupport::AlertRecorder alerts;
    TStructureFileRecord layered(true), plain(false);
    // The paths are not const because the writer may change the name it is given, as the round
    // trip below shows with stack.txt.
    QString layPath = folder + QStringLiteral("/stack.lay"), atPath = folder + QStringLiteral("/cell.at");
    EXPECT_FALSE(WriteLayFile(layPath, layered));
    EXPECT_FALSE(WriteAtFile(atPath, plain, plain.atoms->atoms, plain.numberOfAtoms, 1, false));
    // The list compares content and order, so each writer must raise one alert, with the file name
    // but without its folder.
    EXPECT_EQ(alerts.Alerts(), (QStringList{"Error opening or creating the file stack.lay",
                                            "Error opening the file cell.at"}));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// None of the three layer files is created, so the round trip also shows that neither writer nor
// reader needs a layer file to exist.
TEST(LayFile, WrittenFileReadsBack)
{
    QTemporaryDir dir, elsewhere;
    TStructureFileRecord rec(true);
    rec.a = 7.5f;
    rec.gamma = 120.0f;
    rec.voltage = 200.0f;
    // Two layers beside the file, one in a folder of its own with a Latin-1 name.
    const QByteArray names[3] = {QDir(dir.path()).filePath(QStringLiteral("slab 0.pout")).toLatin1(),
                                 QDir(dir.path()).filePath(QStringLiteral("sub/slab 1.pout")).toLatin1(),
                                 QDir(elsewhere.path()).filePath(QStringLiteral("slab\u00e9 2.pout")).toLatin1()};
    for (int i = 0; i < 3; ++i) {
        TLayer layer;
        layer.name = names[i];
        layer.thickness = 1.5f + float(i);
        layer.color = TRGBAColor{0.25f, 0.5f, 0.75f, 1.0f};
        rec.layers->layers.push_back(layer);
    }
    // Entries are layer numbers counted from 1, so this runs 1, 2, 3, 1 and so on. With 65 entries
    // the list fills two lines of 30 and leaves 5 for a third.
    for (int i = 0; i < 65; ++i)
        rec.layers->stacking.push_back(1 + i % 3);
    QString path = dir.filePath(QStringLiteral("stack.txt"));
    ASSERT_TRUE(WriteLayFile(path, rec));
    // The writer replaced the .txt suffix and handed the new name back through its argument; the
    // reading below depends on that.
    EXPECT_TRUE(path.endsWith(QLatin1String("stack.lay")));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_EQ(lines[0], QByteArray("Quorel Layered Structure File"));
    // Layers inside the folder of the file, subfolders included, are written relative to it, while
    // the third keeps its full path. Reading must turn them all back into the full names.
    EXPECT_TRUE(lines[6].contains("\"slab 0.pout\"")) << lines[6].constData();
    EXPECT_TRUE(lines[7].contains("\"sub/slab 1.pout\"")) << lines[7].constData();
    EXPECT_TRUE(lines[8].contains("\"" + names[2] + "\"")) << lines[8].constData();
    EXPECT_EQ(lines[9].count(' '), 30);   // 30 numbers on the first stacking line
    EXPECT_EQ(lines[11].count(' '), 5);

    // The record starts as not layered, so the flag checked below can only come from the reader.
    TStructureFileRecord back(false);
    ASSERT_TRUE(ReadLayFile(path, back));
    EXPECT_TRUE(back.layered);
    ASSERT_EQ(back.layers->layers.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.layers->layers[size_t(i)].name, names[i]);
    EXPECT_FLOAT_EQ(back.layers->layers[1].thickness, 2.5f);
    EXPECT_FLOAT_EQ(back.layers->layers[0].color.blue, 0.75f);
    EXPECT_EQ(back.layers->stacking, rec.layers->stacking);
    EXPECT_STREQ(back.microscopeName, "CM300");   // the quotes are not kept
    EXPECT_FLOAT_EQ(back.voltage, 200.0f);
    EXPECT_FLOAT_EQ(back.a, 7.5f);
    EXPECT_FLOAT_EQ(back.gamma, 120.0f);

    // A layer that names a folder is no file: nothing is written.
    testsupport::AlertRecorder alerts;
    // This folder does exist, which is what separates it from the missing layer files accepted
    // above.
    rec.layers->layers[1].name = elsewhere.path().toLatin1();
    QString refused = dir.filePath(QStringLiteral("refused.lay"));
    EXPECT_FALSE(WriteLayFile(refused, rec));
    EXPECT_FALSE(QFileInfo::exists(refused));
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String("is not a file"))) << alerts.Alerts().first().toStdString();
}

// With the "MacQuorel" title, names stand without quotes and get .pout appended unless they
// already end in it, in any case of letters: slab2.POUT stays as it is.
TEST(LayFile, GratingLayoutNamesStayInTheFolder)
{
    QTemporaryDir dir;
    const QString path = WriteText(dir, "stack.lay",
                                   LayText("MacQuorel layers", "2.0 slab1 0 0\n2.0 slab2.POUT 0 0\n2.0 sub/slab3 0 0\n",
                                           "3 0", ""));
    TStructureFileRecord rec(false);
    ASSERT_TRUE(ReadLayFile(path, rec));
    const QString folder = QFileInfo(path).absolutePath();
    ASSERT_EQ(rec.layers->layers.size(), 3u);
    EXPECT_EQ(QString::fromLatin1(rec.layers->layers[0].name), folder + "/slab1.pout");
    EXPECT_EQ(QString::fromLatin1(rec.layers->layers[1].name), folder + "/slab2.POUT");
    EXPECT_EQ(QString::fromLatin1(rec.layers->layers[2].name), folder + "/sub/slab3.pout");
    // The second count is 0, so no stacking lines are read. The voltage checked next shows that
    // the reader still finds its place in the lines after the layers.
    EXPECT_TRUE(rec.layers->stacking.empty());
    EXPECT_FLOAT_EQ(rec.voltage, 200.0f);
}

// A layer's colour starts as three draws of Ran1 (red, green, blue), layer by
// layer; colours in the file replace them.
TEST(LayFile, LayerColoursStartAsRan1Draws)
{
    QTemporaryDir dir;
    SeedRan1(4242);
    // Three layers take nine draws, and the tenth shows where the sequence has to continue after
    // an import.
    double draws[10];
    for (double& d : draws)
        d = Ran1();
    struct Case {
        QByteArray text;
        bool coloured;
    } cases[] = {{LayText("MacQuorel layers", "2.0 slab1 0 0\n2.0 slab2 0 0\n2.0 slab3 0 0\n", "3 0", ""), false},
                 {LayText("Quorel", "2.0 \"a\" 0.1 0.2 0.3\n2.0 \"b\" 1 0 0\n2.0 \"c\" 0 1 0\n", "3 0", ""), true}};
    for (const Case& c : cases) {
        TStructureFileRecord rec(false);
        const QString path = WriteText(dir, "colours.lay", c.text);
        // The same seed is set again right before reading, since the draws above and the case
        // before have moved the generator on.
        SeedRan1(4242);
        ASSERT_TRUE(ReadLayFile(path, rec));
        ASSERT_EQ(rec.layers->layers.size(), 3u);
        if (c.coloured) {
            EXPECT_FLOAT_EQ(rec.layers->layers[0].color.green, 0.2f);
            EXPECT_FLOAT_EQ(rec.layers->layers[2].color.red, 0.0f);
            // The draws were made all the same: the next Ran1 value is the tenth.
            EXPECT_EQ(Ran1(), draws[9]);
            // The coloured case ends here, because its layers no longer hold the drawn values.
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            const TRGBAColor& colour = rec.layers->layers[std::size_t(k)].color;
            // Layer k starts at draw 3k, so layer 2 uses draws 6, 7 and 8. The comparison is exact
            // after the same narrowing to float.
            EXPECT_EQ(colour.red, float(draws[3 * k])) << k;
            EXPECT_EQ(colour.green, float(draws[3 * k + 1])) << k;
            EXPECT_EQ(colour.blue, float(draws[3 * k + 2])) << k;
        }
    }
}

// Layers are files the document reads: a name may point anywhere, also out of the folder.
TEST(LayFile, NamesOutsideTheFolderAreReadAsPaths)
{
    QTemporaryDir dir;
    // The expected names are built from the absolute folder, as the reader stores full paths with
    // the ".." steps resolved: "a/../../b.pout" goes down one level and up two, ending in the
    // parent folder.
    const QString folder = QFileInfo(dir.path()).absoluteFilePath();
    const QString parent = QFileInfo(folder).absolutePath();
    struct Case {
        QByteArray text;
        QString name;
    } cases[] = {
        {LayText("MacQuorel", "2.0 ../../other/slab 0 0\n", "1 1", "1\n"),
         QDir::cleanPath(folder + "/../../other/slab.pout")},
        {LayText("MacQuorel", "2.0 /data/layers/slab 0 0\n", "1 1", "1\n"), "/data/layers/slab.pout"},
        {LayText("Quorel", "2.0 \"a/../../b.pout\" 1 1 1\n", "1 1", "1\n"), parent + "/b.pout"},
        {LayText("Quorel", "2.0 \"/data/my layers/b.pout\" 1 1 1\n", "1 1", "1\n"), "/data/my layers/b.pout"},
    };
    for (const auto& c : cases) {
        testsupport::AlertRecorder alerts;
        TStructureFileRecord rec(false);
        const QString path = WriteText(dir, "far.lay", c.text);
        ASSERT_TRUE(ReadLayFile(path, rec)) << alerts.Alerts().join('\n').toStdString();
        ASSERT_EQ(rec.layers->layers.size(), 1u);
        EXPECT_EQ(QString::fromLatin1(rec.layers->layers[0].name), c.name);
    }
}

TEST(LayFile, RefusesNamesThatAreNoFilesAndBadStacking)
{
    QTemporaryDir dir;
    // The folder has to exist for the first case, because a name with nothing behind it would be
    // accepted as a layer file.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    struct Case {
        QByteArray text;
        const char* message;
    } cases[] = {
        {LayText("Quorel", "2.0 \"folder\" 1 1 1\n", "1 1", "1\n"), "\"folder\" is not a file"},
        {LayText("Quorel", "2.0 \"\" 1 1 1\n", "1 1", "1\n"), "is not a file"},
        {LayText("Quorel", "2.0 \"a\" 1 1 1\n", "1 2", "1 2\n"), "outside 1 to 1"},
        {LayText("Quorel", "2.0 \"a\" 1 1 1\n", "1 99999999", "1\n"), "Error reading the number of phase gratings"},
        {LayText("Quorel", "2.0\n", "1 1", "1\n"), "Error reading the slicethicknesses or the names of the layers (line 7)"},
        {LayText("Quorel", "2.0 \"a\" 1 1 1\n", "1 1", "1\n").replace("1 1 0\n", "1 1\n"), "Error reading the zone axis (line 5)"},
    };
    for (const auto& c : cases) {
        testsupport::AlertRecorder alerts;
        TStructureFileRecord rec(false);
        const QString path = WriteText(dir, "bad.lay", c.text);
        EXPECT_FALSE(ReadLayFile(path, rec)) << c.text.constData();
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts().first().contains(QLatin1String(c.message))) << alerts.Alerts().first().toStdString();
    }
}

// Three stacking entries are announced: two stand on the first line and the third shares its line
// with the microscope data. The reader must stop after the third number and take the rest of that
// line as the microscope.
TEST(LayFile, MicroscopeLineMayFollowTheStackingOnItsLine)
{
    QTemporaryDir dir;
    QByteArray text = LayText("Quorel", "2.0 \"a\" 1 0 0\n2.0 \"b c\" 0 1 0\n", "2 3", "1 2\n1 CM300 0.6 20 0.2\n");
    // Removes the separate microscope line that LayText adds. The leading line end in the pattern
    // matters: the inline copy follows a space and is therefore left alone.
    text.replace("\nCM300 0.6 20 0.2\n200", "\n200");
    const QString path = WriteText(dir, "inline.lay", text);
    TStructureFileRecord rec(false);
    ASSERT_TRUE(ReadLayFile(path, rec));
    EXPECT_EQ(rec.layers->stacking, (std::vector<int>{1, 2, 1}));
    // With the "Quorel" title a quoted name may hold a space, and no .pout is added to it.
    EXPECT_TRUE(rec.layers->layers[1].name.endsWith("/b c"));
    EXPECT_FLOAT_EQ(rec.layers->layers[1].color.green, 1.0f);
    EXPECT_STREQ(rec.microscopeName, "CM300");
    EXPECT_FLOAT_EQ(rec.voltage, 200.0f);
}

} // namespace

// A line longer than the limit is split; its rest is the next line, nothing lost.
TEST(StructureLineReader, LongLineIsSplitWithoutLosingACharacter)
{
    const QByteArray first(256, 'a');
    const QByteArray text = first + "bcd\nnext\n";
    for (bool skipBlank : {false, true}) {
        // The text has no blank lines, so both settings must give the same result; an empty line
        // made by the split itself would show up when blanks are not skipped.
        structuretext::LineReader in(text, skipBlank);
        QByteArray line;
        ASSERT_TRUE(in.Next(line, 256));
        EXPECT_EQ(line, first);
        ASSERT_TRUE(in.Next(line, 256));
        EXPECT_EQ(line, QByteArray("bcd"));
        ASSERT_TRUE(in.Next(line, 256));
        EXPECT_EQ(line, QByteArray("next"));
        // The line end after "next" closes that line and does not start another, empty one.
        EXPECT_FALSE(in.Next(line, 256));
    }
}
