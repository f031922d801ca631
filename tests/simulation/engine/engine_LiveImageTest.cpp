// Live recalculation of a finished simulation: refocusing from the stored
// exit wave reproduces the image series, a new thickness reproduces the exit
// waves, the names follow only what was computed, and missing files are reported.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "image/FFTPlans.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LiveImage.h"
#include "LiveFixtures.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace {

using live_fixtures::LiveFixture;
using live_fixtures::RelativeDifference;

// The bool goes unchanged to the fixture's constructor, so each TEST_P body below runs against a
// simulation made with one imaging mode and then the other.
class LiveImageTest : public ::testing::TestWithParam<bool> {};

// The order matters here: the fixture writes the result files, Prepare takes what it needs from
// them, and then the files are deleted, so a later SetFocus succeeds on held data alone.
TEST_P(LiveImageTest, RefocusFromStoredWaveReproducesTheSeries)
{
    LiveFixture f(GetParam());
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    // Item index is 2 * thickness index + focus index, with thicknesses 8, 16, 24 A and focus
    // values -400, -600 A. The comparisons below rely on this layout.
    ASSERT_EQ(f.images.items.size(), 6u);  // 3 thicknesses x 2 focus values, thickness-major

    TLiveImage live;
    live.SetThreads(2);
    // Image 4: thickness index 1 (16 A), focus index 1 (-600 A).
    ASSERT_TRUE(live.Prepare(*f.sim, TLiveSource{kRecordImage, 4, 0, kLiveImage}, error)) << error.toStdString();
    // Neither value was passed in for an image: both follow from the record number, which counts
    // from 1. Image 4 is item 3, and 3 / 2 = 1 gives 16 A while 3 % 2 = 1 gives -600 A.
    EXPECT_FLOAT_EQ(live.Thickness(), 16.0f);
    EXPECT_FLOAT_EQ(live.Focus(), -600.0f);
    EXPECT_GT(live.BeamCount(), 1);
    EXPECT_LT(RelativeDifference(live.Result(), f.images.items[3]), 1e-4);
    EXPECT_EQ(live.Name(), QStringLiteral("Image # 4 F = -600A T = 16A"));

    // Refocus to -400 A: image 3 of the file, without reading any file again.
    QFile::remove(f.sim->ResultFilePath(".mout"));
    QFile::remove(f.sim->ResultFilePath(".pout"));
    ASSERT_TRUE(live.SetFocus(-400.0f, error)) << error.toStdString();
    // The thickness stays at index 1 and the focus index drops to 0, so the match is item 2 * 1 +
    // 0 = 2. The record number in the name stays 4, as it names the picture that went live.
    EXPECT_LT(RelativeDifference(live.Result(), f.images.items[2]), 1e-4);
    // A lens change names the image in its own form.
    EXPECT_EQ(live.Name(), QStringLiteral("Image # 4 F = -400A, T = 16A"));
    // The document's own simulation and microscope are untouched.
    EXPECT_FLOAT_EQ(f.microscope.focus, -400.0f);
    // Different addresses show that lens changes made live go to a microscope object other than
    // the document's.
    EXPECT_NE(live.Microscope(), &f.microscope);
}

