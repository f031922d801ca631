/*
 * Fits the record's parameters to the experimental image by annealing, in three stages that must
 * run in order. The check copies the images into the record and writes the start values to the
 * simulation, the starting calculation makes the potentials, first exit wave, reference and
 * display image, and the loop then perturbs one slot per attempt. All stages share the one record:
 * its simulation holds the physical state, mReferenceImage stays fixed and mDisplayImage follows
 * acceptances. Every attempt is saved before it changes anything, so a rejection or a stop can go
 * back. Failures in the first two stages drop the record's images.
 */
#include "refinement/ParameterRefinementRun.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>

#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/comparison/SimulationComparison.h"
#include "image/CalibrationUnit.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

namespace parameter_refinement_run {

// Drops what a failed preparation made.
bool PreparationFailed(ParameterRefinement& r, QString& error, const QString& message)
{
    // Returns false itself, so a check can fail, clean up and leave in one statement. Images left
    // from an earlier preparation are dropped as well.
    r.mExperimentalImage.reset();
    r.mSigmaImage.reset();
    r.mCalculatedImage.reset();
    r.mReferenceImage.reset();
    r.mDisplayImage.reset();
    error = message;
    return false;
}

// Nanometres to Angstrom, each axis with its own pixel size.
void ToAngstrom(TImage& image)
{
    // An image in any other unit passes through unchanged.
    if (image.GetCalibrationUnit() != kUnitNanometre)
        return;
    // A pixel of 0.02 nm becomes 0.2 Angstrom. The unit strings are rebuilt last because scale and
    // unit have both changed by then.
    image.SetScale(image.XScale() * 10.0f, image.YScale() * 10.0f);
    image.SetCalibrationUnit(kUnitAngstrom);
    image.UpdateUnitStrings();
}

} // namespace parameter_refinement_run

using namespace parameter_refinement_run;

// Local time; without an AM/PM mark in the format, hh runs from 00 to 23. MM is the month and mm
// the minute, so their case matters.
QString ParameterRefinementStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd_MM_yyyy__hh_mm_ss"));
}

bool PrepareParameterRefinement(ParameterRefinement& r, const TImage* experimental, const TImage* sigma,
                                QString& error)
{
    // The short circuit keeps the long calculation from starting on a record that failed its
    // checks. No stage callback is passed, so this route reports no progress.
    return CheckParameterRefinement(r, experimental, sigma, error) && CalculateParameterRefinementStart(r, error);
}

