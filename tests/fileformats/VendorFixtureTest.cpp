// DM3, DM4 and SER cases built with the fixture writers.
#include "FixtureWriters.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/dm/DMFile.h"
#include "fileformats/open/OpenImageFile.h"
#include "fileformats/open/TIERecord.h"
#include "image/TImage.h"
#include "fileformats/ser/SERFile.h"
#include <QTemporaryDir>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {
// Copies the values in the byte order of the host, two bytes each. QByteArray makes its own copy,
// so the result outlives the list.
QByteArray Int16s(std::initializer_list<std::int16_t> v)
{
    return QByteArray(reinterpret_cast<const char*>(std::data(v)), qsizetype(v.size() * 2));
}
}

// Runs each unit text through both DM versions, first with the reader alone and then through the
// general open function, which also changes the application's sampling.
TEST(DMFixtures, UnitsScaleTheCalibration)
{
    QTemporaryDir dir;
    // The sampling is in Angstrom; -1 marks units that are not lengths and so must give none.
    struct Case { QString units; float scale; int unit; double xScale; double sampling; };
    // For example, 0.002 micrometres are returned as 2 nm, which is a sampling of 20 Angstrom.
    // Reciprocal and energy units keep their scale.
    const Case cases[] = {
        {"nm", 0.02f, kUnitNanometer, 0.02, 0.2},
        {QString::fromUtf8("\u00b5m"), 0.002f, kUnitNanometer, 2.0, 20.0},
        {QString::fromUtf8("\u00c5"), 0.5f, kUnitAngstrom, 0.5, 0.5},
        {"1/nm", 0.1f, kUnitInverseNanometer, 0.1, -1},
        {"eV", 2.0f, kUnitElectronVolt, 2.0, -1},
    };
    for (int version : {3, 4})
        for (const Case& c : cases) {
            SCOPED_TRACE(version);
            SCOPED_TRACE(c.units.toStdString());
            DMImage im;
            im.data = Floats({1, 2, 3, 4});
            im.scale = im.yScale = c.scale;
            im.units = c.units;
            // The file name depends on the version only, so each case overwrites the file of the
            // one before.
            const QString path = dir.filePath(QStringLiteral("u.dm%1").arg(version));
            ASSERT_TRUE(WriteBytes(path, MakeDMFile(version, {im})));
            TImageFileData d;
            QString error;
            ASSERT_TRUE(ReadDMFile(path, d, error, version)) << error.toStdString();
            EXPECT_EQ(d.calibrationUnit, c.unit);
            EXPECT_NEAR(d.xScale, c.xScale, 1e-6);
            // For other units the key must be missing altogether; a value of zero would not do.
            if (c.sampling > 0)
                EXPECT_NEAR(d.metadata.value("CurrentSamplingAngstrom").toDouble(), c.sampling, 1e-5);
            else
                EXPECT_FALSE(d.metadata.contains("CurrentSamplingAngstrom"));
            // Opening the file sets the application's sampling from a length
            // unit and leaves it for any other.
            const float before = 0.123f;
            // The record is shared by the whole application, so the old value is put back after
            // the check to keep the cases and other tests independent.
            const float saved = ApplicationIERecord().sampling;
            ApplicationIERecord().sampling = before;
            // Reads the same file again, this time from its path alone, without being told the
            // version.
            std::unique_ptr<TImage> opened(OpenImageFile(path));
            ASSERT_TRUE(opened);
            EXPECT_NEAR(ApplicationIERecord().sampling, c.sampling > 0 ? c.sampling : before, 1e-5);
            ApplicationIERecord().sampling = saved;
        }
}

