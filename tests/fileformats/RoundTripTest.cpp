// Writers and readers of MRC, TIFF, EBN and raw files agree, and the byte
// order and size rules hold for files other programs write.
#include "FixtureWriters.h"
#include "fileformats/common/PixelTypes.h"
#include "fileformats/ebn/EBNFile.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/open/RawImport.h"
#include "fileformats/tiff/TIFFReader.h"
#include "fileformats/tiff/TIFFWriter.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using fixtures::WriteBytes;

namespace {
// Value i is i * 0.5 - 3 and runs on through all frames, so an expected value follows from its
// index: 0 gives -3, 6 gives 0, 7 gives 0.5 and 100 gives 47. The negative start and the halves
// are what the clamping and rounding checks below rely on.
TImageFileData FloatImage(int w, int h, int depth = 1)
{
    TImageFileData d;
    d.width = w; d.height = h; d.depth = depth;
    d.pixelDataType = kPixelFloat32;
    std::vector<float> v(size_t(w) * h * depth);
    for (size_t i = 0; i < v.size(); ++i) v[i] = float(i) * 0.5f - 3.0f;
    d.pixels.assign(reinterpret_cast<char*>(v.data()), reinterpret_cast<char*>(v.data()) + v.size() * 4);
    return d;
}
// Converts the pixels of all frames to float, whatever type they are stored in, so a file read
// back as 16-bit or signed 8-bit data can be compared with plain float lists.
std::vector<float> FloatsRoundTrip(const TImageFileData& d)
{
    return PixelsToFloat(d.pixels.data(), d.PixelsPerFrame() * d.depth, d.pixelDataType);
}
// A file that cannot be opened yields an empty array, which the size checks of the callers then
// report.
QByteArray ReadAll(const QString& p) { QFile f(p); f.open(QIODevice::ReadOnly); return f.readAll(); }
}

// Writes a three-section stack, checks chosen header bytes directly and then reads the file back,
// so that an error made alike in writer and reader would still show in the raw bytes.
TEST(MRCRoundTrip, ValuesCalibrationAndStandardStamp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.mrc");
    TImageFileData d = FloatImage(5, 4, 3);
    d.xScale = 5.0; d.yScale = 5.0;
    d.SetCalibrationUnit(kUnitNanometer);
    QString error;
    ASSERT_TRUE(WriteMRCFile(path, d, error)) << error.toStdString();
    const QByteArray bytes = ReadAll(path);
    // A 1024-byte header and 60 float values of 4 bytes, 1264 bytes in all, so no extended header
    // is written.
    EXPECT_EQ(bytes.size(), 1024 + 5 * 4 * 3 * 4);
    EXPECT_EQ(quint8(bytes[212]), 0x44);  // MRC2014 little-endian stamp
    EXPECT_EQ(quint8(bytes[213]), 0x44);
    float xlen;
    // Byte 40 is header word 10, the cell length along x. It holds the length of the whole row,
    // not of one pixel.
    std::memcpy(&xlen, bytes.constData() + 40, 4);
    EXPECT_FLOAT_EQ(xlen, 250.0f);  // 5 px x 5 nm, in Angstrom
    TImageFileData r;
    ASSERT_TRUE(ReadMRCFile(path, r, error)) << error.toStdString();
    EXPECT_EQ(r.depth, 3);
    EXPECT_EQ(FloatsRoundTrip(r), FloatsRoundTrip(d));
    // The unit does not survive the trip: the header lengths are in Angstrom, so 5 nm per pixel
    // comes back as 50 Angstrom per pixel.
    EXPECT_DOUBLE_EQ(r.xScale, 50.0);
    EXPECT_EQ(r.calibrationUnit, kUnitAngstrom);
    EXPECT_EQ(d.pixels, FloatImage(5, 4, 3).pixels);  // the caller's data untouched

    // One section from the middle.
    TMRCReadOptions o;
    // Sections count from 0 here, unlike the image numbers of the raw import. Section 1 therefore
    // starts after one frame of 5 x 4 values, at index 20, where the value is 7.0.
    o.firstSection = 1; o.sectionCount = 1;
    // The same result object is used again, so the reader has to replace the depth of 3 left by
    // the full read.
    ASSERT_TRUE(ReadMRCFile(path, r, error, o));
    EXPECT_EQ(r.depth, 1);
    EXPECT_FLOAT_EQ(FloatsRoundTrip(r)[0], FloatsRoundTrip(d)[20]);

    // Complex data are written as mode 4.
    TImageFileData c;
    c.width = 2; c.height = 1; c.pixelDataType = kPixelComplex32;
    // Two complex pixels of two 4-byte floats each, real part and imaginary part, make 16 bytes.
    c.pixels = TPixelBuffer(16);
    const float cv[4] = {1, -2, 3, -4};
    std::memcpy(c.pixels.data(), cv, 16);
    ASSERT_TRUE(WriteMRCFile(path, c, error));
    ASSERT_TRUE(ReadMRCFile(path, r, error));
    EXPECT_EQ(r.pixelDataType, kPixelComplex32);
    EXPECT_EQ(r.pixels, c.pixels);
}

