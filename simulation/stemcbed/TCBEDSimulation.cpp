/*
 * Runs a convergent-beam calculation for a simulation, by Bloch waves or by multislice.
 * RunCBEDCommand makes a TCBEDSimulation copy, gives it the command's parameters, run control and
 * selected beams, calls one of the two methods and carries the result back. Both methods build
 * their result in a local object and publish it only on success, so a failed run does not leave a
 * partial pattern. Text for the log is gathered during the calculation and sent in one piece.
 */
#include "simulation/stemcbed/TCBEDSimulation.h"

#include <QElapsedTimer>
#include <cmath>

#include "simulation/stemcbed/CBEDPane.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/PotentialDriver.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/stemcbed/MultisliceCBED.h"
#include "simulation/stemcbed/STEMSlices.h"

TCBEDParameters NewCBEDParameters(const TSimulation& simulation)
{
    TCBEDParameters p;
    if (simulation.mSpecimen) {
        const TVector& z = simulation.mSpecimen->zoneAxis;
        const double zone[4] = {z.x, z.y, z.z, z.w};
        // The surface normal starts out equal to the zone axis, which means an untilted specimen
        // surface.
        for (int i = 0; i < 4; ++i)
            p.zoneAxis[i] = p.surfaceNormal[i] = zone[i];
    }
    if (simulation.mMicroscope)
        p.microscopeVoltage = simulation.mMicroscope->voltage;
    // The record's default x axis need not lie in the zone: the zone's
    // shortest vector replaces it then.
    TCBEDCrystal crystal;
    QString error;
    // Failure is not reported here: without a usable crystal the default x axis simply stays, and
    // the error text is dropped.
    if (CBEDCrystalOf(simulation, crystal, error))
        CBEDZoneXAxis(crystal.cell, p.zoneAxis, p.xAxisReflection);
    return p;
}

bool CBEDCrystalOf(const TSimulation& simulation, TCBEDCrystal& crystal, QString& error)
{
    const TSpecimen* specimen = simulation.mSpecimen;
    const TCrystal* source = specimen ? specimen->sourceCrystal : nullptr;
    if (!source || source->atomCount <= 0 || !source->atoms) {
        error = QStringLiteral("The simulation has no crystal with atoms");
        return false;
    }
    // The source crystal keeps its angles in radians; SetCell is given degrees.
    crystal.cell.SetCell(source->a, source->b, source->c, source->alpha * 180.0 / M_PI, source->beta * 180.0 / M_PI,
                         source->gamma * 180.0 / M_PI);
    crystal.atoms.clear();
    for (int i = 0; i < source->atomCount; ++i) {
        const TAtom& a = source->atoms[i];
        crystal.atoms.push_back({a.atomicNumber, a.x, a.y, a.z, a.occupancy});
    }
    return true;
}

TCBEDSimulation::TCBEDSimulation(const TSimulation& source) : TSimulation(source)
{
    // The calculation methods dereference this record without a test, so it has to exist once
    // construction is done.
    if (!mCBEDParameters)
        mCBEDParameters = std::make_shared<TCBEDParameters>(NewCBEDParameters(source));
}

TCBEDSimulation::~TCBEDSimulation() = default;

void TCBEDSimulation::Log(const QString& text) const
{
    if (mRunControl.log)
        mRunControl.log(text);
}

bool TCBEDSimulation::CalculateBlochWaveCBED(QString& error)
{
    QElapsedTimer clock;
    clock.start();
    // Refused before the work starts: the message alone, nothing more logged.
    mRunControl.endLogged = true;
    TCBEDCrystal crystal;
    if (!CBEDCrystalOf(*this, crystal, error))
        return false;
    const TCBEDParameters& p = *mCBEDParameters;
    auto out = std::make_shared<TCBEDResult>();
    QString log;
    TCBEDBeamSet set;
    // The log is sent on this failure too, as it may hold what the beam selection wrote before
    // giving up.
    if (!BuildCBEDBeamSet(crystal, p, selectedBeams, set, log, error)) {
        Log(log);
        return false;
    }
    const bool ok =
        CalculateBlochWaveCBEDPattern(set, p, out->pattern, log, error, mRunControl.stop,
                                      ProgressReporter("Calculating CBED Pattern", false, "This may take some time..."),
                                      mRunControl.threads);
    // Made, stopped or failed: the time taken (0 without a pattern) and the end of the run.
    log += QString::asprintf("\n// //////////////////////////////////////////////////////////////// \n"
                             "Elapsed Time for Bloch Wave CBED Calculation  %f seconds\n"
                             "// //////////////////////////////////////////////////////////////// \n"
                             "Idle\n",
                             ok ? clock.elapsed() / 1000.0 : 0.0);
    Log(log);
    if (!ok)
        return false;
    out->name = QStringLiteral("Calculated CBED Pattern");
    result = out;
    return true;
}