TEST_P(LiveImageTest, NewThicknessRerunsTheMultisliceFromTheStart)
{
    LiveFixture f(GetParam());
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    // One wave per thickness: item i belongs to 8 * (i + 1) A.
    ASSERT_EQ(f.waves.items.size(), 3u);

    TLiveImage live;
    live.SetThreads(2);
    // An exit wave is picked by the thickness in the source, 8 A here, whereas an image is picked
    // by its number and leaves that field 0.
    ASSERT_TRUE(live.Prepare(*f.sim, TLiveSource{kRecordExitWave, 1, 8.0f, kLiveExitWaveComplex}, error))
        << error.toStdString();
    // This bound is ten times tighter than the one for the recalculated waves below, because going
    // live at a stored thickness has no new multislice run to add rounding differences.
    EXPECT_LT(RelativeDifference(live.Result(), f.waves.items[0]), 1e-5);
    EXPECT_EQ(live.Name(), QStringLiteral("XWF Complex at 8.0A"));
    ASSERT_TRUE(live.RecalculateForThickness(24.0f, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(live.Result(), f.waves.items[2]), 1e-4);
    EXPECT_EQ(live.Name(), QStringLiteral("XWF Complex at 24.0A"));
    // Back to 16 A: the wave starts again from the plane wave.
    ASSERT_TRUE(live.RecalculateForThickness(16.0f, error));
    // Going from 24 A down to 16 A catches a run that adds slices to the wave it already holds,
    // which could only grow thicker.
    EXPECT_LT(RelativeDifference(live.Result(), f.waves.items[1]), 1e-4);

    // An image made live from its exit wave follows a new thickness as the series does.
    TLiveImage image;
    ASSERT_TRUE(image.Prepare(*f.sim, TLiveSource{kRecordImage, 1, 0, kLiveImage}, error));
    ASSERT_TRUE(image.RecalculateForThickness(24.0f, error)) << error.toStdString();
    // Image 1 has focus -400 A, index 0, and 24 A is thickness index 2, so the series holds the
    // same picture at 2 * 2 + 0 = 4.
    EXPECT_LT(RelativeDifference(image.Result(), f.images.items[4]), 1e-4);
    EXPECT_EQ(image.Name(), QStringLiteral("Image # 1, F = -400A, T = 24A"));
}

INSTANTIATE_TEST_SUITE_P(BothImagingModes, LiveImageTest, ::testing::Values(true, false));

// The slice count is the thickness rounded to whole slices, so 0.1 A gives zero slices and the
// wave must be the untouched incident one, 1 + 0i at each pixel checked.
TEST(LiveImage, ThicknessBelowHalfASliceLeavesTheIncidentWave)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    TLiveImage live;
    ASSERT_TRUE(live.Prepare(*f.sim, TLiveSource{kRecordExitWave, 1, 8.0f, kLiveExitWaveComplex}, error));
    ASSERT_TRUE(live.RecalculateForThickness(0.1f, error)) << error.toStdString();
    TArray held(1, 1, TArray::kComplex);
    // The simulation's own exit wave calculation has to round as the live one does, or the two
    // would disagree for very thin specimens.
    ASSERT_TRUE(f.sim->ComputeExitWave(0.1f, held, error)) << error.toStdString();
    // The cast gives both list elements the type const TArray*, without which the braced list has
    // no single element type and does not compile.
    for (const TArray* wave : {&live.Result(), static_cast<const TArray*>(&held)}) {
        ASSERT_TRUE(wave->IsComplex());
        for (int i = 0; i < wave->Count(); i += 5) {
            EXPECT_NEAR(wave->Data()[2 * i], 1.0f, 1e-6f);
            EXPECT_NEAR(wave->Data()[2 * i + 1], 0.0f, 1e-6f);
        }
    }
    // Half a slice and more: one slice, no longer the plane wave.
    ASSERT_TRUE(live.RecalculateForThickness(f.sim->mSliceThickness, error));
    double change = 0;
    // The incident wave has imaginary part 0 throughout, so the summed size of the imaginary parts
    // measures how far one slice has moved the wave away from it.
    for (int i = 0; i < live.Result().Count(); ++i)
        change += std::fabs(live.Result().Data()[2 * i + 1]);
    EXPECT_GT(change, 1e-3);
}

TEST(LiveImage, ExitWaveModesAndTheFrequencyLimit)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    const TArray& wave = f.waves.items[2];
    TLiveImage live;
    ASSERT_TRUE(live.Prepare(*f.sim, TLiveSource{kRecordExitWave, 1, 24.0f, kLiveExitWaveIntensity}, error));
    ASSERT_FALSE(live.Result().IsComplex());
    // The first pixel, one near the start and the last one are enough to show up a wrong stride:
    // the stored wave has two floats per pixel, the intensity one.
    for (int i : {0, 17, wave.Count() - 1}) {
        const double re = wave.Data()[2 * i], im = wave.Data()[2 * i + 1];
        EXPECT_NEAR(live.Result().Data()[i], re * re + im * im, 1e-5);
    }
    EXPECT_EQ(live.Name(), QStringLiteral("XWF Intensity at 24.0A"));

    // A limit below the shortest reciprocal step keeps only the central beam: a constant intensity.
    const TSpecimen& cell = *live.Simulation()->mSpecimen;
    TLiveOutputOptions limit;
    limit.limitGMax = true;
    // With a* = 0.10 and b* = 0.05, for example, the limit is 0.025, below the first beam on
    // either axis. With one beam left there is nothing to interfere with, hence the flat
    // intensity.
    limit.gMaxLimit = float(0.5 * std::min(cell.aStar, cell.bStar));
    live.SetOptions(limit);
    // The thickness is the same 24 A as before, so an unchanged value must not be taken as nothing
    // to do once the options differ.
    ASSERT_TRUE(live.RecalculateForThickness(24.0f, error));
    const TArray& r = live.Result();
    float lo = r.Data()[0], hi = lo;
    for (int i = 0; i < r.Count(); ++i) {
        lo = std::min(lo, r.Data()[i]);
        hi = std::max(hi, r.Data()[i]);
    }
    // The spread is measured relative to the brightest pixel, so the test does not depend on how
    // much intensity the central beam keeps.
    EXPECT_LT(hi - lo, 1e-4f * hi);
}