// Builds headers by hand instead of with the writer, since the writer's output would not contain
// wrong stamps, foreign byte order or impossible sizes.
TEST(MRCHeaderRules, ByteOrderModesAndSizes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("b.mrc");
    // Only the size and mode words and the two stamp bytes are set; the rest of the 1024 bytes
    // stays zero. The byte order of the words and the stamp are separate arguments so that they
    // can contradict each other.
    auto header = [](std::int32_t nx, std::int32_t ny, std::int32_t nz, std::int32_t mode, bool big, quint8 s0, quint8 s1) {
        QByteArray h(1024, 0);
        // Header fields are addressed by 4-byte word, so word 3, the mode, lies at byte 12.
        auto put = [&](int word, std::int32_t v) {
            if (big) qToBigEndian(v, h.data() + 4 * word); else qToLittleEndian(v, h.data() + 4 * word);
        };
        put(0, nx); put(1, ny); put(2, nz); put(3, mode);
        h[212] = char(s0); h[213] = char(s1);
        return h;
    };
    QString error;
    TImageFileData r;
    // Big-endian data with the standard big-endian stamp.
    QByteArray f = header(2, 1, 1, 1, true, 0x11, 0x11) + QByteArray("\xFF\xFF\x00\x05", 4);
    ASSERT_TRUE(WriteBytes(path, f));
    ASSERT_TRUE(ReadMRCFile(path, r, error)) << error.toStdString();
    // The bytes FF FF and 00 05 are -1 and 5 as signed big-endian values. Without the swap the
    // second would be 0x0500, which is 1280.
    EXPECT_EQ(FloatsRoundTrip(r), (std::vector<float>{-1.0f, 5.0f}));
    // A stamp that lies (or is missing) is overruled when only the other order makes sense.
    for (auto stamp : {std::pair<quint8, quint8>{0x44, 0x44}, {0, 0}}) {
        // In the wrong order the width 2 would read as 33554432 and the mode 1 as 16777216, which
        // is no MRC mode. That is what lets the reader reject the order the stamp suggests.
        f = header(2, 1, 1, 1, true, stamp.first, stamp.second) + QByteArray("\xFF\xFF\x00\x05", 4);
        ASSERT_TRUE(WriteBytes(path, f));
        ASSERT_TRUE(ReadMRCFile(path, r, error)) << error.toStdString();
        EXPECT_EQ(FloatsRoundTrip(r), (std::vector<float>{-1.0f, 5.0f}));
    }
    // Mode 0 is signed; an extended header moves the data.
    f = header(1, 1, 1, 0, false, 0x44, 0x41);
    // Byte 92 is word 23, the length of the extended header in bytes.
    qToLittleEndian(std::int32_t(1024), f.data() + 92);
    // The extended header is filled with 7, so a reader that ignored its length would return 7
    // instead of the pixel after it. That pixel, 0x80, is -128 when signed and 128 when not.
    f += QByteArray(1024, 7) + QByteArray("\x80", 1);
    ASSERT_TRUE(WriteBytes(path, f));
    ASSERT_TRUE(ReadMRCFile(path, r, error)) << error.toStdString();
    EXPECT_EQ(FloatsRoundTrip(r), std::vector<float>{-128.0f});
    // Sizes the file cannot hold are refused before anything is allocated.
    for (auto h : {header(100000, 100000, 100000, 2, false, 0x44, 0x44), header(-5, 3, 1, 2, false, 0x44, 0x44),
                   header(4, 4, 1, 9, false, 0x44, 0x44)}) {
        // The 64 data bytes would be just enough for 4 x 4 pixels of 4 bytes, so the third header
        // has to fail for its mode 9 and not for a lack of data. The first asks for 10^15 pixels
        // and the second has a negative width.
        ASSERT_TRUE(WriteBytes(path, h + QByteArray(64, 0)));
        EXPECT_FALSE(ReadMRCFile(path, r, error));
        // The message must name the file, so that the user can tell which one failed.
        EXPECT_TRUE(error.contains("b.mrc")) << error.toStdString();
    }
    // With 100 bytes the file is shorter than an MRC header.
    ASSERT_TRUE(WriteBytes(path, QByteArray(100, 0)));
    testsupport::AlertRecorder alerts;
    // A file that exists but is too short counts as zero sections without an alert, while a
    // missing file also gives zero but raises exactly one.
    EXPECT_EQ(GetMRCSectionCount(path), 0);
    EXPECT_TRUE(alerts.Alerts().isEmpty());
    EXPECT_EQ(GetMRCSectionCount(dir.filePath("missing.mrc")), 0);
    EXPECT_EQ(alerts.Alerts().size(), 1);
}