// The cheap tests come first and nothing is copied until they pass. Only the size comparison
// follows the copies, because it needs them in Angstrom; its failure drops them again.
bool CheckParameterRefinement(ParameterRefinement& r, const TImage* experimental, const TImage* sigma, QString& error)
{
    if (r.mNumParameters <= 0)
        return PreparationFailed(r, error, QStringLiteral("No fitting parameters have been specified"));
    // A schedule that cannot end would loop until Stop.
    if (!(r.startTemperature > 0.0f) || !(r.endTemperature > 0.0f) || !(r.endTemperature < r.startTemperature))
        return PreparationFailed(
            r, error, QStringLiteral("The temperatures need 0 < ending temperature < starting temperature"));
    // The temperature is multiplied by this after each level. With the defaults, 0.01 falls by 0.9
    // a level and passes 0.0001 after 44 levels. Written as a negated range so that NaN is refused
    // too.
    if (!(r.deltaTemperature > 0.0f && r.deltaTemperature < 1.0f))
        return PreparationFailed(r, error, QStringLiteral("The fractional change must lie between 0 and 1"));
    if (r.numAttemptsPerTemp < 1 || r.numSuccessfulAttempts < 1)
        return PreparationFailed(r, error,
                                 QStringLiteral("The attempts and successful attempts per temperature must be at least 1"));
    if (!experimental || !experimental->HasPixels())
        return PreparationFailed(r, error, QStringLiteral("You haven't loaded an experimental image"));
    const int unit = experimental->GetCalibrationUnit();
    if (unit == kUnitPixels)
        return PreparationFailed(r, error, QStringLiteral("The Image has not been calibrated. Please calibrate first"));
    // These are the two units ToAngstrom can bring to Angstrom; the size check below relies on
    // that.
    if (unit != kUnitAngstrom && unit != kUnitNanometre)
        return PreparationFailed(r, error,
                                 QStringLiteral("The Image needs to be calibrated in Angstrom or Nanometer. Please calibrate"));
    if (!r.mSimulation || !r.mSpecimen || !r.mMicroscope)
        return PreparationFailed(r, error, QStringLiteral("The simulation has no specimen or microscope"));
    if (experimental->IsComplex())
        return PreparationFailed(r, error, QStringLiteral("The experimental image must be a real image"));

    // Copies, so the change of unit does not touch the caller's images.
    r.mExperimentalImage = std::make_unique<TImage>(*experimental);
    if (sigma && sigma->HasPixels())
        r.mSigmaImage = std::make_unique<TImage>(*sigma);
    ToAngstrom(*r.mExperimentalImage);
    if (r.mSigmaImage)
        ToAngstrom(*r.mSigmaImage);
    r.mExperimentalSampling = r.mExperimentalImage->XScale();

    const float a = float(r.mSpecimen->a), b = float(r.mSpecimen->b);
    const float w = r.mExperimentalImage->PhysicalWidth(), h = r.mExperimentalImage->PhysicalHeight();
    // Each side may differ from the cell by up to half an Angstrom: a 40.0 cell edge accepts an
    // image from 39.5 to 40.5. The negated comparison also refuses a NaN size.
    if (!(std::fabs(w - a) <= 0.5f) || !(std::fabs(h - b) <= 0.5f))
        return PreparationFailed(
            r, error,
            QString::asprintf("The dimensions do not match. Simulated Image: %.1fx%.1f A, Experimental Image: %.1fx%.1f A",
                              double(a), double(b), double(w), double(h)));

    TRefinementSimulation& sim = *r.mSimulation;
    TMicroscope& m = *r.mMicroscope;
    // A focus series is reduced to one image at its middle: -400 to -600 becomes -500. Zeroing the
    // increment keeps a second preparation from averaging again. This has to precede
    // ApplyStartValues, so that a refined focus takes its own start value instead of the middle.
    if (m.focusIncrement != 0.0f) {
        m.focus = 0.5f * (m.focus + m.focusEnd);
        m.focusIncrement = 0.0f;
        sim.mFocus = m.focus;
    }
    r.ApplyStartValues();
    // The simulation polls the record's own flag, so a stop can end a long calculation from
    // inside.
    sim.mRunControl.stop = &r.mStopRequested;
    // Cleared here, before any worker: a Stop pressed from now on counts.
    r.mStopRequested.store(false);
    r.mRunStamp = ParameterRefinementStamp();
    return true;
}

