/*
 * Checks how image series files are named and how a MAL text file is read into a focus search
 * record together with its first image. The naming test splits a file name into base, number and
 * suffix, applies that pattern to a record and builds later names from it. The MAL tests write
 * small files into a temporary folder, read them back and compare the record or the error text.
 * Their refusals cover names that leave the folder, impossible layouts, numbers out of range and
 * an image file that is too short.
 */
#include <gtest/gtest.h>

#include <climits>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "image/TImage.h"
#include "microscope/FocusSearchRecord.h"
#include "microscope/MALInputFile.h"
#include "microscope/SeriesNaming.h"

namespace seriesnamingtest {

// A failed ASSERT here returns from this helper only; the calling test carries on and then fails
// on the file it cannot read.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Builds a complete MAL text in which the caller chooses the name, the digits put before the image
// number, the image size and the first number. The fourth row is the raw layout: 16 header bytes,
// the size, and 1 for swapped bytes. Row order matters, because the reader takes values by
// position and other tests replace rows by matching their neighbours.
QByteArray MALText(const char* name, const char* prefix, int size, int first)
{
    return QByteArray(name) + "\n" + prefix + "\nsomething\n16," + QByteArray::number(size) + ",1\n0.0061\n6\n7\n8\n9\n300\n"
           + "1.2\n0.3\n4.5\n14\n15\n20\n-23\n-2.6\n" + QByteArray::number(first) + "\n";
}

}  // namespace seriesnamingtest

TEST(SeriesNaming, BaseNamesNumberPatternsAndFileNames)
{
    // Format 0 writes the plain number, 1 pads to two digits and 2 to three; a longer padding such
    // as 0001 is kept in width instead. A lone 0 is not padding. The position is added to the
    // first number, so series_005.dat at position 2 gives 5 + 2 = 7, written 007.
    struct Case {
        const char* file;
        const char* base;
        int format, width, first;
        const char* suffix;
        int position;
        const char* expected;
    } cases[] = {
        {"series_005.dat", "series_", 2, 0, 5, ".dat", 2, "series_007.dat"},
        {"img12.tif", "img", 0, 0, 12, ".tif", 1, "img13.tif"},
        {"img_09.tif", "img_", 1, 0, 9, ".tif", 2, "img_11.tif"},
        {"frame_0.tif", "frame_", 0, 0, 0, ".tif", 3, "frame_3.tif"},
        {"img_0001.tif", "img_", 0, 4, 1, ".tif", 1, "img_0002.tif"},  // padding kept
        {"run_40000.dat", "run_", 0, 0, 40000, ".dat", 1, "run_40001.dat"},  // beyond 16 bits
    };
    for (const Case& c : cases) {
        const QString file = QString::fromLatin1(c.file);
        EXPECT_EQ(SeriesBaseName(file), QString::fromLatin1(c.base)) << c.file;
        TSeriesNumberPattern p;
        ASSERT_TRUE(ParseSeriesNumberPattern(file, QString::fromLatin1(c.base), p)) << c.file;
        EXPECT_EQ(p.numberFormat, c.format) << c.file;
        EXPECT_EQ(p.numberWidth, c.width) << c.file;
        EXPECT_EQ(p.firstNumber, c.first) << c.file;
        EXPECT_EQ(p.suffix, QString::fromLatin1(c.suffix)) << c.file;
        TFocusSearchRecord r;
        r.baseName = QString::fromLatin1(c.base);
        r.seriesFolder = QStringLiteral("/data");
        ApplySeriesNumberPattern(p, r);
        EXPECT_EQ(SeriesFileName(r, c.position), QString::fromLatin1(c.expected)) << c.file;
        EXPECT_EQ(SeriesFilePath(r, c.position), QStringLiteral("/data/") + QString::fromLatin1(c.expected));
    }
    TSeriesNumberPattern p;
    // A name without digits has no number to parse, and 99999999999 does not fit a 32-bit int;
    // both are refused.
    EXPECT_FALSE(ParseSeriesNumberPattern(QStringLiteral("image.tif"), QStringLiteral("image"), p));
    EXPECT_FALSE(ParseSeriesNumberPattern(QStringLiteral("img_99999999999.tif"), QStringLiteral("img_"), p));
    // The trailing underscore is dropped before the extension is added, so series_ becomes
    // series.mal.
    EXPECT_EQ(MALCompanionName(SeriesBaseName(QStringLiteral("series_001.dat"))), QStringLiteral("series.mal"));
    EXPECT_TRUE(MALCompanionName(QString()).isEmpty());
    // Without an underscore the base name keeps its last letter.
    EXPECT_EQ(MALCompanionName(SeriesBaseName(QStringLiteral("focus012.dat"))), QStringLiteral("focus.mal"));
    // Nothing is left once the underscore is gone, so the result is empty rather than a bare
    // extension.
    EXPECT_TRUE(MALCompanionName(QStringLiteral("_")).isEmpty());

    TFocusSearchRecord r;
    r.baseName = QStringLiteral("img");
    r.suffix = QStringLiteral(".tif");
    r.numberFormat = 2;
    r.firstNumber = 5;
    // The position is multiplied by the increment: 5 + 1 * 2 = 7. The second check, 32767 + 2 =
    // 32769, would turn negative in a signed 16-bit number.
    r.imageNumberIncrement = 2;
    EXPECT_EQ(SeriesFileName(r, 1), QStringLiteral("img007.tif"));
    r.firstNumber = 32767;
    r.numberFormat = 0;
    EXPECT_EQ(SeriesFileName(r, 1), QStringLiteral("img32769.tif"));
}

