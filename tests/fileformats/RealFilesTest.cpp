// Files written by instrument software and other programs open with their
// known sizes, types and values, or are refused with a clear message.
#include "fileformats/common/PixelTypes.h"
#include "fileformats/dm/DMFile.h"
#include "fileformats/hdf/HDFDatasetReader.h"
#include "fileformats/hdf/HDFFileModel.h"
#include "fileformats/hdf/HDFImages.h"
#include "image/TImage.h"
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/ser/SERFile.h"
#include <QTemporaryDir>
#include "fileformats/tiff/TIFFWriter.h"
#include "fileformats/tiff/TIFFReader.h"
#include "support/TestSupport.h"
#include <QFile>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using testsupport::RealDataPath;

namespace {
// Converts the frames of the result in one go. A complex pixel gives two floats, so indices into
// the vector have to allow for that.
std::vector<float> FloatsRealFiles(const TImageFileData& d)
{
    return PixelsToFloat(d.pixels.data(), d.PixelsPerFrame() * d.depth, d.pixelDataType);
}

// What the file itself says, read here without the reader: the
// little-endian float words of the header and the mode-2 data after the
// 1024-byte header and the extended header.
struct TRawMRC {
    // The three statistics are copied from the header and not computed, which makes them a second
    // witness beside the data.
    float dmin = 0, dmax = 0, dmean = 0;
    std::vector<float> data;
};

// Decodes the file by hand, so that an error in the reader cannot hide in the expected values. A
// file that cannot be opened gives an empty result, and the size check in the caller then fails.
// The file must have a complete header, as the words are fetched without a length check.
TRawMRC ReadRawMRC(const QString& path)
{
    QFile f(path);
    TRawMRC r;
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QByteArray b = f.readAll();
    // Puts the word together from its highest byte down, which gives the same number on any
    // machine: 80 00 00 00 in hexadecimal is 128.
    auto word = [&](int offset) {
        std::uint32_t u = 0;
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | std::uint8_t(b[offset + i]);
        return u;
    };
    auto real = [&](int offset) {
        const std::uint32_t u = word(offset);
        float v;
        // Copying the bits is the defined way to view the word as a float; a converted integer
        // would be a different number.
        std::memcpy(&v, &u, 4);
        return v;
    };
    // Columns, rows and sections are multiplied in 64 bits, as the first factor is widened before
    // the product.
    const std::int64_t n = std::int64_t(word(0)) * word(4) * word(8);
    // The word at 92 is the length of the extended header; when it is 0 the data starts right at
    // 1024.
    const int start = 1024 + int(word(92));
    r.dmin = real(76);
    r.dmax = real(80);
    r.dmean = real(84);
    // Stops at the end of the file, so a short file gives fewer values than its header promises
    // and not a read past the buffer.
    for (std::int64_t i = 0; i < n && start + 4 * i + 4 <= b.size(); ++i)
        r.data.push_back(real(start + int(4 * i)));
    return r;
}

// The reader's values are the file's, in file order, and agree with the
// statistics its producer wrote into the header.
void ExpectValuesOfTheFile(const TImageFileData& d, const QString& path)
{
    const TRawMRC raw = ReadRawMRC(path);
    const std::vector<float> v = FloatsRealFiles(d);
    // Equal sizes have to be established first, because the loop indexes both vectors. Its ASSERT
    // stops at the first difference instead of reporting thousands.
    ASSERT_EQ(v.size(), raw.data.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], raw.data[i]) << "value " << i;
    // Summed in double, since a float would lose digits over the 49152 values of the larger file.
    double sum = 0;
    for (float x : v)
        sum += x;
    EXPECT_FLOAT_EQ(*std::min_element(v.begin(), v.end()), raw.dmin);
    EXPECT_FLOAT_EQ(*std::max_element(v.begin(), v.end()), raw.dmax);
    // The tolerance is relative for large means and has a floor for small ones: a mean of 50
    // allows 5e-5, a mean of 0.01 still allows 1e-6.
    EXPECT_NEAR(sum / double(v.size()), raw.dmean, 1e-6 * std::max(1.0, std::fabs(double(raw.dmean))));
}
}

