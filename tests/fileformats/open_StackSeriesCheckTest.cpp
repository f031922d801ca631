// The first file of a numbered series: its base name, its sequence number
// and number width, and the check of the series' next and last files on
// disk (with the increments and counts that cannot make a series).
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "fileformats/open/StackSeriesCheck.h"
#include "fileformats/open/TIERecord.h"

namespace stack_series_check_test {

struct NameCase {
    const char* file;   // first file, without folder
    const char* base;   // base name found
    int first;          // sequence number
    int code;           // width code
    const char* next;   // the next file's name (increment 1)
};

const NameCase kNames[] = {
    {"image005.tif", "image", 5, 2, "image006.tif"},
    {"scan_7.dat", "scan_", 7, 0, "scan_8.dat"},
    {"a12.dat", "a", 12, 0, "a13.dat"},
    {"img_0001.tif", "img_", 1, 0, "img_2.tif"},
    {"focus.v2_09.tif", "focus.v2_", 9, 1, "focus.v2_10.tif"},
    {"0042.mrc", "", 42, 0, "43.mrc"},
};

void Touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

TIERecord SeriesIn(const QTemporaryDir& dir, const char* base, const char* suffix, int first, int code, int n, int step)
{
    TIERecord r;
    r.folderPath = dir.path();
    r.baseName = QString::fromLatin1(base);
    r.fileExtension = QString::fromLatin1(suffix);
    r.firstNumber = std::int16_t(first);
    r.numberDigits = code;
    r.imageCount = std::int16_t(n);
    r.increment = std::int16_t(step);
    return r;
}

} // namespace stack_series_check_test

using namespace stack_series_check_test;

TEST(StackSeriesCheck, FirstFileGivesBaseNameNumberAndWidth)
{
    for (const NameCase& c : kNames) {
        const QString file = QString::fromLatin1(c.file);
        const int dot = file.lastIndexOf(QLatin1Char('.'));
        const QString base = StackSeriesBaseName(file.left(dot), file.mid(dot));
        EXPECT_EQ(base, QString::fromLatin1(c.base)) << c.file;
        int first = -1, code = -1;
        ASSERT_TRUE(FindStackSeriesNumber(file, base, first, code)) << c.file;
        EXPECT_EQ(first, c.first) << c.file;
        EXPECT_EQ(code, c.code) << c.file;
        TIERecord r;
        r.baseName = base;
        r.fileExtension = file.mid(dot);
        r.numberDigits = code;
        EXPECT_EQ(SeriesFileName(r, first + 1), QString::fromLatin1(c.next)) << c.file;
    }
}

TEST(StackSeriesCheck, NumberSearchStartsWhereTheBaseNameStopsMatching)
{
    int first = 0, code = 0;
    // An edited base name: the number is the first digit run after the
    // common prefix ("im" matches, then "age" is skipped).
    ASSERT_TRUE(FindStackSeriesNumber(QStringLiteral("image03_x7.tif"), QStringLiteral("imXYZ"), first, code));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(code, 1);
    // No digit after the prefix, a name the base covers, a number beyond
    // the 16-bit record field: no number.
    EXPECT_FALSE(FindStackSeriesNumber(QStringLiteral("image.tif"), QStringLiteral("image"), first, code));
    EXPECT_FALSE(FindStackSeriesNumber(QStringLiteral("image05.tif"), QStringLiteral("image05.tif"), first, code));
    EXPECT_FALSE(FindStackSeriesNumber(QStringLiteral("run40000.tif"), QStringLiteral("run"), first, code));
}

TEST(StackSeriesCheck, NextAndLastFilesMustExistAndIncrementsAreWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int n = 5; n <= 14; ++n)
        Touch(dir.filePath(QString::asprintf("image%03d.tif", n)));
    QString message;
    EXPECT_TRUE(CheckStackSeriesFiles(SeriesIn(dir, "image", ".tif", 5, 2, 10, 1), message));

    const struct {
        int n, step;
        bool ok;
        const char* message;
    } cases[] = {
        // One image: the last file is the first itself.
        {1, 1, true, ""},
        // 11 images would end at image015.tif.
        {11, 1, false, "The last file image015.tif does not exist! Error in the number (11) of images?"},
        // Increment 2: only the next file (007) is looked for.
        {30, 2, true, ""},
        {10, 10, false, "The next file image015.tif does not exist! Error in the base name?"},
        // An increment below 1 never ends a series; no images is no series.
        {10, 0, false, "The image number increment must be at least 1"},
        {10, -1, false, "The image number increment must be at least 1"},
        {0, 1, false, "The number of images must be at least 1"},
    };
    for (const auto& c : cases) {
        message.clear();
        EXPECT_EQ(CheckStackSeriesFiles(SeriesIn(dir, "image", ".tif", 5, 2, c.n, c.step), message), c.ok)
            << c.n << " " << c.step;
        EXPECT_EQ(message, QString::fromLatin1(c.message));
    }
    // Only padded names exist for a four-digit series read as plain numbers.
    Touch(dir.filePath(QStringLiteral("img_0001.tif")));
    Touch(dir.filePath(QStringLiteral("img_0002.tif")));
    EXPECT_FALSE(CheckStackSeriesFiles(SeriesIn(dir, "img_", ".tif", 1, 0, 2, 1), message));
    EXPECT_EQ(message, QStringLiteral("The next file img_2.tif does not exist! Error in the base name?"));
}
