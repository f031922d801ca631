// Tilt series: tilt counts, the pixel types written, a series at zero tilt
// equal to the plain multislice, images with the active phase plate, any
// thread count giving the same file, and a stopped series leaving a valid
// MRC file of the sections written.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "image/PixelDataType.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensImages.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/TiltSeries.h"
#include "simulation/engine/variants/VariantRun.h"
#include "stack/TMRCHeader.h"

namespace {

struct TiltFixture {
    TCrystal crystal;
    TStructureFileRecord record;
    std::unique_ptr<TSpecimen> specimen;
    TMicroscope microscope;
    QTemporaryDir dir;
    std::unique_ptr<TSimulation> sim;
    TiltFixture()
    {
        SetFFTPlanningRigor(FFTRigor::Estimate);
        record.gMax = 2;
        record.slicesPerCell = 1;
        record.thicknessStart = 8;
        record.thicknessEnd = 16;
        record.thicknessIncrement = 8;
        specimen = std::make_unique<TSpecimen>(&crystal, record);
        sim = std::make_unique<TSimulation>(nullptr, specimen.get(), &microscope, kStateParameters, true, false);
        sim->SetDocumentPath(dir.filePath("copper.at"));
        sim->mRunControl.threads = 2;
        sim->mVariantRun = std::make_shared<TVariantRun>();
        TTiltSeriesSettings& t = sim->mVariantRun->tilt;
        t.baseName = QStringLiteral("series_");
        t.outputKind = 0;
    }
    QByteArray File(const QString& name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST(TiltSeries, CountsAndPixelTypes)
{
    const struct {
        float start, end, step;
        int tilts;
    } counts[] = {{0, 180, 10, 18}, {60, -60, 20, 6}, {0, 10, 10, 1}, {0, 30, 0, 0},
                  {0, 25, 10, 3},   {-60, 60, 2, 60}, {30, 0, 10, 3}};
    for (const auto& c : counts)
        EXPECT_EQ(TiltSeriesCount(c.start, c.end, c.step), c.tilts) << c.start << " " << c.end << " " << c.step;
    EXPECT_EQ(TiltSeriesFocusCount(-600, -200, 100), 5);
    EXPECT_EQ(TiltSeriesFocusCount(-600, -200, 0), 1);

    // The type asked for is the type written (uint16, the default, included).
    EXPECT_EQ(TiltSeriesMRCMode(kPixelUInt16, 4), 6);
    EXPECT_EQ(TiltSeriesMRCMode(kPixelInt16, 2), 1);
    EXPECT_EQ(TiltSeriesMRCMode(kPixelInt8, 0), 0);
    EXPECT_EQ(TiltSeriesMRCMode(kPixelUInt16, 1), 4);
    EXPECT_EQ(TiltSeriesMRCMode(kPixelUInt16, 3), 2);
    EXPECT_EQ(TiltSeriesRawType(kPixelUInt16, 1), kPixelComplex32);
    const float values[] = {-1.7f, 2.9f, 70000.0f, -40000.0f};
    TArray a(4, 1, TArray::kReal, values);
    const QByteArray i16 = EncodePixels(a, kPixelInt16);
    ASSERT_EQ(i16.size(), 8);
    std::int16_t got[4];
    std::memcpy(got, i16.constData(), 8);
    EXPECT_EQ(got[0], -1);  // truncated toward zero
    EXPECT_EQ(got[1], 2);
    EXPECT_EQ(got[2], 32767);  // held in range, not wrapped
    EXPECT_EQ(got[3], -32768);
    const QByteArray u16 = EncodePixels(a, kPixelUInt16);
    std::uint16_t ugot[4];
    std::memcpy(ugot, u16.constData(), 8);
    EXPECT_EQ(ugot[0], 0);
    EXPECT_EQ(ugot[2], 65535);
}

TEST(TiltSeries, ZeroTiltEqualsThePlainExitWave)
{
    TiltFixture f;
    TTiltSeriesSettings& t = f.sim->mVariantRun->tilt;
    t.startAngle = 0;
    t.endAngle = 10;
    t.incrementAngle = 10;  // one tilt, at 0
    t.calculation = 1;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    const QByteArray file = f.File("series_.mrc");
    ASSERT_GE(file.size(), 1024);
    TMRCHeader header;
    ASSERT_TRUE(header.SetFromFileBytes(reinterpret_cast<const unsigned char*>(file.constData())));
    const int w = f.sim->mSamplingWidth, h = f.sim->mSamplingHeight;
    EXPECT_EQ(header.nx(), w);
    EXPECT_EQ(header.nz(), 1);
    EXPECT_EQ(header.mode(), 4);
    ASSERT_EQ(file.size(), 1024 + qint64(w) * h * 8);

    TArray plain(1, 1, TArray::kComplex);
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(f.sim->ComputeExitWave(16.0f, plain, error)) << error.toStdString();
    const float* written = reinterpret_cast<const float*>(file.constData() + 1024);
    // Rows are written bottom up.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 2 * w; ++x)
            ASSERT_NEAR(written[(h - 1 - y) * 2 * w + x], plain.Data()[y * 2 * w + x], 1e-5) << x << "," << y;
}

// Images at zero tilt with an active phase plate: the lens image of the
// plain exit wave with the plate (the image-from-wave functions), rows upwards.
TEST(TiltSeries, ImagesApplyTheActivePhasePlate)
{
    TiltFixture f;
    f.microscope.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.05f, 0.05f, 0, 0.0f);
    TTiltSeriesSettings& t = f.sim->mVariantRun->tilt;
    t.startAngle = 0;
    t.endAngle = 10;
    t.incrementAngle = 10;
    t.calculation = 4;
    t.outputKind = 1;  // a stack in memory
    t.startFocus = f.microscope.focus;
    t.kValue = 1;
    t.bValue = 0;
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    ASSERT_EQ(f.sim->mVariantRun->output.stacks.size(), 1u);
    ASSERT_EQ(f.sim->mVariantRun->output.stacks[0].images.size(), 1u);
    const TArray& image = f.sim->mVariantRun->output.stacks[0].images[0].array;

    TArray wave(1, 1, TArray::kComplex), expected(1, 1, TArray::kReal);
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(f.sim->ComputeExitWave(16.0f, wave, error)) << error.toStdString();
    const int w = f.sim->mSamplingWidth, h = f.sim->mSamplingHeight;
    ASSERT_EQ(w, h);
    ASSERT_TRUE(CalculateImageFromWave(wave, f.microscope, float(1.0 / (f.specimen->aStar * w)), expected, true,
                                       error))
        << error.toStdString();
    ASSERT_EQ(image.Count(), expected.Count());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_NEAR(image.Data()[(h - 1 - y) * w + x], expected.Data()[y * w + x], 1e-5) << x << "," << y;
}

TEST(TiltSeries, ThreadCountDoesNotChangeTheFileAndAStopKeepsAValidFile)
{
    TiltFixture f;
    TTiltSeriesSettings& t = f.sim->mVariantRun->tilt;
    t.startAngle = -20;
    t.endAngle = 20;
    t.incrementAngle = 10;
    t.calculation = 2;  // amplitudes x 5000 as uint16
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    const QByteArray parallel = f.File("series_.mrc");
    f.sim->mRunControl.threads = 1;
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    const QByteArray serial = f.File("series_.mrc");
    ASSERT_EQ(parallel.size(), 1024 + 4 * 2 * f.sim->mSamplingWidth * f.sim->mSamplingHeight);
    EXPECT_TRUE(parallel == serial);
    TMRCHeader header;
    ASSERT_TRUE(header.SetFromFileBytes(reinterpret_cast<const unsigned char*>(serial.constData())));
    EXPECT_EQ(header.mode(), 6);
    EXPECT_EQ(header.nz(), 4);
    // Tilted copper scatters differently from the untilted crystal.
    const int section = 2 * f.sim->mSamplingWidth * f.sim->mSamplingHeight;
    EXPECT_NE(serial.mid(1024, section), serial.mid(1024 + 2 * section, section));

    // A stop after the first tilt: the header counts the one section written.
    std::atomic<bool> stop{false};
    f.sim->mRunControl.stop = &stop;
    f.sim->mRunControl.progress = [&](int, int) { stop = true; };
    EXPECT_FALSE(f.sim->RunCommand('tilt', &handled, error));
    EXPECT_EQ(error, "Calculation Canceled");
    const QByteArray stopped = f.File("series_.mrc");
    ASSERT_EQ(stopped.size(), 1024 + section);
    ASSERT_TRUE(header.SetFromFileBytes(reinterpret_cast<const unsigned char*>(stopped.constData())));
    EXPECT_EQ(header.nz(), 1);
    EXPECT_TRUE(stopped.mid(1024) == serial.mid(1024, section));

    // A base name cannot lead out of the document's folder.
    stop = false;
    f.sim->mRunControl.progress = nullptr;
    t.baseName = QStringLiteral("../escape_");
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    EXPECT_FALSE(f.File("escape_.mrc").isEmpty());
    t.incrementAngle = 0;
    EXPECT_FALSE(f.sim->RunCommand('tilt', &handled, error));
}
