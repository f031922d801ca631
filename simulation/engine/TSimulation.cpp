/*
 * Holds the working values of a simulation and runs the slice potentials from them.
 * TakeSpecimenValues pulls wavelength, sampling, slice counts and ranges from specimen and
 * microscope, and CalculatePotentials samples the cell, computes the slices and stores them once
 * all steps have succeeded. The bits of mCalculationState tell which results are valid, so
 * SetFocusRange and SetThicknessRange clear the bit of the results they outdate. Specimen and
 * microscope are borrowed, except in a copy, which owns its duplicates until JoinDocument.
 */
#include "simulation/engine/TSimulation.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFileInfo>

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "image/TArray.h"
#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/variants/VariantRun.h"
#include "simulation/stemcbed/TSTEMParameters.h"
#include "simulation/stemcbed/TSTEMResult.h"
#include "simulation/stemcbed/TCBEDParameters.h"

namespace TSimulationHelpers {

constexpr double kDegrees = 57.295779513082320876798154814105;

// Removes rounding noise around the two common cell angles, so that later comparisons with 90 or
// 120 hold: 1.57079 radians is 89.9996 degrees and becomes 90, while 89.99 stays as it is.
float SnapAngle(double radians)
{
    double d = radians * kDegrees;
    if (std::abs(d - 90.0) < 0.001)
        d = 90.0;
    else if (std::abs(d - 120.0) < 0.001)
        d = 120.0;
    return static_cast<float>(d);
}

} // namespace TSimulationHelpers

// Values start + j increment up to end. A step a thousandth short of the
// end still counts (0.1 steps in float arithmetic); a zero step gives one.
int FocusValueCount(float start, float end, float& increment)
{
    // A step pointing away from the end is turned round, and the caller sees this through the
    // reference: 0 to -100 with +20 becomes -20 and gives 6 values.
    if ((start > end && increment > 0) || (start < end && increment < 0))
        increment = -increment;
    // Non-finite input has to be caught here, since a NaN would pass through the clamp below into
    // the conversion to int.
    if (increment == 0.0f || !std::isfinite(increment) || !std::isfinite(start) || !std::isfinite(end))
        return 1;
    const double n = std::floor(double(end - start) / double(increment) + 1e-3) + 1.0;
    // Clamped while still a double, because converting a value too large for int is undefined.
    return int(std::clamp(n, 1.0, 100000.0));
}

QString NotAvailableMessage(const char* step)
{
    return QStringLiteral("%1 is not available in this version").arg(QString::fromLatin1(step));
}

TSimulation::TSimulation(TSimulationDocument* document, TSpecimen* specimen, TMicroscope* microscope,
                         std::int16_t state, bool strongCentralBeam, bool layered)
    : TListener(nullptr), mStrongCentralBeam(strongCentralBeam), mSpecimen(specimen), mMicroscope(microscope),
      mDocument(document), mLayered(layered)
{
    if (mSpecimen)
        mSpecimen->simulation = this;
    if (mMicroscope)
        mPatternOptions = SimulationPatternOptions(mMicroscope->divergence);
    // Has to run before the tilt is computed, which needs the wavelength and the centre H, K set
    // here.
    TakeSpecimenValues();
    // The tilt follows from the centre H, K whatever the file says of it.
    mLaueCircle[2] = GetCrystalTilt() / 1000.0;
    // GetCrystalTilt answers in milliradians and mLaueCircle keeps radians, hence the division
    // above; the azimuth is stored as returned.
    mLaueCircle[3] = GetCrystalTiltAzimuth();
    mCalculationState = state;
}

TSimulation::TSimulation(TSpecimen* specimen) : TListener(nullptr), mSpecimen(specimen)
{
    if (mSpecimen && mSpecimen->simulation)
        mSpecimen->simulation = this;
    if (mSpecimen) {
        for (int i = 0; i < 4; ++i)
            mZoneAxis[i] = (&mSpecimen->zoneAxis.x)[i];
        mCompleteCell = mSpecimen->completeCell;
        mGMax = mSpecimen->gMax;
        ComputeSimulationSampling();
    }
    mCalculationState = kStateParameters;
    mSlicesPerCell = mThicknessSlices = 1;
    // A new simulation shows its exit waves unlimited, at its own g-max.
    ResetExitWaveOutputSettings(mGMax);
}

