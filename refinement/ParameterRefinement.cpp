/*
 * Fits chosen parameters of a simulation to an experimental image by random trial steps.
 * ApplyStartValues puts the start values into the simulation and its microscope. Then
 * PerturbParameter changes one parameter in place, and TestTrial calculates the image, brings it
 * to the experimental sampling, rates it with Merit and accepts or rejects it against
 * mLastAcceptedFit. Neither of the two undoes a rejected step: the caller has to put the old state
 * back, and ReadBackParameter then brings a slot's stored values into line with it. mParameters
 * and the microscope hold some values in different scales, so each path between them must convert
 * by the same factors.
 */
#include "refinement/ParameterRefinement.h"

#include <QFileInfo>
#include <cmath>
#include <limits>

#include "analysis/comparison/ComparisonMeasures.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/comparison/SimulationComparison.h"
#include "core/Rounding.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "image/TImage.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/refinement/TRefinementSimulation.h"

// Limits are in the scale of TRefinementParameter::value, not that of the microscope: a limit of
// 100 for kRefineCs is 1e9 in cs3, and 10 for kRefineDivergence is 0.01 in divergence.
// MakeRefinementParameter finds a row by its code, not by its position.
const TRefinableParameterInfo kRefinableParameters[kRefinableParameterCount] = {
    {kRefineThickness, 0.0f, 1000.0f},        {kRefineFocus, -100000.0f, 100000.0f},
    {kRefineCs, 0.0f, 100.0f},                {kRefineFocusSpread, 0.0f, 1000.0f},
    {kRefineDivergence, 0.0f, 10.0f},         {kRefineCrystalTilt, 0.0f, 10000.0f},
    {kRefineAstigmatism, 0.0f, 100000.0f},    {kRefine3FoldAstigmatism, 0.0f, 100000.0f},
};

namespace parameter_refinement {

constexpr double kPi = 3.14159265358979323846;

// Laue-circle centre (h', k') -> Cartesian (gx, gy) in 1/A; a along x.
void LaueToCartesian(double h, double k, const TCellGeometry& cell, double* gx, double* gy)
{
    *gx = h / cell.a;
    *gy = k * cell.bStar - h * cell.aStar * cell.cosGamma;
}

// Inverse of LaueToCartesian. h must be computed first because k contains its share along y;
// cell.bStar must not be zero.
void CartesianToLaue(double gx, double gy, const TCellGeometry& cell, double* h, double* k)
{
    *h = gx * cell.a;
    *k = (*h * cell.aStar * cell.cosGamma + gy) / cell.bStar;
}

// Degrees of the vector (x, y), as the run measures astigmatism angles.
float AngleOf(double x, double y)
{
    double angle = 0;
    if (x != 0.0)
        angle = std::atan(y / x);
    else if (y != 0.0)
        angle = kPi / 2;
    // atan covers only -90 to 90 degrees, so the left half plane is turned by half a circle. The
    // result runs from -90 to below 270, not -180 to 180: (-1, -1) gives 45 + 180 = 225.
    if (x < 0.0)
        angle += kPi;
    return float(angle * 180.0 / kPi);
}

} // namespace parameter_refinement

using namespace parameter_refinement;

// The centre lies at distance sin(tilt) / wavelength in the direction of the azimuth. With 10
// mrad, azimuth 0, a wavelength of 0.02 A and a = 4 A, the distance is about 0.5 1/A and h about
// 2. The wavelength must not be zero, which is what Wavelength() gives without a microscope.
void LaueCircleFromTilt(float tiltMrad, float azimuthDeg, float wavelength, const TCellGeometry& cell, double* h,
                        double* k)
{
    const double s = std::sin(double(tiltMrad) * 0.001) / double(wavelength);
    const double phi = double(azimuthDeg) * kPi / 180.0;
    CartesianToLaue(s * std::cos(phi), s * std::sin(phi), cell, h, k);
}

// Tilt in mrad, the inverse of LaueCircleFromTilt for the magnitude alone; it is never negative,
// and the direction comes from AzimuthFromLaueCircle.
double TiltFromLaueCircle(double h, double k, float wavelength, const TCellGeometry& cell)
{
    double gx = 0, gy = 0;
    LaueToCartesian(h, k, cell, &gx, &gy);
    const double x = double(wavelength) * std::sqrt(gx * gx + gy * gy);
    // Written as a negation so that a NaN product is caught too. Above 1 the arcsine has no value,
    // and callers must test for the NaN.
    if (!(x <= 1.0))
        return std::numeric_limits<double>::quiet_NaN();
    return 1000.0 * std::asin(x);
}

