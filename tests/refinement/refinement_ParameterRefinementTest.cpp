// The parameter refinement: thickness and focus recovered from a wrong start
// against a noisy image made with known values; the Laue-circle conversion
// against hand values; the moves' edge rules; the set-up checks; Stop; and
// the refined structure file read back through the structure-file reader.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <thread>

#include "analysis/comparison/ExperimentalImages.h"
#include "tests/refinement/ParameterRefinementFixtures.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "image/CalibrationUnit.h"
#include "image/FFTPlans.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "microscope/TMicroscope.h"
#include "refinement/ParameterRefinement.h"
#include "refinement/ParameterRefinementRun.h"
#include "refinement/RefinedStructureFile.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace prf = parameter_refinement_fixtures;


TEST(ParameterRefinement, RecoversThicknessAndFocusFromAWrongStart)
{
    prf::PRDocument d(prf::kLowSymmetry);
    ASSERT_TRUE(d.doc);
    TSimulation& source = d.Sim();
    ASSERT_GE(source.mSamplingWidth, 64);
    ASSERT_LE(source.mSamplingWidth, 128);
    const float slice = 4.0f;  // one slice per 4 A cell
    const float thickness = 10 * slice, focus = -300.0f;
    const std::unique_ptr<TImage> target = prf::TargetImage(source, thickness, focus, 0.05);
    ASSERT_TRUE(target);

    ParameterRefinement r(source);
    r.Seed(12345);
    prf::AddSlot(r, kRefineThickness, 1.3f * thickness, 4);  // 30 % too thick, +-4 slices
    prf::AddSlot(r, kRefineFocus, focus + 100.0f, 25);       // 100 A off
    r.mComparisonType = kParameterFitXCF;
    r.startTemperature = 0.05f;
    r.endTemperature = 1e-6f;
    r.deltaTemperature = 0.6f;
    r.numAttemptsPerTemp = 10;
    r.numSuccessfulAttempts = 3;
    r.imageAgreementLimit = 0.0f;
    QString error;
    ASSERT_TRUE(PrepareParameterRefinement(r, target.get(), nullptr, error)) << error.toStdString();
    const TParameterRefinementResult result = RunParameterRefinement(r, nullptr);
    EXPECT_FALSE(result.stopped);
    EXPECT_GT(result.acceptances, 2);
    EXPECT_NEAR(r.mSimulation->mThickness, thickness, slice);
    EXPECT_NEAR(r.mSimulation->mFocus, focus, 5.0f);
    EXPECT_EQ(r.mMicroscope->focus, r.mSimulation->mFocus);
    // 1 - XCF of the image with itself plus 5 % noise: about 0.05^2 / 2.
    EXPECT_LT(result.merit, 0.003f);
    // The slots hold the accepted state, and the final image is the accepted one.
    EXPECT_EQ(r.mParameters[0].value, r.mSimulation->mThickness);
    EXPECT_EQ(r.mParameters[1].value, r.mSimulation->mFocus);
    ASSERT_TRUE(result.finalImage);
    EXPECT_EQ(result.finalImage->GetName(), QStringLiteral("Final Image at the end of Refinement"));
    EXPECT_EQ(result.finalImage->Width(), target->Width());
}