TSimulation::TSimulation(const TSimulation& o)
    : TListener(nullptr), mStrongCentralBeam(o.mStrongCentralBeam), mCalculationState(o.mCalculationState)
{
    if (o.mMicroscope)
        mMicroscope = new TMicroscope(*o.mMicroscope);
    if (o.mSpecimen)
        mSpecimen = new TSpecimen(*o.mSpecimen);
    // The destructor deletes the two duplicates made above as long as this is set.
    fOwnsModels = true;
    if (o.mSTEMParameters) {
        mSTEMParameters = std::make_shared<TSTEMParameters>(*o.mSTEMParameters);
        // The duplicated parameters still point at the source simulation and are redirected to
        // this one.
        mSTEMParameters->simulation = this;
    }
    if (o.mCBEDParameters)
        mCBEDParameters = std::make_shared<TCBEDParameters>(*o.mCBEDParameters);
    // The tilt-series settings go with the copy, which owns its own.
    if (o.mVariantRun && o.mVariantRun->tiltReady) {
        mVariantRun = std::make_shared<TVariantRun>();
        mVariantRun->tilt = TTiltSeriesSettings(o.mVariantRun->tilt, this);
        mVariantRun->tiltReady = true;
        // The cut along the record's zone is never changed once made: shared.
        mVariantRun->tiltSpecimen = o.mVariantRun->tiltSpecimen;
        std::copy_n(o.mVariantRun->tiltSpecimenZone, 3, mVariantRun->tiltSpecimenZone);
    }
    mPatternOptions = o.mPatternOptions;
    mDocumentPath = o.mDocumentPath;
    mBaseName = o.mBaseName;
    mResultPath = o.mResultPath;
    if (mSpecimen)
        mSpecimen->simulation = this;
    // Fills in what follows from the models, such as the wavelength, and has to come before the
    // assignments below, which replace its sampling, counts and ranges with the source's current
    // ones.
    TakeSpecimenValues();
    // A copy keeps the source's sampling and counts even where its specimen copy differs.
    mGMax = o.mGMax;
    mSamplingWidth = o.mSamplingWidth;
    mSamplingHeight = o.mSamplingHeight;
    mSamplingDepth = o.mSamplingDepth;
    mSlicesPerCell = o.mSlicesPerCell;
    mThicknessSlices = o.mThicknessSlices;
    mCompleteCell = o.mCompleteCell;
    mNumFocusValues = o.mNumFocusValues;
    mNumThicknesses = o.mNumThicknesses;
    mNumOutputSlices = o.mNumOutputSlices;
    // Ranges and tilt as the source has them now (they may have been set after its specimen).
    mThicknessStart = o.mThicknessStart;
    mThicknessEnd = o.mThicknessEnd;
    mThicknessIncrement = o.mThicknessIncrement;
    mFocusStart = o.mFocusStart;
    mFocusEnd = o.mFocusEnd;
    mFocusIncrement = o.mFocusIncrement;
    mSliceThickness = o.mSliceThickness;
    mLastOutputThickness = o.mLastOutputThickness;
    mLiveThickness = o.mLiveThickness;
    mLiveFocus = o.mLiveFocus;
    for (int i = 0; i < 4; ++i) {
        mZoneAxis[i] = o.mZoneAxis[i];
        mLaueCircle[i] = o.mLaueCircle[i];
        mOpticAxis[i] = o.mOpticAxis[i];
    }
    // Derived again from the H, K just copied, then written into the specimen copy so that both
    // agree.
    mLaueCircle[2] = GetCrystalTilt() / 1000.0;
    mLaueCircle[3] = GetCrystalTiltAzimuth();
    if (mSpecimen) {
        mSpecimen->laueCircleH = mLaueCircle[0];
        mSpecimen->laueCircleK = mLaueCircle[1];
        mSpecimen->laueCircleTilt = mLaueCircle[2];
        mSpecimen->laueCircleAngle = mLaueCircle[3];
    }
    mPotentials = o.mPotentials;  // immutable slices, shared
    // Just the thread count is taken over; the rest of the run control, the alert callback
    // included, starts at its defaults.
    mRunControl.threads = o.mRunControl.threads;
    // TakeSpecimenValues may have switched amplitude storage on from the specimen; a copy starts
    // without it and without a reflection list.
    mStoreAmplitudes = false;
    mNumStoredReflections = 0;
    mReflections.clear();
    mLayered = false;
    // A copy belongs to no document until JoinDocument.
    mDocument = nullptr;
}

// Besides setting the document, this ends the simulation's ownership: its destructor no longer
// deletes specimen and microscope, so another owner has to.
void TSimulation::JoinDocument(TSimulationDocument* document)
{
    mDocument = document;
    fOwnsModels = false;
}