// Degrees from -180 to 180, a different range from AngleOf. The centre at the origin has no
// direction and gives 0.
double AzimuthFromLaueCircle(double h, double k, const TCellGeometry& cell)
{
    double gx = 0, gy = 0;
    LaueToCartesian(h, k, cell, &gx, &gy);
    return gx == 0.0 && gy == 0.0 ? 0.0 : std::atan2(gy, gx) * 180.0 / kPi;
}

// A code not in the table leaves the limits at their defaults. The start value is not checked
// against the limits here. value2 begins as the angle, but for the crystal tilt ApplyStartValues
// replaces it with an index.
TRefinementParameter MakeRefinementParameter(std::uint32_t code, float startValue, float startAngle, float maxChange)
{
    TRefinementParameter p;
    p.code = code;
    for (const TRefinableParameterInfo& info : kRefinableParameters)
        if (info.code == code) {
            p.minValue = info.minValue;
            p.maxValue = info.maxValue;
        }
    p.startValue = startValue;
    p.startAngle = startAngle;
    p.maxChange = maxChange;
    p.value = startValue;
    p.value2 = startAngle;
    return p;
}

// The generator is seeded from the random device, so two runs from the same start take different
// steps.
ParameterRefinement::ParameterRefinement(const TSimulation& source)
    : mComparisonRegion(ComparisonSettings().region), mRandom(std::random_device{}()),
      fCell(std::make_unique<TCellGeometry>())
{
    mSimulation = std::make_unique<TRefinementSimulation>(source);
    // mSpecimen and mMicroscope come from the refinement's own simulation, not from source; what
    // is written through mMicroscope is therefore seen by the next image calculation.
    mSpecimen = &mSimulation->Specimen();
    mMicroscope = mSimulation->mMicroscope;
    if (mSpecimen) {
        CrystalCellGeometry(*mSpecimen, *fCell);
        mSpecimenThickness = float(mSpecimen->thicknessStart);
    }
    if (source.mDocument)
        mDocument = std::make_unique<TSimulationDocument>(*source.mDocument);
    const QString path = source.mDocumentPath;
    mFolder = path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
    // The base name comes first, then the file name without its last suffix ("run.v2.sim" gives
    // "run.v2"), and a fixed name when there is no path either.
    mSimulationName = !source.mBaseName.isEmpty() ? source.mBaseName
                      : path.isEmpty()            ? QStringLiteral("Simulation")
                                                  : QFileInfo(path).completeBaseName();
}

ParameterRefinement::~ParameterRefinement() = default;

const TCellGeometry& ParameterRefinement::Cell() const { return *fCell; }

// Worked out from the voltage at each call, so it follows a changed voltage. Zero means there is
// no microscope, and callers that divide by it must rule that out.
float ParameterRefinement::Wavelength() const
{
    if (!mMicroscope)
        return 0.0f;
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(mMicroscope->voltage, &lambda, &sigma);
    return lambda;
}

