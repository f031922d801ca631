// Peak files: the text reader's rules, round trips of the 2D and 3D text
// files, the structure file read back by the crystal reader, the ".smp"
// bytes, file names and failures that must leave files alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "crystal/model/AtFile.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/PeakFiles.h"
#include "peaks/TPeakArray.h"
#include "peaks/TPeakList.h"
#include "stack/TImage3D.h"

namespace peak_files_test {

// A file that cannot be opened reads as empty bytes, just like an empty file. The tests therefore
// check the writer's return value first and compare the contents afterwards.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// These numbers are all exact in binary floating point and need at most two decimals, so text with
// six decimals loses nothing and the round trip can be compared with EXPECT_EQ. In a 200 x 100
// image the first peak, (50, 25), gives the easily checked fractions 0.25 and 0.75.
TPeakArray ThreePeaks()
{
    TPeakArray a(3);
    const float xs[3] = {50.0f, 12.25f, 100.0f}, ys[3] = {25.0f, 80.5f, 50.0f}, vs[3] = {7.0f, 3.5f, -1.0f};
    for (int i = 0; i < 3; ++i) {
        a.x[i] = xs[i];
        a.y[i] = ys[i];
        a.value[i] = vs[i];
    }
    return a;
}

} // namespace peak_files_test

using namespace peak_files_test;

TEST(PeakFiles, TextReaderRules)
{
    QString error;
    // The header gives no row: two data lines of three numbers make a table 3 wide and 2 high, one
    // peak per row and one quantity per column.
    std::unique_ptr<TImage> table(ParsePeakListText("X Y I\n1 2 3\n4 5 6\n", "p.txt", error));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->Width(), 3);
    ASSERT_EQ(table->Height(), 2);
    EXPECT_EQ(*table->GetArray()->At(0, 0), 4.0f); // row 0 is the last line
    EXPECT_EQ(*table->GetArray()->At(2, 0), 6.0f);
    // Table rows run from the last line up, so the first peak, 1 2 3, sits in row 1.
    // PeakListFromTable has to walk the rows backwards to restore the order of the file.
    std::unique_ptr<TPeakList> list(PeakListFromTable(*table));
    EXPECT_EQ(list->GetPeak(0)->x, 1.0); // rebuilt in file order
    EXPECT_EQ(list->GetPeak(0)->y, 2.0);

    // Tabs, CR LF, a short line and junk skipped; any line length is one line.
    const QByteArray longLine = "7 8 9" + QByteArray(2000, ' ') + "10 11 12";
    // Only "1 2 3" and the long line count. "5 6" has too few numbers, nan is not finite, 5e82
    // exceeds the float range and the blank line holds nothing. A reader with a fixed line buffer
    // could cut the long line and take 10 11 12 for a third peak.
    table.reset(ParsePeakListText("X\tY\tIntensity\r\n1\t2\t3\r\n5 6\r\nnan 1 2\n0 2 5e82\n\n  " + longLine + "\n", "p",
                                  error));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->Height(), 2); // no phantom peak from the long line's tail, no value beyond a float

    for (const QByteArray bad : {QByteArray("X Y\n1 2 3\n"), QByteArray()}) {
        // Cleared on each pass, so that the message from the first bad text cannot satisfy the
        // check for the second. The name in the message is the one passed in, as no file is
        // involved here.
        error.clear();
        EXPECT_EQ(ParsePeakListText(bad, "bad.txt", error), nullptr);
        EXPECT_EQ(error, QStringLiteral("Error Reading the file bad.txt"));
    }
    // A readable header without a valid line: nothing, and nothing to say.
    error.clear();
    EXPECT_EQ(ParsePeakListText("X Y I\nfoo\n", "bad.txt", error), nullptr);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // A missing file has its own message, distinct from the one for text that was opened but has a
    // bad header.
    EXPECT_EQ(ReadPeakListFromTextFile("/nonexistent/peaks.txt", error), nullptr);
    EXPECT_TRUE(error.startsWith("Unable to open file"));
}

