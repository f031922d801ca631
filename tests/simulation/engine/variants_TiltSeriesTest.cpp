// Tilt series: tilt counts, the pixel types written, a series at zero tilt
// equal to the plain multislice, images with the active phase plate, any
// thread count giving the same file, and a stopped series leaving a valid
// MRC file of the sections written.
#include <gtest/gtest.h>

#include <QStringList>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <atomic>
#include <functional>
#include <vector>
#include <limits>
#include <memory>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "image/PixelDataType.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LensImages.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/ProjectedPotential.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/TiltSeries.h"
#include "simulation/engine/variants/VariantRun.h"
#include "stack/TMRCHeader.h"
#include "SpecimenFixtures.h"

namespace {

// Members are destroyed in reverse order of declaration, so the simulation goes before the
// specimen, microscope and crystal whose addresses were passed on. Keep that order when adding
// members.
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
        // Thicknesses 8 and 16. The plain runs compared with a tilt ask for 16, so changing the
        // end here means changing those calls too.
        record.thicknessStart = 8;
        record.thicknessEnd = 16;
        record.thicknessIncrement = 8;
        specimen = std::make_unique<TSpecimen>(&crystal, record);
        sim = std::make_unique<TSimulation>(nullptr, specimen.get(), &microscope, kStateParameters, true, false);
        // Output files land in the folder of this path, and File() reads from the same temporary
        // folder.
        sim->SetDocumentPath(dir.filePath("copper.at"));
        sim->mRunControl.threads = 2;
        // The tests hold a reference to the tilt record inside this run and edit it between
        // commands, so it must exist before they start and must not be replaced while such a
        // reference is in use.
        sim->mVariantRun = std::make_shared<TVariantRun>();
        TTiltSeriesSettings& t = sim->mVariantRun->tilt;
        t.baseName = QStringLiteral("series_");
        // Kind 0 writes one MRC file named from the base name, here series_.mrc. Elsewhere in
        // these tests, 1 keeps a stack in memory and 2 writes numbered raw files.
        t.outputKind = 0;
    }
    // A file that cannot be opened comes back as an empty array, so a missing output shows up as a
    // failed size check in the caller.
    QByteArray File(const QString& name) const
    {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST(TiltSeries, CountsAndPixelTypes)
{
    // The end angle is left out: 0 to 180 by 10 gives 18 tilts, the last at 170, and 0 to 25 by 10
    // gives 0, 10 and 20. The step is a size without direction, so 60 to -60 by 20 runs downwards
    // through 6 tilts. A zero step over a real range gives no tilts, while equal start and end
    // give one whatever the step.
    const struct {
        float start, end, step;
        int tilts;
    } counts[] = {{0, 180, 10, 18}, {60, -60, 20, 6}, {0, 10, 10, 1}, {0, 30, 0, 0},
                  {0, 25, 10, 3},   {-60, 60, 2, 60}, {30, 0, 10, 3}, {0, 0, 10, 1}, {15, 15, 0, 1}};
    for (const auto& c : counts)
        EXPECT_EQ(TiltSeriesCount(c.start, c.end, c.step), c.tilts) << c.start << " " << c.end << " " << c.step;
    // Unlike the angles, the focus range includes its end: -600, -500, -400, -300 and -200 make
    // five. A zero step means a single focus, not an empty series.
    EXPECT_EQ(TiltSeriesFocusCount(-600, -200, 100), 5);
    EXPECT_EQ(TiltSeriesFocusCount(-600, -200, 0), 1);

    // The type asked for is the type written (uint16, the default, included).
    EXPECT_EQ(TiltSeriesMRCMode(kPixelUInt16, 4), 6);
    EXPECT_EQ(TiltSeriesMRCMode(kPixelInt16, 2), 1);
    EXPECT_EQ(TiltSeriesMRCMode(kPixelInt8, 0), 0);
    // Two kinds of calculation override the requested type. Kind 1 is a complex wave and needs
    // mode 4, pairs of floats. Kind 3 is phases within plus or minus pi, which as integers would
    // keep just whole radians, so it is written as floats in mode 2.
    EXPECT_EQ(TiltSeriesMRCMode(kPixelUInt16, 1), 4);
    EXPECT_EQ(TiltSeriesMRCMode(kPixelUInt16, 3), 2);
    EXPECT_EQ(TiltSeriesRawType(kPixelUInt16, 1), kPixelComplex32);
    // The values separate the possible conversions: -1.7 would floor to -2 and 2.9 would round to
    // 3, while 70000 and -40000 lie beyond the two ends of a 16-bit signed integer.
    const float values[] = {-1.7f, 2.9f, 70000.0f, -40000.0f};
    TArray a(4, 1, TArray::kReal, values);
    const QByteArray i16 = EncodePixels(a, kPixelInt16);
    // Four pixels of two bytes. The check must stop the test here, because the copy below reads
    // eight bytes.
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
    // An unsigned type has no room below zero, so -1.7 is held at 0 and does not wrap to a large
    // value.
    EXPECT_EQ(ugot[0], 0);
    EXPECT_EQ(ugot[2], 65535);
}

TEST(TiltSeries, ZeroTiltEqualsThePlainExitWave)
{
    // One tilt at angle 0 goes through the whole series path into a file, and its floats are then
    // compared with the wave the ordinary calculation gives at the same thickness.
    TiltFixture f;
    TTiltSeriesSettings& t = f.sim->mVariantRun->tilt;
    t.startAngle = 0;
    t.endAngle = 10;
    t.incrementAngle = 10;  // one tilt, at 0
    // Kind 1 is the complex exit wave, which is why the file is expected in mode 4 with two floats
    // per pixel.
    t.calculation = 1;
    bool handled = false;
    QString error;
    // Without a progress dialog the progress of the kind goes to the log.
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    // The command is a multi-character literal, an integer whose value is set by the
    // implementation. Callers must spell it the same way and not store its number.
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    // Detached before the plain calculation below can add its own lines. The callback also refers
    // to the local list, which is declared after the fixture and so is destroyed before it.
    f.sim->mRunControl.log = nullptr;
    EXPECT_TRUE(log.contains(QStringLiteral("Computing Complex Exit Waves  100 percent Completed\n")))
        << log.join('|').toStdString();
    // Each slice of the tilt is logged.
    const QStringList slices = log.filter(QStringLiteral("MSLICE: slice #"));
    // Taking the first element of an empty list is not allowed, so the test has to stop here if
    // nothing was logged.
    ASSERT_FALSE(slices.isEmpty());
    // The total named in the line must equal the number of lines collected, so a slice logged
    // twice or left out fails here.
    EXPECT_EQ(slices.first(), QStringLiteral("MSLICE: slice #1 of %1").arg(slices.size()));
    const QByteArray file = f.File("series_.mrc");
    // An MRC header takes 1024 bytes. A shorter or missing file must not reach the parser, which
    // is given a bare pointer without a length.
    ASSERT_GE(file.size(), 1024);
    TMRCHeader header;
    ASSERT_TRUE(header.SetFromFileBytes(reinterpret_cast<const unsigned char*>(file.constData())));
    const int w = f.sim->mSamplingWidth, h = f.sim->mSamplingHeight;
    EXPECT_EQ(header.nx(), w);
    EXPECT_EQ(header.nz(), 1);
    EXPECT_EQ(header.mode(), 4);
    // Eight bytes per pixel are two 4-byte floats, and the data follow the main header directly.
    // The cast makes the product 64 bits wide.
    ASSERT_EQ(file.size(), 1024 + qint64(w) * h * 8);

    TArray plain(1, 1, TArray::kComplex);
    // The ordinary path: the 'clpp' command first, then the exit wave at 16, the end thickness of
    // the fixture. The array starts as a single pixel, and the loop below relies on the call
    // giving it the sampling size.
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(f.sim->ComputeExitWave(16.0f, plain, error)) << error.toStdString();
    // The floats are read in place after the header, which takes the file to be in the byte order
    // of the machine running the test.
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
    // The simulation was built with the address of this microscope, so a plate added afterwards
    // still reaches the run.
    f.microscope.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.05f, 0.05f, 0, 0.0f);
    TTiltSeriesSettings& t = f.sim->mVariantRun->tilt;
    t.startAngle = 0;
    t.endAngle = 10;
    t.incrementAngle = 10;
    t.calculation = 4;
    t.outputKind = 1;  // a stack in memory
    // The series takes its focus from its own record, not from the microscope. Setting both alike
    // is what makes the two images comparable.
    t.startFocus = f.microscope.focus;
    // Images are scaled as k times value plus b. With 1 and 0 the scaling does nothing, and the
    // stored pixels can be compared directly with the lens image.
    t.kValue = 1;
    t.bValue = 0;
    bool handled = false;
    QString error;
    QStringList log;
    f.sim->mRunControl.log = [&log](const QString& line) { log << line; };
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    f.sim->mRunControl.log = nullptr;
    // One tilt at one focus must produce one image calculation.
    EXPECT_EQ(log.filter(QStringLiteral("Calculating Image...")).size(), 1);
    ASSERT_EQ(f.sim->mVariantRun->output.stacks.size(), 1u);
    ASSERT_EQ(f.sim->mVariantRun->output.stacks[0].images.size(), 1u);
    // This refers into the output of the run, so another 'tilt' command must not be run before the
    // comparison at the end.
    const TArray& image = f.sim->mVariantRun->output.stacks[0].images[0].array;

    TArray wave(1, 1, TArray::kComplex), expected(1, 1, TArray::kReal);
    ASSERT_TRUE(f.sim->RunCommand('clpp', &handled, error)) << error.toStdString();
    ASSERT_TRUE(f.sim->ComputeExitWave(16.0f, wave, error)) << error.toStdString();
    const int w = f.sim->mSamplingWidth, h = f.sim->mSamplingHeight;
    // The pixel size passed below is a single number derived from the width, so the comparison
    // holds only for a square sampling.
    ASSERT_EQ(w, h);
    ASSERT_TRUE(CalculateImageFromWave(wave, f.microscope, float(1.0 / (f.specimen->aStar * w)), expected, true,
                                       error))
        << error.toStdString();
    ASSERT_EQ(image.Count(), expected.Count());
    // The series stores rows bottom up: with a height of 4, expected row 0 is compared with stored
    // row 3.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_NEAR(image.Data()[(h - 1 - y) * w + x], expected.Data()[y * w + x], 1e-5) << x << "," << y;
}