TEST(LiveImage, OnlyAnActivePhasePlateChangesTheImage)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    // A half-wave plate over the central beam, switched off, then on.
    f.microscope.phasePlate = std::make_unique<TPhasePlate>(0.5f, 0.0f, 0.05f, std::int16_t(0), 0.0f);
    // The plate is fitted after the series was computed, so the stored images are free of it and
    // serve as the reference for both states.
    f.microscope.phasePlate->active = false;
    TLiveImage off;
    ASSERT_TRUE(off.Prepare(*f.sim, TLiveSource{kRecordImage, 4, 0, kLiveImage}, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(off.Result(), f.images.items[3]), 1e-4);
    f.microscope.phasePlate->active = true;
    // A second live picture is prepared after the switch, since the first works on its own
    // microscope and would not see the document's flag change.
    TLiveImage on;
    ASSERT_TRUE(on.Prepare(*f.sim, TLiveSource{kRecordImage, 4, 0, kLiveImage}, error)) << error.toStdString();
    // A half wave turns the central beam's sign, which reverses its interference with the other
    // beams: for amplitudes 1 and 0.1 in phase, 1.1 squared = 1.21 becomes 0.9 squared = 0.81.
    EXPECT_GT(RelativeDifference(on.Result(), f.images.items[3]), 1e-2);
}

TEST(LiveImage, MissingFilesAreReportedAndKeepTheShownResult)
{
    LiveFixture f(true, 2, true);  // two slices in use: a new thickness reads them
    QString error;
    TLiveImage live;
    // Nothing has been run yet, so there is no exit wave file; the failed call must leave the
    // object unprepared, and a focus change on it must then be refused too.
    EXPECT_FALSE(live.Prepare(*f.sim, TLiveSource{}, error));
    EXPECT_TRUE(error.contains("Unable to open the exit wavefunction File"));
    EXPECT_FALSE(live.IsPrepared());
    EXPECT_FALSE(live.SetFocus(-100, error));

    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    // Record numbers run from 1 to 6 here, so 0 and 7 are the nearest values outside either end.
    EXPECT_FALSE(live.Prepare(*f.sim, TLiveSource{kRecordImage, 0, 0, kLiveImage}, error));
    EXPECT_FALSE(live.Prepare(*f.sim, TLiveSource{kRecordImage, 7, 0, kLiveImage}, error));
    EXPECT_TRUE(error.contains("not in the series of 6 images")) << error.toStdString();
    // The series stops at 24 A, so there is no stored wave at 40 A to go live from.
    EXPECT_FALSE(live.Prepare(*f.sim, TLiveSource{kRecordExitWave, 1, 40.0f, kLiveExitWaveComplex}, error));

    // Guards the setup: with one slice per cell a thickness change would not read the potential
    // file, and the failures expected below would not occur.
    ASSERT_EQ(f.sim->mThicknessSlices, 2);
    // A simulation that holds no potentials in memory needs ".pout" for a new thickness.
    TSimulation fresh(nullptr, f.specimen.get(), &f.microscope, f.sim->CalculationState(), true, false);
    // The path has to be set before Prepare, because the result files of the finished run are
    // found through it.
    fresh.SetDocumentPath(f.dir.filePath("cell.at"));
    ASSERT_TRUE(live.Prepare(fresh, TLiveSource{kRecordImage, 1, 0, kLiveImage}, error)) << error.toStdString();
    // A copy is needed, as a reference to the live result would be compared with itself after the
    // failed call.
    const TArray before(live.Result());
    const QString name = live.Name();
    QFile potentials(f.sim->ResultFilePath(".pout"));
    ASSERT_TRUE(potentials.open(QIODevice::ReadOnly));
    // These bytes are saved before the file is deleted, to build the cut-off file used further
    // down.
    const QByteArray headerOnly = potentials.read(80);
    potentials.close();
    ASSERT_TRUE(QFile::remove(f.sim->ResultFilePath(".pout")));
    EXPECT_FALSE(live.RecalculateForThickness(24.0f, error));
    EXPECT_EQ(error, QStringLiteral("Unable to Open the Potential File. Please calculate the projected potential"));
    EXPECT_EQ(live.Name(), name);
    EXPECT_FLOAT_EQ(live.Thickness(), 8.0f);
    // The difference must be exactly zero: a failed recalculation may not have touched the shown
    // pixels, nor the name and thickness checked above.
    EXPECT_EQ(RelativeDifference(live.Result(), before), 0.0);

    // A file that opens but holds no slice cannot be read.
    QFile header(f.sim->ResultFilePath(".pout"));
    ASSERT_TRUE(header.open(QIODevice::WriteOnly));
    ASSERT_EQ(header.write(headerOnly), headerOnly.size());
    header.close();
    // The file now opens but ends after its first 80 bytes, which must give the message for
    // reading, distinct from the one for opening.
    EXPECT_FALSE(live.RecalculateForThickness(24.0f, error));
    EXPECT_EQ(error, QStringLiteral("Unable to read the Potential File. Please calculate the projected potential"));
    EXPECT_EQ(live.Name(), name);
}