// A unit text the reader does not know takes the previous entry's unit code
// but gives no sampling: the application keeps the one it had (here the
// earlier entry's), even when that code is a length unit.
TEST(DMFixtures, UnknownUnitTextLeavesTheSampling)
{
    QTemporaryDir dir;
    // The entries differ only in unit and scale, so the expected results depend on nothing but
    // those two and their order.
    const auto entry = [](const QString& units, float scale) {
        DMImage im;
        im.data = Floats({1, 2, 3, 4});
        im.scale = im.yScale = scale;
        im.units = units;
        return im;
    };
    const QString angstrom = QString::fromUtf8("\u00c5");
    const float before = 0.123f;
    struct Case {
        std::vector<DMImage> entries;
        int unit;
        double xScale, sampling;
    };
    // The scale always comes from the last entry, while its unit and sampling come from the last
    // entry with a known unit. In the first case that gives scale 0.3 with Angstrom and a sampling
    // of 0.5. A plain A is not a known unit, and with no known entry at all the unit is pixels and
    // the sampling stays as it was.
    const Case cases[] = {
        {{entry(angstrom, 0.5f), entry("parsec", 0.3f)}, kUnitAngstrom, 0.3, 0.5},
        {{entry("nm", 0.02f), entry("A", 0.7f)}, kUnitNanometer, 0.7, 0.2},
        {{entry("parsec", 0.3f)}, kUnitPixels, 0.3, before},
        {{entry(angstrom, 0.5f), entry("nm", 0.03f)}, kUnitNanometer, 0.03, 0.3},
    };
    const float saved = ApplicationIERecord().sampling;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.back().units.toStdString());
        const QString path = dir.filePath("units.dm3");
        ASSERT_TRUE(WriteBytes(path, MakeDMFile(3, c.entries)));
        // Set again for every case; otherwise the sampling of the case before could pass for a
        // result of this one.
        ApplicationIERecord().sampling = before;
        std::unique_ptr<TImage> opened(OpenImageFile(path));
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->GetCalibrationUnit(), c.unit);
        EXPECT_NEAR(opened->XScale(), c.xScale, 1e-6);
        EXPECT_NEAR(ApplicationIERecord().sampling, c.sampling, 1e-5);
    }
    ApplicationIERecord().sampling = saved;
}

// The picture has to come from the second entry although the thumbnail is first in the list, yet
// the thumbnail's unit still counts as the previous one.
TEST(DMFixtures, ThumbnailsAreSkippedAndUnknownUnitsTakeThePreviousOne)
{
    QTemporaryDir dir;
    DMImage thumb;
    thumb.dataType = 23;
    // 16 bytes are four pixels of 4 bytes, the 2 x 2 size that the dump lists for this entry.
    thumb.data = QByteArray(16, 1);
    thumb.units = "nm";
    DMImage image;
    image.dataType = 1;
    image.data = Int16s({-1, 2, 3, 4});
    image.units = "parsec";
    const QString path = dir.filePath("t.dm3");
    ASSERT_TRUE(WriteBytes(path, MakeDMFile(3, {thumb, image})));
    TImageFileData d;
    QString error;
    TDMReadOptions options;
    QStringList lines;
    // The reader writes into this list through the pointer, so the list must live until the call
    // returns.
    options.tagLines = &lines;
    ASSERT_TRUE(ReadDM3File(path, d, error, options)) << error.toStdString();
    EXPECT_EQ(d.pixelDataType, kPixelInt16);
    // -1 shows that data type 1 is read as signed; unsigned it would be 65535.
    EXPECT_EQ(PixelsToFloat(d.pixels.data(), 4, d.pixelDataType)[0], -1.0f);
    // The unit comes from the thumbnail, because "parsec" is unknown and takes over the unit
    // before it.
    EXPECT_EQ(d.calibrationUnit, kUnitNanometer);
    EXPECT_EQ(d.name, "t.dm3");
    // The dump numbers unnamed entries and records skipped arrays with size and offset.
    EXPECT_TRUE(lines.contains(".ImageList.2.ImageData.DataType = 1"));
    // Sizes are in bytes: four 16-bit values make 8. Entries are numbered from 1, and the skipped
    // thumbnail is listed as number 1.
    EXPECT_TRUE(lines.contains(".ImageList.2.ImageData.Data.Size = 8"));
    EXPECT_TRUE(lines.contains(".ImageList.1.ImageData.Dimensions.1 = 2"));
}