TEST(RealFiles, MRCFilesWithStandardStampReadUnswapped)
{
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadMRCFile(RealDataPath("mrc/temp.mrc"), d, error)) << error.toStdString();
    EXPECT_EQ(d.width, 128);
    EXPECT_EQ(d.height, 128);
    EXPECT_EQ(d.depth, 3);
    EXPECT_EQ(d.pixelDataType, kPixelFloat32);
    EXPECT_EQ(d.metadata.value("swapped"), "0");
    EXPECT_DOUBLE_EQ(d.xScale, 2.0);  // cell 256 A over 128 pixels
    EXPECT_EQ(d.xUnit, "A");
    ExpectValuesOfTheFile(d, RealDataPath("mrc/temp.mrc"));

    // The same result object is used again on purpose or not, it makes no difference: the second
    // read must replace the sizes, scale and pixels of the first.
    ASSERT_TRUE(ReadMRCFile(RealDataPath("mrc/EMD-3197.map"), d, error)) << error.toStdString();
    EXPECT_EQ(d.width, 20);
    EXPECT_EQ(d.height, 20);
    EXPECT_EQ(d.depth, 20);
    // The cell measures 228 A along x and has 20 pixels, which makes 11.4 A per pixel.
    EXPECT_NEAR(d.xScale, 228.0 / 20, 1e-4);
    ExpectValuesOfTheFile(d, RealDataPath("mrc/EMD-3197.map"));
}

// Reads the same 2 x 2 picture, with the values 1 to 4, from a DM3 and a DM4 file for each data
// type. ReadDMFile is given no version, so it has to find that out by itself.
TEST(RealFiles, DMTwoByTwoImagesInEveryDataType)
{
    struct Case { const char* file; int pixelType; };
    const Case cases[] = {
        {"dm/2D_test-1.dm3", kPixelInt16}, {"dm/2D_test-2.dm3", kPixelFloat32}, {"dm/2D_test-3.dm3", kPixelComplex32}, {"dm/2D_test-5.dm3", kPixelComplex32},
        {"dm/2D_test-6.dm3", kPixelUInt8}, {"dm/2D_test-7.dm3", kPixelInt32},
        {"dm/2D_test-1.dm4", kPixelInt16}, {"dm/2D_test-2.dm4", kPixelFloat32}, {"dm/2D_test-3.dm4", kPixelComplex32}, {"dm/2D_test-5.dm4", kPixelComplex32},
        {"dm/2D_test-6.dm4", kPixelUInt8}, {"dm/2D_test-7.dm4", kPixelInt32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TImageFileData d;
        QString error;
        ASSERT_TRUE(ReadDMFile(RealDataPath(c.file), d, error)) << error.toStdString();
        EXPECT_EQ(d.width, 2);
        EXPECT_EQ(d.height, 2);
        EXPECT_EQ(d.depth, 1);
        EXPECT_EQ(d.pixelDataType, c.pixelType);
        const std::vector<float> f = FloatsRealFiles(d);
        // Complex pixels are pairs of floats, so the real part of pixel 3 is f[6] and must be 4.
        // The imaginary parts are not checked.
        const int stride = IsComplexPixelType(c.pixelType) ? 2 : 1;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(f[size_t(i * stride)], float(i + 1));
    }
}

TEST(RealFiles, DMVolumeAndCalibratedNonSquareImage)
{
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadDM4File(RealDataPath("dm/3D_int16_64_65_66.dm4"), d, error)) << error.toStdString();
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 65);
    EXPECT_EQ(d.depth, 66);
    EXPECT_EQ(d.pixelDataType, kPixelInt16);
    // The kind tells later code which format the data came from: 3 for this DM4 file, 2 for the
    // DM3 file below and 1 for the TIFF files further down.
    EXPECT_EQ(d.fileKind, 3);
    std::int16_t first;
    // The pixels are a plain byte buffer, so the 16-bit value is copied out and not read through a
    // cast pointer.
    std::memcpy(&first, d.pixels.data(), 2);
    EXPECT_EQ(first, 0);

    ASSERT_TRUE(ReadDM3File(RealDataPath("dm/float32_nonSquare_diffPixelSize.dm3"), d, error)) << error.toStdString();
    EXPECT_EQ(d.pixelDataType, kPixelFloat32);
    // With unequal sides and unequal scales, a reader that used one axis for both would be
    // noticed.
    EXPECT_NE(d.width, d.height);
    EXPECT_NE(d.xScale, d.yScale);
    EXPECT_GT(d.xScale, 0.0);
    EXPECT_EQ(d.fileKind, 2);
}