// Needs a microscope for all but the thickness, and a specimen for the crystal tilt. startValue
// and startAngle are only read, so a second call gives the same state again.
void ParameterRefinement::ApplyStartValues()
{
    TRefinementSimulation& sim = *mSimulation;
    for (int i = 0; i < mNumParameters; ++i) {
        TRefinementParameter& p = mParameters[i];
        p.value = p.startValue;
        p.value2 = p.startAngle;
        switch (p.code) {
        case kRefineThickness: sim.mThickness = p.startValue; break;
        case kRefineFocus:
            // The focus is held in two places. PerturbParameter and ReadBackParameter read
            // sim.mFocus, so both must change together.
            mMicroscope->focus = p.startValue;
            sim.mFocus = p.startValue;
            break;
        // 1e7 here and 1e-7 in ReadBackParameter and PerturbParameter belong together: a value of
        // 1.2 is stored as 1.2e7.
        case kRefineCs: mMicroscope->cs3 = p.startValue * 1e7f; break;
        case kRefineFocusSpread: mMicroscope->focusSpread = p.startValue; break;
        case kRefineDivergence: mMicroscope->divergence = p.startValue * 0.001f; break;
        case kRefineAstigmatism:
            mMicroscope->astigmatism2FoldMagnitude = p.startValue;
            mMicroscope->astigmatism2FoldAngle = p.startAngle;
            break;
        case kRefine3FoldAstigmatism:
            mMicroscope->astigmatism3FoldMagnitude = p.startValue;
            mMicroscope->astigmatism3FoldAngle = p.startAngle;
            break;
        case kRefineCrystalTilt: {
            double h = 0, k = 0;
            LaueCircleFromTilt(p.startValue, p.startAngle, Wavelength(), *fCell, &h, &k);
            sim.mLaueCircle[0] = h;
            sim.mLaueCircle[1] = k;
            // Entries 2 and 3 are taken from the specimen; the trial steps move only entries 0 and
            // 1.
            sim.mLaueCircle[2] = mSpecimen->laueCircleTilt;
            sim.mLaueCircle[3] = mSpecimen->laueCircleAngle;
            sim.SetPropagatorPending();
            // From here on value2 and value3 hold the indices h and k, not the azimuth. The angle
            // the user gave stays in startAngle.
            p.value2 = float(h);
            p.value3 = float(k);
            break;
        }
        default: break;
        }
    }
}

// The opposite direction to ApplyStartValues: the simulation's state is copied into the slot with
// the inverse factors. A slot out of range is ignored. For the crystal tilt the magnitude is
// derived again from h and k, and is NaN if they allow no tilt.
void ParameterRefinement::ReadBackParameter(int slot)
{
    if (slot < 0 || slot >= mNumParameters)
        return;
    TRefinementParameter& p = mParameters[slot];
    const TRefinementSimulation& sim = *mSimulation;
    switch (p.code) {
    case kRefineThickness: p.value = sim.mThickness; break;
    case kRefineFocus: p.value = sim.mFocus; break;
    case kRefineCs: p.value = mMicroscope->cs3 * 1e-7f; break;
    case kRefineFocusSpread: p.value = mMicroscope->focusSpread; break;
    case kRefineDivergence: p.value = mMicroscope->divergence * 1000.0f; break;
    case kRefineAstigmatism:
        p.value = mMicroscope->astigmatism2FoldMagnitude;
        p.value2 = mMicroscope->astigmatism2FoldAngle;
        break;
    case kRefine3FoldAstigmatism:
        p.value = mMicroscope->astigmatism3FoldMagnitude;
        p.value2 = mMicroscope->astigmatism3FoldAngle;
        break;
    case kRefineCrystalTilt:
        p.value2 = float(sim.mLaueCircle[0]);
        p.value3 = float(sim.mLaueCircle[1]);
        p.value = float(TiltFromLaueCircle(sim.mLaueCircle[0], sim.mLaueCircle[1], Wavelength(), *fCell));
        break;
    default: break;
    }
}