TSimulation::~TSimulation()
{
    // Another simulation may have taken over the specimen since, and its back pointer must
    // survive. The specimen is read here, so a borrowed one has to outlive the simulation.
    if (mSpecimen && mSpecimen->simulation == this)
        mSpecimen->simulation = nullptr;
    if (fOwnsModels) {
        delete mSpecimen;
        delete mMicroscope;
    }
}

TSimulation* TSimulation::Clone() const
{
    return new TSimulation(*this);
}

// Lets a holder find out whether this simulation still exists: the strong reference is a member,
// so the weak one expires with the object. The token is made on first request, and a copy makes
// its own.
std::weak_ptr<const void> TSimulation::LifeToken()
{
    if (!fLifeToken)
        fLifeToken = std::make_shared<const char>(0);
    return fLifeToken;
}

void TSimulation::TakeSpecimenValues()
{
    // The wavelength follows from the voltage; sigma is required by the call but not kept.
    if (mMicroscope) {
        float sigma = 0.0f;
        ElectronWavelengthAndSigma(mMicroscope->voltage, &mWavelength, &sigma);
        mOpticAxis[0] = mMicroscope->opticAxisHK[0];
        mOpticAxis[1] = mMicroscope->opticAxisHK[1];
        mOpticAxis[2] = mMicroscope->opticAxisTilt;
        mOpticAxis[3] = mMicroscope->opticAxisAngle;
    }
    // Without a specimen, the focus range is all that is left to take over.
    if (!mSpecimen) {
        UpdateDefocusRange();
        return;
    }
    for (int i = 0; i < 4; ++i)
        mZoneAxis[i] = (&mSpecimen->zoneAxis.x)[i];
    mLaueCircle[0] = mSpecimen->laueCircleH;
    mLaueCircle[1] = mSpecimen->laueCircleK;
    mLaueCircle[2] = mSpecimen->laueCircleTilt;
    mLaueCircle[3] = mSpecimen->laueCircleAngle;
    mCompleteCell = mSpecimen->completeCell;
    mGMax = mSpecimen->gMax;
    ComputeSimulationSampling();
    // At least one, because the slice thickness is later c divided by this count.
    mSlicesPerCell = std::max<int>(1, mSpecimen->slicesPerCell);
    // The cell is cut into several slices for a complete cell or with sub-slicing; otherwise one
    // slice spans it.
    mThicknessSlices = (mCompleteCell || mSpecimen->subSlicing) ? mSlicesPerCell : 1;
    // Snapped to whole slices, so that each output thickness names the slice it is computed at.
    SetOutputThicknessesSnapped(mSpecimen->thicknessStart, mSpecimen->thicknessEnd, mSpecimen->thicknessIncrement, -1);
    UpdateDefocusRange();
    mStoreAmplitudes = mSpecimen->storeAmplitudes;
    if (mStoreAmplitudes) {
        mNumStoredReflections = mSpecimen->numStoredBeams;
        mReflections.clear();
        for (int i = 0; i < mNumStoredReflections; ++i) {
            // The index lists may be shorter than the stored count; a missing index reads as 0, so
            // with 3 beams and 2 entries for l the third gets l = 0.
            auto at = [](const std::vector<std::int16_t>& v, int j) { return j < int(v.size()) ? v[j] : 0; };
            mReflections.push_back({double(at(mSpecimen->storedBeamH, i)), double(at(mSpecimen->storedBeamK, i)),
                                    double(at(mSpecimen->storedBeamL, i)), 0.0});
        }
    }
}

void TSimulation::ComputeSimulationSampling()
{
    if (!mSpecimen)
        return;
    // ComputeSampling may change g, so it works on a local value. On failure the former sampling
    // stays as a whole, and mSamplingMessage is left for the reason.
    float g = mGMax;
    int w = 0, h = 0, d = 0;
    if (ComputeSampling(*mSpecimen, g, w, h, d, mSamplingMessage)) {
        mGMax = g;
        mSamplingWidth = w;
        mSamplingHeight = h;
        mSamplingDepth = d;
        mSamplingMessage.clear();
    }
}