TEST(RealFiles, DMSpectrumIsRefusedWithAMessage)
{
    TImageFileData d;
    QString error;
    EXPECT_FALSE(ReadDM3File(RealDataPath("dm/08_carbon.dm3"), d, error));
    EXPECT_TRUE(error.contains("spectrum")) << error.toStdString();
    EXPECT_TRUE(error.contains("08_carbon.dm3"));
    // A refusal leaves no pixels behind, so a caller cannot mistake a spectrum for an image.
    EXPECT_TRUE(d.pixels.empty());
    // Asked for explicitly, the spectrum is a 2048 x 1 line in eV whose
    // channel 0 lies 2400 channels of 0.1 eV above zero: at 240 eV.
    TDMReadOptions o;
    // The same file and the same result object are used again; only the option differs, so it
    // alone turns the refusal into a success.
    o.acceptSpectra = true;
    ASSERT_TRUE(ReadDM3File(RealDataPath("dm/08_carbon.dm3"), d, error, o)) << error.toStdString();
    EXPECT_TRUE(d.spectrum);
    EXPECT_EQ(d.width, 2048);
    EXPECT_EQ(d.height, 1);
    EXPECT_NEAR(d.xScale, 0.1, 1e-6);
    EXPECT_NEAR(d.xOrigin, 240.0, 1e-3);
}

// Both files are sound but of the other version, so the message must name the version that the
// called reader expects.
TEST(RealFiles, DMReaderRefusesTheOtherVersion)
{
    TImageFileData d;
    QString error;
    EXPECT_FALSE(ReadDM4File(RealDataPath("dm/2D_test-1.dm3"), d, error));
    EXPECT_TRUE(error.contains("File not a valid DM4 format"));
    EXPECT_FALSE(ReadDM3File(RealDataPath("dm/2D_test-1.dm4"), d, error));
    EXPECT_TRUE(error.contains("File not a valid DM3 format"));
}

// Covers a single image, a series of five and a 16-bit image. The first two share one pixel size,
// which must come out the same whether the file holds one element or several.
TEST(RealFiles, SERImagesAndSeries)
{
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadSERFile(RealDataPath("tia/64x64_TEM_images_acquire_1.ser"), d, error)) << error.toStdString();
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 64);
    EXPECT_EQ(d.depth, 1);
    EXPECT_EQ(d.pixelDataType, kPixelFloat32);  // element type 7 holds float32 values
    EXPECT_NEAR(d.xScale, 6.2818, 1e-3);
    EXPECT_EQ(d.xUnit, "nm");
    // Near 48408 neighbouring float32 values lie about 0.004 apart, so a tolerance of 0.01 allows
    // no more than a few steps.
    EXPECT_NEAR(FloatsRealFiles(d)[0], 48408.402f, 0.01f);

    ASSERT_TRUE(ReadSERFile(RealDataPath("tia/64x64x5_TEM_preview_1.ser"), d, error)) << error.toStdString();
    EXPECT_EQ(d.depth, 5);
    EXPECT_EQ(d.pixelDataType, kPixelFloat32);
    EXPECT_NEAR(d.xScale, 6.2818, 1e-3);

    ASSERT_TRUE(ReadSERFile(RealDataPath("tia/16_STOimage_1.ser"), d, error)) << error.toStdString();
    EXPECT_EQ(d.width, 1024);
    EXPECT_EQ(d.height, 1024);
    EXPECT_EQ(d.pixelDataType, kPixelUInt16);
    EXPECT_NEAR(d.xScale, 0.010013, 1e-5);  // 0.10013 A in nm
}

