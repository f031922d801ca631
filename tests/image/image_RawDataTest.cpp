// Typed pixel data in and out: conversion, byte order, raw files, raw export
// and display-level scaling.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <vector>

#include "ImageTestHelpers.h"
#include "core/Alerts.h"
#include "support/TestSupport.h"

using imagetest::RealImage;

namespace {

// The tests send typed pixel data into images and out again through buffers, byte swapping, raw
// files and export, and compare the result with values worked out by hand. ReadAll and WriteAll
// handle the files, which live in temporary directories that vanish with the test. Failures to
// load or write are checked by return value, message and counters. The last tests cover scaling to
// display levels and the unpacking of half a spectrum. ReadAll uses EXPECT because ASSERT is not
// possible in a function that returns a value.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// A failed ASSERT ends only this function, not the calling test. The file is closed when the
// function returns, so it can be read at once.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(ImageRawData, SetDataConvertsEachType)
{
    TImage image(1, 1, nullptr, 90.0f, kPixelFloat32);
    // The same byte is -1 as a signed and 255 as an unsigned value, which shows that the type
    // argument steers the conversion.
    const unsigned char ff = 0xFF;
    image.SetData(&ff, kPixelInt8);
    EXPECT_FLOAT_EQ(image.GetPixelValue(0, 0), -1.0f);
    image.SetData(&ff, kPixelUInt8);
    EXPECT_FLOAT_EQ(image.GetPixelValue(0, 0), 255.0f);
    // Only the second byte is set, and it enters the gray value with a weight of 0.3: 255 * 0.3 =
    // 76.5. A plain mean of three colours would give 85.
    const unsigned char colour[4] = {0, 255, 0, 0};
    image.SetData(colour, kPixelRGBA32);
    EXPECT_FLOAT_EQ(image.GetPixelValue(0, 0), 76.5f);
    const double pair[2] = {1.5, -2.5};
    // Taken while the image is real. One pixel turning complex adds 4 bytes, and turning real
    // again has to give them back.
    const std::int64_t before = ImageMemory();
    image.SetData(pair, kPixelComplex64);
    EXPECT_TRUE(image.IsComplex());
    EXPECT_FLOAT_EQ(image.GetData()[1], -2.5f);
    EXPECT_EQ(ImageMemory() - before, 4);
    image.SetData(&ff, kPixelUInt8); // back to real, counted as real again
    EXPECT_FALSE(image.IsComplex());
    EXPECT_EQ(ImageMemory(), before);
}

TEST(ImageRawData, ColumnOrderedBuffer)
{
    TImage image(2, 3, nullptr, 90.0f, kPixelFloat32);
    const float data[6] = {0, 1, 2, 3, 4, 5};
    // With the last argument true the buffer is read column by column, so 0, 1, 2 go down the
    // first column and pixel (1, 0) is 3.
    image.SetData(data, kPixelFloat32, true);
    const float rows[3][2] = {{0, 3}, {1, 4}, {2, 5}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_FLOAT_EQ(image.GetPixelValue(x, y), rows[y][x]);
}

TEST(ImageRawData, SwapDataBytesPerType)
{
    std::uint16_t v16 = 0x1234;
    SwapDataBytes(&v16, 1, kPixelUInt16);
    EXPECT_EQ(v16, 0x3412);
    // A complex value is two separate floats. Swapping it as one unit of 8 bytes would also
    // exchange the real and imaginary parts.
    std::uint32_t c[2] = {0x01020304, 0x05060708};
    SwapDataBytes(c, 1, kPixelComplex32); // both parts of one complex value
    EXPECT_EQ(c[0], 0x04030201u);
    EXPECT_EQ(c[1], 0x08070605u);
    unsigned char b = 7;
    // A single byte has no order, so it must come back unchanged.
    SwapDataBytes(&b, 1, kPixelUInt8);
    EXPECT_EQ(b, 7);
}

TEST(ImageRawData, BigEndianFileWithHeaderEqualsLittleEndianCopy)
{
    QTemporaryDir dir;
    const int w = 16, h = 8;
    // The header is filled with a nonzero byte. If it were read as pixels, the first values would
    // be 0x5A5A and not the start of the ramp.
    QByteArray big(512, char(0x5A)), little;
    for (int i = 0; i < w * h; ++i) {
        // The ramp reaches 127 * 300 = 38100, which fits 16 bits only without a sign, so a signed
        // reading would be noticed too.
        const std::uint16_t v = std::uint16_t(i * 300);
        big.append(char(v >> 8)).append(char(v & 0xFF));
        little.append(char(v & 0xFF)).append(char(v >> 8));
    }
    // One path contains a space and the other an extra dot, so the loader has to take paths as
    // they are.
    const QString bigPath = dir.filePath("ramp big.raw"), littlePath = dir.filePath("ramp.little.raw");
    WriteAll(bigPath, big);
    WriteAll(littlePath, little);

    TImage a(bigPath, w, h, kPixelUInt16, 512, true);
    TImage b(littlePath, w, h, kPixelUInt16, 0, false);
    // Without pixels the loop below would have nothing to read, so the test stops here.
    ASSERT_TRUE(a.HasPixels());
    ASSERT_TRUE(b.HasPixels());
    for (int i = 0; i < w * h; ++i)
        ASSERT_FLOAT_EQ(a.GetData()[i], b.GetData()[i]) << i;
    // Pixel (5, 2) is element 2 * 16 + 5 = 37, with the value 11100.
    EXPECT_FLOAT_EQ(a.GetPixelValue(5, 2), float((2 * w + 5) * 300));
    EXPECT_FALSE(a.IsModified());
    EXPECT_TRUE(a.HasFile());
    // Loading raw data uses the whole path as the name, extension included.
    EXPECT_EQ(a.GetName(), bigPath);
}

TEST(ImageRawData, ShortOrMissingFileIsRefusedWithAMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("short.raw");
    WriteAll(path, QByteArray(100, '\0'));
    testsupport::AlertRecorder alerts;
    const int liveBefore = LiveImageCount();
    const std::int64_t memoryBefore = ImageMemory();
    {
        // The header of 8 and 10 * 10 pixels of one byte make 108, but the file has only 100.
        // Nothing is loaded, not even a part, and the width stays 0.
        TImage image(path, 10, 10, kPixelUInt8, 8, false); // needs 108 bytes
        EXPECT_FALSE(image.HasPixels());
        EXPECT_EQ(image.Width(), 0);
        // This must be an ASSERT, as the next line takes the first alert out of the list.
        ASSERT_EQ(alerts.Alerts().size(), 1);
        EXPECT_TRUE(alerts.Alerts()[0].contains("108")) << alerts.Alerts()[0].toStdString();
        // The constructor leaves an image without pixels behind, whereas this function returns
        // null for the same file.
        EXPECT_EQ(TImage::FromRawFile(path, 10, 10, kPixelUInt8, 8, false), nullptr);
        // A file that cannot be opened: a box titled "Unable to open file"
        // with the system's reason.
        static QString boxTitle, boxText;
        SetInformationHandler([](const QString& title, const QString& text) { boxTitle = title, boxText = text; });
        // The two refusals above have already left alerts, so only a change from here on counts.
        const qsizetype alertsBefore = alerts.Alerts().size();
        EXPECT_EQ(TImage::FromRawFile(dir.filePath("missing.raw"), 4, 4, kPixelUInt8, 0, false), nullptr);
        // The handler is removed before the checks so that it does not stay in place for other
        // tests.
        SetInformationHandler(nullptr);
        EXPECT_EQ(boxTitle, QStringLiteral("Unable to open file"));
        EXPECT_TRUE(boxText.contains("missing.raw")) << boxText.toStdString();
        EXPECT_EQ(alerts.Alerts().size(), alertsBefore) << "the box is the only message";
        // Without a header the same 100 bytes are exactly enough.
        EXPECT_NE(TImage::FromRawFile(path, 10, 10, kPixelUInt8, 0, false), nullptr);
    }
    // Refused loads must leave neither a live image nor counted memory behind.
    EXPECT_EQ(LiveImageCount(), liveBefore);
    EXPECT_EQ(ImageMemory(), memoryBefore);
}

TEST(ImageRawData, ExportChoosesScalingFromTheValues)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.raw");
    struct Case {
        float lo, hi;
        int type;
        std::vector<int> expected; // first, last
    };
    // Where scaling happens, the smallest value goes to 0 and the largest to the top of the type:
    // 127, 255 or 65535. That holds for the signed type as well, which does not use its negative
    // half here.
    const Case cases[] = {
        {0, 100, kPixelInt8, {0, 100}},           // fits and spans enough: as it is
        {0, 20, kPixelInt8, {0, 127}},            // small range: stretched
        {0, 300, kPixelInt8, {0, 127}},           // too wide: compressed
        {1000, 1100, kPixelUInt8, {0, 255}},      // outside the type: scaled, not wrapped
        {0, 1, kPixelUInt16, {0, 65535}},
        {0, 30000, kPixelUInt16, {0, 30000}},
        {-5, 5, kPixelUInt16, {0, 65535}},        // negative values never wrap
    };
    for (const Case& c : cases) {
        // Two pixels are enough, since they are the minimum and the maximum that decide about the
        // scaling.
        TImage image = RealImage(2, 1, [&](int x, int) { return x ? c.hi : c.lo; });
        ASSERT_TRUE(image.ExportRaw(path, c.type, false));
        const QByteArray bytes = ReadAll(path);
        // Bytes are read back with the sign of the tested type and widened to int, so that one
        // comparison serves all cases. The 16-bit values are copied out because the byte array
        // need not be aligned for them.
        auto at = [&](int i) -> int {
            switch (c.type) {
            case kPixelInt8: return std::int8_t(bytes[i]);
            case kPixelUInt8: return std::uint8_t(bytes[i]);
            default: {
                std::uint16_t v;
                std::memcpy(&v, bytes.constData() + 2 * i, 2);
                return v;
            }
            }
        };
        EXPECT_EQ(at(0), c.expected[0]) << c.lo << ".." << c.hi << " type " << c.type;
        EXPECT_EQ(at(1), c.expected[1]) << c.lo << ".." << c.hi << " type " << c.type;
    }
}

TEST(ImageRawData, ExportOfConstantImageIsDefined)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("flat.raw");
    // A constant image has no range, so stretching it would divide by zero. The value 5 fits the
    // type and is written as it is.
    TImage flat = RealImage(3, 2, [](int, int) { return 5.0f; });
    ASSERT_TRUE(flat.ExportRaw(path, kPixelUInt8, false));
    EXPECT_EQ(ReadAll(path), QByteArray(6, char(5)));
    // This value does not fit 16 bits and cannot be scaled by its range either, so it ends at the
    // upper limit.
    TImage big = RealImage(3, 2, [](int, int) { return 1e6f; });
    ASSERT_TRUE(big.ExportRaw(path, kPixelUInt16, false));
    const QByteArray bytes = ReadAll(path);
    std::uint16_t v;
    std::memcpy(&v, bytes.constData(), 2);
    EXPECT_EQ(v, 65535); // clamped, not wrapped
}