// Works on the header alone, without a file: the series mark and the wavelength are stored in the
// labels and must be found there again.
TEST(MRCHeaderRules, STEMSeriesLabels)
{
    TImageFileData d = FloatImage(2, 2, 4);
    TMRCWriteOptions o;
    o.stemSeries = true;
    o.wavelength = 0.0196875;
    const TMRCHeader h = MakeMRCHeader(d, o);
    // The variable starts at 0, so the comparison after this shows that the call filled it in.
    double w = 0;
    EXPECT_TRUE(h.IsSTEMSeries(&w));
    EXPECT_NEAR(w, 0.0196875, 1e-6);
    EXPECT_EQ(h.labelCount(), 3);
    // The wavelength pointer may be left out when only the yes or no answer is wanted.
    EXPECT_FALSE(TMRCHeader().IsSTEMSeries());
}

// Pins the byte layout of a 16-bit file as well as its values, so moving a field in the writer
// fails here even if the reader follows the change.
TEST(TIFFWriter, SixteenBitLayoutAndCalibration)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.tif");
    TImageFileData d = FloatImage(100, 50);
    d.xScale = d.yScale = 2.5;
    d.SetCalibrationUnit(kUnitAngstrom);
    QString error;
    ASSERT_TRUE(WriteTIFFFile(path, d, 2, error)) << error.toStdString();
    const QByteArray b = ReadAll(path);
    // The 174 bytes are the 8-byte header, a directory of 2 + 12 * 12 + 4 bytes and two 8-byte
    // resolution values. The pixels follow as 100 * 50 values of 2 bytes.
    ASSERT_EQ(b.size(), 174 + 10000);
    EXPECT_EQ(qFromLittleEndian<quint16>(b.constData() + 8), 12);
    // The x resolution is a numerator and a denominator, in pixels per centimetre. A pixel of 2.5
    // Angstrom is 2.5e-8 cm, which gives 40000000 / 1.
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 158), 40000000u);
    EXPECT_EQ(qFromLittleEndian<quint32>(b.constData() + 162), 1u);
    TImageFileData r;
    ASSERT_TRUE(ReadTIFFFile(path, r, error)) << error.toStdString();
    EXPECT_EQ(r.pixelDataType, kPixelUInt16);
    EXPECT_NEAR(r.xScale, 2.5, 1e-6);
    EXPECT_EQ(r.calibrationUnit, kUnitAngstrom);
    // Negative values clamp to 0 instead of wrapping; the rest round.
    const std::vector<float> f = FloatsRoundTrip(r);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[7], 1.0f);  // 0.5
    EXPECT_EQ(f[100], 47.0f);
}