// One slice per cell: the slice's grating is made when the picture goes live,
// so a thickness change never needs the potential file, even once it is gone.
TEST(LiveImage, OneSlicePerCellNeverRereadsThePotentialFile)
{
    LiveFixture f(true, 1);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    ASSERT_EQ(f.sim->mThicknessSlices, 1);
    // A simulation of the same document that holds no potentials in memory.
    TSimulation fresh(nullptr, f.specimen.get(), &f.microscope, f.sim->CalculationState(), true, false);
    fresh.SetDocumentPath(f.dir.filePath("cell.at"));
    TLiveImage live;
    live.SetThreads(2);
    // Prepare has to come before the file is removed, since this simulation holds no potentials
    // and the grating is made from the file at this point.
    ASSERT_TRUE(live.Prepare(fresh, TLiveSource{kRecordExitWave, 1, 8.0f, kLiveExitWaveComplex}, error))
        << error.toStdString();
    ASSERT_TRUE(QFile::remove(f.sim->ResultFilePath(".pout")));
    ASSERT_TRUE(live.RecalculateForThickness(24.0f, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(live.Result(), f.waves.items[2]), 1e-4);
    // A second, thinner run shows that the kept grating survives its first use.
    ASSERT_TRUE(live.RecalculateForThickness(16.0f, error)) << error.toStdString();
    EXPECT_LT(RelativeDifference(live.Result(), f.waves.items[1]), 1e-4);
}

TEST(LiveImage, TiltReachesThePropagatorAndZeroTiltIsTheSeries)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    TLiveImage live;
    ASSERT_TRUE(live.Prepare(*f.sim, TLiveSource{kRecordExitWave, 1, 24.0f, kLiveExitWaveComplex}, error));
    // The tilt must change the wave by a visible amount; otherwise new values could be stored
    // without reaching the propagation.
    ASSERT_TRUE(live.RecalculateForTilt(0.5, 0.0, 0.01, 0.0, error)) << error.toStdString();
    const double tilted = RelativeDifference(live.Result(), f.waves.items[2]);
    EXPECT_GT(tilted, 1e-3);
    EXPECT_DOUBLE_EQ(live.Simulation()->mLaueCircle[0], 0.5);
    // Tilts are absolute, not added to the last one: if they accumulated, zeros would leave the
    // 0.5 in place and the wave would not return to the series.
    ASSERT_TRUE(live.RecalculateForTilt(0.0, 0.0, 0.0, 0.0, error));
    EXPECT_LT(RelativeDifference(live.Result(), f.waves.items[2]), 1e-4);
    EXPECT_EQ(live.Name(), QStringLiteral("XWF Complex at 24.0A"));
}

