// Working parameters of a simulation: output thicknesses snapped to whole
// slices, the output test of the multislice, and the beam tilt.
#include <cmath>

#include "core/Rounding.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"

namespace TSimulationParametersHelpers {

// Once the thicknesses have been snapped (or warned about) in this process,
// later calls neither snap nor warn until the dialogs reset the check.
bool gThicknessesChecked = false;

int WholeSlices(double value, double d)
{
    const int n = RoundToInt(value / d);
    return n == 0 ? 1 : n;
}

} // namespace TSimulationParametersHelpers

void TSimulation::ResetThicknessCheck()
{
    TSimulationParametersHelpers::gThicknessesChecked = false;
}

int TSimulation::SetOutputThicknessesSnapped(double start, double end, double step, double c)
{
    using namespace TSimulationParametersHelpers;
    const int perCell = mThicknessSlices;
    if (perCell > 1 && !gThicknessesChecked) {
        const double cell = c > 0 ? c : (mSpecimen ? mSpecimen->c : 0.0);
        const double d = cell / perCell;
        if (d > 0) {
            bool problem = false;
            const int n = WholeSlices(start, d);
            start = n * d;
            problem |= n % perCell != 0;
            if (step != 0) {
                const int ns = WholeSlices(step, d), ne = WholeSlices(end, d);
                step = ns * d;
                end = ne * d;
                problem |= ns % perCell != 0 || ne % perCell != 0;
                if (end == start)
                    step = 0;
            }
            if (problem && mRunControl.alert)
                mRunControl.alert(QStringLiteral("One of the output thicknesses fall on an incomplete unit cell"));
            if (step > 0)
                end = start + step * RoundToInt((end - start) / step);
            gThicknessesChecked = true;
        }
    }
    SetOutputThicknesses(start, end, step);
    return int(OutputThicknesses().size());
}

bool TSimulation::IsOutputThickness(float t)
{
    const float half = mSliceThickness / 2;
    if (mThicknessIncrement == 0.0f)
        return std::fabs(t - mThicknessEnd) < half;
    for (float c : OutputThicknesses()) {
        if (std::fabs(t - c) <= half) {
            if (c == mLastOutputThickness)
                return false;
            mLastOutputThickness = c;
            return true;
        }
    }
    return false;
}

void TSimulation::SetBeamTilt(float milliradians)
{
    if (!mSpecimen || !mMicroscope)
        return;
    const double theta = double(milliradians) * 0.001;
    const double phi = mLaueCircle[3] * 3.14159265358979323846 / 180.0;
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(mMicroscope->voltage, &lambda, &sigma);
    const double k = std::sin(theta) / double(lambda);
    const double gamma = double(mSpecimen->GetCellAngle()) * 3.14159265358979323846 / 180.0;
    mLaueCircle[0] = mSpecimen->a * k * std::cos(phi);
    mLaueCircle[1] = (k * std::sin(phi) + mLaueCircle[0] * mSpecimen->aStar * std::cos(gamma)) / mSpecimen->bStar;
    mLaueCircle[2] = theta;
}

void TSimulation::SetBeamTiltAzimuth(float degrees)
{
    mLaueCircle[3] = degrees;
    SetBeamTilt(float(mLaueCircle[2] * 1000.0));
}

void TSimulation::RefreshParameters()
{
    if (mDocument) {
        if (mSpecimen && mDocument->Specimen())
            mSpecimen = mDocument->Specimen();
        if (mMicroscope && mDocument->Microscope())
            mMicroscope = mDocument->Microscope();
    }
    TakeSpecimenValues();
}