TEST(MALInputFile, ReadsTheRecordAndTheFirstImage)
{
    using namespace seriesnamingtest;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Empty lines between the rows do not count.
    QByteArray text = MALText("run", "00", 8, 3);
    text.replace("\n300\n", "\n\n300\n\n");
    WriteFile(dir.filePath(QStringLiteral("run.mal")), text);
    // The file is 16 header bytes followed by 8 x 8 pixels of two bytes, 144 bytes in all, just
    // what the layout row describes.
    QByteArray raw(16, '\0');
    for (int i = 0; i < 64; ++i) {
        raw.append(char(0));
        raw.append(char(i));  // big-endian i, read with swapping
    }
    // The name is joined from the MAL rows: run, an underscore, the prefix 00 and the first number
    // 3.
    WriteFile(dir.filePath(QStringLiteral("run_003.dat")), raw);

    TFocusSearchRecord r;
    TMALInput input;
    QString error;
    ASSERT_TRUE(ReadMALInputFile(dir.filePath(QStringLiteral("run.mal")), r, input, error)) << error.toStdString();
    EXPECT_EQ(input.firstImageName, QStringLiteral("run_003.dat"));
    // Lengths come out ten times the number in the file: 0.0061 gives 0.061, 4.5 gives 45 and -2.6
    // gives -26.
    EXPECT_NEAR(r.calibration, 0.061f, 1e-6);
    EXPECT_FLOAT_EQ(r.voltage, 300);
    EXPECT_FLOAT_EQ(r.cs, 1.2f);
    EXPECT_FLOAT_EQ(r.divergence, 0.3f);
    EXPECT_FLOAT_EQ(r.delta, 45);
    EXPECT_EQ(r.numRecordedImages, 20);
    // The focus in the file belongs to image 1. The series starts at image 3, two steps on: -230 +
    // 2 * -26 = -282.
    EXPECT_NEAR(r.focusStart, -282, 1e-3);
    EXPECT_NEAR(r.focusStep, -26, 1e-4);
    EXPECT_EQ(r.baseName, QStringLiteral("run_"));
    EXPECT_EQ(r.suffix, QStringLiteral(".dat"));
    EXPECT_EQ(r.rawDataType, int(kPixelUInt16));
    EXPECT_EQ(r.imageWidth, 8);
    EXPECT_EQ(r.rawHeaderOffset, 16);
    EXPECT_TRUE(r.rawSwapBytes);
    EXPECT_EQ(r.seriesFolder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(r.imagePath, dir.filePath(QStringLiteral("run_003.dat")));
    ASSERT_TRUE(input.image);
    // Proves both header skip and byte swap: with the header read as pixels this would be 2, and
    // unswapped on a little-endian machine 2560.
    EXPECT_EQ(input.image->GetArray()->Data()[10], 10.0f);
}

TEST(MALInputFile, RefusesNamesOutsideTheFolderAndBadLayouts)
{
    using namespace seriesnamingtest;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name and the prefix both go into the image path, so each is tried with a path part. Even
    // a subfolder counts as outside. The last row is well formed but has no image file.
    struct Case {
        const char* name;
        const char* prefix;
        int size;
        const char* says;
    } cases[] = {{"../escape", "00", 8, "outside"},   {"/etc/passwd", "00", 8, "outside"},
                 {"run", "../00", 8, "outside"},      {"sub/run", "00", 8, "outside"},
                 {"run", "00", 0, "raw layout"},      {"run", "00", 100000, "raw layout"},
                 {"missing", "00", 8, "can not be found at this location"}};
    for (const Case& c : cases) {
        WriteFile(dir.filePath(QStringLiteral("x.mal")), MALText(c.name, c.prefix, c.size, 1));
        TFocusSearchRecord r;
        TMALInput input;
        QString error;
        EXPECT_FALSE(ReadMALInputFile(dir.filePath(QStringLiteral("x.mal")), r, input, error)) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
        EXPECT_FALSE(input.image);
        EXPECT_NEAR(r.focusStart, -230, 1e-3);  // values read before the refusal stay
    }
    // A first image shorter than the layout asks for is refused before allocation.
    WriteFile(dir.filePath(QStringLiteral("short.mal")), MALText("short", "0", 4096, 1));
    // The layout asks for 16 + 4096 * 4096 * 2 = 33554448 bytes, while the file holds 100.
    WriteFile(dir.filePath(QStringLiteral("short_01.dat")), QByteArray(100, '\0'));
    TFocusSearchRecord r;
    TMALInput input;
    QString error;
    EXPECT_FALSE(ReadMALInputFile(dir.filePath(QStringLiteral("short.mal")), r, input, error));
    EXPECT_TRUE(error.contains(QStringLiteral("holds 100 bytes"))) << error.toStdString();
    EXPECT_FALSE(ReadMALInputFile(dir.filePath(QStringLiteral("none.mal")), r, input, error));
}

TEST(MALInputFile, RefusesCountsNumbersAndNamesOutOfRange)
{
    using namespace seriesnamingtest;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = MALText("run", "00", 8, 1);
    // Numbers are refused rather than wrapped: 4294967304 is 2^32 + 8 and would pass as the valid
    // size 8 if cut to 32 bits. Values too large for an int must appear in the message as written
    // in the file. The name with a zero byte needs its length given, since a C string would end
    // there.
    struct Case {
        QByteArray text;
        const char* says;
    } cases[] = {
        {MALText("run", "00", 8, INT_MIN), "gives -2147483648 as the number of its first image"},
        {MALText("run", "00", 8, -1), "gives -1 as the number of its first image"},
        {QByteArray(good).replace("\n-2.6\n1\n", "\n-2.6\n99999999999\n"), "gives 99999999999 as the number"},
        {QByteArray(good).replace("\n15\n20\n", "\n15\n0\n"), "gives 0 as its number of images"},
        {QByteArray(good).replace("\n15\n20\n", "\n15\n-2147483649\n"), "gives -2147483649 as its number"},
        {QByteArray(good).replace("16,8,1", "16,4294967304,1"), "raw layout"},
        {QByteArray(good).replace("run\n", QByteArray("ru\0n\n", 5)), "control character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Guards the table itself: if MALText changes and a replace no longer finds its rows, the
        // case would silently test the unmodified text.
        ASSERT_NE(c.text, good);
        WriteFile(dir.filePath(QStringLiteral("x.mal")), c.text);
        TFocusSearchRecord r;
        TMALInput input;
        QString error;
        EXPECT_FALSE(ReadMALInputFile(dir.filePath(QStringLiteral("x.mal")), r, input, error));
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
    }
    // The input the fuzzer found, as it found it.
    TFocusSearchRecord r;
    TMALInput input;
    QString error;
    // The path is joined to the macro at compile time, so the build must define it as a string
    // literal.
    EXPECT_FALSE(ReadMALInputFile(QStringLiteral(QUOREL_SOURCE_DIR "/tests/data/untrusted/mal/min-MALInputFile98-int-overflow.mal"),
                                  r, input, error));
    EXPECT_TRUE(error.contains(QLatin1String("-2147483648"))) << error.toStdString();
}