// The third argument of the writer selects the kind of file: 5 keeps floats, 6 keeps complex
// values and 3 writes 8-bit pixels with the palette.
TEST(TIFFWriter, FloatComplexPaletteAndReciprocalRoundTrips)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.tif");
    QString error;
    TImageFileData d = FloatImage(7, 3), r;
    ASSERT_TRUE(WriteTIFFFile(path, d, 5, error));
    ASSERT_TRUE(ReadTIFFFile(path, r, error)) << error.toStdString();
    EXPECT_EQ(r.pixels, d.pixels);
    EXPECT_EQ(r.calibrationUnit, kUnitPixels);  // 72 dpi reads back uncalibrated

    d.pixelDataType = kPixelComplex32;
    d.width = 7; d.height = 3;
    // A complex pixel takes 8 bytes instead of 4, so the buffer must grow to 168 bytes to match
    // the new type. The values do not matter, since the check compares bytes.
    d.pixels.resize(7 * 3 * 8);
    ASSERT_TRUE(WriteTIFFFile(path, d, 6, error));
    ASSERT_TRUE(ReadTIFFFile(path, r, error)) << error.toStdString();
    EXPECT_EQ(r.pixelDataType, kPixelComplex32);
    EXPECT_EQ(r.pixels, d.pixels);

    d = FloatImage(64, 32);
    d.xScale = d.yScale = 0.01;
    d.SetCalibrationUnit(kUnitInverseNanometer);
    ASSERT_TRUE(WriteTIFFFile(path, d, 5, error));
    ASSERT_TRUE(ReadTIFFFile(path, r, error));
    EXPECT_TRUE(r.reciprocalSpace);
    EXPECT_EQ(r.calibrationUnit, kUnitInverseAngstrom);
    // 0.01 per nanometre is 0.001 per Angstrom, because the reader returns reciprocal scales in
    // inverse Angstrom.
    EXPECT_NEAR(r.xScale, 0.001, 1e-6);

    // Very small pixels no longer overflow the 32-bit rational.
    d.xScale = d.yScale = 0.001;
    d.SetCalibrationUnit(kUnitAngstrom);
    ASSERT_TRUE(WriteTIFFFile(path, d, 5, error));
    ASSERT_TRUE(ReadTIFFFile(path, r, error));
    EXPECT_NEAR(r.xScale, 0.001, 1e-6);

    d = FloatImage(4, 4);
    for (int i = 0; i < 128; ++i) d.palette.push_back({quint16(i * 256), quint16(65535 - i), 0});
    ASSERT_TRUE(WriteTIFFFile(path, d, 3, error));
    // A TIFF colour table for 8-bit pixels has 3 * 256 values of 2 bytes, which accounts for 1536
    // of the 1722 bytes before the 16 pixels.
    EXPECT_EQ(ReadAll(path).size(), 1722 + 16);
    ASSERT_TRUE(ReadTIFFFile(path, r, error)) << error.toStdString();
    ASSERT_EQ(r.palette.size(), 128u);  // 256 entries, every second one
    // Entry 1 read back is entry 2 of the stored table, with red 512, not the 256 that
    // d.palette[1] holds.
    EXPECT_EQ(r.palette[1].red, 2 * 256);  // the table keeps the order the writer stored

    EXPECT_FALSE(WriteTIFFFile(path, d, 4, error));
    EXPECT_TRUE(error.contains("Unknown TIFF kind"));
}

// Covers files the writer above does not produce: big-endian data, a directory chain that points
// back to itself, and compressed strips.
TEST(TIFFReader, BigEndianLoopsAndCompressedFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.tif");
    // A big-endian 2 x 1 16-bit page: header, directory at 8.
    QByteArray f("MM\0\x2a\0\0\0\x08", 8);
    auto be16 = [&](quint16 v) { char b[2]; qToBigEndian(v, b); f.append(b, 2); };
    auto be32 = [&](quint32 v) { char b[4]; qToBigEndian(v, b); f.append(b, 4); };
    // Each entry holds one value. A 16-bit value (type 3) fills the first half of the 4-byte
    // field, so in big-endian files the padding must come after it.
    auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        be16(tag); be16(type); be32(1);
        if (type == 3) { be16(quint16(value)); be16(0); } else be32(value);
    };
    be16(5);
    // The pixels start at byte 74, after the 8-byte header, the 2-byte count, five 12-byte entries
    // and the 4-byte link. Adding an entry here changes both the count and this offset.
    entry(256, 4, 2); entry(257, 4, 1); entry(258, 3, 16); entry(273, 4, 8 + 2 + 60 + 4); entry(279, 4, 4);
    be32(8);  // next directory: itself
    be16(300); be16(65535);
    ASSERT_TRUE(WriteBytes(path, f));
    TImageFileData r;
    QString error;
    ASSERT_TRUE(ReadTIFFFile(path, r, error)) << error.toStdString();
    EXPECT_EQ(FloatsRoundTrip(r), (std::vector<float>{300.0f, 65535.0f}));
    // The page is read once although its link leads back to it, and the loop is reported as a
    // note, not as a failure.
    EXPECT_EQ(r.depth, 1);
    EXPECT_TRUE(r.notes.join("").contains("loops"));

    QImage img(5, 3, QImage::Format_Grayscale8);
    for (int y = 0; y < 3; ++y) for (int x = 0; x < 5; ++x) img.setPixel(x, y, qRgb(x * 10 + y, x * 10 + y, x * 10 + y));
    QImageWriter w(dir.filePath("lzw.tif"), "tiff");
    // Needs Qt's TIFF plug-in, where 1 selects LZW compression; without the plug-in the write
    // fails and ends the test.
    w.setCompression(1);
    ASSERT_TRUE(w.write(img));
    ASSERT_TRUE(ReadAnyTIFFFile(dir.filePath("lzw.tif"), r, error)) << error.toStdString();
    EXPECT_EQ(r.width, 5);
    // Index 7 is x = 2, y = 1, drawn as 2 * 10 + 1 = 21. A row of five pixels also shows that no
    // row padding gets into the result.
    EXPECT_FLOAT_EQ(FloatsRoundTrip(r)[5 + 2], 21.0f);
}