// Stores the range in the simulation and in its specimen, so that a later TakeSpecimenValues or a
// copy starts from the same values.
void TSimulation::SetOutputThicknesses(double start, double end, double increment)
{
    mThicknessStart = static_cast<float>(start);
    mThicknessEnd = static_cast<float>(end);
    mThicknessIncrement = static_cast<float>(increment);
    if (mSpecimen) {
        mSpecimen->thicknessStart = start;
        mSpecimen->thicknessEnd = end;
        mSpecimen->thicknessIncrement = increment;
    }
    float step = mThicknessIncrement;
    mNumThicknesses = FocusValueCount(mThicknessStart, mThicknessEnd, step);
    const double c = mSpecimen ? mSpecimen->c : 0.0;
    // The thickness of one slice: a cell with c = 4 cut into 2 slices gives 2.
    mSliceThickness = static_cast<float>(c / std::max(1, mSlicesPerCell));
    GetNumberOfOutputSlices();
}

void TSimulation::ShowNote(const QString& text) const
{
    // A run with its own alert callback receives the note there; otherwise it goes to the general
    // alert.
    if (mRunControl.alert)
        mRunControl.alert(text);
    else
        ShowAlert(text);
}

void TSimulation::SetFocusRange(double start, double end, double increment)
{
    mFocusStart = static_cast<float>(start);
    mFocusEnd = static_cast<float>(end);
    mFocusIncrement = static_cast<float>(increment);
    // The increment goes in by reference, so a corrected sign is stored here and then passed on to
    // the microscope.
    mNumFocusValues = FocusValueCount(mFocusStart, mFocusEnd, mFocusIncrement);
    // The image bit alone is cleared: exit waves do not depend on the focus and stay valid.
    mCalculationState = static_cast<std::int16_t>(mCalculationState & ~kStateImages);
    if (mMicroscope) {
        mMicroscope->focus = mFocusStart;
        mMicroscope->focusEnd = mFocusEnd;
        mMicroscope->focusIncrement = mFocusIncrement;
    }
}

// Unlike SetOutputThicknesses, this writes nothing into the specimen here. It marks the exit waves
// as outdated and returns the number of output slices.
int TSimulation::SetThicknessRange(double start, double end, double increment)
{
    mThicknessStart = static_cast<float>(start);
    mThicknessEnd = static_cast<float>(end);
    mThicknessIncrement = static_cast<float>(increment);
    mCalculationState = static_cast<std::int16_t>(mCalculationState & ~kStateExitWaves);
    const double c = mSpecimen ? mSpecimen->c : 0.0;
    mSliceThickness = static_cast<float>(c / std::max(1, mSlicesPerCell));
    return GetNumberOfOutputSlices();
}

void TSimulation::UpdateDefocusRange()
{
    if (!mMicroscope)
        return;
    mFocusStart = mMicroscope->focus;
    mFocusEnd = mMicroscope->focusEnd;
    mFocusIncrement = mMicroscope->focusIncrement;
    mNumFocusValues = FocusValueCount(mFocusStart, mFocusEnd, mFocusIncrement);
}

// Images are numbered with the focus running fastest. With 3 focus values from -200 in steps of
// -50, index 4 has 4 % 3 = 1 and so focus -250; GetImageThickness takes 4 / 3 = 1, the second
// thickness. The lower bound of 1 on the count prevents a division by zero.
float TSimulation::GetImageFocus(std::int16_t index) const
{
    const int n = std::max(1, mNumFocusValues);
    return (index % n) * mFocusIncrement + mFocusStart;
}

float TSimulation::GetImageThickness(std::int16_t index) const
{
    const int n = std::max(1, mNumFocusValues);
    return (index / n) * mThicknessIncrement + mThicknessStart;
}

void TSimulation::SetDocumentPath(const QString& path)
{
    mDocumentPath = path;
    mResultPath = path;
    // Drops the last suffix alone, so "a.b.sim" gives "a.b".
    mBaseName = QFileInfo(path).completeBaseName();
}

float TSimulation::GetCrystalTilt() const
{
    // Phrased so that a NaN wavelength also gives 0. The azimuth below needs no such test, as it
    // does not use the wavelength.
    if (!mSpecimen || !(mWavelength > 0.0f))
        return 0.0f;
    TCellGeometry cell;
    CrystalCellGeometry(*mSpecimen, cell);
    return 1000.0f * ComputeTiltAngleFromHK(float(mLaueCircle[0]), float(mLaueCircle[1]), mWavelength, cell);
}

float TSimulation::GetCrystalTiltAzimuth() const
{
    if (!mSpecimen)
        return 0.0f;
    TCellGeometry cell;
    CrystalCellGeometry(*mSpecimen, cell);
    return ComputeAzimuthFromHK(float(mLaueCircle[0]), float(mLaueCircle[1]), cell);
}