bool CalculateParameterRefinementStart(ParameterRefinement& r, QString& error,
                                       const std::function<void(const QString&)>& stage)
{
    // The experimental copy exists only after a successful check, so its absence shows that the
    // stages were called out of order.
    if (!r.mSimulation || !r.mSpecimen || !r.mExperimentalImage)
        return PreparationFailed(r, error, QStringLiteral("The refinement has not been checked"));
    TRefinementSimulation& sim = *r.mSimulation;
    const float a = float(r.mSpecimen->a), b = float(r.mSpecimen->b);
    const auto report = [&stage](const QString& text) {
        if (stage)
            stage(text);
    };
    // An empty message tells the caller that the user stopped and there is nothing to show.
    const auto failed = [&](const QString& message) {
        // Stop during the preparation is no failure to show.
        return PreparationFailed(r, error, r.mStopRequested.load() ? QString() : message);
    };
    const auto progress = sim.mRunControl.progress;
    QString what;
    // Both captures are references: changing `what` below changes the text of later reports, such
    // as "Exit wave, slice 3 of 20". They refer to locals of this function, so the callback must
    // not outlive it.
    sim.mRunControl.progress = [&report, &what](int done, int total) {
        if (total > 0)
            report(QStringLiteral("%1 %2 of %3").arg(what).arg(done).arg(total));
    };
    // Puts the old callback back on every return path. Declared after `what` and `report`, it is
    // destroyed before them, so the simulation is never left with a callback to dead locals.
    struct RestoreProgress {
        TRefinementSimulation& sim;
        std::function<void(int, int)> old;
        ~RestoreProgress() { sim.mRunControl.progress = old; }
    } restore{sim, progress};

    QString why;
    what = QStringLiteral("Projected potential");
    report(QStringLiteral("Calculating the projected potential..."));
    if (r.mStopRequested.load() || !sim.InitialisePotentials(why))
        return failed(QStringLiteral("Error calculating initial projected potential") +
                      (why.isEmpty() ? QString() : QStringLiteral(": ") + why));
    // The calculated image takes the pixel size of the first slice potential. No slices gives 0,
    // hence no image and the failure below.
    const int sw = sim.SlicePotentials().empty() ? 0 : sim.SlicePotentials().front().Width();
    const int sh = sim.SlicePotentials().empty() ? 0 : sim.SlicePotentials().front().Height();
    r.mCalculatedImage = sw > 0 && sh > 0 ? std::make_unique<TImage>(sw, sh, kPixelFloat32, nullptr,
                                                                     r.mSpecimen->GetCellAngle())
                                          : nullptr;
    if (!r.mCalculatedImage || !r.mCalculatedImage->HasPixels())
        return PreparationFailed(r, error, QStringLiteral("Unable to allocate space for the calculated image"));
    // The image spans one cell: 40 Angstrom over 256 pixels is 0.15625 per pixel, separately for
    // each axis.
    r.mCalculatedImage->SetScale(a / float(sw), b / float(sh));
    r.mCalculatedImage->SetCalibrationUnit(kUnitAngstrom);
    r.mCalculatedImage->UpdateUnitStrings();

    what = QStringLiteral("Exit wave, slice");
    report(QStringLiteral("Calculating the first exit wave..."));
    bool first = !r.mStopRequested.load() && sim.CalculateInitialExitWaveFunction(why);
    if (first) {
        sim.SaveExitWave();  // the accepted wave the trials return to
        report(QStringLiteral("Calculating the first image..."));
        first = !r.mStopRequested.load() && sim.CalculateImage(*r.mCalculatedImage, why);
    }
    if (!first)
        return failed(why.isEmpty() ? QStringLiteral("The first image could not be made") : why);

    // The reference is the same for all trials, so the Fourier comparison transforms it once here
    // instead of at each trial.
    if (r.mComparisonType == kParameterFitFourierXCF)
        r.mReferenceImage = simulation_comparison::MeanFreeTransform(*r.mExperimentalImage);
    else
        r.mReferenceImage = std::make_unique<TImage>(*r.mExperimentalImage);
    why.clear();
    // Gives the run an image to return even if no trial is ever accepted.
    r.mDisplayImage = r.ResampledTrialImage(*r.mCalculatedImage, &why);
    if (!r.mReferenceImage || !r.mDisplayImage)
        return failed(why.isEmpty() ? QStringLiteral("Unable to allocate space for the calculated image") : why);
    // The fits start at large values: 1e5 lets the loop begin under the default agreement limit,
    // and 1e7 marks that nothing has been accepted yet.
    r.temperature = r.startTemperature;
    r.mTrialFit = r.imageAgreementLimit + 100.0f;
    r.mLastAcceptedFit = 1e7f;
    r.mCurrentFit = 1e5;
    return true;
}

