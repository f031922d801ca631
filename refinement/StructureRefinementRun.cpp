// The structure refinement run: set-up against the experimental image, major
// cycles of cooling with attempt loops in which every group makes one trial
// move, the stop rules, interleaved energy minimisation, and the report.
#include "refinement/StructureRefinementRun.h"
#include "refinement/ParameterRefinementRun.h"
#include "refinement/RefinementSymmetry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "analysis/comparison/ExperimentalImages.h"
#include "core/Alerts.h"
#include "core/numerics/Random.h"
#include "core/platform/ProcessorCount.h"
#include "crystal/model/CCrystal.h"
#include "image/PixelDataType.h"
#include "image/TImage.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

// Every message of a run passes through here. An engine with its own sink gets the text there and
// the application log sees nothing of it; without a sink the application log takes it.
void RefinementLog(const StructureRefinement& e, const QString& text)
{
    if (e.mLogSink)
        e.mLogSink(text);
    else
        AppendToLog(text);
}

namespace structure_refinement_run {

// Both hooks are null until their setters below are called. RunStructureRefinement tests each
// before calling it, so the engine also runs with no dialog or progress window installed.
TStructureRefinementDialogSeam gDialogSeam = nullptr;
TStructureRefinementWindowSeam gWindowSeam = nullptr;

const QString kRule = QStringLiteral("// ") + QString(125, QLatin1Char('-')) + QLatin1Char('\n');
const QString kLongRule = QStringLiteral("// ") + QString(135, QLatin1Char('-')) + QLatin1Char('\n');
const QString kSlashes = QStringLiteral("// ") + QString(64, QLatin1Char('/')) + QStringLiteral(" \n");

void Log(const StructureRefinement& e, const QString& text) { RefinementLog(e, text); }

// The format must hold exactly one floating-point conversion, such as %.4f, because the single
// argument is passed as a double through printf-style varargs. Floats handed in are widened first.
QString F(const char* format, double v)
{
    return QString::asprintf(format, v);
}

// Pixel rectangle of the experimental image around the group's atoms (row 0 at the largest y).
TIntRect LocalRectOf(StructureRefinement& e, int g)
{
    const TImage& exp = *e.mExperimentalImage;
    // The rectangle reaches half the side length beyond the outermost atoms in each direction.
    // With a side of 2, a scale of 0.5 per pixel and one atom at x = 5, the columns run from (5 -
    // 1) / 0.5 = 8 to (5 + 1) / 0.5 = 12.
    const double half = 0.5 * e.mLocalAreaSide;
    // A scale of zero would divide by zero below, so both are held at a small positive floor.
    const double xs = std::max(1e-6f, exp.XScale()), ys = std::max(1e-6f, exp.YScale());
    // The bounds start inverted so that the first atom replaces all four of them.
    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (int i : SpecimenIndicesOfGroup(e, g)) {
        const TAtom& a = e.mSpecimen->atoms[i];
        float x = 0, y = 0, z = 0;
        SpecimenFractionalToCartesian(*e.mSpecimen, float(a.x), float(a.y), float(a.z), &x, &y, &z);
        left = std::min(left, (x - half) / xs);
        right = std::max(right, (x + half) / xs);
        // Rows count downwards while y grows upwards, so the top edge comes from y + half and the
        // bottom edge from y - half. In an image 40 rows high at 0.5 per pixel, an atom at y = 5
        // with half = 1 gives top = 40 - 12 = 28 and bottom = 40 - 8 = 32.
        top = std::min(top, exp.Height() - (y + half) / ys);
        bottom = std::max(bottom, exp.Height() - (y - half) / ys);
    }
    TIntRect r;
    // Rounding goes outwards, floor on the near edges and ceil on the far ones, so partly covered
    // pixels are included. Clamping then keeps the rectangle inside the image; a group close to
    // the border gets a smaller area, not one that wraps round.
    r.left = std::clamp(int(std::floor(left)), 0, exp.Width());
    r.right = std::clamp(int(std::ceil(right)), 0, exp.Width());
    r.top = std::clamp(int(std::floor(top)), 0, exp.Height());
    r.bottom = std::clamp(int(std::ceil(bottom)), 0, exp.Height());
    return r;
}

// Checks the group list once, before the run, so that the move loop can index atoms without
// testing. It dereferences the specimen when symmetry is off, so the caller must have made sure
// there is one.
bool GroupsValid(const StructureRefinement& e, QString& error)
{
    const TRefinementList& list = e.mRefinementList;
    if (list.numGroups != int(list.groups.size())) {
        error = QStringLiteral("The list of atoms to refine is damaged");
        return false;
    }
    for (int g = 0; g < list.numGroups; ++g) {
        const TRefinementGroup& group = list.groups[std::size_t(g)];
        // The two arrays may be longer than numInGroup but not shorter, as numInGroup is the count
        // the loop below trusts. Empty groups are refused as well.
        if (group.numInGroup < 1 || int(group.atomIndex.size()) < group.numInGroup ||
            int(group.refinementFlag.size()) < group.numInGroup) {
            error = QStringLiteral("Group %1 of the atoms to refine is empty or damaged").arg(g + 1);
            return false;
        }
        // Symmetry mode moves the basis atoms; otherwise the specimen's.
        const int limit = e.mUseSymmetryElements ? int(e.mBasisAtoms.size()) : e.mSpecimen->atomCount;
        for (int k = 0; k < group.numInGroup; ++k) {
            const int i = group.atomIndex[std::size_t(k)];
            // An index equal to the atom count is already out of range, since indices start at 0.
            if (i < 0 || i >= limit) {
                error = QStringLiteral("Problem in 'AcceptNewStructure' Index = %1").arg(i);
                return false;
            }
        }
    }
    return true;
}

// The working copy of the experimental (or sigma) image for the comparison type.
std::unique_ptr<TImage> WorkingCopy(const TImage& source, int type, bool sigma, QString& error)
{
    // The run changes scale, unit and pixel type, so it works on a copy and leaves the loaded
    // image as it was.
    auto copy = std::make_unique<TImage>(source);
    // Type 4 compares complex waves and cannot be served by a real image. The other types accept
    // one: a real image passes through unchanged, being taken as the modulus or phase already for
    // types 2 and 3.
    if (type == 4 && !copy->IsComplex()) {
        error = sigma ? QStringLiteral("For your Image Comparison Setting, the Standard Deviation Wave must be Complex")
                      : QStringLiteral("For your Image Comparison Setting, the Exit Wave must be Complex");
        return nullptr;
    }
    if (copy->IsComplex() && type == 2)
        copy->Modulus();
    else if (copy->IsComplex() && type == 3)
        copy->Phase(false);
    return copy;
}

// What one run carries between its steps: the engine, the two images and the counters for reports.
// The three references come first because the run builds this by aggregate initialisation in that
// order, and they must outlive it. Setting finished ends the group, attempt and temperature loops
// together; the end of a major cycle may clear it to start over.
struct TRunState {
    StructureRefinement& e;
    TImage& trial;
    TImage& display;
    bool finished = false;
    int refreshes = 0;
    int loops = 0;
    QElapsedTimer refreshTimer;
    QFile logFile;
    int logLines = 0;