// Returns the slot drawn, or -1 when nothing was changed and no new image is needed. The new value
// is already in the simulation on return, so the old state must be saved before the call if it may
// be wanted back.
int ParameterRefinement::PerturbParameter()
{
    if (mNumParameters <= 0)
        return -1;
    int i = int(Random01() * mNumParameters);
    // Guards against a draw of exactly 1.0: with 3 parameters that would give index 3, one past
    // the last.
    if (i >= mNumParameters)
        i = mNumParameters - 1;
    TRefinementParameter& p = mParameters[i];
    TRefinementSimulation& sim = *mSimulation;
    // Even spread over -range to +range: a draw of 0.25 gives minus half the range.
    const auto symmetric = [&](float range) { return float(double(range) * (2.0 * Random01() - 1.0)); };
    switch (p.code) {
    case kRefineFocus:
    case kRefineFocusSpread:
    case kRefineCs:
    case kRefineDivergence: {
        float target = 0;
        if (p.code == kRefineFocus)
            target = sim.mFocus;
        else if (p.code == kRefineFocusSpread)
            target = mMicroscope->focusSpread;
        else if (p.code == kRefineCs)
            target = mMicroscope->cs3 * 1e-7f;
        else
            target = mMicroscope->divergence * 1000.0f;
        // The step starts from the present value, so these parameters can wander further than
        // maxChange from their start value.
        const float delta = symmetric(p.maxChange);
        float value = target + delta;
        // A step that leaves the limits is taken back, not clipped, and the trial repeats the
        // present value: a focus spread of 5 with a step of -8 gives -3, below 0, and ends at 5
        // again.
        if (value < p.minValue)
            value -= delta;
        if (value > p.maxValue)
            value -= delta;
        p.value = value;
        if (p.code == kRefineFocus) {
            mMicroscope->focus = value;
            sim.mFocus = value;
        } else if (p.code == kRefineFocusSpread) {
            mMicroscope->focusSpread = value;
        } else if (p.code == kRefineCs) {
            mMicroscope->cs3 = value * 1e7f;
        } else {
            mMicroscope->divergence = value * 0.001f;
        }
        break;
    }
    case kRefineThickness: {
        // For the thickness maxChange counts slices. A step that rounds to none would only repeat
        // a thickness, so it ends here.
        const int n = RoundToInt(double(symmetric(p.maxChange)));
        if (n == 0)
            return -1;
        // Trials lie within the step's window of slices around the start
        // value the user gave (not the structure file's own thickness).
        const float slice = sim.mSliceThickness;
        const float delta = float(n) * slice;
        float thickness = p.startValue + delta;
        // Zero counts as too thin as well, and one slice is the least: start 4, slice 2 and n = -3
        // give -2, which becomes 2. Above the maximum the start value is used.
        if (!(thickness > p.minValue))
            thickness = slice;
        if (thickness > p.maxValue)
            thickness -= delta;
        p.value = thickness;
        sim.mThickness = thickness;
        sim.SetPropagatorPending();
        break;
    }
    case kRefineAstigmatism:
    case kRefine3FoldAstigmatism: {
        const bool two = p.code == kRefineAstigmatism;
        const double a = two ? mMicroscope->astigmatism2FoldMagnitude : mMicroscope->astigmatism3FoldMagnitude;
        const double alpha = (two ? mMicroscope->astigmatism2FoldAngle : mMicroscope->astigmatism3FoldAngle) * kPi / 180.0;
        // Magnitude and angle are treated as a vector, and a step of random length and direction
        // is added. Magnitude 10 at 0 degrees with a step of 5 at 90 degrees gives about 11.2 at
        // 26.6 degrees.
        const double r = double(p.maxChange) * Random01();
        const double psi = 2.0 * kPi * Random01();
        double x = a * std::cos(alpha) + r * std::cos(psi);
        double y = a * std::sin(alpha) + r * std::sin(psi);
        if (std::hypot(x, y) > p.maxValue) {
            // The step is already contained in x and y, so taking it off twice makes it point the
            // opposite way.
            x -= 2.0 * r * std::cos(psi);
            y -= 2.0 * r * std::sin(psi);
        }
        const float magnitude = float(std::hypot(x, y));
        const float angle = AngleOf(x, y);
        if (two) {
            mMicroscope->astigmatism2FoldMagnitude = magnitude;
            mMicroscope->astigmatism2FoldAngle = angle;
        } else {
            mMicroscope->astigmatism3FoldMagnitude = magnitude;
            mMicroscope->astigmatism3FoldAngle = angle;
        }
        p.value = magnitude;
        p.value2 = angle;
        break;
    }
    case kRefineCrystalTilt: {
        const float lambda = Wavelength();
        double gx = 0, gy = 0;
        // The step is made in Cartesian coordinates so that its length does not depend on
        // direction or cell shape; equal steps in h and k would differ in tilt.
        LaueToCartesian(sim.mLaueCircle[0], sim.mLaueCircle[1], *fCell, &gx, &gy);
        // maxChange is in mrad, turned into 1/A for small angles: 2 mrad at 0.02 A is 0.1 1/A.
        const double r = double(p.maxChange) * Random01() * 0.001 / lambda;
        const double psi = 2.0 * kPi * Random01();
        double h = 0, k = 0;
        CartesianToLaue(gx + r * std::cos(psi), gy + r * std::sin(psi), *fCell, &h, &k);
        // Tested before anything is stored, so the return of -1 leaves slot and simulation as they
        // were.
        const double tilt = TiltFromLaueCircle(h, k, lambda, *fCell);
        if (!std::isfinite(tilt))
            return -1;  // beyond the Ewald sphere: no such tilt
        p.value = float(tilt);
        p.value2 = float(h);
        p.value3 = float(k);
        sim.mLaueCircle[0] = h;
        sim.mLaueCircle[1] = k;
        sim.SetPropagatorPending();
        break;
    }
    default: break;
    }
    return i;
}