bool TCBEDSimulation::CalculateMultisliceCBED(QString& error)
{
    if (!mSpecimen) {
        error = QStringLiteral("The simulation has no specimen");
        return false;
    }
    const TCBEDParameters& p = *mCBEDParameters;
    if (!CheckCBEDParameters(p, error))
        return false;
    TMicroscope microscope = mMicroscope ? *mMicroscope : TMicroscope();
    // The voltage in the CBED record overrides the microscope's. The change is made on a local
    // copy, and the wavelength is set to match it.
    microscope.voltage = p.microscopeVoltage;
    float lambdaF = 0, sigmaF = 0;
    ElectronWavelengthAndSigma(p.microscopeVoltage, &lambdaF, &sigmaF);
    microscope.wavelength = lambdaF;
    // The run's own specimen copy: X-ray factors (Mott-Bethe) whatever the document chose.
    if (mSpecimen->useElectronScatteringParameters) {
        // The factors must be exchanged before the potential model is made from the specimen
        // below. They are reloaded only if a set was already present, because that set belongs to
        // the other choice.
        mSpecimen->useElectronScatteringParameters = false;
        if (mSpecimen->HasScatteringFactors())
            mSpecimen->LoadScatteringFactors();
    }
    const TPotentialModel model = MakePotentialModel(*mSpecimen, &microscope);
    if (model.atoms.empty()) {
        error = QStringLiteral("The specimen has no atoms");
        return false;
    }
    if (mSamplingWidth < 2 || mSamplingHeight < 2) {
        error = QStringLiteral("Improper Value for Sampling: the simulation has no sampling set");
        return false;
    }
    TMultisliceCBEDInput in;
    const double lambda = CBEDWavelength(p.microscopeVoltage);
    const double dz = MultisliceCBEDSliceThickness(model.c, lambda, p.gMaxCalculation);
    // The suggested thickness rarely divides the cell evenly, so the number of slices is rounded
    // and the real thickness is later taken as c / n: c = 10 and dz = 3 give 3 slices of 3.33. At
    // least one slice is kept for a very thin cell.
    const int n = std::max(1, static_cast<int>(std::lround(model.c / dz)));
    TSTEMSliceRequest rq;
    rq.Nx = mSamplingWidth;
    rq.Ny = mSamplingHeight;
    rq.slicesPerCell = n;
    rq.threads = mRunControl.threads;
    rq.stop = mRunControl.stop;
    std::vector<std::shared_ptr<TArray>> slices;
    if (!CalculateSTEMSlicePotentials(model, rq, slices, error)) {
        // This replaces the more specific message, including the one for a stop. RunCBEDCommand
        // recognises a stop by its flag and sets the text again.
        error = QStringLiteral("Error in calculating the potential");
        return false;
    }
    for (auto& s : slices)
        in.slices.push_back(s);
    const TReciprocalMetric metric =
        TReciprocalMetric::FromDirectCell(model.a, model.b, model.c, model.alpha, model.beta, model.gamma);
    in.setup.width = mSamplingWidth;
    in.setup.height = mSamplingHeight;
    in.setup.aStar = std::sqrt(metric.aa);
    in.setup.bStar = std::sqrt(metric.bb);
    // The metric's off-diagonal term is a* b* cos(gamma*), so dividing by both lengths leaves the
    // cosine; it is 0 when the two reciprocal axes are at right angles.
    in.setup.cosGammaStar = metric.ab / (in.setup.aStar * in.setup.bStar);
    in.setup.gMax = p.gMaxCalculation;
    in.setup.sliceThickness = model.c / n;
    in.setup.wavelength = lambdaF;
    in.setup.sigma = sigmaF;
    // With no end thickness set, the beam passes through one cell. The count is in slices and may
    // exceed the number of potentials: 100 A in slices of 3.33 A makes 30, though the cell
    // supplies only 3.
    const double thickness = mThicknessEnd > 0 ? mThicknessEnd : model.c;
    in.sliceCount = std::max(1, static_cast<int>(std::lround(thickness / in.setup.sliceThickness)));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            in.cellToCrystal[i][j] = mSpecimen->hklTransform[i][j];
    auto out = std::make_shared<TCBEDResult>();
    QString log;
    const bool ok = CalculateMultisliceCBEDPattern(in, p, out->pattern, log, error, mRunControl.stop,
                                                   ProgressReporter("Calculating CBED Pattern"));
    Log(log);
    if (!ok)
        return false;
    out->name = QStringLiteral("Calculated CBED Pattern (multislice)");
    result = out;
    return true;
}

bool TSimulation::RunCBEDCommand(QString& error)
{
    // Cleared first, so that the result of an earlier run cannot be taken for this one.
    mCBEDResult.reset();
    bool ok = false;
    {
        // The command's record lives on its copy; the simulation's own stays as it was.
        TCBEDSimulation cbed(*this);
        if (mCBEDCommandParameters)
            *cbed.mCBEDParameters = *mCBEDCommandParameters;
        // The log, stop flag and thread count of this run are handed to the copy; endLogged, which
        // the calculation may set, is copied back below.
        cbed.mRunControl = mRunControl;
        if (mCBEDSelectedBeams)
            cbed.selectedBeams = *mCBEDSelectedBeams;
        // Bloch waves need both the record's choice and no multislice-only request; the latter
        // wins when they disagree.
        ok = cbed.mCBEDParameters->useBlochWaves && !mCBEDMultisliceOnly ? cbed.CalculateBlochWaveCBED(error)
                                                                         : cbed.CalculateMultisliceCBED(error);
        mCBEDResult = cbed.result;
        mRunControl.endLogged = cbed.mRunControl.endLogged;
    }
    // A stop that arrives after the calculation has succeeded is ignored, and the finished pattern
    // is kept.
    if (!ok && mRunControl.stop && mRunControl.stop->load()) {
        // A stop between tilts or beams was logged by the method with its end of run.
        mRunControl.stopReported = error == QLatin1String("Cancelled");
        error = QStringLiteral("Calculation Canceled");
    }
    return ok;
}