TEST(EBNFiles, HeaderChecksAndRoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("e.ebn");
    // The header is 14 bytes: a 16-bit 5, then width, height and data offset as 32-bit values at
    // bytes 2, 6 and 10. An offset of 14 puts the data right behind it.
    auto file = [](std::int32_t w, std::int32_t h, std::int32_t o, QByteArray data) {
        QByteArray b(14, 0);
        qToLittleEndian(std::int16_t(5), b.data());
        qToLittleEndian(w, b.data() + 2); qToLittleEndian(h, b.data() + 6); qToLittleEndian(o, b.data() + 10);
        return b + data;
    };
    TImageFileData r;
    QString error;
    ASSERT_TRUE(WriteBytes(path, file(2, 2, 14, QByteArray("\x01\x00\x02\x00\x03\x00\xFF\xFF", 8))));
    ASSERT_TRUE(ReadEBNFile(path, r, error)) << error.toStdString();
    // The last pixel, FF FF, must read as 65535 and not as -1.
    EXPECT_EQ(FloatsRoundTrip(r), (std::vector<float>{1, 2, 3, 65535}));
    // Offset 16 plus 8 data bytes ends at 24, two bytes past the 22 the file has.
    ASSERT_TRUE(WriteBytes(path, file(2, 2, 16, QByteArray(8, 0))));
    EXPECT_FALSE(ReadEBNFile(path, r, error));
    EXPECT_TRUE(error.contains("Requested to read past the end of the file. Is this really a .ebn file?"));
    // Each case defeats a simple size check: -2 * -2 gives a plausible 4 pixels, 65536 * 65536
    // wraps to 0 in 32 bits, and a negative offset makes the end of the data look in range.
    for (auto bad : {file(-2, -2, 14, QByteArray(8, 0)), file(65536, 65536, 14, QByteArray(8, 0)),
                     file(2, 2, -100, QByteArray(8, 0))}) {
        ASSERT_TRUE(WriteBytes(path, bad));
        EXPECT_FALSE(ReadEBNFile(path, r, error));
    }
    TImageFileData d = FloatImage(3, 2);
    ASSERT_TRUE(WriteEBNFile(path, d, error));
    ASSERT_TRUE(ReadEBNFile(path, r, error));
    EXPECT_EQ(FloatsRoundTrip(r), (std::vector<float>{0, 0, 0, 0, 0, 0}));  // -3 .. -0.5 clamp to 0 (rounding -0.5 away gives -1 -> 0)
    // The size stays 3 x 2 while the pixels are gone, so the writer must compare the two before it
    // copies.
    d.pixels.clear();
    EXPECT_FALSE(WriteEBNFile(path, d, error));
}