TEST(ImageRawData, ExportComplexLayoutsAndByteOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.raw");
    TImage real = RealImage(2, 2, [](int x, int y) { return float(1 + x + 2 * y); });
    ASSERT_TRUE(real.ExportRaw(path, kPixelComplex32, false));
    QByteArray bytes = ReadAll(path);
    ASSERT_EQ(bytes.size(), 2 * 2 * 8);
    // Real and imaginary parts alternate, so floats 2 and 3 belong to pixel (1, 0): the value 1 +
    // 1 = 2, and an imaginary part filled in as zero.
    const auto* f = reinterpret_cast<const float*>(bytes.constData());
    EXPECT_FLOAT_EQ(f[2], 2.0f);
    EXPECT_FLOAT_EQ(f[3], 0.0f);

    TImage complex(2, 2, nullptr, 90.0f, kPixelComplex32);
    // Asking for plain floats does not drop the imaginary parts: 4 pixels with 2 parts of 4 bytes
    // give 32 bytes.
    ASSERT_TRUE(complex.ExportRaw(path, kPixelFloat32, false));
    EXPECT_EQ(ReadAll(path).size(), 2 * 2 * 2 * 4);

    TImage ramp = RealImage(2, 1, [](int x, int) { return x ? 30000.0f : 0.0f; });
    // 30000 is 0x7530. With the bytes swapped, the second pixel starts at byte 2 with the high
    // byte 0x75, followed by 0x30.
    ASSERT_TRUE(ramp.ExportRaw(path, kPixelUInt16, true));
    bytes = ReadAll(path);
    EXPECT_EQ(std::uint8_t(bytes[2]), 30000 >> 8);
    EXPECT_EQ(std::uint8_t(bytes[3]), 30000 & 0xFF);
    ASSERT_TRUE(ramp.ExportRaw(path, kPixelFloat64, true));
    bytes = ReadAll(path);
    double d;
    char reversed[8];
    // The second double fills bytes 8 to 15. They are reversed by hand before being read, which
    // assumes a little-endian machine just as the check above does.
    for (int i = 0; i < 8; ++i)
        reversed[i] = bytes[8 + 7 - i];
    std::memcpy(&d, reversed, 8);
    EXPECT_DOUBLE_EQ(d, 30000.0);

    testsupport::AlertRecorder alerts;
    // A type the export does not accept and a directory that does not exist are both reported by
    // returning false.
    EXPECT_FALSE(ramp.ExportRaw(path, 11, false));
    EXPECT_FALSE(ramp.ExportRaw(dir.filePath("no/such/dir/x.raw"), kPixelUInt8, false));
}