TEST(TiltSeries, ThreadCountDoesNotChangeTheFileAndAStopKeepsAValidFile)
{
    // The steps below share one simulation and one file name, so their order matters: parallel
    // run, serial run, stopped run, then the base name and step checks.
    TiltFixture f;
    TTiltSeriesSettings& t = f.sim->mVariantRun->tilt;
    // Four tilts, at -20, -10, 0 and 10 degrees, since the end is left out.
    t.startAngle = -20;
    t.endAngle = 20;
    t.incrementAngle = 10;
    t.calculation = 2;  // amplitudes x 5000 as uint16
    bool handled = false;
    QString error;
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    // Read into memory now, because the serial run writes to the same file name.
    const QByteArray parallel = f.File("series_.mrc");
    f.sim->mRunControl.threads = 1;
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    const QByteArray serial = f.File("series_.mrc");
    // The header, then four sections at two bytes per pixel.
    ASSERT_EQ(parallel.size(), 1024 + 4 * 2 * f.sim->mSamplingWidth * f.sim->mSamplingHeight);
    // The bytes are compared with the header included, so a header field that varied between runs,
    // such as a time, would break this.
    EXPECT_TRUE(parallel == serial);
    TMRCHeader header;
    ASSERT_TRUE(header.SetFromFileBytes(reinterpret_cast<const unsigned char*>(serial.constData())));
    EXPECT_EQ(header.mode(), 6);
    EXPECT_EQ(header.nz(), 4);
    // Tilted copper scatters differently from the untilted crystal.
    const int section = 2 * f.sim->mSamplingWidth * f.sim->mSamplingHeight;
    // Section 0 is the tilt at -20 degrees and section 2 the one at 0.
    EXPECT_NE(serial.mid(1024, section), serial.mid(1024 + 2 * section, section));

    // A stop after the first tilt: the header counts the one section written.
    std::atomic<bool> stop{false};
    f.sim->mRunControl.stop = &stop;
    // The flag is raised at the first progress report. The checks below expect the tilt reported
    // there to be kept and no further one to be added.
    f.sim->mRunControl.progress = [&](int, int) { stop = true; };
    // A stopped run reports failure even though it leaves a readable file, so callers cannot take
    // a false result to mean that nothing was written.
    EXPECT_FALSE(f.sim->RunCommand('tilt', &handled, error));
    EXPECT_EQ(error, "Calculation Canceled");
    const QByteArray stopped = f.File("series_.mrc");
    // The earlier run left four sections under this name. The exact size shows that none of them
    // remain behind the new one.
    ASSERT_EQ(stopped.size(), 1024 + section);
    ASSERT_TRUE(header.SetFromFileBytes(reinterpret_cast<const unsigned char*>(stopped.constData())));
    EXPECT_EQ(header.nz(), 1);
    // The headers differ in their section count, so the comparison starts after them.
    EXPECT_TRUE(stopped.mid(1024) == serial.mid(1024, section));

    // A base name cannot lead out of the document's folder.
    stop = false;
    // Lowering the flag is not enough: the callback would raise it again and stop the next run as
    // well.
    f.sim->mRunControl.progress = nullptr;
    t.baseName = QStringLiteral("../escape_");
    ASSERT_TRUE(f.sim->RunCommand('tilt', &handled, error)) << error.toStdString();
    // File() looks in the document's folder, so finding the output here shows that the leading
    // "../" was dropped from the name.
    EXPECT_FALSE(f.File("escape_.mrc").isEmpty());
    // A zero step between -20 and 20 gives no tilts, and the command must fail and not report
    // success for an empty series.
    t.incrementAngle = 0;
    EXPECT_FALSE(f.sim->RunCommand('tilt', &handled, error));
}