TEST(PeakFiles, TextFileRoundTrip)
{
    QTemporaryDir dir;
    const TPeakArray peaks = ThreePeaks();
    QString error;
    // Type 0 is the text file. The name "peaks" has no suffix and comes out as "peaks.txt", while
    // "none.txt" below keeps its name.
    ASSERT_TRUE(peaks.WritePeaks(dir.filePath("peaks"), 0, error)) << error.toStdString();
    const QByteArray text = ReadAll(dir.filePath("peaks.txt"));
    EXPECT_TRUE(text.startsWith("X\tY\tIntensity\n50.000000\t25.000000\t7.000000\n"));
    std::unique_ptr<TImage> table(ReadPeakListFromTextFile(dir.filePath("peaks.txt"), error));
    ASSERT_TRUE(table);
    std::unique_ptr<TPeakList> list(PeakListFromTable(*table));
    ASSERT_EQ(list->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->GetPeak(i)->x, peaks.x[i]);
        EXPECT_EQ(list->GetPeak(i)->y, peaks.y[i]);
        EXPECT_EQ(list->GetPeak(i)->value, peaks.value[i]);
    }
    // Nothing to write: the header alone.
    ASSERT_TRUE(TPeakArray(0).WritePeaks(dir.filePath("none.txt"), 0, error));
    EXPECT_EQ(ReadAll(dir.filePath("none.txt")), QByteArray("X\tY\tIntensity\n"));
}

// Writes the peaks as a structure file, checks the exact text at both ends and then parses it with
// the crystal reader, so that a change of layout which the reader no longer understands also
// fails.
TEST(PeakFiles, StructureFileOpensAsACrystalWithOneCopperPerPeak)
{
    QTemporaryDir dir;
    TImage image(200, 100, kPixelFloat32);
    // 200 x 100 pixels at 0.5 per pixel make a cell of 100 x 50, the first two numbers of the cell
    // line. ForImage takes both size and scale from the image, so the scale must be set before it
    // is called.
    image.SetScale(0.5f, 0.5f);
    const TPeakFileGeometry g = TPeakFileGeometry::ForImage(&image, nullptr);
    const TPeakArray peaks = ThreePeaks();
    QString error;
    ASSERT_TRUE(peaks.WritePeaks(dir.filePath("out"), 1, error, &g));
    const QByteArray text = ReadAll(dir.filePath("out.at"));
    // The first atom is the peak at (50, 25): x = 50 / 200 = 0.25 and y = 1 - 25 / 100 = 0.75,
    // since y runs the other way in the cell.
    EXPECT_TRUE(text.startsWith("peaks.at\n1\n100.000000 50.000000 1.0 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n3 1\n"
                                "1 Cu 0.250000 0.750000 0.0 0.5 1.0\n"));
    EXPECT_TRUE(text.endsWith("x,y,z\n1\n0.0"));

    TStructureFileRecord rec;
    ASSERT_TRUE(ParseAtText(text, rec, TAtReaderKind::Record)) << rec.readError.toStdString();
    EXPECT_FLOAT_EQ(rec.a, 100.0f);
    EXPECT_FLOAT_EQ(rec.b, 50.0f);
    ASSERT_EQ(rec.numberOfAtoms, 3);
    ASSERT_TRUE(rec.atoms);
    // Atoms come back in peak order. A fraction rounded to six decimals is off by at most 5e-7,
    // which is 1e-4 pixel over a width of 200, well inside the tolerance of 1e-3.
    for (int i = 0; i < 3; ++i) {
        const TAtom& atom = rec.atoms->atoms[i];
        EXPECT_EQ(atom.atomicNumber, 29);
        // Back to pixels: x = fx W, y = (1 - fy) H.
        EXPECT_NEAR(atom.x * 200.0, peaks.x[i], 1e-3);
        EXPECT_NEAR((1.0 - atom.y) * 100.0, peaks.y[i], 1e-3);
    }
    // An existing ".AT" suffix is kept.
    ASSERT_TRUE(peaks.WritePeaks(dir.filePath("kept.AT"), 1, error, &g));
    EXPECT_TRUE(QFile::exists(dir.filePath("kept.AT")));
    // The suffix is compared without regard to case; otherwise ".AT" would get a second ".at"
    // behind it.
    EXPECT_FALSE(QFile::exists(dir.filePath("kept.AT.at")));
}

