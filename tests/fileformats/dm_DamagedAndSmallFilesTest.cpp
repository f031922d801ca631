// Digital Micrograph files the reader used to get wrong: small 16-bit images
// taken for text, a tag tree cut after the pixels read without a word, and a
// type description too short for an array of structs.
#include "core/Alerts.h"
#include "core/TObjectInfo.h"
#include "fileformats/dm/DMFile.h"
#include "fileformats/dm/TDMFile.h"
#include "FixtureWriters.h"
#include "image/TImage.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace dm_damaged_test {

QString gLog;
void RecordLog(const QString& text) { gLog += text; }

// Collects the log while it lives.
struct LogRecorder {
    LogRecorder() { gLog.clear(); SetLogHandler(&RecordLog); }
    ~LogRecorder() { SetLogHandler(nullptr); }
};

QByteArray UInt16Bytes(const std::vector<std::uint16_t>& v)
{
    QByteArray b;
    for (std::uint16_t x : v) {
        char le[2];
        qToLittleEndian(x, le);
        b.append(le, 2);
    }
    return b;
}

// A 2 x 2 uint16 image (DM type 10) of 8 bytes, calibrated 0.02 nm per pixel.
fixtures::DMImage SmallUInt16Image()
{
    fixtures::DMImage im;
    im.dataType = 10;
    im.data = UInt16Bytes({1, 2, 300, 65535});
    im.scale = im.yScale = 0.02f;
    im.units = QStringLiteral("nm");
    return im;
}

// Appends one entry to the root group of a file made by MakeDMFile (its root
// holds one entry, the image list).
QByteArray WithRootEntry(QByteArray file, int version, const QByteArray& entry, int added = 1)
{
    if (version == 4)
        qToBigEndian(std::int64_t(1 + added), file.data() + 18);
    else
        qToBigEndian(std::int32_t(1 + added), file.data() + 14);
    return file + entry;
}

QByteArray BE(std::int64_t v, int version)
{
    QByteArray b(version == 4 ? 8 : 4, 0);
    if (version == 4) qToBigEndian(v, b.data());
    else qToBigEndian(std::int32_t(v), b.data());
    return b;
}

QByteArray NameField(const QByteArray& name)
{
    QByteArray b(2, 0);
    qToBigEndian(std::uint16_t(name.size()), b.data());
    return b + name;
}

} // namespace dm_damaged_test

using namespace dm_damaged_test;

TEST(DMSmallImages, UInt16ImagesUnder256BytesAreImagesInDM3AndDM4)
{
    QTemporaryDir dir;
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        const QString path = dir.filePath(QStringLiteral("small.dm%1").arg(version));
        ASSERT_TRUE(fixtures::WriteBytes(path, fixtures::MakeDMFile(version, {SmallUInt16Image()})));

        TImageFileData d;
        QString error;
        ASSERT_TRUE(ReadDMFile(path, d, error, version)) << error.toStdString();
        EXPECT_EQ(d.width, 2);
        EXPECT_EQ(d.height, 2);
        EXPECT_EQ(d.pixelDataType, kPixelUInt16);
        ASSERT_EQ(d.pixels.size(), 8u);
        EXPECT_EQ(qFromLittleEndian<std::uint16_t>(d.pixels.data() + 4), 300);
        // The unit is a short 16-bit array too, and stays text.
        EXPECT_EQ(d.calibrationUnit, kUnitNanometer);
        EXPECT_NEAR(d.xScale, 0.02, 1e-7);
        EXPECT_NEAR(d.metadata.value("CurrentSamplingAngstrom").toDouble(), 0.2, 1e-6);

        testsupport::AlertRecorder alerts;
        std::unique_ptr<TImageFileReaderObject> reader;
        if (version == 3) reader = std::make_unique<TDM3File>(path);
        else reader = std::make_unique<TDM4File>(path);
        ASSERT_NE(reader->Image(), nullptr) << alerts.Alerts().join("; ").toStdString();
        EXPECT_TRUE(alerts.Alerts().isEmpty());
        const float* v = reader->Image()->GetData();
        EXPECT_FLOAT_EQ(v[0], 1.0f);
        EXPECT_FLOAT_EQ(v[1], 2.0f);
        EXPECT_FLOAT_EQ(v[2], 300.0f);
        EXPECT_FLOAT_EQ(v[3], 65535.0f);
    }
}