// The dialog's default schedule and steps (XCF, 0.01 down to 0.0001 by 0.9,
// 25 attempts and 5 successes per parameter, thickness steps of 5 slices,
// focus steps of 100 A) run to their end against an image made here at a
// thickness of 40 A and a focus of -150 A with 20 % noise (its 1 - XCF
// floor, about 0.02, stays above the default limit of 0.01). The Metropolis
// rule takes steps uphill to the end, so the last accepted state lies up to
// about 12 A off; the run ends on the best state it accepted: its merit is
// the least of every acceptance in the log, its image and slots are that
// state's, and focus and thickness are the true ones.
TEST(ParameterRefinement, AScheduleRunToItsEndEndsOnTheBestStateSeen)
{
    prf::PRDocument d(prf::kLowSymmetry);
    ASSERT_TRUE(d.doc);
    TSimulation& source = d.Sim();
    const float thickness = 40.0f, focus = -150.0f;
    const std::unique_ptr<TImage> target = prf::TargetImage(source, thickness, focus, 0.2);
    ASSERT_TRUE(target);
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        ParameterRefinement r(source);
        r.Seed(seed);
        prf::AddSlot(r, kRefineThickness, 48.0f, 5);
        prf::AddSlot(r, kRefineFocus, -100.0f, 100);
        r.imageAgreementLimit = 0.01f;
        r.mCreateLogFile = true;
        r.mFolder = d.dir.path();
        QString error;
        ASSERT_TRUE(PrepareParameterRefinement(r, target.get(), nullptr, error)) << error.toStdString();
        const TParameterRefinementResult result = RunParameterRefinement(r, nullptr);
        ASSERT_FALSE(result.stopped);
        QFile log(result.logPath);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        float least = 1e9f;
        for (const QByteArray& line : log.readAll().split('\n').mid(1))
            if (const QList<QByteArray> f = line.split('\t'); f.size() == 3)
                least = std::min(least, f[2].toFloat());
        log.remove();
        EXPECT_NEAR(result.merit, least, 1e-6f) << seed;
        EXPECT_NEAR(r.mSimulation->mFocus, focus, 3.0f) << seed;
        EXPECT_EQ(r.mSimulation->mThickness, thickness) << seed;
        EXPECT_EQ(r.mParameters[0].value, r.mSimulation->mThickness);
        EXPECT_EQ(r.mParameters[1].value, r.mSimulation->mFocus);
        EXPECT_EQ(r.mMicroscope->focus, r.mSimulation->mFocus);
        // The final image is the best state's: rated again, it gives the merit.
        ASSERT_TRUE(result.finalImage);
        EXPECT_NEAR(r.Merit(*r.mReferenceImage, nullptr, *result.finalImage), result.merit, 1e-6f) << seed;
    }
}

TEST(ParameterRefinement, LaueCircleOfATiltAndBack)
{
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(300.0f, &lambda, &sigma);
    EXPECT_NEAR(lambda, 0.0196875, 2e-6);  // h / sqrt(2 m0 e V (1 + e V / 2 m0 c^2))
    TCellGeometry square;
    square.SetCell(5, 5, 5, 90, 90, 90);
    double h = 0, k = 0;
    LaueCircleFromTilt(10.0f, 30.0f, 0.0196865f, square, &h, &k);
    EXPECT_NEAR(h, 2.19951, 2e-4);
    EXPECT_NEAR(k, 1.26989, 2e-4);
    EXPECT_NEAR(TiltFromLaueCircle(h, k, 0.0196865f, square), 10.0, 1e-4);
    // Hexagonal: 30 degrees lies along a* + ... with k' = 0.
    TCellGeometry hexagonal;
    hexagonal.SetCell(3.2, 3.2, 5.2, 90, 90, 120);
    LaueCircleFromTilt(10.0f, 30.0f, 0.0196865f, hexagonal, &h, &k);
    EXPECT_NEAR(k, 0.0, 1e-5);
    EXPECT_NEAR(TiltFromLaueCircle(h, k, 0.0196865f, hexagonal), 10.0, 1e-4);
    // Beyond the Ewald sphere there is no tilt.
    EXPECT_TRUE(std::isnan(TiltFromLaueCircle(1e4, 0, 0.0196865f, square)));
}