TEST(RealFiles, ASERImageKeepsItsCalibrationThroughTIFFInAngstrom)
{
    // A TIFF holds a length per pixel, not its unit: the nm of the SER file
    // come back as the same length in A.
    TImageFileData d;
    QString error;
    ASSERT_TRUE(ReadSERFile(RealDataPath("tia/16_STOimage_1.ser"), d, error)) << error.toStdString();
    // Without this check, the factor 10 expected below would have no basis.
    ASSERT_EQ(d.calibrationUnit, kUnitNanometer);
    QTemporaryDir dir;
    const QString path = dir.filePath("sto.tif");
    ASSERT_TRUE(WriteTIFFFile(path, d, 2, error)) << error.toStdString();
    TImageFileData r;
    ASSERT_TRUE(ReadTIFFFile(path, r, error)) << error.toStdString();
    EXPECT_EQ(r.calibrationUnit, kUnitAngstrom);
    // The file's 0.010013 nm must come back as 0.10013 A. The tolerance is relative to the value
    // read, here about 1e-7.
    EXPECT_NEAR(r.xScale, 10.0 * d.xScale, 1e-6 * r.xScale);
    EXPECT_NEAR(r.yScale, 10.0 * d.yScale, 1e-6 * r.yScale);
}

TEST(RealFiles, TIFFFromTwoVendors)
{
    struct Case { const char* file; int w, h, type; };
    const Case cases[] = {{"tiff/test_loading_image_saved_with_DM.tif", 68, 68, kPixelInt32},
                          {"tiff/olympus_SIS.tif", 112, 101, kPixelFloat32}};  // colour, read as grey
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TImageFileData d;
        QString error;
        ASSERT_TRUE(ReadAnyTIFFFile(RealDataPath(c.file), d, error)) << error.toStdString();
        EXPECT_EQ(d.width, c.w);
        EXPECT_EQ(d.height, c.h);
        EXPECT_EQ(d.pixelDataType, c.type);
        // The buffer must have exactly the size that the header fields imply: 68 * 68 pixels of 4
        // bytes are 18496 bytes.
        EXPECT_EQ(std::int64_t(d.pixels.size()), d.FrameBytes() * d.depth);
        EXPECT_EQ(d.fileKind, 1);
    }
}