TEST(LiveImage, ImagePlaneWavesAreComputedNotOnlyRenamed)
{
    LiveFixture f(true);
    QString error;
    ASSERT_TRUE(f.Run(error)) << error.toStdString();
    TLiveImage plain, phase;
    ASSERT_TRUE(plain.Prepare(*f.sim, TLiveSource{kRecordImage, 1, 0, kLiveImage}, error));
    ASSERT_TRUE(phase.Prepare(*f.sim, TLiveSource{kRecordImage, 1, 0, kLiveImageWaveIntensity}, error));
    EXPECT_EQ(phase.Name(), QStringLiteral("Image WF Intensity # 1, F = -400A, T = 8A"));
    // Linear imaging: the image is the image-plane wave's intensity.
    EXPECT_LT(RelativeDifference(phase.Result(), plain.Result()), 1e-4);
    // Both pictures move to a focus outside the series, so their agreement has to come from a
    // fresh calculation in each, and the mode must survive the change.
    ASSERT_TRUE(phase.SetFocus(-1000, error));
    ASSERT_TRUE(plain.SetFocus(-1000, error));
    EXPECT_EQ(phase.Mode(), kLiveImageWaveIntensity);
    EXPECT_EQ(phase.Name(), QStringLiteral("Image WF Intensity # 1, F = -1000A, T = 8A"));
    EXPECT_LT(RelativeDifference(phase.Result(), plain.Result()), 1e-4);
}

TEST(LiveImageNames, ModesFromNamesAndNamesFromModes)
{
    struct Case {
        const char* name;
        // Expected modes after a lens change, after a new thickness for an image record, and after
        // a new thickness for an exit wave record.
        int microscope, image, exitWave;
    };
    // The wave quantities pair up five apart, such as intensity 8 in the image plane and 3 at the
    // exit. A lens change reads the quantity from "Image WF" names alone, so "XWF Intensity" gives
    // the plain image, 6, there but 8 for a new thickness of an image.
    const Case cases[] = {
        {"Image # 3 F = -600A T = 52A", 6, 6, 2},
        {"Image WF Complex # 1, F = 0A, T = 8A", 7, 7, 2},
        {"Image WF Intensity # 1, F = 0A, T = 8A", 8, 8, 3},
        {"Image WF Amplitude # 1, F = 0A, T = 8A", 9, 9, 4},
        {"Image WF Phase # 1, F = 0A, T = 8A", 10, 10, 5},
        {"XWF Intensity at 8.0A", 6, 8, 3},
        {"ExitWave 3", 6, 6, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiveModeForMicroscopeChange(c.name), c.microscope);
        EXPECT_EQ(LiveModeForThicknessChange(kRecordImage, c.name), c.image);
        EXPECT_EQ(LiveModeForThicknessChange(kRecordExitWave, c.name), c.exitWave);
        // A potential record has no live mode, whatever its name says.
        EXPECT_EQ(LiveModeForThicknessChange(kRecordPotential, c.name), 0);
    }
    // Image names round the thickness to whole angstroms, 52.4 to 52, and the commas tell the
    // three forms apart: none in the series, one after a lens change, two after a thickness
    // change.
    EXPECT_EQ(LiveRecordName(kRecordImage, kLiveImage, 3, -600.0f, 52.4f), "Image # 3 F = -600A T = 52A");
    EXPECT_EQ(LiveRecordName(kRecordImage, kLiveImage, 3, -600.0f, 52.4f, TLiveNaming::kMicroscopeChange),
              "Image # 3 F = -600A, T = 52A");
    EXPECT_EQ(LiveRecordName(kRecordImage, kLiveImage, 3, -600.0f, 52.4f, TLiveNaming::kThicknessChange),
              "Image # 3, F = -600A, T = 52A");
    // An exit wave made an image by a lens change is named as an image.
    EXPECT_EQ(LiveRecordName(kRecordExitWave, kLiveImage, 2, -100.0f, 8.0f, TLiveNaming::kMicroscopeChange),
              "Image # 2 F = -100A, T = 8A");
    EXPECT_EQ(LiveRecordName(kRecordImage, kLiveImageWavePhase, 2, 10.0f, 8.0f),
              "Image WF Phase # 2, F = 10A, T = 8A");
    // Exit wave names keep one decimal, so 52.44 becomes 52.4, and carry neither record number nor
    // focus.
    EXPECT_EQ(LiveRecordName(kRecordExitWave, kLiveExitWaveAmplitude, 1, 0.0f, 52.44f), "XWF Amplitude at 52.4A");
}

} // namespace