TEST(DMDamagedFiles, TagTreeCutAfterThePixelsGivesTheImageAndLogsTheDamage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.dm3");
    fixtures::DMImage im;
    im.data = fixtures::Floats({0.5f, 1.5f, 2.5f, 3.5f});
    // A second root group follows the image list; the file ends inside its header.
    const QByteArray tail = QByteArray(1, 20) + NameField("DocumentTags") + QByteArray(2, 0) + BE(7, 3).left(2);
    ASSERT_TRUE(fixtures::WriteBytes(path, WithRootEntry(fixtures::MakeDMFile(3, {im}), 3, tail)));

    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadDM3File(path, d, error)) << error.toStdString();
    ASSERT_EQ(d.pixels.size(), 16u);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(d.pixels.data())[3], 3.5f);
    ASSERT_EQ(d.notes.size(), 1);
    EXPECT_TRUE(d.notes[0].contains("damaged")) << d.notes[0].toStdString();

    LogRecorder log;
    testsupport::AlertRecorder alerts;
    TDM3File reader(path);
    ASSERT_NE(reader.Image(), nullptr);
    EXPECT_FLOAT_EQ(reader.Image()->GetData()[0], 0.5f);
    EXPECT_TRUE(gLog.contains("damaged")) << gLog.toStdString();
    EXPECT_TRUE(gLog.contains("cut.dm3")) << gLog.toStdString();
    EXPECT_TRUE(alerts.Alerts().isEmpty());

    // The whole file (the group complete) reads without a note or a log line.
    const QByteArray whole = QByteArray(1, 20) + NameField("DocumentTags") + QByteArray(2, 0) + BE(0, 3);
    ASSERT_TRUE(fixtures::WriteBytes(path, WithRootEntry(fixtures::MakeDMFile(3, {im}), 3, whole)));
    gLog.clear();
    TDM3File intact(path);
    ASSERT_NE(intact.Image(), nullptr);
    EXPECT_TRUE(gLog.isEmpty()) << gLog.toStdString();
}

TEST(DMDamagedFiles, AnotherTagDelimiterIsToldAndTheTagsAreReadOn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("mark.dm3");
    fixtures::DMImage im;
    im.data = fixtures::Floats({0.5f, 1.5f, 2.5f, 3.5f});
    const QByteArray good = fixtures::MakeDMFile(3, {im});
    ASSERT_GE(good.count("%%%%"), 2);
    for (const QByteArray& mark : {QByteArray("%%#%"), QByteArray("%%\0%", 4)}) {
        SCOPED_TRACE(mark.toHex().toStdString());
        QByteArray bytes = good;
        // Every tag's delimiter changed: all are still read.
        for (qsizetype at = bytes.indexOf("%%%%"); at >= 0; at = bytes.indexOf("%%%%", at + 4))
            bytes.replace(at, 4, mark);
        ASSERT_TRUE(fixtures::WriteBytes(path, bytes));
        TImageFileData d;
        QString error;
        ASSERT_TRUE(ReadDM3File(path, d, error)) << error.toStdString();
        ASSERT_EQ(d.pixels.size(), 16u);
        EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(d.pixels.data())[3], 3.5f);
        // Zero bytes do not count: "%%\0%" reads as "%%%" and is told too.
        ASSERT_EQ(d.notes.count(QStringLiteral("Tag type delimiter is not '%%%%'")), 1);
    }
}

TEST(DMDamagedFiles, ArrayOfStructsWithTooFewTypeWordsIsRefusedByName)
{
    // Type words 20, 15, 0: an array of structs whose field count (the fourth
    // word) is missing. The image before it stays readable.
    fixtures::DMImage im;
    im.data = fixtures::Floats({1, 2, 3, 4});
    QTemporaryDir dir;
    for (int words : {3, 4}) {
        SCOPED_TRACE(words);
        const std::int64_t typeWords[] = {20, 15, 0, 0};
        QByteArray body = QByteArray("%%%%") + BE(words, 4);
        for (int i = 0; i < words; ++i)
            body += BE(typeWords[i], 4);
        const QByteArray entry = QByteArray(1, 21) + NameField("Broken") + BE(body.size(), 4) + body;
        const QString path = dir.filePath("structs.dm4");
        ASSERT_TRUE(fixtures::WriteBytes(path, WithRootEntry(fixtures::MakeDMFile(4, {im}), 4, entry)));
        TImageFileData d;
        QString error;
        ASSERT_TRUE(ReadDM4File(path, d, error)) << error.toStdString();
        EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(d.pixels.data())[2], 3.0f);
        ASSERT_EQ(d.notes.size(), 1);
        EXPECT_TRUE(d.notes[0].contains("Invalid array of structs in tag Broken")) << d.notes[0].toStdString();
    }
}