// The DM4 tag dump: 64-bit integers in full and one line per struct field.
TEST(DMFixtures, DM4DumpRecordsFieldsAndWideIntegers)
{
    QTemporaryDir dir;
    // Copies a value byte for byte, so it gives little-endian data only on a little-endian host.
    auto le = [](auto v) { QByteArray b(sizeof v, 0); std::memcpy(b.data(), &v, sizeof v); return b; };
    DMImage image;
    image.data = Floats({1, 2, 3, 4});
    // Each tag has a name, its encoded type and its data. The type of a struct is 15, a name
    // length, the number of fields, and then a name length and a type for each field. The first
    // value is 2^62 + 1, which a double cannot hold, so any detour through floating point would
    // show.
    const std::vector<DMTag> tags{
        {"Big", {11}, le(std::int64_t(4611686018427387905LL))},
        {"Pair", {15, 0, 2, 0, 3, 0, 6}, le(std::int32_t(7)) + le(2.5f)},
        // A field that is not a simple value ends the reading of the struct.
        {"Odd", {15, 0, 2, 0, 3, 0, 20}, le(std::int32_t(5)) + le(std::int32_t(-1))},
        // An array of two structs: the dump lists a 16-bit field as text
        // and the other as an unread array, each with its size and offset.
        {"Pairs", {20, 15, 0, 2, 0, 4, 0, 3, 2}, QByteArray("H\0i\0", 4) + QByteArray(8, '\0')},
        {"After", {3}, le(std::int32_t(9))},
    };
    const QString path = dir.filePath("tags.dm4");
    ASSERT_TRUE(WriteBytes(path, MakeDMFile(4, {image}, tags)));
    TImageFileData d;
    QString error;
    TDMReadOptions options;
    QStringList lines;
    options.tagLines = &lines;
    ASSERT_TRUE(ReadDM4File(path, d, error, options)) << error.toStdString();
    // Even the struct with the unreadable field must not leave a note.
    EXPECT_TRUE(d.notes.isEmpty()) << d.notes.join("; ").toStdString();
    // Floating-point values as "%f".
    const QStringList expected{".Big = 4611686018427387905", ".Pair = 7", ".Pair = 2.500000", ".Odd = 5",
                               ".Pairs.Size = 4", ".Pairs = Hi", ".Pairs.Size = 8",
                               ".Pairs = Array data unread. Encoded type = 3", ".After = 9"};
    // Finding the last tag, 9, shows that the reader still stands at the right byte after the
    // broken struct and the array of structs.
    for (const QString& line : expected)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    EXPECT_FALSE(lines.contains(".Pair = 7 2.500000 "));
    {
        // Version 3 writes a struct on one line, each value followed by a space.
        const QString path3 = dir.filePath("tags.dm3");
        // Only the pair is written here, because the way a struct is printed is what differs
        // between the versions.
        ASSERT_TRUE(WriteBytes(path3, MakeDMFile(3, {image}, {tags[1]})));
        TImageFileData d3;
        QStringList lines3;
        TDMReadOptions options3;
        options3.tagLines = &lines3;
        ASSERT_TRUE(ReadDM3File(path3, d3, error, options3)) << error.toStdString();
        EXPECT_TRUE(lines3.contains(".Pair = 7 2.500000 ")) << lines3.join("|").toStdString();
    }
    // The array must be listed by its fields, not as one unread array of structs.
    EXPECT_FALSE(lines.contains(".Pairs = Array data unread. Encoded type = 15"));
    QList<qint64> offsets;
    for (const QString& line : lines)
        if (line.startsWith(".Pairs.Offset = "))
            offsets << line.section(' ', -1).toLongLong();
    // Checked before the list is indexed: one offset line for each of the two fields.
    ASSERT_EQ(offsets.size(), 2);
    // The second field is listed 4 bytes after the first, the size of the first field's two 16-bit
    // values.
    EXPECT_EQ(offsets[1] - offsets[0], 4);
}

