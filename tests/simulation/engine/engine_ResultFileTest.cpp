// Result files: header bytes, item offsets, and files that lie about their size.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QtEndian>

#include "image/TArray.h"
#include "simulation/engine/SimulationResultFile.h"

namespace {

// The floats run first, first + 1, first + 2 and so on, little-endian, so the value of a sample
// read back tells its position in the body.
QByteArray Floats(int count, float first)
{
    QByteArray b(count * 4, '\0');
    for (int i = 0; i < count; ++i)
        qToLittleEndian<float>(first + float(i), b.data() + 4 * i);
    return b;
}

// The QFile closes when the function returns, which flushes the bytes before a test opens the path
// for reading.
QString Write(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The sizes and the count are narrowed to 16 bits, so 32767 is the largest value a test can pass
// unchanged.
TResultFileHeader Header(int w, int h, int count, bool complex)
{
    TResultFileHeader hd;
    hd.zone[0] = 1;
    hd.zone[1] = 1;
    hd.zone[2] = 0;
    hd.width = std::int16_t(w);
    hd.height = std::int16_t(h);
    hd.count = std::int16_t(count);
    hd.complex = complex;
    hd.a = 5.43f;
    hd.b = 3.84f;
    hd.gamma = 90;
    hd.gMax = 2;
    return hd;
}

// Holds the same zone, cell and g-max as Header(), so a test that alters one field gets a mismatch
// in that field alone.
TResultExpectation Expect(int w, int h)
{
    TResultExpectation e;
    e.zone[0] = 1;
    e.zone[1] = 1;
    e.zone[2] = 0;
    e.width = w;
    e.height = h;
    e.a = 5.43f;
    e.b = 3.84f;
    e.gamma = 90;
    e.gMax = 2;
    return e;
}

TEST(ResultFileTest, HeaderHasItsBytesInPlace)
{
    const QByteArray b = EncodeResultHeader(Header(64, 32, 1, true));
    ASSERT_EQ(b.size(), 80);
    // The explicit length 12 takes in the zero byte after the 11 characters; without it QByteArray
    // would stop at that zero.
    EXPECT_EQ(QByteArray(b.constData(), 12), QByteArray("MACQUOREL-1\0", 12));
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData() + 12), 1);
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData() + 16), 0);
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData() + 18), 64);
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData() + 20), 32);
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(b.constData() + 22), 1);
    EXPECT_EQ(b[24], 1);
    // Bytes 25 to 31 are zero filler between the complex flag and the floats, which start at byte
    // 32.
    for (int i = 25; i < 32; ++i)
        EXPECT_EQ(b[i], 0);
    EXPECT_FLOAT_EQ(qFromLittleEndian<float>(b.constData() + 32), 5.43f);
    EXPECT_FLOAT_EQ(qFromLittleEndian<float>(b.constData() + 44), 2.0f);
    const TResultFileHeader back = DecodeResultHeader(b);
    EXPECT_EQ(back.kind, TResultHeaderKind::kFull);
    EXPECT_EQ(back.width, 64);
    EXPECT_FLOAT_EQ(back.b, 3.84f);
    // The nine letters without the "-1" are enough for a short header, even when 80 bytes are
    // present. The next check has the length but not the letters, and gives no header at all.
    EXPECT_EQ(DecodeResultHeader(b.left(9) + QByteArray(71, 'x')).kind, TResultHeaderKind::kShort);
    EXPECT_EQ(DecodeResultHeader(QByteArray(80, 'x')).kind, TResultHeaderKind::kNone);
}

TEST(ResultFileTest, NewFileStartsWithItsHeaderAndAFailedWriteIsReported)
{
    QTemporaryDir dir;
    QString error;
    const TResultFileHeader header = Header(16, 8, 1, false);
    {
        // The inner block closes this file before it is opened again below, so the header has
        // reached the disk.
        QFile file(dir.filePath("new.iout"));
        ASSERT_TRUE(CreateResultFile(file, header, error)) << error.toStdString();
    }
    QFile back(dir.filePath("new.iout"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), EncodeResultHeader(header));
    // A device that does not take the bytes.
    EXPECT_FALSE(WriteFileHeader(back, header, error));
    // The device is open for reading only, so the write fails. The message carries fileName(),
    // here the whole path, whereas the reader's refusals end in the bare file name.
    EXPECT_EQ(error, QStringLiteral("Failed to write the file ") + back.fileName());
}