namespace parameter_refinement_trial {

// Whether the calculated image is already at the experimental sampling and
// size, so a trial can be rated on it without a resampled copy. The rounding
// is the one the sampling adjustment uses to choose the new size.
bool AlreadySampled(const TImage& calculated, float sampling, const TImage* experimental)
{
    if (!calculated.HasPixels())
        return false;
    const int w = calculated.Width(), h = calculated.Height();
    // A sampling of zero or less sets no condition. An image one row high is judged by its width
    // alone. A physical width of 51.2 at a sampling of 0.1 asks for 512 pixels.
    if (sampling > 0.0f && (RoundFloatToInt(calculated.PhysicalWidth() / sampling) != w ||
                            (h >= 2 && RoundFloatToInt(calculated.PhysicalHeight() / sampling) != h)))
        return false;
    return !experimental || !experimental->HasPixels() || (experimental->Width() == w && experimental->Height() == h);
}

} // namespace parameter_refinement_trial

// Works on a copy, so the calculated image keeps its own grid for the next trial. Null when there
// are no pixels or an adjustment fails.
std::unique_ptr<TImage> ParameterRefinement::ResampledTrialImage(const TImage& calculated, QString* why) const
{
    auto trial = std::make_unique<TImage>(calculated);
    if (!trial->HasPixels())
        return nullptr;
    if (mExperimentalSampling > 0.0f && !trial->AdjustSampling(mExperimentalSampling, why))
        return nullptr;
    // Rounding of a / sampling may leave one pixel more or less than the
    // experimental copy; the measures need equal sizes.
    if (mExperimentalImage && mExperimentalImage->HasPixels() &&
        (trial->Width() != mExperimentalImage->Width() || trial->Height() != mExperimentalImage->Height())) {
        // AdjustImageSize needs a string to write to, while why may be null.
        QString error;
        if (!AdjustImageSize(trial, mExperimentalImage->Width(), mExperimentalImage->Height(), error)) {
            if (why)
                *why = error;
            return nullptr;
        }
    }
    return trial;
}

// The image returned stays owned by fTrial and is valid only until the next call, which overwrites
// or replaces it. Null when the resampling failed.
TImage* ParameterRefinement::ResampleTrial(const TImage& calculated)
{
    // The kept image takes the new pixels where it was made from an image of
    // this grid and the resampling gives the experimental copy's size; other
    // cases (the first trial, a size the rounding leaves one pixel off) make it
    // anew the long way.
    const bool kept = fTrial && fTrial->HasPixels() && fResampleWork && mExperimentalSampling > 0.0f &&
                      calculated.HasPixels() && fTrial->PhysicalWidth() == calculated.PhysicalWidth() &&
                      fTrial->PhysicalHeight() == calculated.PhysicalHeight() &&
                      fTrial->CellAngle() == calculated.CellAngle() &&
                      fTrial->IsComplex() == calculated.IsComplex() &&
                      RoundFloatToInt(calculated.PhysicalWidth() / mExperimentalSampling) == fTrial->Width() &&
                      (calculated.Height() < 2 ? fTrial->Height() == 1
                                               : RoundFloatToInt(calculated.PhysicalHeight() / mExperimentalSampling) ==
                                                     fTrial->Height()) &&
                      (calculated.Width() != fTrial->Width() || calculated.Height() != fTrial->Height());
    if (kept && ResampledPixels(calculated, mExperimentalSampling, *fTrial->GetArray(), *fResampleWork))
        return fTrial.get();
    fTrial = ResampledTrialImage(calculated);
    // The new image has not been copied to the accepted one yet, so TestTrial must assign it in
    // full once before it may swap pixels.
    fAcceptedCopyOfTrial = nullptr;
    if (!fResampleWork)
        fResampleWork = std::make_unique<TResampleWork>();
    return fTrial.get();
}

