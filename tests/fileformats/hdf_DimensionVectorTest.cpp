// EMD calibrations come from the first two entries of a dimension vector,
// however long the file declares the axis: a few kilobytes of file must not
// make the reader fetch gigabytes of fill values.
#include <gtest/gtest.h>

#include <H5Cpp.h>
#include <QTemporaryDir>

#include <vector>

#include "HDFFixtures.h"
#include "core/Alerts.h"
#include "fileformats/common/TImageFileData.h"
#include "fileformats/hdf/HDFDatasetReader.h"
#include "fileformats/hdf/HDFFileModel.h"

namespace {

QString gDimensionLog;
void RecordDimensionLog(const QString& text) { gDimensionLog += text; }

// The EMD group of the fixture, with x's dimension vector replaced by one of
// `length` doubles (chunked, so only the first chunk, 0, 0.25, 0.5, ..., is stored).
void WriteLongAxisEMD(const QString& path, hsize_t length)
{
    hdffixtures::WriteEMDFile(path, "[nm]");
    H5::H5File file(path.toStdString(), H5F_ACC_RDWR);
    file.unlink("data/set/dim1");
    const hsize_t chunk = 64;
    H5::DSetCreatPropList plist;
    plist.setChunk(1, &chunk);
    H5::DataSpace space(1, &length);
    H5::DataSet d1 = file.createDataSet("data/set/dim1", H5::PredType::NATIVE_DOUBLE, space, plist);
    std::vector<double> first(chunk);
    for (hsize_t i = 0; i < chunk; ++i)
        first[i] = 0.25 * double(i);
    const hsize_t start = 0;
    H5::DataSpace fileSpace = d1.getSpace();
    fileSpace.selectHyperslab(H5S_SELECT_SET, &chunk, &start);
    H5::DataSpace mem(1, &chunk);
    d1.write(first.data(), H5::PredType::NATIVE_DOUBLE, mem, fileSpace);
    hdffixtures::StringAttribute(d1, "name", "x");
    hdffixtures::StringAttribute(d1, "units", "[nm]");
}

TEST(HDFDimensionVectors, ACalibrationReadsTwoEntriesOfAnyAxis)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.emd");
    // 2^33 doubles would be 64 GB to read, beyond any plane; the file stays a few kilobytes.
    WriteLongAxisEMD(path, hsize_t(1) << 33);
    HDFFileRecord record;
    QString error;
    ASSERT_TRUE(OpenHDFFileRecord(path, record, error)) << error.toStdString();

    std::vector<double> two;
    ASSERT_TRUE(ReadDimensionVector(record, QStringLiteral("/data/set/dim1"), two, error, 2)) << error.toStdString();
    ASSERT_EQ(two.size(), 2u);
    EXPECT_DOUBLE_EQ(two[1] - two[0], 0.25);

    HDFDatasetObject* data = nullptr;
    for (auto& o : record.objects)
        if (o->name.endsWith(QLatin1String("data/set/data")))
            data = dynamic_cast<HDFDatasetObject*>(o.get());
    ASSERT_TRUE(data);
    // The plane as the inspector reads it takes its x step from the long axis.
    EMDDatagroup group;
    group.name = QStringLiteral("/data/set");
    group.unitCodes = {9};
    TImageFileData plane;
    ASSERT_TRUE(ReadHDFSelectedDataset(record, *data, THDFSelection{}, &group, plane, error)) << error.toStdString();
    ASSERT_GE(group.steps.size(), 2u);
    EXPECT_FLOAT_EQ(group.steps[0], 0.25f);
    EXPECT_EQ(group.unitCodes[0], 2);  // nm
    EXPECT_DOUBLE_EQ(plane.xScale, 0.25);

    // A short vector is read whole.
    std::vector<double> all;
    ASSERT_TRUE(ReadDimensionVector(record, QStringLiteral("/data/set/dim2"), all, error)) << error.toStdString();
    EXPECT_EQ(all.size(), 3u);

    // A vector that is not in the file: no values, and the log names it.
    gDimensionLog.clear();
    SetLogHandler(&RecordDimensionLog);
    std::vector<double> none;
    EXPECT_FALSE(ReadDimensionVector(record, QStringLiteral("/data/set/dim9"), none, error));
    SetLogHandler(nullptr);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(gDimensionLog, QStringLiteral("Unable to open Dataset /data/set/dim9\n"));
}

// A two-dimensional dim data set is read with dimension 0 along x: its step
// runs from element (0, 0) to element (1, 0), not along the stored rows.
TEST(HDFDimensionVectors, ATwoDimensionalVectorIsTransposed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plane.emd");
    hdffixtures::WriteEMDFile(path, "[nm]");
    {
        H5::H5File file(path.toStdString(), H5F_ACC_RDWR);
        file.unlink("data/set/dim1");
        // Stored 2 x 3, last dimension fastest: (0,0)=0 (0,1)=7 (0,2)=9 (1,0)=0.5 (1,1)=8 (1,2)=10.
        H5::DataSet d1 = hdffixtures::Dataset<float>(file, "data/set/dim1", H5::PredType::NATIVE_FLOAT, {2, 3},
                                                     {0, 7, 9, 0.5f, 8, 10});
        hdffixtures::StringAttribute(d1, "name", "x");
        hdffixtures::StringAttribute(d1, "units", "[nm]");
    }
    HDFFileRecord record;
    QString error;
    ASSERT_TRUE(OpenHDFFileRecord(path, record, error)) << error.toStdString();

    std::vector<double> values;
    ASSERT_TRUE(ReadDimensionVector(record, QStringLiteral("/data/set/dim1"), values, error)) << error.toStdString();
    EXPECT_EQ(values, (std::vector<double>{0, 0.5, 7, 8, 9, 10}));

    HDFDatasetObject* data = nullptr;
    for (auto& o : record.objects)
        if (o->name.endsWith(QLatin1String("data/set/data")))
            data = dynamic_cast<HDFDatasetObject*>(o.get());
    ASSERT_TRUE(data);
    EMDDatagroup group;
    group.name = QStringLiteral("/data/set");
    group.unitCodes = {9};
    TImageFileData plane;
    ASSERT_TRUE(ReadHDFSelectedDataset(record, *data, THDFSelection{}, &group, plane, error)) << error.toStdString();
    EXPECT_FLOAT_EQ(group.steps[0], 0.5f);
    EXPECT_DOUBLE_EQ(plane.xScale, 0.5);
}

} // namespace