TEST(ResultFileTest, ItemsAreReadAtTheirOffsetsForEachHeaderForm)
{
    QTemporaryDir dir;
    const int w = 4, h = 2;
    QString error;
    // Full header, complex items: item n at 80 + n w h 8.
    {
        // The count word says 1, but the body holds three items of 4 x 2 x 2 = 16 floats, and the
        // reader reports three: here the number of items follows from the file's length.
        const QString p = Write(dir, "a.mout", EncodeResultHeader(Header(w, h, 1, true)) + Floats(3 * w * h * 2, 0));
        TResultFileReader r;
        ASSERT_TRUE(r.Open(p, Expect(w, h), true, error)) << error.toStdString();
        EXPECT_EQ(r.ItemCount(), 3);
        // Starts as a 1 x 1 real array on purpose: ReadItem has to give it the kind of the file's
        // samples.
        TArray item(1, 1, TArray::kReal);
        ASSERT_TRUE(r.ReadItem(2, item, error));
        EXPECT_TRUE(item.IsComplex());
        // Item 2 starts after two items of 16 floats, so its first value is 32.
        EXPECT_EQ(item.Data()[0], float(2 * w * h * 2));
        EXPECT_FALSE(r.ReadItem(3, item, error));
    }
    // Short header: from byte 32; no header: from byte 0 with the caller's sample kind.
    {
        QByteArray shortHeader = EncodeResultHeader(Header(w, h, 1, false)).left(32);
        // Only the 11 characters are replaced; the zero at byte 11 and the fields up to byte 32
        // stay as encoded. Item 1 then starts 8 real samples into the body, at 10 + 8 = 18.
        shortHeader.replace(0, 11, "MACQUOREL-0");
        const QString p = Write(dir, "b.iout", shortHeader + Floats(2 * w * h, 10));
        TResultFileReader r;
        ASSERT_TRUE(r.Open(p, Expect(w, h), false, error)) << error.toStdString();
        TArray item(1, 1, TArray::kReal);
        ASSERT_TRUE(r.ReadItem(1, item, error));
        EXPECT_EQ(item.Data()[0], 10.0f + w * h);
        const QString q = Write(dir, "c.pout", Floats(w * h, 7));
        // The same reader is opened on a second file without a close between. With no header, the
        // size comes from the expectation and the real sample kind from the false argument.
        ASSERT_TRUE(r.Open(q, Expect(w, h), false, error));
        ASSERT_TRUE(r.ReadItem(0, item, error));
        EXPECT_FALSE(item.IsComplex());
        EXPECT_EQ(item.Data()[0], 7.0f);
    }
}

TEST(ResultFileTest, MismatchedHeaderRefusesTheFile)
{
    QTemporaryDir dir;
    QString error;
    // The body fits the 8 x 8 header exactly, so the refusals below come from the comparison and
    // not from a file of the wrong length.
    const QString p = Write(dir, "d.mout", EncodeResultHeader(Header(8, 8, 1, true)) + Floats(8 * 8 * 2, 0));
    TResultFileReader r;
    EXPECT_FALSE(r.Open(p, Expect(4, 2), true, error));
    EXPECT_TRUE(error.contains("Size (8 by 8)"));
    TResultExpectation otherZone = Expect(8, 8);
    otherZone.zone[2] = 1;
    EXPECT_FALSE(r.Open(p, otherZone, true, error));
    EXPECT_TRUE(error.contains("Zone"));
    TResultExpectation otherCell = Expect(8, 8);
    otherCell.a = 6;
    EXPECT_FALSE(r.Open(p, otherCell, true, error));
}