TEST(DMFixtures, StacksAndBadFiles)
{
    QTemporaryDir dir;
    DMImage stack;
    stack.depth = 3;
    stack.data = Floats({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const QString path = dir.filePath("s.dm4");
    ASSERT_TRUE(WriteBytes(path, MakeDMFile(4, {stack})));
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadDM4File(path, d, error)) << error.toStdString();
    EXPECT_EQ(d.depth, 3);
    // The last of 3 * 4 values, so all three frames must have been read in order.
    EXPECT_EQ(PixelsToFloat(d.pixels.data(), 12, d.pixelDataType)[11], 11.0f);

    // An array shorter than its dimensions promise is refused, not read past.
    DMImage shortData;
    // 100 x 100 floats would need 40000 bytes, but the array holds 16.
    shortData.width = 100;
    shortData.height = 100;
    shortData.data = Floats({1, 2, 3, 4});
    ASSERT_TRUE(WriteBytes(path, MakeDMFile(4, {shortData})));
    EXPECT_FALSE(ReadDM4File(path, d, error));
    // d still held the stack from the successful read, so a refused file must also clear the old
    // pixels.
    EXPECT_TRUE(d.pixels.empty());

    DMImage unknown;
    unknown.dataType = 99;
    unknown.data = Floats({1, 2, 3, 4});
    ASSERT_TRUE(WriteBytes(path, MakeDMFile(4, {unknown})));
    EXPECT_FALSE(ReadDM4File(path, d, error));
    EXPECT_TRUE(error.contains("Unknown Image Format"));

    QByteArray v4 = MakeDMFile(3, {stack});
    // The version is a big-endian 32-bit word at the start of the file, so its low byte is byte 3.
    v4[3] = 4;  // version word 4 in a DM3 layout
    ASSERT_TRUE(WriteBytes(dir.filePath("v.dm3"), v4));
    EXPECT_FALSE(ReadDM3File(dir.filePath("v.dm3"), d, error));
    EXPECT_TRUE(error.contains("File not a valid DM3 format"));
}

// Three elements are written with room for five in the tables, so the reader must go by the number
// of valid elements and ignore the spare entries.
TEST(SERFixtures, SeriesOfImagesWithSpareTableEntries)
{
    QTemporaryDir dir;
    std::vector<SERElement> e(3);
    for (int i = 0; i < 3; ++i)
        e[size_t(i)].data = Floats({float(i), 1, 2, 3});
    e[0].deltaX = 0.0;  // counts as 1 m
    const QString path = dir.filePath("a.ser");
    // Both table layouts of the fixture writer must give the same image.
    for (bool wide : {false, true}) {
        ASSERT_TRUE(WriteBytes(path, MakeSERFile(e, 5, false, wide)));
        TImageFileData d;
        QString error;
        ASSERT_TRUE(ReadSERFile(path, d, error)) << error.toStdString();
        EXPECT_EQ(d.depth, 3);
        // Each element has four values and starts with its own number, so index 8 is the first
        // value of element 2.
        EXPECT_EQ(PixelsToFloat(d.pixels.data(), 12, d.pixelDataType)[8], 2.0f);
        // The result is in nanometres: 1 m is 1e9 nm. The y scale keeps its own value and is not
        // affected by the zero in x.
        EXPECT_DOUBLE_EQ(d.xScale, 1e9);
        EXPECT_DOUBLE_EQ(d.yScale, 1.0);
        EXPECT_EQ(d.fileKind, 7);
    }
}

TEST(SERFixtures, SpectraTagsAndDamage)
{
    QTemporaryDir dir;
    SERElement s;
    s.width = 4;
    s.data = Floats({1, 2, 3, 4});
    // The offset is the energy at the calibration element, not at the first one. The origin is
    // therefore 100 - 10 * 0.5 = 95.
    s.calOffset = 100;
    s.deltaX = 0.5;
    s.calElement = 10;
    const QString path = dir.filePath("s.ser");
    ASSERT_TRUE(WriteBytes(path, MakeSERFile({s}, 1, true, false, 0x4143)));
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadSERFile(path, d, error)) << error.toStdString();
    EXPECT_TRUE(d.spectrum);
    EXPECT_DOUBLE_EQ(d.xOrigin, 95.0);
    EXPECT_DOUBLE_EQ(d.xScale, 0.5);
    EXPECT_EQ(d.xUnit, "eV");
    // 0x4143 is 16707 in decimal. An unknown tag type is only noted, and the spectrum is still
    // read.
    EXPECT_TRUE(d.notes.join("").contains("Unknown time tag type 16707"));

    // More valid elements than table entries would read past the tables.
    std::vector<SERElement> e(2);
    for (auto& x : e) x.data = Floats({1, 2, 3, 4});
    QByteArray bad = MakeSERFile(e, 2);
    const std::int32_t valid = 9;
    // Byte 18 holds the number of valid elements. It now claims 9 while the tables have room for
    // 2, and the reader must compare the two before it follows the offsets.
    std::memcpy(bad.data() + 18, &valid, 4);
    ASSERT_TRUE(WriteBytes(path, bad));
    EXPECT_FALSE(ReadSERFile(path, d, error));

}