// The file has no header: all x come first, then all y, then all values. For two peaks that is
// f[0..1], f[2..3] and f[4..5], or 2 x 3 x 4 = 24 bytes.
TEST(PeakFiles, SmpHoldsThreeLittleEndianFloatArrays)
{
    QTemporaryDir dir;
    TPeakFileGeometry g;
    g.width = 200;
    g.height = 100;
    TPeakArray peaks(2);
    peaks.x = {100.0f, 120.5f};
    peaks.y = {50.0f, 10.0f};
    peaks.value = {3.0f, 4.0f};
    QString error;
    // A foreign suffix is not replaced: ".smp" is added after ".dat". The geometry is needed
    // because positions are stored relative to the image centre.
    ASSERT_TRUE(peaks.WritePeaks(dir.filePath("p.dat"), 2, error, &g));
    const QByteArray bytes = ReadAll(dir.filePath("p.dat.smp"));
    ASSERT_EQ(bytes.size(), 24);
    float f[6];
    for (int i = 0; i < 6; ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData()) + 4 * i;
        // Built up from single bytes, so the check gives the same result whatever the byte order
        // of the machine. The top byte is cast before the shift because a value of 128 or more, as
        // in a negative float, would not fit a signed int after shifting by 24.
        const std::uint32_t bits = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
        std::memcpy(&f[i], &bits, 4);
    }
    EXPECT_EQ(f[0], 0.0f); // the centre is 0, 0
    EXPECT_EQ(f[2], 0.0f);
    // The centre of 200 x 100 is (100, 50), so the second peak gives x = 120.5 - 100 = 20.5 and y
    // = 50 - 10 = 40, counted upwards.
    EXPECT_EQ(f[1], 20.5f);
    EXPECT_EQ(f[3], 40.0f);
    EXPECT_EQ(f[5], 4.0f);
    ASSERT_TRUE(TPeakArray(0).WritePeaks(dir.filePath("empty.smp"), 2, error, &g));
    EXPECT_EQ(ReadAll(dir.filePath("empty.smp")).size(), 0);
}

TEST(PeakFiles, FailuresReportAndTruncateNothing)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath("keep.txt");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("precious");
    }
    const TPeakArray peaks = ThreePeaks();
    QString error;
    // The type has to be checked before the file is opened, because opening it for writing would
    // already empty it.
    EXPECT_FALSE(peaks.WritePeaks(existing, 7, error)); // unknown type
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadAll(existing), QByteArray("precious"));
    error.clear();
    EXPECT_FALSE(peaks.WritePeaks(dir.filePath("no/such/folder/p.txt"), 0, error));
    EXPECT_FALSE(error.isEmpty());
    TPeakList list;
    // The list is empty, yet saving still fails: the path alone decides, and having no peaks does
    // not count as success.
    EXPECT_FALSE(list.SavePeaks(dir.filePath("no/such/p"), 0, error));
}

// The last peak, i = 2, has y = 2.25 x 2 = 4.5 and value 12, both exact in six decimals, so they
// are compared with EXPECT_EQ after the round trip.
TEST(PeakFiles, VolumePeaksRoundTripAndStructureFile)
{
    QTemporaryDir dir;
    TListArray<TPeak3D> peaks;
    for (int i = 0; i < 3; ++i) {
        auto* p = new TPeak3D;
        p->x = 1.5 + i;
        p->y = 2.25 * i;
        p->z = i;
        p->value = 10.0 + i;
        peaks.Append(p);
    }
    QString error;
    ASSERT_TRUE(WritePeak3DTextFile(peaks, dir.filePath("v"), error));
    EXPECT_TRUE(ReadAll(dir.filePath("v.txt")).startsWith("X\tY\tZ\tPeakValue\n1.500000\t0.000000\t0.000000\t10.000000\n"));
    std::unique_ptr<TListArray<TPeak3D>> back(ReadPeak3DListFromTextFile(dir.filePath("v.txt"), error));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetCount(), 3);
    EXPECT_EQ(back->GetItem(2)->y, 4.5);
    EXPECT_EQ(back->GetItem(2)->value, 12.0);
    // A header without data: an empty list; three header words: refused.
    back.reset(ParsePeak3DListText("X Y Z V\n", "v", error));
    // Unlike the 2D reader, which returns null for a header without valid lines, the 3D reader
    // returns a list with no entries. Callers can tell this from a refused header, which gives
    // null.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetCount(), 0);
    EXPECT_EQ(ParsePeak3DListText("X Y Z\n1 2 3 4\n", "v", error), nullptr);

    TImage3D volume(40, 20, 10, 1);
    ASSERT_TRUE(WritePeak3DStructureFile(peaks, volume, dir.filePath("v3"), error));
    const QByteArray text = ReadAll(dir.filePath("v3.at"));
    // The first peak, (1.5, 0, 0), gives x = 1.5 / 40 = 0.0375 and y = 1 - 0 / 20 = 1.0000. The
    // flipped y = 0 stays at 1 and is not wrapped back to 0. This writer uses four decimals, not
    // six.
    EXPECT_TRUE(text.startsWith("Structure File\n1\n40.0000 20.0000 10.0000 90.0 90.0 90.0\n2.0\n0 0 1\n1 1\n3 1\n"
                                "1 Cu 0.0375 1.0000 0.0000 0.5 1.0\n"));
}