float TSimulation::GetCellA() const { return mSpecimen ? static_cast<float>(mSpecimen->a) : 0.0f; }
float TSimulation::GetCellB() const { return mSpecimen ? static_cast<float>(mSpecimen->b) : 0.0f; }
float TSimulation::GetCellC() const { return mSpecimen ? static_cast<float>(mSpecimen->c) : 0.0f; }
float TSimulation::GetCellAlpha() const
{
    return mSpecimen ? TSimulationHelpers::SnapAngle(mSpecimen->alpha) : 0.0f;
}
float TSimulation::GetCellBeta() const
{
    return mSpecimen ? TSimulationHelpers::SnapAngle(mSpecimen->beta) : 0.0f;
}

namespace TSimulationHelpers {
// The crystal getters below read the source crystal, not the specimen's own cell, and give 0 when
// either is missing. Their angles are converted without the snapping that GetCellAlpha and
// GetCellBeta apply.
const TCrystal* Source(const TSpecimen* s) { return s ? s->sourceCrystal : nullptr; }
} // namespace TSimulationHelpers

float TSimulation::GetCrystalA() const
{
    const TCrystal* c = TSimulationHelpers::Source(mSpecimen);
    return c ? static_cast<float>(c->a) : 0.0f;
}
float TSimulation::GetCrystalB() const
{
    const TCrystal* c = TSimulationHelpers::Source(mSpecimen);
    return c ? static_cast<float>(c->b) : 0.0f;
}
float TSimulation::GetCrystalC() const
{
    const TCrystal* c = TSimulationHelpers::Source(mSpecimen);
    return c ? static_cast<float>(c->c) : 0.0f;
}
float TSimulation::GetCrystalAlpha() const
{
    const TCrystal* c = TSimulationHelpers::Source(mSpecimen);
    return c ? static_cast<float>(c->alpha * TSimulationHelpers::kDegrees) : 0.0f;
}
float TSimulation::GetCrystalBeta() const
{
    const TCrystal* c = TSimulationHelpers::Source(mSpecimen);
    return c ? static_cast<float>(c->beta * TSimulationHelpers::kDegrees) : 0.0f;
}
float TSimulation::GetCrystalGamma() const
{
    const TCrystal* c = TSimulationHelpers::Source(mSpecimen);
    return c ? static_cast<float>(c->gamma * TSimulationHelpers::kDegrees) : 0.0f;
}

bool TSimulation::CalculatePotentials(const TPotentialRunControl& control, TPotentialSink* sink, QString& error)
{
    // Bit and slices are dropped before anything can fail, so a failed run leaves no outdated
    // potentials marked as valid.
    mCalculationState = static_cast<std::int16_t>(mCalculationState & ~kStatePotentials);
    mPotentials = TPotentialResult{};
    TPotentialRequest request;
    // The trapezoid slices are sampled on their own count, so no plane is lost.
    const bool trapezoid = std::exchange(mTrapezoidVolume, false) && mCompleteCell;
    const int thicknessSlices = mThicknessSlices;
    if (trapezoid)
        mThicknessSlices = TrapezoidSliceCount(std::max(1, mThicknessSlices));
    const bool sampled = SamplePotentials(request, error);
    // SamplePotentials reads the slice count from the member, which is why the trapezoid count was
    // put there for the call. It is restored before the result is tested, so a failure does not
    // leave the changed count behind.
    mThicknessSlices = thicknessSlices;
    if (!sampled)
        return false;
    // The trapezoid request takes precedence and holds for one run, its flag having been reset
    // above. Pseudo3D needs a complete cell, a serial run and more depth samples than slices;
    // otherwise the request keeps its default method.
    if (trapezoid)
        request.method = TSliceMethod::kVolumeTrapezoid;
    else if (mCompleteCell && control.serial && request.depth > request.thicknessSlices)
        request.method = TSliceMethod::kPseudo3D;
    TPotentialResult result;
    // The specimen can be dereferenced because SamplePotentials has already refused a null one.
    if (!CalculateSlicePotentials(*mSpecimen, mMicroscope, request, control, result, error))
        return false;
    // Written before the result is stored, so a sink that fails leaves the simulation without
    // potentials.
    if (sink && !WritePotentialSlices(result, *sink, error))
        return false;
    // The calculation may settle on another number of slices, and later steps have to count what
    // was really made.
    if (mCompleteCell)
        mThicknessSlices = result.thicknessSlices;
    mPotentials = std::move(result);
    mCalculationState = static_cast<std::int16_t>(mCalculationState | kStateParameters | kStatePotentials);
    return true;
}