// Follows one data set from the listing of the file to its pixels: the record finds it by its
// path, the group name leads to the dimension vectors, and the read fills both the image and the
// steps.
TEST(RealFiles, EMDImageWithDimensionVectors)
{
    HDFFileRecord rec;
    QString error;
    ASSERT_TRUE(OpenHDFFileRecord(RealDataPath("emd/example_image.emd"), rec, error)) << error.toStdString();
    EXPECT_TRUE(rec.emdLayout);
    // Find returns a general object, so the cast also checks that the path leads to a data set; a
    // null result stops the test before it is used.
    auto* data = dynamic_cast<HDFDatasetObject*>(rec.Find("signals/__unnamed__/data"));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->emdData);
    EXPECT_EQ(data->parent, rec.Find("signals/__unnamed__"));
    EXPECT_EQ(rec.Find("signals/__unnamed__/dim1")->attributes.size(), 2u);
    EMDDatagroup group;
    // Just the name is set by the caller. The steps checked at the end are filled in by the read.
    group.name = "signals/__unnamed__";
    TImageFileData img;
    ASSERT_TRUE(ReadHDFSelectedDataset(rec, *data, THDFSelection(), &group, img, error)) << error.toStdString();
    EXPECT_EQ(img.width, 3);
    EXPECT_EQ(img.height, 3);
    EXPECT_EQ(img.pixelDataType, kPixelInt32);
    // Element (i0, i1) of the row-major set is pixel (x = i0, y = i1).
    const std::vector<float> f = FloatsRealFiles(img);
    // f[1] is pixel (1, 0), hence element (1, 0) of the set with the value 3, and f[3] is element
    // (0, 1) with the value 1. Exchanged axes would swap the two numbers.
    EXPECT_FLOAT_EQ(f[1], 3.0f);
    EXPECT_FLOAT_EQ(f[3], 1.0f);
    ASSERT_EQ(group.steps.size(), 2u);
    EXPECT_FLOAT_EQ(group.steps[0], 1.0f);
}

TEST(RealFiles, VendorEMDStackAsPlaneOrVolume)
{
    HDFFileRecord rec;
    QString error;
    ASSERT_TRUE(OpenHDFFileRecord(RealDataPath("emd/fei_example_tem_stack.emd"), rec, error)) << error.toStdString();
    auto* data = dynamic_cast<HDFDatasetObject*>(rec.Find("Data/Image/26f60320a61d4f66a73efd8cde34ffa9/Data"));
    ASSERT_NE(data, nullptr);
    THDFSelection sel;
    // Positions count from 1, so the 2 on the third axis selects index 1. With no axis checked,
    // the read gives that single plane.
    sel.position = {1, 1, 2};
    sel.checked = {false, false, false};
    TImageFileData img;
    ASSERT_TRUE(ReadHDFSelectedDataset(rec, *data, sel, nullptr, img, error)) << error.toStdString();
    EXPECT_EQ(img.depth, 1);
    EXPECT_EQ(img.pixelDataType, kPixelInt16);
    std::vector<float> f = FloatsRealFiles(img);
    // The set numbers its elements in row-major order with 2 along the last axis, so a step in x
    // adds 6 and a step in y adds 2. Pixel (2, 1) is 12 + 2 + 1 = 15.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_FLOAT_EQ(f[size_t(y * 3 + x)], float(6 * x + 2 * y + 1));  // third index 1
    // Checking the third axis reads it as depth, which gives both planes in one volume.
    sel.checked = {false, false, true};
    ASSERT_TRUE(ReadHDFSelectedDataset(rec, *data, sel, nullptr, img, error)) << error.toStdString();
    EXPECT_EQ(img.depth, 2);
    f = FloatsRealFiles(img);
    // A plane has 9 pixels, so index 10 is pixel (1, 0) of the second plane: 6 * 1 + 2 * 0 + 1 =
    // 7, the same value the single plane gave there.
    EXPECT_FLOAT_EQ(f[9 + 1], 7.0f);  // plane 1, pixel (1, 0)
}

// An existing file of another format is used, so the refusal comes from its contents and not from
// a missing path.
TEST(RealFiles, NonHDFFileIsRefused)
{
    HDFFileRecord rec;
    QString error;
    EXPECT_FALSE(OpenHDFFileRecord(RealDataPath("mrc/temp.mrc"), rec, error));
    EXPECT_TRUE(error.contains("Is it a valid HDF 5 File?"));
}

// A user who opens several files at once needs to see which one failed, so each reader's message
// has to contain the file name.
TEST(RealFiles, MissingFileNamesItself)
{
    TImageFileData d;
    QString error;
    EXPECT_FALSE(ReadDM3File("/nonexistent/x.dm3", d, error));
    EXPECT_TRUE(error.contains("x.dm3"));
    EXPECT_FALSE(ReadSERFile("/nonexistent/y.ser", d, error));
    EXPECT_TRUE(error.contains("y.ser"));
    EXPECT_FALSE(ReadTIFFFile("/nonexistent/z.tif", d, error));
    EXPECT_TRUE(error.contains("z.tif"));
}