TEST(ImageRawData, ScaleToDisplayLevels)
{
    TImage image = RealImage(3, 1, [](int x, int) { return float(10 * x + 5); }); // 5, 15, 25
    // With no levels set, the image's own range is used: 5 becomes 0, 25 becomes 255, and 15 lies
    // halfway at 127.5.
    image.ScaleToDisplayLevels(255);
    EXPECT_FLOAT_EQ(image.GetPixelValue(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(image.GetPixelValue(1, 0), 127.5f);
    EXPECT_FLOAT_EQ(image.GetPixelValue(2, 0), 255.0f);

    TImage fixed = RealImage(3, 1, [](int x, int) { return float(10 * x + 5); });
    // Fixed limits replace the range of the image. 15 is still halfway between 10 and 20, while 5
    // and 25 lie outside and are held at 0 and 255.
    fixed.SetBlackWhite(10.0f, 20.0f);
    fixed.ScaleToDisplayLevels(255);
    EXPECT_FLOAT_EQ(fixed.GetPixelValue(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(fixed.GetPixelValue(1, 0), 127.5f);
    EXPECT_FLOAT_EQ(fixed.GetPixelValue(2, 0), 255.0f);

    // Zero contrast and flat images give levels, never NaN.
    TImage flat = RealImage(2, 2, [](int, int) { return 7.0f; });
    // Zero contrast and a flat image both take away the range that the scaling divides by. The
    // result still has to be a level, here the top one.
    flat.SetContrastBrightness(0.0f, 0.5f);
    flat.ScaleToDisplayLevels(255);
    EXPECT_FLOAT_EQ(flat.GetPixelValue(1, 1), 255.0f);
    TImage flat2 = RealImage(2, 2, [](int, int) { return 7.0f; });
    // With contrast above zero only the flat image remains as a cause. Which level comes out is
    // left open, as long as it is a number.
    flat2.SetContrastBrightness(2.0f, 0.5f);
    flat2.ScaleToDisplayLevels(255);
    EXPECT_FALSE(std::isnan(flat2.GetPixelValue(0, 0)));
}

TEST(ImageRawData, PackedHalfPlaneGivesHermitianSpectrum)
{
    // Pack the transform of a real image and unpack it again.
    const int w = 8, h = 8;
    TImage source = RealImage(w, h, [](int x, int y) { return float((x * 7 + y * 3) % 5) - 1.0f; });
    // The transform works in place, so it is done on a copy.
    TImage spectrum(source);
    spectrum.FFT();
    const TArray& F = *spectrum.GetArray();
    std::vector<float> packed;
    // The packed form has 8 rows of 5 complex values, and ky falls from 4 in the first row to -3
    // in the last.
    for (int r = 0; r < h; ++r) {
        const int ky = h / 2 - r;
        // Here kx runs from 0 down to -4, so only half the plane is stored. The other half follows
        // from the symmetry of a real image's transform, where the value at -k is the complex
        // conjugate of the value at k.
        for (int j = 0; j <= w / 2; ++j) {
            // j = 0 of the upper rows carries the Nyquist column.
            const float* z = (j == 0 && ky > 0) ? F.AtWrapped(w / 2, -r) : F.AtWrapped(-j, ky);
            packed.push_back(z[0]);
            packed.push_back(z[1]);
        }
    }
    TImage unpacked(w, h, nullptr, 90.0f, kPixelComplex32);
    unpacked.SetPackedComplexDataFull(packed.data(), kPixelComplex32);
    // Unpacking has to set both marks as well as the values: the data is a spectrum, and it
    // belongs to a real image.
    EXPECT_FALSE(unpacked.IsRealSpace());
    EXPECT_TRUE(unpacked.IsTransformOfReal());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With h = 8 this is (0, 4). Its place, j = 0 in the row ky = 4, was given to the
            // Nyquist column, and the row ky = -4 is not stored.
            if (x == 0 && y == h / 2)
                continue; // this layout carries no value for (0, h/2)
            // This also covers the frequencies that were never packed, so a wrong sign in the
            // conjugated half would fail here.
            EXPECT_NEAR(unpacked.GetArray()->At(x, y)[0], F.At(x, y)[0], 1e-4) << x << "," << y;
            EXPECT_NEAR(unpacked.GetArray()->At(x, y)[1], F.At(x, y)[1], 1e-4) << x << "," << y;
        }
}