TEST(RawFiles, SizeEstimateAndRanges)
{
    int w = 0, h = 0;
    // 2097152 bytes at 2 bytes per pixel are 1048576 pixels, a square of 1024.
    EstimateRawImageSize(2097152, 0, kPixelUInt16, 1, w, h);
    EXPECT_EQ(w, 1024); EXPECT_EQ(h, 1024);
    EstimateRawImageSize(1000000, 0, kPixelUInt8, 1, w, h);
    EXPECT_EQ(w, 1000); EXPECT_EQ(h, 1000);
    // One byte too many still gives 1000 x 1000: the side is rounded down, so the estimate fits in
    // the file.
    EstimateRawImageSize(1000001, 0, kPixelUInt8, 1, w, h);
    EXPECT_EQ(w, 1000); EXPECT_EQ(h, 1000);
    // The offset of 20 lies beyond the 10 bytes of the file, and a width of 0 reports that there
    // is no estimate.
    EstimateRawImageSize(10, 20, kPixelUInt8, 1, w, h);
    EXPECT_EQ(w, 0);
    EstimateRawImageSize(100, 0, kPixelUInt8, 0, w, h);
    EXPECT_EQ(w, 0);

    const char a[2] = {0x00, 0x10}, b[2] = {0x00, char(0x80)};
    // The last argument asks for swapped bytes. The first pair is 4096 as stored; the second is
    // 32768 as stored, which is implausible, but 128 once swapped.
    EXPECT_FALSE(RawFirstValueImplausible(a, kPixelUInt16, false));
    EXPECT_TRUE(RawFirstValueImplausible(b, kPixelUInt16, false));
    EXPECT_FALSE(RawFirstValueImplausible(b, kPixelUInt16, true));
    const float big = 1.0e6f;
    EXPECT_TRUE(RawFirstValueImplausible(reinterpret_cast<const char*>(&big), kPixelFloat32, false));

    QTemporaryDir dir;
    const QString path = dir.filePath("r.raw");
    TImageFileData d = FloatImage(3, 2, 10);
    QString error;
    ASSERT_TRUE(WriteRawFile(path, d, error));
    TRawImportSettings s;
    // Image numbers count from 1 and include both ends, so 3 to 5 means three images. The first of
    // them starts at value 2 * 6 = 12.
    s.width = 3; s.height = 2; s.pixelDataType = kPixelFloat32; s.readFrom = 3; s.readTo = 5;
    TImageFileData r;
    ASSERT_TRUE(ReadRawFile(path, s, r, error)) << error.toStdString();
    EXPECT_EQ(r.depth, 3);
    EXPECT_EQ(FloatsRoundTrip(r)[0], FloatsRoundTrip(d)[12]);
    s.readTo = 20;  // past the end: the images that exist
    ASSERT_TRUE(ReadRawFile(path, s, r, error));
    // Images 3 to 10 remain of the ten in the file.
    EXPECT_EQ(r.depth, 8);
    s.readFrom = 5; s.readTo = 3;
    EXPECT_FALSE(ReadRawFile(path, s, r, error));
    // Resets the range, which was left reversed, so that the zero width is the reason for the
    // refusal.
    s = TRawImportSettings();
    s.width = 0;
    EXPECT_FALSE(ReadRawFile(path, s, r, error));
    s.width = 3; s.height = 2; s.swapBytes = true; s.pixelDataType = kPixelFloat32;
    ASSERT_TRUE(ReadRawFile(path, s, r, error));
    TPixelBuffer back = r.pixels;
    // Swapping a second time restores the stored order. Only 6 values are swapped back, so the
    // comparison holds only if the default range read the first image alone.
    SwapPixelBytes(back.data(), 6, kPixelFloat32);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), d.pixels.begin()));
}

TEST(PixelConversion, ClampsInsteadOfWrapping)
{
    const float v[5] = {-1.0f, 70000.0f, 2.5f, -2.5f, NAN};
    std::vector<char> out;
    ASSERT_TRUE(ConvertPixels(reinterpret_cast<const char*>(v), 5, kPixelFloat32, kPixelUInt16, out));
    const std::vector<float> f = PixelsToFloat(out.data(), 5, kPixelUInt16);
    // Halves round away from zero, so 2.5 becomes 3, and NaN becomes 0. The negative values clamp
    // to 0 for the unsigned type.
    EXPECT_EQ(f, (std::vector<float>{0, 65535, 3, 0, 0}));
    ASSERT_TRUE(ConvertPixels(reinterpret_cast<const char*>(v), 5, kPixelFloat32, kPixelInt8, out));
    EXPECT_EQ(PixelsToFloat(out.data(), 5, kPixelInt8), (std::vector<float>{-1, 127, 3, -3, 0}));
    // 11 is not a pixel type the conversion accepts, and it must say so instead of guessing a
    // size.
    EXPECT_FALSE(ConvertPixels(out.data(), 1, 11, kPixelInt8, out));
    // The product is 2^93 bytes, beyond 64 bits, so the overflow has to be caught while
    // multiplying. The result -1 stands for overflow and for negative sizes alike.
    EXPECT_EQ(CheckedByteCount(1 << 30, 1 << 30, 1 << 30, 8), -1);
    EXPECT_EQ(CheckedByteCount(-1, 2, 2, 2), -1);
}