bool TSimulation::SamplePotentials(TPotentialRequest& request, QString& error)
{
    if (!mSpecimen) {
        error = QStringLiteral("The simulation has no specimen");
        return false;
    }
    // Starts again from the specimen's value, because ComputeSampling may adjust g and repeated
    // runs would otherwise build on the adjusted one.
    mGMax = mSpecimen->gMax;
    float g = mGMax;
    int w = 0, h = 0, d = 0;
    if (!ComputeSampling(*mSpecimen, g, w, h, d, error))
        return false;
    mGMax = g;
    mSamplingWidth = w;
    mSamplingHeight = h;
    // The depth is fitted to the slice count, so mThicknessSlices must be final before this call.
    mSamplingDepth = AdjustedVolumeDepth(d, mThicknessSlices);
    request = TPotentialRequest{};
    request.width = mSamplingWidth;
    request.height = mSamplingHeight;
    request.depth = mSamplingDepth;
    request.thicknessSlices = mThicknessSlices;
    return true;
}

bool TSimulation::CalculatePotentialList(std::vector<std::shared_ptr<const TArray>>& list,
                                         const TPotentialRunControl& control, QString& error)
{
    // CalculatePotentials discards the present potentials at once, so they and the state are saved
    // here and put back if it fails. On success the new ones stay in the simulation as well.
    TPotentialResult saved = mPotentials;
    const std::int16_t state = mCalculationState;
    if (!CalculatePotentials(control, nullptr, error)) {
        mPotentials = std::move(saved);
        mCalculationState = state;
        return false;
    }
    // Appended after what the list already holds; the slices are shared, not duplicated.
    list.insert(list.end(), mPotentials.slices.begin(), mPotentials.slices.end());
    return true;
}

bool TSimulation::CalculateExitWaveFunctions(bool verbose, QString& error)
{
    // The Alt start wave belongs to this run only.
    const QString startFile = std::exchange(mStartWaveFile, QString());
    // A 1 by 1 placeholder for ReadStartWave to fill. The file name has already been cleared, so
    // even a failed read does not carry it into the next run.
    TArray start(1, 1, TArray::kComplex);
    if (!startFile.isEmpty() && !ReadStartWave(startFile, start, error))
        return false;
    const bool before = mWritePrintout;
    // Holds for this run alone; the former setting returns whether or not the calculation
    // succeeds.
    mWritePrintout = verbose;
    const bool ok = startFile.isEmpty() ? ComputeExitWaves(error) : ComputeExitWavesFrom(std::move(start), error);
    mWritePrintout = before;
    return ok;
}

// The imaging mode (strong central beam or non-linear) is the simulation's own.
bool TSimulation::CalculateNonLinearImages(QString& error) { return CalculateImages(error); }

bool TSimulation::CalculateSTEMTiltSeries(QString& error)
{
    // The tilt series with STEM images at every tilt, on the tilt-series settings of the last 'tilt' set-up.
    if (!mVariantRun || !mVariantRun->tiltReady) {
        error = QStringLiteral("The tilt series has not been set up");
        return false;
    }
    mVariantRun->tilt.calculation = 5;
    return CalculateTiltSeries(*mVariantRun, error);
}

void TBeamAmplitudes::Clear()
{
    numReflections = 0;
    // The pointer is dropped without freeing, so the amplitudes must be released by whoever owns
    // them.
    amplitudes = nullptr;
    reflections.clear();
    thicknessAxis.reset();
}

// Unlike Clear, leaves the reflection count and the amplitudes pointer as they are.
void TBeamAmplitudes::Free()
{
    reflections.clear();
    thicknessAxis.reset();
}

// Copies the counts, the reflections and a separate thickness axis; the amplitudes pointer is not
// taken over, so two objects do not come to share one buffer through this call.
void TBeamAmplitudes::CopyFrom(const TBeamAmplitudes& o)
{
    numThicknesses = o.numThicknesses;
    numReflections = o.numReflections;
    value = o.value;
    reflections = o.reflections;
    // Makes the list as long as the count says: 5 reflections with 3 entries gain two of zeros,
    // surplus entries are cut, and a negative count gives an empty list.
    reflections.resize(std::max<int>(0, o.numReflections), {0, 0, 0, 0});
    thicknessAxis = o.thicknessAxis ? std::make_unique<TArray>(*o.thicknessAxis) : nullptr;
}