// A data set's window is named after its file, with the data set's own name
// only when the file holds several; never the bare internal path.
TEST(RealFiles, EMDWindowNamesComeFromTheFile)
{
    HDFFileRecord rec;
    QString error;
    ASSERT_TRUE(OpenHDFFileRecord(RealDataPath("emd/example_image.emd"), rec, error)) << error.toStdString();
    // This file has one image data set, so the base name without its suffix is enough.
    EXPECT_EQ(EMDImageName(rec, QStringLiteral("signals/__unnamed__/data")), QStringLiteral("example_image"));

    // This record is built in memory and no such file is opened: the naming has to work from the
    // path and the listed objects alone.
    HDFFileRecord two;
    two.path = QStringLiteral("/scope/A4.emd");
    for (const char* name : {"Data/Image/26f6c1d2/Data", "Data/Image/9b01ffe3/Data"}) {
        auto d = std::make_unique<HDFDatasetObject>();
        d->name = QLatin1String(name);
        // The flag marks the object as image data; two marked objects are what makes the file name
        // alone ambiguous.
        d->emdData = true;
        two.objects.push_back(std::move(d));
    }
    // Both paths end in Data, so the part that tells them apart is the group above it, and that is
    // what follows the file name.
    EXPECT_EQ(EMDImageName(two, QStringLiteral("Data/Image/26f6c1d2/Data")), QStringLiteral("A4 : 26f6c1d2"));

    // The image made from the data keeps that name, not the file's alone.
    TImageFileData data;
    data.width = 2;
    data.height = 2;
    data.depth = 1;
    data.pixelDataType = kPixelFloat32;
    // 2 x 2 float pixels of 4 bytes need 16 bytes.
    data.pixels.assign(16, 0);
    data.filePath = two.path;
    data.name = EMDImageName(two, QStringLiteral("Data/Image/9b01ffe3/Data"));
    // The caller owns the returned image, so it goes straight into a unique_ptr.
    std::unique_ptr<TImage> image(ImageFromHDFData(data, error));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetName(), QStringLiteral("A4 : 9b01ffe3"));
    EXPECT_EQ(image->GetFilePath(), two.path);
}

// Without the probe child the file is listed once and its attributes read on
// that listing: the record must be the one the child-probed open gives.
TEST(RealFiles, HDFListingIsTheSameWithAndWithoutTheProbeChild)
{
    for (const char* name : {"emd/example_image.emd", "emd/fei_example_tem_stack.emd"}) {
        HDFFileRecord withChild, inProcess;
        QString error;
        ASSERT_TRUE(OpenHDFFileRecord(RealDataPath(name), withChild, error)) << error.toStdString();
        // The switch outlives this test, so it is turned back on before the result is asserted: an
        // ASSERT that fails leaves the function at once, and later tests would run without the
        // child.
        SetHDFProbeInChild(false);
        const bool opened = OpenHDFFileRecord(RealDataPath(name), inProcess, error);
        SetHDFProbeInChild(true);
        ASSERT_TRUE(opened) << error.toStdString();
        // Equal sizes are required before the loop indexes both lists. Comparing by index also
        // demands the same order of objects.
        ASSERT_EQ(withChild.objects.size(), inProcess.objects.size()) << name;
        for (size_t i = 0; i < withChild.objects.size(); ++i) {
            EXPECT_EQ(withChild.objects[i]->name, inProcess.objects[i]->name);
            EXPECT_EQ(withChild.objects[i]->attributes.size(), inProcess.objects[i]->attributes.size());
        }
        EXPECT_EQ(withChild.emdLayout, inProcess.emdLayout);
    }
}
