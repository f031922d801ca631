// MRC files written here carry the map id and format version a strict MRC2014
// reader demands. Where python3-mrcfile is installed, its strict mode opens
// them; elsewhere that part is skipped with a message.
#include "fileformats/mrc/MRCFile.h"
#include "fileformats/save/ImageWriters.h"
#include "image/TImage.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace mrc_interop_test {

// A 6 x 4 float image with values x + 10 y at 2.0 Angstrom per pixel.
TImageFileData SmallMap()
{
    TImageFileData d;
    d.width = 6;
    d.height = 4;
    d.pixelDataType = kPixelFloat32;
    d.pixels.resize(6 * 4 * 4);
    auto* v = reinterpret_cast<float*>(d.pixels.data());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            v[y * 6 + x] = float(x + 10 * y);
    d.xScale = d.yScale = 2.0;
    d.SetCalibrationUnit(kUnitAngstrom);
    return d;
}

QByteArray Header(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(1024) : QByteArray();
}

// A Python that imports mrcfile: the one on the path, else the system's, where
// Debian's python3-mrcfile installs it. Empty when neither has it.
QString StrictReaderPython()
{
    for (const QString& python : {QStringLiteral("python3"), QStringLiteral("/usr/bin/python3")}) {
        QProcess p;
        p.start(python, {QStringLiteral("-c"), QStringLiteral("import mrcfile")});
        if (p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return python;
    }
    return QString();
}

// What mrcfile's strict mode reads: "nx ny nz voxel-x first last", or the error.
QString StrictRead(const QString& python, const QString& path)
{
    const QString script = QStringLiteral(
        "import sys, mrcfile\n"
        "with mrcfile.open(sys.argv[1], permissive=False) as m:\n"
        "    d = m.data\n"
        "    print(m.header.nx, m.header.ny, m.header.nz, float(m.voxel_size.x), float(d.flat[0]), float(d.flat[-1]))\n");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, path});
    if (!p.waitForFinished(60000))
        return QStringLiteral("python3 did not finish");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError()).trimmed();
}

} // namespace mrc_interop_test

using namespace mrc_interop_test;

TEST(MRCInterop, WrittenFilesCarryTheMapIdAndVersionAndOpenStrictly)
{
    QTemporaryDir dir;
    // Both writers: the pixel-block writer and an image saved in format 7.
    const QString fromData = dir.filePath("data.mrc");
    QString error;
    ASSERT_TRUE(WriteMRCFile(fromData, SmallMap(), error)) << error.toStdString();
    const QString fromImage = dir.filePath("image.mrc");
    {
        TImage image(6, 4, kPixelFloat32);
        for (int i = 0; i < 24; ++i)
            image.GetData()[i] = float(i % 6 + 10 * (i / 6));
        image.SetScale(2.0f, 2.0f);
        image.SetCalibrationUnit(kUnitAngstrom);
        image.UpdateUnitStrings();
        ASSERT_TRUE(WriteImageFormatOnly(image, fromImage, 7));
    }
    const QString python = StrictReaderPython();
    for (const QString& path : {fromData, fromImage}) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray h = Header(path);
        ASSERT_EQ(h.size(), 1024);
        EXPECT_EQ(h.mid(208, 4), QByteArray("MAP "));
        EXPECT_EQ(qFromLittleEndian<std::int32_t>(h.constData() + 108), 20140);
        EXPECT_EQ(std::uint8_t(h[212]), 0x44);  // little-endian stamp
        EXPECT_EQ(std::uint8_t(h[213]), 0x44);

        // Our own reader still takes the file, values unchanged.
        TImageFileData d;
        ASSERT_TRUE(ReadMRCFile(path, d, error)) << error.toStdString();
        EXPECT_EQ(d.width, 6);
        EXPECT_EQ(d.height, 4);
        EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(d.pixels.data())[23], 35.0f);

        if (!python.isEmpty())
            EXPECT_EQ(StrictRead(python, path), QStringLiteral("6 4 1 2.0 0.0 35.0"));
    }
    if (python.isEmpty())
        GTEST_SKIP() << "python3-mrcfile is not installed: the strict-reader check was skipped";
}