TEST(ResultFileTest, CellMatchesToATenthAndEachFieldHasItsOwnMessage)
{
    TResultFileHeader file = Header(8, 8, 1, true);
    file.a = 5.0f;
    const struct Case {
        // A pointer to member lets one loop change a single field for each case.
        float TResultExpectation::*field;
        float current;
        const char* message;  // null: accepted
    } cases[] = {
        {&TResultExpectation::a, 5.05f, nullptr},
        {&TResultExpectation::a, 4.95f, nullptr},
        {&TResultExpectation::a, 5.2f, "The lattice parameter A (5.20) does not match the file (5.00): "},
        {&TResultExpectation::b, 3.9f, nullptr},
        {&TResultExpectation::b, 4.0f, "The lattice parameter B (4.00) does not match the file (3.84): "},
        {&TResultExpectation::gamma, 90.05f, nullptr},
        {&TResultExpectation::gamma, 89.7f, "The lattice parameter gamma (89.70) does not match the file (90.00): "},
        {&TResultExpectation::gMax, 2.08f, nullptr},
        {&TResultExpectation::gMax, 2.3f, "The g-max (2.30) does not match the file (2.00): "},
    };
    for (const Case& c : cases) {
        TResultExpectation e = Expect(8, 8);
        // Expect() gives 5.43 for a, which would fail against 5.0 and hide the b, gamma and g-max
        // cases. This must come before the next line, which overwrites a in the cases that test
        // it.
        e.a = 5.0f;
        e.*c.field = c.current;
        QString error;
        const bool ok = CheckFileHeader(file, e, error);
        EXPECT_EQ(ok, c.message == nullptr) << c.current;
        if (c.message)
            EXPECT_EQ(error, QLatin1String(c.message));
    }
    // A short header has no cell to compare; a count word other than 1 is not a result of the simulation.
    TResultFileHeader shortHeader = file;
    shortHeader.kind = TResultHeaderKind::kShort;
    // Its a is 5.43 against 5.0 in the file, a mismatch that a full header would be refused for.
    TResultExpectation other = Expect(8, 8);
    QString error;
    EXPECT_TRUE(CheckFileHeader(shortHeader, other, error));
    shortHeader.count = 3;
    EXPECT_FALSE(CheckFileHeader(shortHeader, other, error));
    EXPECT_EQ(error, QLatin1String("The Information in the File does not match current ZONE: "));

    // The reader refuses with the message and the file's name.
    QTemporaryDir dir;
    const QString p = Write(dir, "cell.mout", EncodeResultHeader(file) + Floats(8 * 8 * 2, 0));
    TResultFileReader r;
    other.a = 5.2f;
    EXPECT_FALSE(r.Open(p, other, true, error));
    // CheckFileHeader ends its message with a colon and a space, and the reader adds the file's
    // name there.
    EXPECT_EQ(error, QLatin1String("The lattice parameter A (5.20) does not match the file (5.00): cell.mout"));
    other.a = 5.04f;
    EXPECT_TRUE(r.Open(p, other, true, error)) << error.toStdString();
}

TEST(ResultFileTest, OpeningForDisplayTrustsNoSizeThatTheFileDoesNotHold)
{
    QTemporaryDir dir;
    const int w = 4, h = 3;
    struct Case { int width, height, count; int bodyItems; int expected; };  // expected -1: refused
    // A count of 1 takes all five items the body holds, a count of 3 takes three, and 7 is more
    // than the body has. At 32767 x 32767 one item needs about 4.29e9 bytes, beyond a signed
    // 32-bit integer, while the body has 48.
    for (Case c : {Case{w, h, 1, 5, 5}, Case{w, h, 3, 5, 3}, Case{w, h, 7, 5, -1}, Case{0, h, 1, 5, -1},
                   Case{w, -3, 1, 5, -1}, Case{w, h, 0, 5, -1}, Case{w, h, -2, 5, -1}, Case{w, h, 1, 0, -1},
                   Case{32767, 32767, 1, 1, -1}}) {
        // The body is sized from w and h, not from the case's width and height, so the header can
        // claim a size the file does not hold.
        const QString p = Write(dir, "e.iout", EncodeResultHeader(Header(c.width, c.height, c.count, false)) +
                                                   Floats(c.bodyItems * w * h, 0));
        TResultFileContents contents;
        QString error;
        const bool ok = ReadResultFileItems(p, contents, error);
        if (c.expected < 0) {
            EXPECT_FALSE(ok) << c.width << " " << c.height << " " << c.count;
            EXPECT_FALSE(error.isEmpty());
            if (c.bodyItems == 0)
                EXPECT_EQ(error, QStringLiteral("e.iout: the file holds no item after its header"));
        } else {
            ASSERT_TRUE(ok) << error.toStdString();
            ASSERT_EQ(int(contents.items.size()), c.expected);
            // The last item's first sample shows which items were taken: with three of five it is
            // 2 x 12 = 24, so they are the first three.
            EXPECT_EQ(contents.items.back().Data()[0], float((c.expected - 1) * w * h));
        }
    }
}

} // namespace