    // withPicture: the compared image and the atoms go along (refreshes, not
    // the temperature and loop reports).
    void Report(bool done = false, bool withPicture = true)
    {
        if (!e.mProgressSink)
            return;
        // The energies reported are the accepted baselines, not those of the trial in hand, so a
        // rejected move does not show up in the window.
        TStructureRefinementProgress p;
        p.refreshCount = refreshes;
        p.loopCount = loops;
        p.temperature = e.mAnnealing.temperature;
        p.fit = e.mLastAcceptedFit;
        p.bondEnergy = e.mPreviousBondEnergy;
        p.bondValenceEnergy = e.mPreviousBondValenceEnergy;
        p.finished = done;
        p.runStamp = e.mRunStamp;
        p.logFile = logFile.isOpen() ? logFile.fileName() : QString();
        if (withPicture) {
            // Image and atoms are copied for the receiver. It may hold on to them while the run
            // goes on changing display and the specimen.
            p.image = std::make_shared<const TImage>(display);
            if (e.mSpecimen)
                p.atoms = std::make_shared<const std::vector<TAtom>>(
                    e.mSpecimen->atoms, e.mSpecimen->atoms + std::max(0, e.mSpecimen->atomCount));
        }
        e.mProgressSink(p);
    }

    // The log file of accepted moves, beside the structure's file; a run
    // without a progress window writes none.
    void OpenLogFile()
    {
        if (!e.mCreateLogFile || !e.mProgressSink)
            return;
        // Base name and run stamp make the file name, so the stamp must be set before this is
        // called. An existing file of that name is truncated, and a file that cannot be opened
        // costs the log but not the run.
        logFile.setFileName(QDir(e.Folder()).filePath(QStringLiteral("%1_%2.log").arg(e.BaseName(), e.mRunStamp)));
        if (logFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
            logFile.write("SuccessIndex\t#Successful-Tries\tChi-Square\n");
        else
            Log(e, QStringLiteral("The log file %1 cannot be created; the run goes on without it\n")
                       .arg(QFileInfo(logFile.fileName()).fileName()));
    }
    void LogAccepted(int acceptedAtTemperature, double energy)
    {
        // The first column numbers the lines written, from 1. The run calls this together with a
        // window refresh, so the numbers do not count accepted moves; the second column does that
        // for the current temperature.
        if (logFile.isOpen())
            logFile.write(QString::asprintf("%d\t%d\t%f\n", ++logLines, acceptedAtTemperature, energy).toLatin1());
    }
};

void RecomputeEnergies(StructureRefinement& e)
{
    // Sets new energy baselines after the structure has changed other than by an accepted move.
    // Current and previous energy become equal and the change zero, so the next trial is measured
    // against the structure as it now stands. A term that is switched off is left untouched.
    if (e.mIncludeBondDistances) {
        e.mBondEnergy = e.mPreviousBondEnergy = StructureBondEnergy(e);
        e.mBondEnergyChange = 0;
    }
    if (e.mIncludeBondValenceSum) {
        RefinementBondValenceEnergy(e);
        e.mPreviousBondValenceEnergy = e.mBondValenceEnergy;
        e.mBondValenceChange = 0;
    }
}

// Relaxes the structure and brings everything derived from it back in line. The order matters:
// symmetry is restored first, then the energies and the image are computed from the positions that
// remain. False means that the image could not be evaluated; at the end of a major cycle this also
// ends the run.
bool Minimise(TRunState& s, double forceConstant, QString& error)
{
    MinimizeMolecularEnergy(s.e, forceConstant);
    // The relaxation moved every atom on its own: back to a symmetric structure.
    if (s.e.mUseSymmetryElements)
        SymmetriseFromSpecimen(s.e);
    RecomputeEnergies(s.e);
    return EvaluateCurrentStructure(s.e, s.trial, s.display, error);
}

} // namespace structure_refinement_run

void SetStructureRefinementDialogSeam(TStructureRefinementDialogSeam seam)
{
    structure_refinement_run::gDialogSeam = seam;
}

void SetStructureRefinementWindowSeam(TStructureRefinementWindowSeam seam)
{
    structure_refinement_run::gWindowSeam = seam;
}

// Puts the newest value at index 0 and returns how far the mean moved. Adding 4 and then 2 to an
// empty average leaves the values 2, 4 with a mean of 3, and the second call returns 3 - 4 = -1.
double TRollingAverage::Add(double value)
{
    // Shifts from the back so that no value is overwritten before it has been copied. When the
    // buffer is full the loop starts at the last slot, and the oldest value drops out.
    for (int i = std::min(count, kCapacity - 1); i > 0; --i)
        values[i] = values[i - 1];
    values[0] = value;
    count = std::min(count + 1, kCapacity);
    previousMean = mean;
    mean = Mean();
    change = mean - previousMean;
    smoothed = (1.0 - weight) * previousMean + weight * mean;
    return change;
}

double TRollingAverage::Mean() const
{
    // An empty average counts as 0, which avoids a division by zero and makes the change reported
    // for the first value equal to the value itself.
    if (count == 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return sum / count;
}

TRunForceConstants::TRunForceConstants(const StructureRefinement& e)
    : run(e.mStartingForceConstant), typed(e.mStartingForceConstant)
{
}

// Gives the force constant for a minimisation asked for during the cooling. A positive entry is
// remembered and used again by later requests that bring none (0). It is kept apart from run, so
// an entry does not disturb the constant used between major cycles.
double TRunForceConstants::Requested(double entered)
{
    if (entered > 0.0)
        typed = entered;
    return typed;
}

void TRunForceConstants::CycleMinimised(const StructureRefinement& e)
{
    // The step comes after a minimisation and so takes effect in the next one. With
    // mDeltaForceCycleIncrease = 2, run changes after the 2nd, 4th and 6th call. Zero or a
    // negative setting switches the stepping off, and testing it first keeps the remainder from
    // dividing by zero.
    ++cycleMinimisations;
    if (e.mDeltaForceCycleIncrease > 0 && cycleMinimisations % e.mDeltaForceCycleIncrease == 0)
        run += e.mDeltaForceConstant;
}

// Least-squares line through the points (0, values[0]) to (n - 1, values[n - 1]). For 5, 3, 1 the
// middle is mx = 1, sxy = -4 and sxx = 2, giving slope -2 and intercept (9 + 6) / 3 = 5. With no
// values both results are 0; with one value the slope is 0 and the intercept is that value.
void FitStraightLine(const double* values, int n, double* intercept, double* slope)
{
    *intercept = 0.0;
    *slope = 0.0;
    if (n < 1)
        return;
    // The positions are 0 to n - 1, so their mean is known without summing.
    const double mx = 0.5 * (n - 1);
    double sxy = 0.0, sxx = 0.0, sy = 0.0;
    for (int i = 0; i < n; ++i) {
        sxy += (i - mx) * values[i];
        sxx += (i - mx) * (i - mx);
        sy += values[i];
    }
    *slope = sxx > 0.0 ? sxy / sxx : 0.0;
    *intercept = (sy - *slope * mx * n) / n;
}

// Refuses schedules under which the cooling loop would do no work or not come to an end. The
// comparisons are written negated so that a NaN fails them too.
bool ValidateAnnealingSchedule(const TAnnealingParameters& p, QString& error)
{
    if (!std::isfinite(p.startTemperature) || !std::isfinite(p.endTemperature) || !(p.endTemperature > 0.0f)) {
        error = QStringLiteral("The end temperature must be a number above 0");
        return false;
    }
    if (!(p.startTemperature > p.endTemperature)) {
        error = QStringLiteral("The start temperature must be above the end temperature");
        return false;
    }
    // The temperature is multiplied by this factor after each step. At 1 or more it would not
    // fall, and the cooling loop could not reach the end temperature.
    if (!std::isfinite(p.deltaTemperature) || !(p.deltaTemperature > 0.0f) || !(p.deltaTemperature < 1.0f)) {
        error = QStringLiteral("The temperature factor must lie between 0 and 1");
        return false;
    }
    if (p.numAttemptsPerTemp < 1) {
        error = QStringLiteral("The number of attempts per temperature must be at least 1");
        return false;
    }
    if (!std::isfinite(p.maxAmplitude) || !(p.maxAmplitude > 0.0f)) {
        error = QStringLiteral("The maximum shift per step must be a number above 0");
        return false;
    }
    return true;
}

// The checks that must pass before a run may start. RunPreparedStructureRefinement relies on them
// and does not repeat them, so it must be called after this has returned true.
bool PrepareStructureRefinementRun(StructureRefinement& e, QString& error)
{
    using namespace structure_refinement_run;
    // Cleared here and not at the start of the prepared run, so a stop asked for between the two
    // calls still takes effect.
    e.mStopRequested = false;
    if (!e.mSimulation || !e.mSpecimen) {
        error = QStringLiteral("The refinement has no structure");
        return false;
    }
    if (!ValidateAnnealingSchedule(e.mAnnealing, error))
        return false;
    if (!MatchSymmetryView(e, error))
        return false;
    if (!GroupsValid(e, error))
        return false;
    // Remembered as the defaults for later once every check has passed, so refused settings do not
    // replace the last usable ones. The copy is taken before the run begins to move atoms.
    gDefaultAnnealingParameters = e.mAnnealing;
    gRefinementSettings = std::make_unique<StructureRefinement>(e);
    return true;
}

bool RunStructureRefinement(StructureRefinement& e, QString& error)
{
    return PrepareStructureRefinementRun(e, error) && RunPreparedStructureRefinement(e, error);
}

// Runs a prepared refinement from image set-up to the final report. Each major cycle cools from
// the start to the end temperature; at each temperature there are several attempts, and in each
// attempt every group is shifted once and the shift kept or undone. A run stopped by the user
// returns true, with the structure as last accepted; false is kept for set-up failures, described
// in error.
bool RunPreparedStructureRefinement(StructureRefinement& e, QString& error)
{
    using namespace structure_refinement_run;
    // An image set on the engine takes precedence over the one loaded in the application.
    const TImage* registered = e.mExperimentalSource ? e.mExperimentalSource.get() : ExperimentalImages().Experimental();
    if (!registered) {
        error = QStringLiteral("You haven't loaded an experimental image");
        return false;
    }
    // The cell is given in Angstrom, so an image measured in pixels cannot be compared with it,
    // and other units are refused below.
    const int unit = registered->GetCalibrationUnit();
    if (unit == kUnitPixels) {
        error = QStringLiteral("The Image has not been calibrated. Please calibrate first");
        return false;
    }
    if (unit != kUnitAngstrom && unit != kUnitNanometre) {
        error = QStringLiteral("The Image needs to be calibrated in Angstrom or Nanometer. Please calibrate");
        return false;
    }
    const int type = e.mAnnealing.imageComparisonType;
    e.mExperimentalImage = WorkingCopy(*registered, type, false, error);
    if (!e.mExperimentalImage)
        return false;
    e.mSigmaImage.reset();
    // The sigma image must come from the same place as the experimental one. An engine with its
    // own source does not fall back on the application's sigma image, which may belong to another
    // picture. Having none is allowed.
    const TImage* sigmaSource = e.mExperimentalSource ? e.mSigmaSource.get() : ExperimentalImages().Sigma();
    if (const TImage* sigma = sigmaSource) {
        if (sigma->Width() != registered->Width() || sigma->Height() != registered->Height()) {
            e.mExperimentalImage.reset();
            error = QStringLiteral(
                "The Standard Deviotion Image has different dimensions of that of the Experimental Image");
            return false;
        }
        e.mSigmaImage = WorkingCopy(*sigma, type, true, error);
        if (!e.mSigmaImage) {
            e.mExperimentalImage.reset();
            return false;
        }
    }
    // Releases both working copies. The failure exits from here on call it, and so does the normal
    // end; the source images are not touched.
    auto forget = [&e] {
        e.mExperimentalImage.reset();
        e.mSigmaImage.reset();
    };
    TImage& exp = *e.mExperimentalImage;
    if (unit == kUnitNanometre) {
        // From nanometre to Angstrom per pixel: 0.02 becomes 0.2.
        exp.SetScale(exp.XScale() * 10.0f, exp.YScale() * 10.0f);
        exp.SetCalibrationUnit(kUnitAngstrom);
        if (e.mSigmaImage) {
            // The experimental scale has already been converted at this point, so it is copied as
            // it is and not multiplied again.
            e.mSigmaImage->SetScale(exp.XScale(), exp.YScale());
            e.mSigmaImage->SetCalibrationUnit(kUnitAngstrom);
        }
    }
    // Taken after the unit conversion, so it is in Angstrom per pixel whatever the image came in.
    e.mExperimentalSampling = exp.XScale();
    const double a = e.mSpecimen->a, b = e.mSpecimen->b;
    // Both sides must agree with the cell to less than 0.5 Angstrom: 20.3 against 20.0 passes,
    // 20.5 does not. The negated form also refuses a NaN size.
    if (!(std::abs(exp.PhysicalWidth() - a) < 0.5) || !(std::abs(exp.PhysicalHeight() - b) < 0.5)) {
        error = QString::asprintf("The dimensions do not match. Simulated Image: %.1fx%.1f A, Experimental Image: "
                                  "%.1fx%.1f A",
                                  a, b, double(exp.PhysicalWidth()), double(exp.PhysicalHeight()));
        forget();
        return false;
    }

    // The copies of every basis atom are placed by their operators from here on.
    if (e.mUseSymmetryElements && !PrepareSymmetryRun(e, error)) {
        forget();
        return false;
    }
    TRefinementSimulation& sim = *e.mSimulation;
    // A thread setting of 0 or less means as many threads as the machine offers to this process.
    sim.mRunControl.threads = e.mThreads > 0 ? e.mThreads : UsableThreadCount();
    // The simulation watches the same flag as the loops below, so one stop request reaches both.
    sim.mRunControl.stop = &e.mStopRequested;
    QString why;
    if (!sim.InitialisePotentials(why)) {
        forget();
        // Stopped before the first trial: the structure is as it was, which is no failure.
        if (e.mStopRequested.load()) {
            sim.mRunControl.stop = nullptr;
            return true;
        }
        error = QStringLiteral("Error calculating the initial potential") + (why.isEmpty() ? QString() : ": " + why);
        return false;
    }
    // The calculated images take their pixel size from the potential slices, which is why the
    // potentials have to exist first.
    const int w = sim.SlicePotentials().front().Width(), h = sim.SlicePotentials().front().Height();
    TImage trial(w, h, type == 4 ? kPixelComplex32 : kPixelFloat32, nullptr, e.mSpecimen->GetCellAngle());
    if (!trial.HasPixels()) {
        error = QStringLiteral("Unable to allocate space for the calculated image");
        forget();
        return false;
    }
    // The image spans one cell, so a 20 Angstrom side over 200 pixels gives 0.1 Angstrom per
    // pixel.
    trial.SetScale(float(a) / float(w), float(b) / float(h));
    trial.SetCalibrationUnit(kUnitAngstrom);
    const int attemptsPerTemperature = e.mAnnealing.numAttemptsPerTemp;
    // Accepted moves at one temperature beyond which cooling goes on without using up the
    // remaining attempts. With 10 successes set and 4 groups the limit is 10 * 4 * 2 = 80.
    const int acceptedLimit = e.mAnnealing.numSuccessfulAttempts * e.mRefinementList.numGroups * 2;
    // With seconds, as the parameter refinement's: the log and the movie are
    // written afresh, so two runs within one minute keep their own files.
    e.mRunStamp = ParameterRefinementStamp();
    // RecomputeEnergies replaces these starting values just for the terms that are switched on.
    e.mBondEnergy = e.mBondValenceEnergy = -1;
    // A sparse image left from an earlier run must not be carried over into this one.
    e.mCurrentSparseImage.reset();

    // Two images of equal size and type: trial is the one worked on during a move, display holds
    // the picture that is reported and finally kept.
    TImage display(trial);
    // The first sparse image is drawn from the run's generator too.
    if (e.mRandomSeed != 0)
        SeedRan1(e.mRandomSeed);
    else
        SeedRandomGenerators();
    // Filled in by the evaluation when it fails, to choose the message below.
    TRefinementStep failedStep = TRefinementStep::Image;
    if (!EvaluateCurrentStructure(e, trial, display, why, &failedStep)) {
        forget();
        if (e.mStopRequested.load()) {
            sim.mRunControl.stop = nullptr;
            return true;
        }
        error = failedStep == TRefinementStep::Potential  ? QStringLiteral("Error calculating the initial potential")
                : failedStep == TRefinementStep::ExitWave ? QStringLiteral("Error calculating the initial Exit Wave")
                                                          : QStringLiteral("Error calculating the initial Image");
        if (!why.isEmpty())
            error += QStringLiteral(": ") + why;
        return false;
    }
    // The first fit has three degrees of freedom per group.
    {
        const double first = ImageMatch(e, exp, e.mSigmaImage.get(), display, 3 * e.mRefinementList.numGroups);
        // A fit that is not finite is not stored: with a NaN the test against the cutoff would be
        // false, and the cooling loops would be skipped without a word.
        if (std::isfinite(first)) {
            e.mTrialFit = e.mLastAcceptedFit = first;
            e.mAnnealing.trialEnergy = e.mAnnealing.currentEnergy = float(first);
        }
    }
    // Done before the first report, so the report already carries the starting energies and the
    // first trial has a baseline.
    RecomputeEnergies(e);
    TRunState s{e, trial, display};
    s.OpenLogFile();
    QElapsedTimer runTimer;
    runTimer.start();
    s.refreshTimer.start();
    s.Report();

    // The match limit is scaled by the image weight before it is compared with the fit; a limit of
    // 1.2 with a weight of 100 stops the run below 120.
    const double cutoff = e.mCutoffImageMatchingEnergy * e.mImageComparisonWeight;
    TAnnealingParameters& ap = e.mAnnealing;
    TRollingAverage rolling;
    // These counts and the rolling average live through all major cycles. A new cycle does not
    // clear them by itself, so what one cycle leaves behind counts in the next.
    int increases = 0, noChange = 0, cycle = 1;
    TRunForceConstants force(e);
    const int N = e.mNumAlowedSuccessiveIncreaseInRunningAverage;
    const int M = e.mNumMaximumCycles;
    // Decides which stop rules apply and whether there can be a second major cycle. Without
    // minimisation the run is a single cooling from start to end temperature.
    const bool withMinimisation = e.mIncludeBondDistances && e.mRunMolecularEnergyMinimization;
    bool runEnds = false;
    int acceptedAtLastTemperature = 0;
    double lastTemperatureChange = 0.0;

    while (!runEnds && !e.mStopRequested.load()) {
        const double fitAtCycleStart = e.mLastAcceptedFit;
        int trialsThisCycle = 0;
        // A fixed seed makes the run repeatable, while each cycle still draws its own sequence:
        // seed 7 gives 7 in the first cycle and 9 in the third. Seed 0 asks for a fresh random
        // start.
        if (e.mRandomSeed != 0)
            SeedRan1(e.mRandomSeed + cycle - 1);
        else
            SeedRandomGenerators();
        Log(e, QStringLiteral("\n\n") + kRule + QString::asprintf("// \t\t\tTop of Refinement.\t Cycle # %d\n", cycle) +
                   kRule);
        // Each major cycle starts hot again, whatever temperature the last one ended at.
        ap.temperature = ap.startTemperature;
        // A fit already below the cutoff skips the cooling altogether, and the run goes straight
        // to its end.
        while (!s.finished && e.mLastAcceptedFit >= cutoff && ap.temperature > ap.endTemperature) {
            Log(e, F("Temperature = %.5f\n", ap.temperature));
            acceptedAtLastTemperature = 0;
            const double fitAtTemperatureStart = e.mLastAcceptedFit;
            ap.attemptIndex = 0;
            while (!s.finished && e.mLastAcceptedFit >= cutoff && ap.attemptIndex < attemptsPerTemperature) {
                ++s.loops;
                Log(e, QString::asprintf("\tLoop # %d (T = %.5f).  Creating random shifts for %d atoms ....\n",
                                         ap.attemptIndex + 1, double(ap.temperature), e.mRefinementList.numGroups));
                s.Report(false, false);  // temperature and loop number
                // The current fit is added even if nothing was accepted since the last loop. The
                // start mean is read after this, so a loop without accepted moves ends with a
                // change of exactly 0, which the rules below count as no change.
                rolling.Add(e.mLastAcceptedFit);
                const double loopStartMean = rolling.Mean();
                int acceptedThisLoop = 0;
                for (int g = 0; g < e.mRefinementList.numGroups && !e.mStopRequested.load() && !s.finished; ++g) {
                    TIntRect local;
                    const bool useLocal = e.mUseLocalImageMatch;
                    if (useLocal) {
                        // Measured before the shift, on the unmoved atoms and the picture on
                        // display. The same rectangle goes to the acceptance test, so the trial is
                        // judged over the same pixels as the limit.
                        local = LocalRectOf(e, g);
                        e.mLocalMatchLimit = LocalImageMatch(e, exp, display, local);
                    }
                    // The shift is kept in a variable because a rejected move is undone with
                    // exactly the same values.
                    const TTrialShift shift = CreateRandomShift(e, g);
                    ApplyShiftToGroup(e, g, shift);
                    e.mTrialGroup = g;
                    e.mTrialShift = shift;
                    ++trialsThisCycle;
                    QString potentialError;
                    const bool potential = UpdateTrialPotential(e, g, potentialError);
                    // If the potential could not be updated, the acceptance test is skipped and
                    // the move is handled as a rejection.
                    const bool accepted = potential && AcceptNewStructure(e, trial, display, useLocal ? &local : nullptr);
                    if (accepted) {
                        rolling.Add(e.mLastAcceptedFit);
                        ++acceptedThisLoop;
                        ++acceptedAtLastTemperature;
                        sim.AcceptPotential();
                        // The window and the log file follow at most once a second.
                        if (s.refreshTimer.elapsed() > 1000 || s.refreshes < 2) {
                            // The first two accepted moves get here whatever the time since the
                            // last refresh, so a slow-moving window shows early that the run is
                            // working.
                            ++s.refreshes;
                            s.Report();
                            s.LogAccepted(acceptedAtLastTemperature, double(ap.trialEnergy));
                            s.refreshTimer.restart();
                        }
                        if (e.mLastAcceptedFit < cutoff) {
                            Log(e, kRule +
                                       QString::asprintf("// \t FINISHED: Image Matching Criteria has been met\t "
                                                         "'Energy' (%.3f) <  %.3f\n",
                                                         e.mLastAcceptedFit, cutoff) +
                                       kRule);
                            s.finished = true;
                        }
                    } else {
                        if (!potential && !potentialError.isEmpty())
                            Log(e, potentialError + QLatin1Char('\n'));
                        // Atoms, trial energy and trial fit all go back to the last accepted
                        // state; the next group must start from there.
                        UndoShiftOfGroup(e, g, shift);
                        ap.trialEnergy = ap.currentEnergy;
                        e.mTrialFit = e.mLastAcceptedFit;
                    }
                    // Asked for from the window: with the force constant entered there.
                    double entered = 0.0;
                    // Reading and clearing the request is one atomic step, so a request is served
                    // once and one arriving meanwhile is kept for the next group. When nothing was
                    // entered the value stays 0, and Requested falls back on the last one typed.
                    if (e.mMinimisationRequested.exchange(false)) {
                        e.mRunEnergyMinimization = true;
                        entered = e.mRequestedForceConstant.load();
                    }
                    // The test sits inside the group loop, so a request waits for one trial move
                    // at most, not for a whole attempt.
                    if (e.mRunEnergyMinimization && !e.mStopRequested.load()) {
                        const double forceConstant = force.Requested(entered);
                        Log(e, QStringLiteral("\n\n") + kLongRule +
                                   (e.mBondingPotentialType == 0
                                        ? QStringLiteral("// \t\tPerforming Molecular Energy Minimization.\n\n")
                                        : F("// \t\tPerforming Molecular Energy Minimization. Force Constant = "
                                            "%.2f\n\n",
                                            forceConstant)));
                        QString minimiseError;
                        if (!Minimise(s, forceConstant, minimiseError))
                            Log(e, minimiseError + QLatin1Char('\n'));
                        Log(e, QStringLiteral("\n// \t\tFinished\n") + kLongRule);
                        e.mRunEnergyMinimization = false;
                        s.Report();
                    }
                }
                // Tested after a full pass over the groups, so each has had its turn. Leaving here
                // skips the rolling-average rules for this loop.
                if (acceptedAtLastTemperature > acceptedLimit)
                    break;
                // Negative when the fit improved, as a lower fit is better: from a mean of 10.4 to
                // 10.1 the change is -0.3.
                const double change = rolling.Mean() - loopStartMean;
                // Judged on a full buffer alone, since a line through a few values would swing
                // with every move.
                if (change > 0.0 && rolling.count == TRollingAverage::kCapacity) {
                    // The slope the message names, not the line's value at one end.
                    double intercept = 0.0, slope = 0.0;
                    FitStraightLine(rolling.values, rolling.count, &intercept, &slope);
                    // Values are stored newest first: a rising fit has a negative slope here.
                    const double rise = -slope;
                    // Stored values 9, 7, 5 have slope -2 and so a rise of 2 per value, which is
                    // over the limit of 1.
                    if (rise > 1.0) {
                        if (withMinimisation) {
                            Log(e, kRule +
                                       QStringLiteral("// \tRolling Average Increasing. Performing Molecular Energy "
                                                      "Minimization\n") +
                                       kRule);
                            QString minimiseError;
                            // The old fits belong to the structure before it was relaxed. With the
                            // buffer emptied, the slope rule stays quiet until enough new values
                            // have come in. The change computed above still counts in the rules
                            // below.
                            rolling.Clear();
                            if (!Minimise(s, force.run, minimiseError))
                                Log(e, minimiseError + QLatin1Char('\n'));
                            s.Report();
                        } else {
                            s.finished = true;
                            Log(e, kRule +
                                       F("// \tSlope of rolling average %.4f is greater than allowed 1.0. "
                                         "TERMINATING!\n",
                                         rise) +
                                       kRule);
                        }
                    }
                }
                Log(e, QString::asprintf("\t\tNumber of accepted shifts = %d; Image Match = %.4f (Change in Rolling "
                                         "Average = %.2f)\n",
                                         acceptedThisLoop, e.mLastAcceptedFit, change));
                auto increased = [&] {
                    ++increases;
                    Log(e, QString::asprintf("\t\tChange in Rolling Average = %.2f increased. Number of successive "
                                             "increases is %d\n",
                                             change, increases));
                    // With N = 3 the run carries on through three rises and finishes at the
                    // fourth.
                    if (increases > N) {
                        Log(e, QString::asprintf("\t\tNumber of successive increases %d greater than allowed %d. "
                                                 "Setting FINISHED Flag\n",
                                                 increases, N));
                        s.finished = true;
                    }
                };
                // With minimisation, rises and standstills are counted separately. A rise clears
                // the standstill count, a standstill leaves the rises standing, and a real
                // improvement clears both.
                if (withMinimisation) {
                    if (change > 0.0) {
                        increased();
                        noChange = 0;
                    } else if (std::abs(change) < 0.0001) {
                        ++noChange;
                        Log(e, QString::asprintf("\t\tNo Change in Rolling Average. Number of successive no change is "
                                                 "%d\n",
                                                 noChange));
                        if (noChange > N) {
                            Log(e, QString::asprintf("\t\tNumber of successive increases %d greater than allowed %d. "
                                                     "Setting FINISHED Flag\n",
                                                     increases, N));
                            s.finished = true;
                        }
                    } else {
                        increases = noChange = 0;
                    }
                } else if (!e.mUseLocalImageMatch) {
                    // Without minimisation just the rises count, and any loop that does not rise
                    // clears them. With local matching this rule is left out.
                    if (change > 0.0)
                        increased();
                    else
                        increases = 0;
                }
                ++ap.attemptIndex;
                if (e.mStopRequested.load())
                    break;
            }
            // Net change of the fit over all attempts at this temperature; the end of the major
            // cycle uses the value from the last temperature reached.
            lastTemperatureChange = e.mLastAcceptedFit - fitAtTemperatureStart;
            if (!e.mIncludeBondDistances) {
                // A temperature at which nothing was accepted has a change of 0 and ends the run
                // here as well.
                if (std::abs(lastTemperatureChange) < 0.01) {
                    Log(e, QStringLiteral("\t\tChange in Fit < 0.01 over entire temperature cycle. Setting FINISHED "
                                          "Flag\n"));
                    s.finished = true;
                } else if (!e.mUseLocalImageMatch) {
                    if (increases > N) {
                        Log(e, QString::asprintf("\t\tNumber of successive increases in running average %d greater "
                                                 "than allowed %d Setting FINISHED Flag\n",
                                                 increases, N));
                        s.finished = true;
                    } else if (noChange > N) {
                        Log(e, QString::asprintf("\t\tNumber of successive increases %d greater than allowed %d. "
                                                 "Setting FINISHED Flag\n",
                                                 increases, N));
                        s.finished = true;
                    }
                }
            }
            // If no move was accepted at this temperature, a lower one is taken to offer no better
            // chance. Runs with local matching or a sparse image are exempt from the rule.
            if (!e.mUseLocalImageMatch && !e.mSparseImage && acceptedAtLastTemperature == 0) {
                Log(e, QStringLiteral("\t\tNumber of successive attempts is ZERO over Temperature Cycle. Setting "
                                      "FINISHED Flag\n"));
                s.finished = true;
            }
            // Cooling is geometric. From 1.0 down to 0.1 with a factor of 0.5 the steps are 1.0,
            // 0.5, 0.25 and 0.125; the next value, 0.0625, is below the end and closes the cycle.
            ap.temperature *= ap.deltaTemperature;
            if (e.mStopRequested.load())
                break;
        }
        Log(e, QString::asprintf("\n\tChange in Image Matching 'Energy' from entire cycle of %d shifts = %.2f\n",
                                 trialsThisCycle, e.mLastAcceptedFit - fitAtCycleStart));
        // Decide whether another major cycle follows.
        bool nextCycle = false;
        // Checked first, so a structure that already matches is not disturbed by another
        // minimisation.
        if (e.mLastAcceptedFit < cutoff) {
            Log(e, kRule +
                       QString::asprintf("// \t FINISHED: Image Matching Criteria has been met\t 'Energy' (%.3f) <  "
                                         "%.3f\n",
                                         e.mLastAcceptedFit, cutoff) +
                       kRule);
        } else if (withMinimisation && !e.mStopRequested.load()) {
            // The number of major cycles before this one, 0 in the first; it is the figure held
            // against the maximum.
            const int c = cycle - 1;
            // The cooling reached its end temperature with no stop rule triggered, so the next
            // cycle starts at once from the present structure, without a minimisation.
            if (!s.finished) {
                ++cycle;
                continue;
            }
            QString minimiseError;
            // The three cases are tried in order: the last temperature brought next to nothing,
            // then too many standstills, then rises or moves still being accepted. The first and
            // third relax the structure and start over while cycles remain; otherwise the run
            // ends.
            if ((std::abs(lastTemperatureChange) < 0.1 || acceptedAtLastTemperature == 0) && c < M) {
                // Without this the next cycle would skip its cooling, as every loop tests the
                // flag.
                s.finished = false;
                Log(e, kRule +
                           (acceptedAtLastTemperature == 0
                                ? QString::asprintf("// \tNumber of successful shifts = %d Change in Image Matching "
                                                    "'Energy' from entire temperature cycle = %.2f\n",
                                                    0, lastTemperatureChange)
                                : QString::asprintf("// \tChange in Image Matching 'Energy' from entire temperature "
                                                    "cycle of %d shifts = %.2f ( < 0.1)\n",
                                                    trialsThisCycle, lastTemperatureChange)) +
                           QStringLiteral("// \tPerforming Molecular Energy Minimization and starting over.\n") +
                           kRule);
                // False when the relaxed structure could not be evaluated. The message is then
                // logged and the run ends instead of cooling from an unknown state.
                nextCycle = Minimise(s, force.run, minimiseError);
            } else if (noChange > 5) {
                Log(e, kRule +
                           QString::asprintf("// \tNo significant changes in Image Matching after %d cycles. "
                                             "Terminating!\n",
                                             noChange) +
                           kRule);
            } else if ((increases > N || acceptedAtLastTemperature > 0) && c < M) {
                // Only a run stopped by its rising average starts counting rises again.
                const bool risen = increases > N;
                Log(e, kRule +
                           (risen
                                ? QString::asprintf("// \tRunning Average of Matching Energy has increased %d "
                                                    "consecutive times.\n",
                                                    increases)
                                : QString::asprintf("// \tNumber of successful shifts = %d Change in Image Matching "
                                                    "'Energy' from entire temperature cycle = %.2f\n",
                                                    acceptedAtLastTemperature, lastTemperatureChange)) +
                           QString::asprintf("// \tPerforming Energy Minimization. Number of cycles is less than %d\n",
                                             M) +
                           kRule);
                // Left above N, the count would finish the next cycle at its first rise.
                if (risen)
                    increases = 0;
                s.finished = false;
                nextCycle = Minimise(s, force.run, minimiseError);
            } else {
                Log(e, kRule +
                           (c == M ? QString::asprintf("// \tNumber of cycles has reached maximum limit set at %d "
                                                       "major cycles. TERMINATING!\n",
                                                       c)
                                   : QString::asprintf("// \tNo significant changes in Image Matching after %d major "
                                                       "cycles. TERMINATING!\n",
                                                       c)) +
                           kRule);
            }
            if (!minimiseError.isEmpty())
                Log(e, minimiseError + QLatin1Char('\n'));
            if (nextCycle) {
                // Comes after the minimisation has succeeded, so a new force constant first
                // applies at the end of a later cycle.
                force.CycleMinimised(e);
                s.Report();
                ++cycle;
                continue;
            }
        }
        // Reached when no branch above asked for another cycle through continue.
        runEnds = true;
    }

    // The best structure found stays: a stopped trial was undone in the loop.
    const bool stopped = e.mStopRequested.load();
    if (!e.mProgressSink)
        Log(e, F("%.4f\n", ap.trialEnergy));
    // The image of the structure as it ends: the last accepted trial's, or the
    // relaxed structure's after a minimisation.
    e.mFinalImage = std::make_unique<TImage>(display);
    e.mFinalImage->SetName(QStringLiteral("Final"));
    // Calibration and cell angle come from the working copy of the experimental image, so the
    // result is in Angstrom even when the image was loaded in nanometres.
    e.mFinalImage->SetScale(exp.XScale(), exp.YScale());
    e.mFinalImage->SetCalibrationUnit(exp.GetCalibrationUnit());
    e.mFinalImage->SetCellAngle(exp.CellAngle());
    if (stopped) {
        Log(e, F("\nAborted E=%f\n", ap.trialEnergy));
        e.mFinalImage->SetName(QStringLiteral("Last Accepted Image for Refinement"));
    } else {
        Log(e, F("\n*** Finished E=%f ***\n", ap.trialEnergy));
        e.mFinalImage->SetName(QStringLiteral("Final Image at the end of Refinement"));
    }
    // Goes before the last report, because that report copies the atoms and they should be the
    // final ones.
    FinishRefinementRun(e);
    s.Report(true);
    e.mStopRequested = false;
    sim.mRunControl.stop = nullptr;
    // exp refers to the image released here and must not be used after this line.
    forget();
    Log(e, QStringLiteral("\n") + kSlashes +
               F("Elapsed Time for Structure Refinement  %f seconds\n", double(runTimer.elapsed()) / 1000.0) +
               kSlashes + QStringLiteral("Finished\n"));
    return true;
}

// Entry for the user interface. A dialog that is cancelled returns false without an alert, since
// nothing went wrong. Where no dialog or window is installed that step is skipped, and the engine
// runs directly with failures shown as an alert.
bool RunStructureRefinement(StructureRefinement* engine, bool showDialog, bool showProgress)
{
    if (!engine)
        return false;
    using namespace structure_refinement_run;
    if (showDialog && gDialogSeam && !gDialogSeam(*engine))
        return false;
    if (showProgress && gWindowSeam)
        return gWindowSeam(*engine);  // the window runs the engine and reports its failures
    QString error;
    if (!RunStructureRefinement(*engine, error)) {
        ShowAlert(error);
        return false;
    }
    return true;
}

// Marks the atoms of active elements inside the rectangle for refinement. The borders count as
// inside, and the corners must be given in rising order, because a reversed rectangle contains
// nothing. Refining all atoms is switched off first, even when there is no crystal to mark.
void SetActiveAtomsInRect(StructureRefinement& e, float xmin, float ymin, float xmax, float ymax)
{
    e.mRefineAllAtoms = false;
    if (!e.mCrystal)
        return;
    CCrystal& c = *e.mCrystal;
    for (int i = 0; i < c.mNumberOfAtoms; ++i) {
        TAtom& atom = c.mUnitCellAtoms[i];
        if (!e.IsActiveElement(atom.atomicNumber))
            continue;
        // Atoms that already belong to a group, numbered from 1, keep it; calling this again with
        // an overlapping rectangle does not regroup them.
        if (xmin <= atom.x && atom.x <= xmax && ymin <= atom.y && atom.y <= ymax && atom.refinementGroup < 1)
            c.MarkAtom(i, 1, 0);
    }
}

void SpecimenFractionalToCartesian(TSpecimen& specimen, float x, float y, float z, float* ox, float* oy, float* oz)
{
    // The conversion works in place on a vector of four, so the coordinates are copied into one
    // with the last element at 0 and read back afterwards.
    double v[4] = {x, y, z, 0.0};
    specimen.FractionalToCartesian(v);
    *ox = float(v[0]);
    *oy = float(v[1]);
    *oz = float(v[2]);
}