// An entry of a data type the reader does not know ends the image list: the
// image before it is shown, the user is told "Unknown Image Format", and a
// later readable entry is not taken. The image keeps the reader's
// description for the information window.
TEST(DMSmallImages, AnUnknownTypeAfterAnImageIsToldAndEndsTheList)
{
    QTemporaryDir dir;
    fixtures::DMImage unknown;
    unknown.dataType = 99;
    unknown.data = QByteArray(16, '\1');
    fixtures::DMImage later;
    later.dataType = 2;
    later.width = later.height = 3;
    later.data = fixtures::Floats(std::vector<float>(9, 5.0f));
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        const QString name = QStringLiteral("mixed.dm%1").arg(version);
        const QString path = dir.filePath(name);
        ASSERT_TRUE(fixtures::WriteBytes(path, fixtures::MakeDMFile(version, {SmallUInt16Image(), unknown, later})));
        TImageFileData d;
        QString error;
        ASSERT_TRUE(ReadDMFile(path, d, error, version)) << error.toStdString();
        EXPECT_EQ(d.width, 2);
        EXPECT_EQ(d.pixelDataType, kPixelUInt16);
        EXPECT_TRUE(d.metadata.contains(QStringLiteral("unknownImageFormat")));

        testsupport::AlertRecorder alerts;
        std::unique_ptr<TImageFileReaderObject> reader;
        if (version == 3) reader = std::make_unique<TDM3File>(path);
        else reader = std::make_unique<TDM4File>(path);
        ASSERT_NE(reader->Image(), nullptr);
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("Unknown Image Format"))) << alerts.Alerts()[0].toStdString();
        ASSERT_TRUE(reader->Image()->GetInfo());
        EXPECT_EQ(QString::fromLatin1(reader->Image()->GetInfo()->GetName()),
                  QStringLiteral("Image: %1\nWidth=2\nHeight=2").arg(name));

        // Alone, the unknown entry refuses the file with the same words.
        ASSERT_TRUE(fixtures::WriteBytes(path, fixtures::MakeDMFile(version, {unknown})));
        EXPECT_FALSE(ReadDMFile(path, d, error, version));
        EXPECT_TRUE(error.contains(QStringLiteral("Unknown Image Format"))) << error.toStdString();
    }
}

// A string tag holds as many bytes as its length says, and an array whose
// elements are arrays is sized by the innermost element type: the tags after
// both are read from their own places.
TEST(DMDamagedFiles, StringsAndArraysOfArraysAreSteppedOverExactly)
{
    fixtures::DMImage im;
    im.data = fixtures::Floats({1, 2, 3, 4});
    auto dataTag = [](const QByteArray& name, const std::vector<std::int32_t>& words, const QByteArray& value) {
        QByteArray e = QByteArray(1, 21) + NameField(name) + "%%%%" + BE(std::int64_t(words.size()), 3);
        for (std::int32_t x : words)
            e += BE(x, 3);
        return e + value;
    };
    const QByteArray tags = dataTag("Note", {18, 6}, QByteArray("ab\0cd!", 6)) +
                            dataTag("Nested", {20, 20, 4, 3}, UInt16Bytes({7, 8, 9})) +
                            dataTag("After", {3}, QByteArray("\x2a\0\0\0", 4));  // values little-endian here
    QTemporaryDir dir;
    const QString path = dir.filePath("strings.dm3");
    ASSERT_TRUE(fixtures::WriteBytes(path, WithRootEntry(fixtures::MakeDMFile(3, {im}), 3, tags, 3)));
    TImageFileData d;
    QString error;
    QStringList lines;
    TDMReadOptions options;
    options.tagLines = &lines;
    ASSERT_TRUE(ReadDM3File(path, d, error, options)) << error.toStdString();
    EXPECT_TRUE(d.notes.isEmpty()) << d.notes.join("; ").toStdString();
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(d.pixels.data())[3], 4.0f);
    EXPECT_TRUE(lines.contains(QStringLiteral(".Note = abcd!"))) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(".Nested.Size = 6"))) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(".Nested = Array data unread. Encoded type = 4")));
    EXPECT_TRUE(lines.contains(QStringLiteral(".After = 42"))) << lines.join("\n").toStdString();
}