// Smaller is better for each measure: a correlation of 0.95 becomes 0.05. NaN stands for a failed
// transform or an unknown comparison type, and TestTrial rejects it.
float ParameterRefinement::Merit(const TImage& reference, const TImage* sigma, TImage& trial)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    switch (mComparisonType) {
    case kParameterFitXCF:
        return 1.0f - StatisticalCrossCorrelation(reference, trial, &mComparisonRegion, kSplitRealImaginary);
    case kParameterFitChiSquare:
        return ChiSquareInRect(reference, trial, sigma, &mComparisonRegion, mNumParameters, kSplitRealImaginary);
    case kParameterFitFourierXCF: {
        const std::unique_ptr<TImage> t = simulation_comparison::MeanFreeTransform(trial);
        if (!t)
            return kNaN;
        // The shift goes in from the last rating, and what the call leaves there is kept for the
        // next one, whether or not the trial is accepted.
        int sx = mShiftX, sy = mShiftY;
        const float c = FourierCrossCorrelation(reference, *t, &sx, &sy, false, true);
        mShiftX = sx;
        mShiftY = sy;
        return 1.0f - c;
    }
    default: return kNaN;
    }
}

// True when the trial was accepted; only then do the accepted image and the fit values move on. On
// false the accepted image is untouched. mLastAcceptedFit must be set beforehand: infinity lets
// any finite first trial pass, NaN lets none pass.
bool ParameterRefinement::TestTrial(const TImage& reference, const TImage* sigma, TImage& calculated,
                                    TImage& accepted)
{
    QString error;
    // Rated on the calculated image itself where its sampling is already the
    // experimental one: no copy per trial. Only then can its statistics reach
    // the accepted image; a resampled trial has its own.
    const bool direct =
        parameter_refinement_trial::AlreadySampled(calculated, mExperimentalSampling, mExperimentalImage.get());
    // A trial to resample has its pixels written into the resampling's copy
    // too as they are made, sparing the resampling that pass.
    float* copy = !direct && fResampleWork && mSimulation->FormsImageDirectly(calculated) && calculated.HasPixels()
                      ? fResampleWork->SourceCopy(calculated.Width(), calculated.Height())
                      : nullptr;
    // The stop is looked at after the calculation, so an image finished during a stop request is
    // dropped unrated.
    if (!mSimulation->CalculateImage(calculated, error, direct, copy) || mStopRequested.load()) {
        mTrialFit = mLastAcceptedFit;
        return false;
    }
    if (copy)
        fResampleWork->realHolds = calculated.GetData();
    TImage* trial = direct ? &calculated : ResampleTrial(calculated);
    // The mark holds for this one resampling. The next calculation may put other pixels at the
    // same address, which the copy would not match.
    if (fResampleWork)
        fResampleWork->realHolds = nullptr;
    const float m = trial ? Merit(reference, sigma, *trial) : std::numeric_limits<float>::quiet_NaN();
    mTrialFit = m;
    const double delta = double(m) - double(mLastAcceptedFit);
    bool accept = false;
    // A better fit is accepted at once, a worse one with probability exp(-delta / temperature):
    // from 0.20 to 0.22 at a temperature of 0.02 that is exp(-1), about 0.37. At temperature 0 no
    // worse fit passes.
    if (std::isfinite(m)) {
        accept = delta < 0.0;
        if (!accept && temperature > 0.0f)
            accept = float(Random01()) < float(std::exp(-delta / double(temperature)));
        // An equal fit passes even at temperature 0, where no draw is made.
        if (!accept && delta == 0.0)
            accept = true;
    }
    if (!accept) {
        mTrialFit = mLastAcceptedFit;
        return false;
    }
    // Swapping arrays saves a copy but moves pixels only. It is therefore allowed only when
    // accepted was once assigned from this same fTrial and still has its size and type, and when
    // it has no display array that would keep the old picture.
    const bool exchange = trial == fTrial.get() && fAcceptedCopyOfTrial == &accepted && accepted.HasPixels() &&
                          accepted.Width() == trial->Width() && accepted.Height() == trial->Height() &&
                          accepted.IsComplex() == trial->IsComplex() && !accepted.GetDisplayArray();
    if (exchange) {
        // The kept image takes the old pixels, which the next trial overwrites.
        accepted.GetArray()->Swap(*trial->GetArray());
        accepted.SetModified(true);
    } else {
        accepted = *trial;
        // After a trial rated directly, accepted carries the properties of the calculated image,
        // so the link is cleared and the next resampled trial is assigned in full.
        fAcceptedCopyOfTrial = trial == fTrial.get() ? &accepted : nullptr;
    }
    mLastAcceptedFit = m;
    mCurrentFit = m;
    return true;
}