// Needs a record whose starting calculation succeeded, since the simulation and the working images
// are used without a test. Each attempt saves, perturbs, recalculates the wave if needed and rates
// the trial, then keeps or undoes it; a lower merit is better.
TParameterRefinementResult RunParameterRefinement(ParameterRefinement& r, TParameterRefinementSink* sink)
{
    using Clock = std::chrono::steady_clock;
    TParameterRefinementResult result;
    TRefinementSimulation& sim = *r.mSimulation;
    // With 3 parameters and the defaults, a temperature gets at most 3 * 25 * 2 = 150 attempts and
    // a success limit of 3 * 5 * 2 = 30.
    const int maxAttempts = r.mNumParameters * r.numAttemptsPerTemp * 2;
    const int maxSuccesses = r.mNumParameters * r.numSuccessfulAttempts * 2;
    const auto log = [&](const QString& line) {
        if (sink)
            sink->Log(line);
    };

    QFile logFile;
    if (r.mCreateLogFile) {
        const QString name = QString::asprintf("%s_%s.log", r.mSimulationName.toUtf8().constData(),
                                               r.mRunStamp.toUtf8().constData());
        logFile.setFileName(r.mFolder + QLatin1Char('/') + name);
        // An empty folder would put the file at the root of the file system, so it counts as a
        // failure to create it.
        if (!r.mFolder.isEmpty() && logFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            result.logPath = logFile.fileName();
            logFile.write("SuccessIndex\t#Successful Tries\tChi-Square\n");
        } else {
            log(QStringLiteral("The log file %1 cannot be created; the run goes on without it\n").arg(name));
        }
    }

    // The shown image is the last accepted one throughout: a rejected trial
    // leaves it alone, so the end takes it without a copy per acceptance.
    Clock::time_point lastShown = Clock::now();
    int shown = 0, logLines = 0;
    // The stop flag was cleared by the preparation: a Stop pressed before
    // this thread got here still counts.
    r.temperature = r.startTemperature;
    r.mCurrentFit = 1e5;

    // The best state accepted so far: the run ends on it, whether its
    // schedule runs out or it is stopped (the Metropolis rule also accepts
    // steps uphill, so the last accepted state may be worse).
    struct {
        // Needed because fit starts at 0, which no positive merit could beat; the first acceptance
        // is taken whatever its merit.
        bool any = false;
        float fit = 0;
        int shiftX = 0, shiftY = 0;
        TRefinementParameter parameters[10];
        TRefinementSimulation::TKeptState state;
        std::unique_ptr<TImage> image;
    } best;
    // Called only after an acceptance, when mDisplayImage already holds the accepted trial. On a
    // tie the earlier state stays.
    const auto keepIfBest = [&] {
        if (best.any && !(r.mTrialFit < best.fit))
            return;
        best.any = true;
        best.fit = r.mTrialFit;
        best.shiftX = r.mShiftX;
        best.shiftY = r.mShiftY;
        std::copy(r.mParameters, r.mParameters + 10, best.parameters);
        sim.KeepState(best.state);
        // With equal sizes the existing image is assigned to rather than a new one made.
        if (best.image && best.image->Width() == r.mDisplayImage->Width() &&
            best.image->Height() == r.mDisplayImage->Height())
            *best.image = *r.mDisplayImage;
        else
            best.image = std::make_unique<TImage>(*r.mDisplayImage);
    };

    bool stop = false;
    // Three ways out: a stop, a merit at or below the agreement limit, or the end of the schedule.
    // The inner loop repeats the merit test so that a good fit ends the run within a temperature.
    while (!stop && r.mCurrentFit > r.imageAgreementLimit && r.temperature > r.endTemperature) {
        log(QString::asprintf("Temperature = %.5f\n", double(r.temperature)));
        r.attemptIndex = 0;
        int successes = 0;
        while (!stop && r.mCurrentFit > r.imageAgreementLimit && r.attemptIndex < maxAttempts) {
            if (sink)
                sink->Temperature(r.temperature);
            // Must come before the perturbation, or RestoreParameters would have no earlier values
            // to return to.
            sim.SaveParameters();
            const int slot = r.PerturbParameter();
            const std::uint32_t code = slot >= 0 ? r.mParameters[slot].code : 0;
            // Thickness and crystal tilt alter the wave leaving the specimen; the other parameters
            // act only on the image formed from it, so the costly recalculation is skipped. Slot
            // -1 gives code 0, which matches neither.
            const bool newWave = code == kRefineThickness || code == kRefineCrystalTilt;
            QString why;
            bool waveOk = true;
            if (newWave)
                waveOk = sim.CalculateNewExitWaveFunction(why);
            r.mTrialParameter = slot;
            ++result.attempts;
            // Tested after the wave calculation, which a stop may have cut short. The trial is
            // undone before the loop is left, so a half-made wave is not rated.
            if (r.mStopRequested.load()) {
                sim.RestoreParameters();
                if (newWave)
                    sim.RestoreExitWave();
                r.ReadBackParameter(slot);
                stop = true;
                break;
            }
            // A draw that changed nothing is neither accepted nor rejected, but it still uses up
            // an attempt, so the inner loop stays bounded.
            if (slot >= 0) {
                // A failed wave skips the rating and takes the rejection path.
                const bool accepted =
                    waveOk && r.TestTrial(*r.mReferenceImage, r.mSigmaImage.get(), *r.mCalculatedImage, *r.mDisplayImage);
                if (accepted) {
                    ++successes;
                    ++result.acceptances;
                    const Clock::time_point now = Clock::now();
                    if (shown < 2 || now - lastShown > std::chrono::milliseconds(100)) {
                        ++shown;
                        if (sink) {
                            TParameterRefinementUpdate u;
                            u.slot = slot;
                            u.merit = r.mTrialFit;
                            u.shiftX = r.mShiftX;
                            u.shiftY = r.mShiftY;
                            u.shownCount = shown;
                            u.numParameters = r.mNumParameters;
                            for (int i = 0; i < 10; ++i)
                                u.parameters[i] = r.mParameters[i];
                            // A copy of its own, because the sink may hold on to the update while
                            // the next acceptance overwrites mDisplayImage.
                            u.image = std::make_shared<TImage>(*r.mDisplayImage);
                            sink->Accepted(u);
                        }
                        lastShown = now;
                    }
                    // The first column counts acceptances over the whole run; the second starts
                    // again at each temperature.
                    if (logFile.isOpen())
                        logFile.write(QString::asprintf("%d\t%d\t%f\n", ++logLines, successes, double(r.mTrialFit)).toLatin1());
                    // The new wave becomes the one later rejections return to. Without this, a
                    // rejected tilt would also undo an accepted thickness.
                    if (newWave)
                        sim.SaveExitWave();
                    keepIfBest();
                    // The test is "greater than", so a limit of 30 ends the temperature at the
                    // 31st success. The break skips the increment at the loop's end, hence the one
                    // here.
                    if (successes > maxSuccesses) {
                        ++r.attemptIndex;
                        break;
                    }
                } else {
                    // The targets go back first, because ReadBackParameter then takes the slot's
                    // values from them.
                    sim.RestoreParameters();
                    if (newWave)
                        sim.RestoreExitWave();
                    r.ReadBackParameter(slot);
                    // A stop during the rating shows up as a rejection, so the flag is looked at
                    // again here.
                    if (r.mStopRequested.load())
                        stop = true;
                }
            }
            ++r.attemptIndex;
        }
        r.temperature *= r.deltaTemperature;
        // Catches a stop that came after the last attempt of this temperature, before another one
        // begins.
        if (r.mStopRequested.load())
            stop = true;
    }
    logFile.close();
    // When the last accepted state is also the best, the record already holds it and nothing is
    // copied. Otherwise parameters, simulation state, image, fits and shifts go back together, so
    // that they describe the same trial.
    if (best.any && best.fit < r.mLastAcceptedFit) {
        std::copy(best.parameters, best.parameters + 10, r.mParameters);
        sim.BringBackState(best.state);
        *r.mDisplayImage = *best.image;
        r.mLastAcceptedFit = best.fit;
        r.mCurrentFit = best.fit;
        r.mTrialFit = best.fit;
        r.mShiftX = best.shiftX;
        r.mShiftY = best.shiftY;
    }
    result.stopped = stop;
    // A value still near 1e7 means no acceptance, so the last trial's merit is reported instead.
    result.merit = r.mLastAcceptedFit < 1e6f ? r.mLastAcceptedFit : r.mTrialFit;
    log(QString::asprintf(stop ? "Aborted E=%f\n" : "Finished E=%f\n", double(result.merit)));
    // Resizing and naming act on this copy; the record's display image keeps its own size and
    // name.
    auto image = std::make_unique<TImage>(*r.mDisplayImage);
    // Resampling can leave the image a different pixel count from the experimental one; matching
    // them allows a pixel-by-pixel comparison.
    if (r.mExperimentalImage && (image->Width() != r.mExperimentalImage->Width() ||
                                 image->Height() != r.mExperimentalImage->Height())) {
        QString why;
        if (!AdjustImageSize(image, r.mExperimentalImage->Width(), r.mExperimentalImage->Height(), why))
            log(why + QStringLiteral("\n"));
    }
    image->SetName(stop ? QStringLiteral("Last Accepted Image for Refinement")
                        : QStringLiteral("Final Image at the end of Refinement"));
    if (r.mExperimentalImage)
        image->SetCellAngle(r.mExperimentalImage->CellAngle());
    result.finalImage = std::move(image);
    return result;
}