TEST(ParameterRefinement, MovesKeepToTheirRules)
{
    prf::PRDocument d;
    ASSERT_TRUE(d.doc);
    {
        // A thickness step that rounds to no slice changes nothing.
        ParameterRefinement r(d.Sim());
        r.Seed(1);
        prf::AddSlot(r, kRefineThickness, 20, 0.4f);
        r.ApplyStartValues();
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(r.PerturbParameter(), -1);
        EXPECT_EQ(r.mSimulation->mThickness, 20.0f);
    }
    {
        // A thickness trial that lands on the thickness already there is still
        // a trial (it is evaluated, and an equal fit is accepted); only a step
        // of no slice is none.
        ParameterRefinement r(d.Sim());
        r.Seed(3);
        prf::AddSlot(r, kRefineThickness, 10 * prf::kCell, 1);
        r.ApplyStartValues();
        int same = 0, none = 0;
        for (int i = 0; i < 100; ++i) {
            const float before = r.mSimulation->mThickness;
            const int slot = r.PerturbParameter();  // kept, as an accepted trial is
            if (slot == -1) {
                ++none;
                EXPECT_EQ(r.mSimulation->mThickness, before);
            } else if (r.mSimulation->mThickness == before) {
                ++same;
            }
        }
        EXPECT_GT(same, 0);
        EXPECT_GT(none, 0);
    }
    {
        // Thickness moves by whole slices; an astigmatism step past its bound
        // is mirrored; a focus step stays within its step.
        ParameterRefinement r(d.Sim());
        r.Seed(2);
        prf::AddSlot(r, kRefineThickness, 10 * prf::kCell, 3);
        prf::AddSlot(r, kRefineAstigmatism, 99995.0f, 20, 0);
        prf::AddSlot(r, kRefineFocus, -300, 25);
        r.ApplyStartValues();
        for (int i = 0; i < 200; ++i) {
            r.mSimulation->SaveParameters();
            const float before = r.mSimulation->mFocus;
            const int slot = r.PerturbParameter();
            if (slot == 0) {
                const double slices = r.mSimulation->mThickness / prf::kCell;
                EXPECT_NEAR(slices, std::round(slices), 1e-3);
            } else if (slot == 1) {
                EXPECT_LE(r.mMicroscope->astigmatism2FoldMagnitude, 100000.0f + 1.0f);
            } else if (slot == 2) {
                EXPECT_LE(std::fabs(r.mSimulation->mFocus - before), 25.0f);
                EXPECT_EQ(r.mMicroscope->focus, r.mSimulation->mFocus);
            }
            r.mSimulation->RestoreParameters();
            r.ReadBackParameter(slot);
        }
        // Undone: back where it started.
        EXPECT_EQ(r.mSimulation->mFocus, -300.0f);
        EXPECT_NEAR(r.mSimulation->mThickness, 10 * prf::kCell, 1e-4);
        EXPECT_EQ(r.mParameters[2].value, -300.0f);
    }
}