// A stopped series into an image stack shows the tilts it finished.
TEST(TiltSeries, AStopShowsTheStackOfTheFinishedTilts)
{
    TiltFixture f;
    TTiltSeriesSettings& t = f.sim->mVariantRun->tilt;
    t.startAngle = -20;
    t.endAngle = 20;
    t.incrementAngle = 10;
    t.calculation = 1;
    t.outputKind = 1;
    f.sim->mRunControl.threads = 1;
    std::atomic<bool> stop{false};
    std::vector<std::uint64_t> shown;
    f.sim->mRunControl.stop = &stop;
    f.sim->mRunControl.progress = [&](int, int) { stop = true; };
    // Results must be shown once even when the run is stopped, and the code passed is that of the
    // command which was run.
    f.sim->mRunControl.showResults = [&](std::uint64_t code) { shown.push_back(code); };
    bool handled = false;
    QString error;
    EXPECT_FALSE(f.sim->RunCommand('tilt', &handled, error));
    EXPECT_EQ(error, "Calculation Canceled");
    ASSERT_EQ(f.sim->mVariantRun->output.stacks.size(), 1u);
    // One image out of the four tilts asked for: the finished one is kept and no blank images
    // stand in for the rest.
    EXPECT_EQ(f.sim->mVariantRun->output.stacks[0].images.size(), 1u);
    EXPECT_EQ(f.sim->mVariantRun->output.stacks[0].name, QStringLiteral("Calculated Complex Exit Waves"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::uint64_t('tilt'));
}

namespace tilt_series_zone_test {

// An orthorhombic P1 cell whose [0 0 1] and [1 0 0] projections differ.
QByteArray OrthorhombicCell(const char* zone)
{
    // The three edges differ, so the projected cell is 3 by 4 along [0 0 1] and 4 by 5 along [1 0
    // 0]. The zone is part of the file text, so the crystal is loaded with it already set.
    return specimen_fixtures::AtText(3, 4, 5, 90, 90, 90, "1", zone, 2,
                                     "1 Cu 0.1 0.2 0.3 0.5 1.0\n2 O 0.6 0.7 0.45 0.5 1.0\n");
}

// A simulation of the cell along zone, boxed when bounded (8 A each way).
struct TZoneSimulation {
    // Owns the crystal and record from which the specimen is built, so it is declared first and
    // destroyed last.
    specimen_fixtures::TLoadedCrystal source;
    std::unique_ptr<TSpecimen> specimen;
    TMicroscope microscope;
    std::unique_ptr<TSimulation> sim;
    TZoneSimulation(const char* zone, bool bounded, const QString& documentPath)
    {
        SetFFTPlanningRigor(FFTRigor::Estimate);
        source = specimen_fixtures::LoadCrystal(OrthorhombicCell(zone));
        // A failed load leaves the simulation null, because a constructor has no result to return.
        // Callers must check sim before using it.
        if (!source.crystal)
            return;
        // The record has to be complete before the specimen is built from it below. Equal start
        // and end with a zero increment give the single thickness 10.
        source.record->gMax = 1.5f;
        source.record->thicknessStart = source.record->thicknessEnd = 10;
        source.record->thicknessIncrement = 0;
        source.record->bounded = bounded;
        source.record->fixedBoundingBox = bounded;
        source.record->boxA = source.record->boxB = source.record->boxC = 8;
        specimen = std::make_unique<TSpecimen>(source.crystal.get(), *source.record);
        sim = std::make_unique<TSimulation>(nullptr, specimen.get(), &microscope, kStateParameters, true, false);
        sim->SetDocumentPath(documentPath);
        sim->mRunControl.threads = 2;
        sim->mVariantRun = std::make_shared<TVariantRun>();
        TTiltSeriesSettings& t = sim->mVariantRun->tilt;
        t.baseName = QStringLiteral("zone_");
        t.outputKind = 1;
        // Kind 0 is the projected potential, the quantity ZoneTestPotential works out directly.
        // The angles below give one tilt at 0.
        t.calculation = 0;
        t.startAngle = 0;
        t.endAngle = 10;
        t.incrementAngle = 10;
    }
};

// The projected potential of the specimen as the series writes it (rows upwards).
TArray ZoneTestPotential(const TSimulation& sim)
{
    const int w = sim.mSamplingWidth, h = sim.mSamplingHeight;
    // The potential is calculated as complex pairs. The copy below takes every second float, the
    // real part, and turns the rows over to match the order in the series.
    TArray v(w, h, TArray::kComplex), out(w, h, TArray::kReal);
    TPotentialRunControl serial;
    serial.threads = 1;
    QString error;
    // A non-fatal check, since the fatal ones return without a value and cannot be used in a
    // function that returns an array.
    EXPECT_TRUE(CalculateProjectedPotential(MakePotentialModel(*sim.mSpecimen, sim.mMicroscope), v, serial, error))
        << error.toStdString();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.Data()[(h - 1 - y) * w + x] = v.Data()[2 * (y * w + x)];
    return out;
}

// The largest absolute value, used as the scale for relative tolerances. For an array of zeros it
// is 0, so a strict "less than" against it fails and a blank potential cannot pass.
double ZoneTestPeak(const TArray& a)
{
    double peak = 0;
    for (int i = 0; i < a.Count(); ++i)
        peak = std::max(peak, double(std::fabs(a.Data()[i])));
    return peak;
}

// Arrays of different size count as infinitely far apart. That fails any closeness check, and also
// spares the loop from reading past the smaller array.
double ZoneTestLargestDifference(const TArray& a, const TArray& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (int i = 0; i < a.Count(); ++i)
        worst = std::max(worst, double(std::fabs(a.Data()[i] - b.Data()[i])));
    return worst;
}

} // namespace tilt_series_zone_test

// The record's zone is the zone at zero tilt: a series set to [1 0 0] on a
// [0 0 1] simulation starts from the projection a [1 0 0] simulation has,
// plain or boxed; the simulation's own zone needs no preparation.
TEST(TiltSeries, StartsFromTheRecordsZoneAxis)
{
    using namespace tilt_series_zone_test;
    for (const bool bounded : {false, true}) {
        SCOPED_TRACE(bounded ? "bounded" : "periodic");
        QTemporaryDir dir;
        TZoneSimulation along001("0 0 1", bounded, dir.filePath("c.at"));
        TZoneSimulation along100("1 0 0", bounded, dir.filePath("a.at"));
        ASSERT_TRUE(along001.sim && along100.sim);
        const TArray expected = ZoneTestPotential(*along100.sim);
        const TArray own = ZoneTestPotential(*along001.sim);
        // The two projections differ: the test can tell the zones apart.
        const double apart = ZoneTestLargestDifference(expected, own);
        // Infinity means the two samplings differ in size. Otherwise the projections must differ
        // by more than 5 percent of the peak, far above the 1e-4 allowed in the matches below.
        ASSERT_TRUE(std::isinf(apart) || apart > 0.05 * ZoneTestPeak(expected)) << apart;

        TSimulation& sim = *along001.sim;
        TVariantRun& run = *sim.mVariantRun;
        bool handled = false;
        QString error;
        // The default zone is the simulation's own.
        ASSERT_TRUE(sim.PrepareTiltSeries(run, error)) << error.toStdString();
        // No separate specimen is made when the zones agree, so the run uses the simulation's own.
        EXPECT_FALSE(run.tiltSpecimen);
        ASSERT_TRUE(sim.RunCommand('tilt', &handled, error)) << error.toStdString();
        ASSERT_EQ(run.output.stacks.size(), 1u);
        EXPECT_LT(ZoneTestLargestDifference(run.output.stacks[0].images[0].array, own), 1e-4 * ZoneTestPeak(own));

        // Another zone: refused until prepared, then the other projection.
        run.tilt.zoneAxis[0] = 1;
        // The record held the simulation's own [0 0 1], so with y already 0 these two changes make
        // it [1 0 0].
        run.tilt.zoneAxis[2] = 0;
        // Without a new preparation the command must refuse, as it would otherwise put images of
        // the old zone under the new setting.
        EXPECT_FALSE(sim.RunCommand('tilt', &handled, error));
        EXPECT_TRUE(error.contains(QStringLiteral("[1,0,0]"))) << error.toStdString();
        ASSERT_TRUE(sim.PrepareTiltSeries(run, error)) << error.toStdString();
        ASSERT_TRUE(run.tiltSpecimen);
        ASSERT_TRUE(sim.RunCommand('tilt', &handled, error)) << error.toStdString();
        ASSERT_EQ(run.output.stacks.size(), 1u);
        const TArray& got = run.output.stacks[0].images[0].array;
        // The image must have the sampling of a [1 0 0] simulation, not that of the simulation
        // which ran the series.
        ASSERT_EQ(got.Width(), along100.sim->mSamplingWidth);
        ASSERT_EQ(got.Height(), along100.sim->mSamplingHeight);
        EXPECT_LT(ZoneTestLargestDifference(got, expected), 1e-4 * ZoneTestPeak(expected));
        // The simulation's own specimen stays along [0 0 1].
        EXPECT_EQ(sim.mSpecimen->zoneAxis.x, 0.0);
        EXPECT_EQ(sim.mSpecimen->zoneAxis.z, 1.0);

        // This leaves [0 0 0], which names no direction, so preparation has to fail.
        run.tilt.zoneAxis[0] = 0;
        EXPECT_FALSE(sim.PrepareTiltSeries(run, error));
    }
}

namespace tilt_series_record_test {

// Holds copies of the images, because the reference run must outlive the second run on the same
// simulation, which replaces the output.
struct TSeriesRun {
    bool ok = false;
    QString error, stackName;
    std::vector<TArray> images;
};

TSeriesRun RunTiltRecord(TSimulation& sim)
{
    TSeriesRun out;
    TVariantRun& run = *sim.mVariantRun;
    bool handled = false;
    // If preparation fails the command is not run, and the error text is the one from the
    // preparation.
    out.ok = sim.PrepareTiltSeries(run, out.error) && sim.RunCommand('tilt', &handled, out.error);
    // Runs that write files are expected to leave no stacks, so their image list stays empty. With
    // several stacks the images would be joined and the last name kept.
    for (const TVariantStack& stack : run.output.stacks) {
        out.stackName = stack.name;
        for (const TVariantImage& image : stack.images)
            out.images.push_back(image.array);
    }
    return out;
}

// The tolerance is relative to the peak of the first array. Images of different size are never the
// same, as their difference is infinite.
bool SameImage(const TArray& a, const TArray& b)
{
    return tilt_series_zone_test::ZoneTestLargestDifference(a, b) <= 1e-5 * tilt_series_zone_test::ZoneTestPeak(a);
}

} // namespace tilt_series_record_test

// Every field of the record the dialog edits changes the run as its meaning
// says: each row changes one field (on a reference of its own kind) and
// checks the run against the reference run.
TEST(TiltSeries, EveryFieldOfTheRecordReachesTheRun)
{
    using namespace tilt_series_zone_test;
    using namespace tilt_series_record_test;
    using Settings = TTiltSeriesSettings;
    using Check = std::function<void(const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir& dir, int pixels)>;
    const auto kind = [](int k) { return [k](Settings& t) { t.calculation = k; }; };
    // The reference setter is applied and run first, then the change is made on top of the same
    // record. A row therefore differs from its reference by just the fields in its change.
    const struct {
        const char* field;
        std::function<void(Settings&)> reference, change;
        Check check;
    } rows[] = {
        {"startAngle", kind(0), [](Settings& t) { t.startAngle = 10; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             // The reference has tilts at 0 and 10. Starting at 10 with the end at 20 leaves one
             // tilt, which must match the second reference image.
             ASSERT_EQ(got.images.size(), 1u);
             EXPECT_TRUE(SameImage(got.images[0], ref.images[1]));
         }},
        {"endAngle", kind(0), [](Settings& t) { t.endAngle = 30; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             // Tilts at 0, 10 and 20: the one at index 1 is shared with the reference, the one at
             // index 2 is new.
             ASSERT_EQ(got.images.size(), 3u);
             EXPECT_TRUE(SameImage(got.images[1], ref.images[1]));
             EXPECT_FALSE(SameImage(got.images[2], ref.images[1]));
         }},
        {"angleStep", kind(0), [](Settings& t) { t.incrementAngle = 5; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             // Tilts at 0, 5, 10 and 15, so 10 degrees moves from index 1 to index 2.
             ASSERT_EQ(got.images.size(), 4u);
             EXPECT_TRUE(SameImage(got.images[2], ref.images[1]));
             EXPECT_FALSE(SameImage(got.images[1], ref.images[1]));
         }},
        {"rotateAboutX", kind(0), [](Settings& t) { t.rotateAboutX = 0; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             // At zero tilt the axis makes no difference, so the first image must agree and the
             // second must not.
             ASSERT_EQ(got.images.size(), 2u);
             EXPECT_TRUE(SameImage(got.images[0], ref.images[0]));
             EXPECT_FALSE(SameImage(got.images[1], ref.images[1]));
         }},
        {"zone", kind(0), [](Settings& t) { t.zoneAxis[0] = 0, t.zoneAxis[1] = 1, t.zoneAxis[2] = 0; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             ASSERT_EQ(got.images.size(), 2u);
             EXPECT_FALSE(SameImage(got.images[0], ref.images[0]));
         }},
        {"calculationKind", kind(0), kind(3),
         [](const TSeriesRun&, const TSeriesRun& got, const QTemporaryDir&, int) {
             EXPECT_EQ(got.stackName, "Calculated Exit Wave Phases");
             ASSERT_EQ(got.images.size(), 2u);
             TArray phases(got.images[0]);
             // The bound is slightly above pi, so a phase of exactly pi passes.
             EXPECT_LE(phases.GetMaximum(), 3.1416f);
             EXPECT_GE(phases.GetMinimum(), -3.1416f);
         }},
        {"intensityScale",
         [](Settings& t) { t.calculation = 2, t.kValue = 1; }, [](Settings& t) { t.kValue = 3; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             // Scaling the finished image by 3 equals raising k from 1 to 3 only while b is 0, so
             // this row also relies on the default offset being zero.
             ASSERT_EQ(got.images.size(), 2u);
             TArray scaled(ref.images[1]);
             scaled *= 3.0f;
             EXPECT_TRUE(SameImage(got.images[1], scaled));
         }},
        {"intensityOffset",
         [](Settings& t) { t.calculation = 2, t.kValue = 1; }, [](Settings& t) { t.bValue = 7; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             ASSERT_EQ(got.images.size(), 2u);
             TArray shifted(ref.images[0]);
             shifted += 7.0f;
             EXPECT_TRUE(SameImage(got.images[0], shifted));
         }},
        {"focusStart", [](Settings& t) { t.calculation = 4, t.startFocus = -600; },
         [](Settings& t) { t.startFocus = -300; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             ASSERT_EQ(got.images.size(), 2u);
             EXPECT_FALSE(SameImage(got.images[0], ref.images[0]));
         }},
        {"focusSeries", [](Settings& t) { t.calculation = 4, t.startFocus = -600; },
         [](Settings& t) { t.focusSeries = 1, t.incrementFocus = 150, t.endFocus = -300; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             // The focus values are -600, -450 and -300, and they run within a tilt. Index 2 is
             // thus tilt 0 at -300, and index 3 is the 10 degree tilt back at -600.
             ASSERT_EQ(got.images.size(), 6u);  // three focus values at each tilt
             EXPECT_TRUE(SameImage(got.images[0], ref.images[0]));
             EXPECT_TRUE(SameImage(got.images[3], ref.images[1]));
             EXPECT_FALSE(SameImage(got.images[2], ref.images[0]));
         }},
        {"numSlices without subDivide", kind(1), [](Settings& t) { t.numSlices = 4; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             // Without subDivide the slice count must have no effect; the next row sets it and
             // expects a different wave.
             ASSERT_EQ(got.images.size(), 2u);
             EXPECT_TRUE(SameImage(got.images[1], ref.images[1]));
         }},
        {"numSlices with subDivide", [](Settings& t) { t.calculation = 1, t.subDivide = 1; },
         [](Settings& t) { t.numSlices = 4; },
         [](const TSeriesRun& ref, const TSeriesRun& got, const QTemporaryDir&, int) {
             ASSERT_EQ(got.images.size(), 2u);
             EXPECT_FALSE(SameImage(got.images[1], ref.images[1]));
         }},
        {"outputKind, dataType, startingNumber, baseName", kind(0),
         [](Settings& t) { t.outputKind = 2, t.dataType = kPixelInt16, t.startingNumber = 5, t.baseName = "other_"; },
         [](const TSeriesRun&, const TSeriesRun& got, const QTemporaryDir& dir, int pixels) {
             EXPECT_TRUE(got.images.empty());
             // Numbering starts at 5, so two tilts end at 6. Raw files have no header, just two
             // bytes per pixel, and a missing file has size 0 and fails as well.
             EXPECT_EQ(QFileInfo(dir.filePath("other_5.raw")).size(), 2 * pixels);
             EXPECT_EQ(QFileInfo(dir.filePath("other_6.raw")).size(), 2 * pixels);
             EXPECT_FALSE(QFileInfo::exists(dir.filePath("other_7.raw")));
         }},
        {"outputKind MRC with dataType", kind(0), [](Settings& t) { t.outputKind = 0, t.dataType = kPixelInt16; },
         [](const TSeriesRun&, const TSeriesRun& got, const QTemporaryDir& dir, int pixels) {
             EXPECT_TRUE(got.images.empty());
             QFile f(dir.filePath("zone_.mrc"));
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             const QByteArray bytes = f.readAll();
             // The header, then two sections at two bytes per pixel.
             ASSERT_EQ(bytes.size(), 1024 + 2 * 2 * pixels);
             TMRCHeader header;
             ASSERT_TRUE(header.SetFromFileBytes(reinterpret_cast<const unsigned char*>(bytes.constData())));
             EXPECT_EQ(header.mode(), 1);
             EXPECT_EQ(header.nz(), 2);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.field);
        // A new folder and simulation for each row keep files and settings of one row from
        // reaching the next.
        QTemporaryDir dir;
        TZoneSimulation f("0 0 1", false, dir.filePath("cell.at"));
        ASSERT_TRUE(f.sim);
        Settings& t = f.sim->mVariantRun->tilt;
        // These shared values are set before the row's own setters, so a row can override them.
        t.endAngle = 20;  // two tilts, 0 and 10 degrees about x
        t.rotateAboutX = 1;
        t.dataType = kPixelFloat32;
        row.reference(t);
        const TSeriesRun ref = RunTiltRecord(*f.sim);
        ASSERT_TRUE(ref.ok) << ref.error.toStdString();
        // The checks index the second reference image without testing for it, so the count is
        // settled here.
        ASSERT_EQ(ref.images.size(), 2u);
        row.change(t);
        const TSeriesRun got = RunTiltRecord(*f.sim);
        ASSERT_TRUE(got.ok) << got.error.toStdString();
        // A fatal check inside the row's function leaves just that function, so the remaining rows
        // still run.
        row.check(ref, got, dir, f.sim->mSamplingWidth * f.sim->mSamplingHeight);
    }
}

// A copy of a simulation carries the tilt-series settings it was given, as a
// record of its own that names the copy as its owner.
TEST(TiltSeries, ACopyOfTheSimulationCarriesItsOwnSettings)
{
    TiltFixture f;
    TTiltSeriesSettings& t = f.sim->mVariantRun->tilt;
    // Set to the original on purpose: a plain copy of the record would carry this pointer along,
    // and the copy must name itself.
    t.owner = f.sim.get();
    t.startAngle = -30;
    t.endAngle = 30;
    t.incrementAngle = 15;
    t.numSlices = 3;
    t.calculation = 1;
    t.specimenTurns = {{1, 20.0f}};
    // Set by hand, as this test does not call PrepareTiltSeries. The last check shows that the
    // settings are passed on as ready only when this is true.
    f.sim->mVariantRun->tiltReady = true;
    std::unique_ptr<TSimulation> copy(f.sim->Clone());
    ASSERT_TRUE(copy->mVariantRun);
    // Copying the shared pointer would leave both simulations editing one record.
    ASSERT_NE(copy->mVariantRun, f.sim->mVariantRun);
    EXPECT_TRUE(copy->mVariantRun->tiltReady);
    const TTiltSeriesSettings& c = copy->mVariantRun->tilt;
    EXPECT_EQ(c.owner, copy.get());
    EXPECT_EQ(c.startAngle, -30);
    EXPECT_EQ(c.endAngle, 30);
    EXPECT_EQ(c.incrementAngle, 15);
    EXPECT_EQ(c.numSlices, 3);
    EXPECT_EQ(c.calculation, 1);
    EXPECT_EQ(c.baseName, t.baseName);
    EXPECT_EQ(c.specimenTurns, t.specimenTurns);
    // Changing one leaves the other.
    t.numSlices = 5;
    EXPECT_EQ(c.numSlices, 3);
    // A simulation never set up for a tilt series gives its copy none.
    f.sim->mVariantRun->tiltReady = false;
    std::unique_ptr<TSimulation> plain(f.sim->Clone());
    // Either outcome is accepted, no run at all or one not marked ready. The null test comes first
    // so that the flag is not read through a null pointer.
    EXPECT_TRUE(!plain->mVariantRun || !plain->mVariantRun->tiltReady);
}