TEST(ParameterRefinement, SetUpChecksRefuseWithTheirMessages)
{
    prf::PRDocument d;
    ASSERT_TRUE(d.doc);
    const int n = d.Sim().mSamplingWidth;
    struct Case {
        const char* name;
        float size;  // physical edge of the experimental image
        int unit;
        bool parameters;
        float factor;  // cooling factor
        const char* message;  // start of the message, empty when it runs
    };
    const Case cases[] = {
        {"no parameters", prf::kCell, kUnitAngstrom, false, 0.9f, "No fitting parameters have been specified"},
        {"pixels", prf::kCell, kUnitPixels, true, 0.9f, "The Image has not been calibrated. Please calibrate first"},
        {"reciprocal", prf::kCell, kUnitReciprocalAngstrom, true, 0.9f, "The Image needs to be calibrated in Angstrom"},
        {"0.6 A larger", prf::kCell + 0.6f, kUnitAngstrom, true, 0.9f,
         "The dimensions do not match. Simulated Image: 3.9x3.9 A, Experimental Image: 4.5x4.5 A"},
        {"0.4 A larger", prf::kCell + 0.4f, kUnitAngstrom, true, 0.9f, ""},
        {"nanometres", prf::kCell / 10, kUnitNanometre, true, 0.9f, ""},
        {"factor 1", prf::kCell, kUnitAngstrom, true, 1.0f, "The fractional change must lie between 0 and 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterRefinement r(d.Sim());
        if (c.parameters)
            prf::AddSlot(r, kRefineFocus, -300, 10);
        r.deltaTemperature = c.factor;
        const auto image = prf::CalibratedImage(n, n, c.size, c.size, c.unit);
        QString error;
        const bool ok = PrepareParameterRefinement(r, image.get(), nullptr, error);
        EXPECT_EQ(ok, *c.message == 0);
        if (ok)
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        else
            EXPECT_TRUE(error.startsWith(QLatin1String(c.message))) << error.toStdString();
        EXPECT_EQ(bool(r.mExperimentalImage), ok);
        if (ok) {
            EXPECT_EQ(r.mExperimentalImage->GetCalibrationUnit(), kUnitAngstrom);
            EXPECT_NEAR(r.mExperimentalSampling, c.size * (c.unit == kUnitNanometre ? 10 : 1) / n, 1e-5);
        }
        // The loaded image keeps its own calibration.
        EXPECT_EQ(image->GetCalibrationUnit(), c.unit);
    }
    ParameterRefinement none(d.Sim());
    prf::AddSlot(none, kRefineFocus, -300, 10);
    QString error;
    EXPECT_FALSE(PrepareParameterRefinement(none, nullptr, nullptr, error));
    EXPECT_EQ(error, QStringLiteral("You haven't loaded an experimental image"));
}

TEST(ParameterRefinement, StopEndsTheRunInTheAcceptedState)
{
    prf::PRDocument d;
    ASSERT_TRUE(d.doc);
    const std::unique_ptr<TImage> target = prf::TargetImage(d.Sim(), 10 * prf::kCell, -300, 0.05);
    ASSERT_TRUE(target);
    ParameterRefinement r(d.Sim());
    r.Seed(3);
    prf::AddSlot(r, kRefineFocus, -250, 20);
    prf::AddSlot(r, kRefineThickness, 12 * prf::kCell, 2);
    r.mCreateLogFile = true;
    r.mFolder = d.dir.path();
    QString error;
    ASSERT_TRUE(PrepareParameterRefinement(r, target.get(), nullptr, error)) << error.toStdString();

    // A sink that presses Stop at the fifth attempt.
    struct StopSink : TParameterRefinementSink {
        ParameterRefinement* record = nullptr;
        int attempts = 0, shown = 0;
        QString lastLog;
        void Temperature(float) override
        {
            if (++attempts == 5)
                record->mStopRequested = true;
        }
        void Accepted(const TParameterRefinementUpdate& u) override
        {
            EXPECT_EQ(u.shownCount, ++shown);
            EXPECT_TRUE(u.image && u.image->HasPixels());
        }
        void Log(const QString& line) override { lastLog = line; }
    } sink;
    sink.record = &r;
    const TParameterRefinementResult result = RunParameterRefinement(r, &sink);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.attempts, 5);
    EXPECT_TRUE(sink.lastLog.startsWith(QLatin1String("Aborted E="))) << sink.lastLog.toStdString();
    ASSERT_TRUE(result.finalImage);
    EXPECT_EQ(result.finalImage->GetName(), QStringLiteral("Last Accepted Image for Refinement"));
    // Slots and targets agree: the interrupted trial was undone.
    EXPECT_EQ(r.mParameters[0].value, r.mSimulation->mFocus);
    EXPECT_EQ(r.mParameters[1].value, r.mSimulation->mThickness);
    // The log file: its header, then one line per acceptance counted from 1.
    ASSERT_FALSE(result.logPath.isEmpty());
    QFile log(result.logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    EXPECT_EQ(lines[0], QByteArray("SuccessIndex\t#Successful Tries\tChi-Square"));
    EXPECT_EQ(lines.size() - 2, result.acceptances);
    if (lines.size() > 2)
        EXPECT_TRUE(lines[1].startsWith("1\t1\t"));
}

TEST(ParameterRefinement, RefinedStructureFileReadsBackTheRefinedState)
{
    prf::PRDocument d;
    ASSERT_TRUE(d.doc);
    ParameterRefinement r(d.Sim());
    EXPECT_EQ(QFileInfo(RefinedStructureDefaultPath(r)).fileName(), QStringLiteral("Refined SrTiO3.at"));
    EXPECT_EQ(QFileInfo(RefinedStructureDefaultPath(r)).absolutePath(), QDir(d.dir.path()).absolutePath());
    // A refined state.
    r.mSimulation->mThickness = 7 * prf::kCell;
    r.mSimulation->mFocus = -412.5f;
    r.mMicroscope->focus = -412.5f;
    r.mMicroscope->cs3 = 1.25e7f;
    r.mMicroscope->focusSpread = 33.0f;
    r.mMicroscope->divergence = 0.35e-3f;
    r.mMicroscope->astigmatism2FoldMagnitude = 40.0f;
    r.mMicroscope->astigmatism2FoldAngle = 25.0f;
    r.mSimulation->mLaueCircle[0] = 0.75;
    r.mSimulation->mLaueCircle[1] = -0.5;

    const QString path = d.dir.filePath(QStringLiteral("Refined SrTiO3.at"));
    QString error;
    ASSERT_TRUE(WriteRefinedStructureFile(r, path, error)) << error.toStdString();
    const std::unique_ptr<TSimulationDocument> back = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(back) << error.toStdString();
    const TCrystal& x = *back->Crystal();
    const TCrystal& y = *d.doc->Crystal();
    EXPECT_NEAR(x.a, y.a, 1e-5);
    EXPECT_NEAR(x.c, y.c, 1e-5);
    EXPECT_NEAR(x.gamma, y.gamma, 1e-6);
    EXPECT_EQ(x.spaceGroup, y.spaceGroup);
    ASSERT_EQ(x.basisAtomCount, y.basisAtomCount);
    for (int i = 0; i < x.basisAtomCount; ++i) {
        EXPECT_EQ(x.basisAtoms[i].atomicNumber, y.basisAtoms[i].atomicNumber);
        EXPECT_NEAR(x.basisAtoms[i].x, y.basisAtoms[i].x, 1e-6);
        EXPECT_NEAR(x.basisAtoms[i].z, y.basisAtoms[i].z, 1e-6);
        EXPECT_NEAR(x.basisAtoms[i].b, y.basisAtoms[i].b, 1e-6);
    }
    const TMicroscope& m = *back->Microscope();
    EXPECT_NEAR(m.cs3, 1.25e7f, 10.0f);
    EXPECT_NEAR(m.focusSpread, 33.0f, 1e-4);
    EXPECT_NEAR(m.divergence, 0.35e-3f, 1e-8);
    EXPECT_NEAR(m.astigmatism2FoldMagnitude, 40.0f, 1e-4);
    EXPECT_NEAR(m.astigmatism2FoldAngle, 25.0f, 1e-4);
    EXPECT_NEAR(m.voltage, 300.0f, 1e-4);
    // Everything the refinement does not change stays as the file had it.
    const TMicroscope& source = *d.doc->Microscope();
    EXPECT_EQ(m.phasePlateInnerRadius, source.phasePlateInnerRadius);
    EXPECT_EQ(m.phasePlateOuterRadius, source.phasePlateOuterRadius);
    EXPECT_EQ(m.objectiveApertureOuter, source.objectiveApertureOuter);
    EXPECT_NEAR(m.focus, -412.5f, 1e-3);
    EXPECT_NEAR(back->Specimen()->thicknessStart, 7 * prf::kCell, 1e-3);
    EXPECT_NEAR(back->Specimen()->laueCircleH, 0.75, 1e-5);
    EXPECT_NEAR(back->Specimen()->laueCircleK, -0.5, 1e-5);
    EXPECT_EQ(back->Simulation()->CalculationState(), 1);
    // The source document is not touched.
    EXPECT_NEAR(d.doc->Microscope()->focus, -300.0f, 1e-3);
}

// A specimen cut to a box keeps the refined thickness in the refined file:
// opening applies the box, which would make its height (8.156 A) the
// thickness instead of the 37 A written.
TEST(ParameterRefinement, RefinedThicknessOfABoxedSpecimenReadsBack)
{
    const QByteArray boxed = QByteArray(prf::kSrTiO3) + "1\n0.000000 0.000000 0.000000\n1\n"
                             "1 0.5 1 1 0.5 1 1 0.6 1 1 1 11.715 11.715 8.156 0 0\n";
    prf::PRDocument d(boxed);
    ASSERT_TRUE(d.doc);
    ASSERT_TRUE(d.doc->Specimen()->bounded);
    ASSERT_NEAR(d.doc->Specimen()->c, 8.156, 1e-4);
    ParameterRefinement r(d.Sim());
    r.mSimulation->mThickness = 37.0f;
    const QString path = d.dir.filePath(QStringLiteral("Refined SrTiO3.at"));
    QString error;
    ASSERT_TRUE(WriteRefinedStructureFile(r, path, error)) << error.toStdString();
    const std::unique_ptr<TSimulationDocument> back = TSimulationDocument::Open(path, error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_TRUE(back->Specimen()->bounded);
    EXPECT_NEAR(back->Specimen()->c, 8.156, 1e-4);
    EXPECT_NEAR(back->Specimen()->thicknessStart, 37.0, 1e-4);
    EXPECT_NEAR(back->Specimen()->thicknessEnd, 37.0, 1e-4);
}

// The starting calculations run on the run's worker: the checks alone make
// no image; the worker's calculation reports its stages and gives the image
// the one-call preparation gives; a Stop pressed before the worker starts
// ends it with no message to show.
TEST(ParameterRefinement, StartingCalculationsRunOnAWorkerAndStop)
{
    prf::PRDocument d;
    ASSERT_TRUE(d.doc);
    const std::unique_ptr<TImage> target = prf::TargetImage(d.Sim(), 10 * prf::kCell, -300, 0.0);
    ASSERT_TRUE(target);
    auto makeRecord = [&d] {
        auto r = std::make_unique<ParameterRefinement>(d.Sim());
        prf::AddSlot(*r, kRefineFocus, -250, 20);
        return r;
    };
    QString error;
    auto whole = makeRecord();
    ASSERT_TRUE(PrepareParameterRefinement(*whole, target.get(), nullptr, error)) << error.toStdString();

    auto split = makeRecord();
    ASSERT_TRUE(CheckParameterRefinement(*split, target.get(), nullptr, error)) << error.toStdString();
    EXPECT_FALSE(split->mCalculatedImage);
    EXPECT_FALSE(split->mDisplayImage);
    EXPECT_FALSE(split->mRunStamp.isEmpty());
    QStringList stages;
    bool ok = false;
    std::thread([&] {
        ok = CalculateParameterRefinementStart(*split, error, [&stages](const QString& s) { stages << s; });
    }).join();
    ASSERT_TRUE(ok) << error.toStdString();
    EXPECT_TRUE(stages.contains(QStringLiteral("Calculating the projected potential...")));
    EXPECT_TRUE(stages.contains(QStringLiteral("Calculating the first exit wave...")));
    EXPECT_TRUE(stages.contains(QStringLiteral("Calculating the first image...")));
    ASSERT_TRUE(split->mDisplayImage && whole->mDisplayImage);
    ASSERT_EQ(split->mDisplayImage->Width(), whole->mDisplayImage->Width());
    for (int i = 0; i < split->mDisplayImage->Width() * split->mDisplayImage->Height(); ++i)
        ASSERT_FLOAT_EQ(split->mDisplayImage->GetData()[i], whole->mDisplayImage->GetData()[i]) << i;

    auto stopped = makeRecord();
    ASSERT_TRUE(CheckParameterRefinement(*stopped, target.get(), nullptr, error));
    stopped->mStopRequested.store(true);  // Stop pressed as the window opened
    error = QStringLiteral("untouched");
    std::thread([&] { ok = CalculateParameterRefinementStart(*stopped, error); }).join();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_FALSE(stopped->mDisplayImage);
    EXPECT_TRUE(stopped->mStopRequested.load());  // still set: the run that follows stops too
}

// A trial is rated on the calculated image itself when it is already at the
// experimental sampling, and on a resampled copy otherwise: either way its
// figure is the one of the image the sampling adjustment makes.
TEST(ParameterRefinement, TrialFigureIsTheOneOfTheResampledImage)
{
    prf::PRDocument d(prf::kLowSymmetry);
    ASSERT_TRUE(d.doc);
    TSimulation& source = d.Sim();
    const int n = source.mSamplingWidth, m = source.mSamplingHeight;
    const float a = float(source.GetCellA()), b = float(source.GetCellB());
    const struct {
        int w, h;
    } sizes[] = {{n, m}, {n * 3 / 4, m * 3 / 4}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        std::unique_ptr<TImage> experiment = prf::CalibratedImage(size.w, size.h, a, b);
        float* p = experiment->GetData();
        for (int i = 0; i < size.w * size.h; ++i)
            p[i] = float((i * 7919) % 101);
        experiment->GetArray()->ResetCaches();
        ParameterRefinement r(source);
        r.Seed(3);
        prf::AddSlot(r, kRefineFocus, -200.0f, 30);
        r.mComparisonType = kParameterFitXCF;
        QString error;
        ASSERT_TRUE(PrepareParameterRefinement(r, experiment.get(), nullptr, error)) << error.toStdString();
        r.temperature = 0.0f;
        TImage calculated(*r.mCalculatedImage);
        TImage shown(*r.mDisplayImage);
        // Trial after trial (the run keeps the resampled image and its work
        // arrays after the first), each the bits of a resampling made afresh.
        for (int trial = 0; trial < 4; ++trial) {
            SCOPED_TRACE(testing::Message() << "trial " << trial);
            r.mLastAcceptedFit = 2.0f;  // 1 - XCF is below: the trial is accepted and its figure kept
            r.PerturbParameter();
            ASSERT_TRUE(r.TestTrial(*r.mReferenceImage, nullptr, calculated, shown));
            // `calculated` now holds the trial's image at the simulation's sampling.
            const std::unique_ptr<TImage> resampled = r.ResampledTrialImage(calculated);
            ASSERT_TRUE(resampled);
            ASSERT_EQ(resampled->Width(), size.w);
            ASSERT_EQ(resampled->Height(), size.h);
            EXPECT_EQ(r.mLastAcceptedFit, r.Merit(*r.mReferenceImage, nullptr, *resampled));
            ASSERT_EQ(shown.Width(), size.w);
            ASSERT_EQ(shown.Height(), size.h);
            for (int i = 0; i < size.w * size.h; ++i)
                ASSERT_EQ(shown.GetData()[i], resampled->GetData()[i]) << i;
            EXPECT_EQ(shown.PhysicalWidth(), resampled->PhysicalWidth());
            EXPECT_EQ(shown.CellAngle(), resampled->CellAngle());
            // A rejected trial (no figure beats -1 at temperature 0) leaves the
            // shown image as it was, though the trial's pixels went somewhere.
            const float fit = r.mLastAcceptedFit;
            r.mLastAcceptedFit = -1.0f;
            r.PerturbParameter();
            ASSERT_FALSE(r.TestTrial(*r.mReferenceImage, nullptr, calculated, shown));
            r.mLastAcceptedFit = fit;
            for (int i = 0; i < size.w * size.h; ++i)
                ASSERT_EQ(shown.GetData()[i], resampled->GetData()[i]) << i;
        }
    }
}
