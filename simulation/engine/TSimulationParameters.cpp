// Working parameters of a simulation: output thicknesses snapped to whole
// slices, the output test of the multislice, and the beam tilt.
#include <cmath>

#include "core/Rounding.h"
#include "crystal/model/TCrystal.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"

namespace TSimulationParametersHelpers {

// Once the thicknesses have been snapped (or warned about) in this process,
// later calls neither snap nor warn until the dialogs reset the check.
bool gThicknessesChecked = false;

// The three lengths are tied together by the space group in StoreCellField; the three angles are
// stored one by one.
enum class TCellField { kA, kB, kC, kAlpha, kBeta, kGamma };

// The lengths a space group ties together: a = b for tetragonal, trigonal and
// hexagonal groups, a = b = c for cubic ones and rhombohedral axes.
void StoreCellField(TCrystal& crystal, TCellField field, double value)
{
    const int group = crystal.spaceGroup;
    // Tested before ab, since each group that ties all three lengths also passes ab's test. Group
    // 225 sets a, b and c together; group 166 does so only with a nonzero setting, and otherwise
    // ties just a and b.
    const bool all = group >= 195 || (group >= 143 && group <= 167 && crystal.spaceGroupSetting != 0);
    const bool ab = group >= 75;
    constexpr double kDegree = 3.14159265358979323846 / 180.0;
    switch (field) {
    case TCellField::kA:
    case TCellField::kB:
        if (all)
            crystal.a = crystal.b = crystal.c = value;
        else if (ab)
            crystal.a = crystal.b = value;
        else
            (field == TCellField::kA ? crystal.a : crystal.b) = value;
        break;
    case TCellField::kC:
        if (all)
            crystal.a = crystal.b = crystal.c = value;
        else
            crystal.c = value;
        break;
    case TCellField::kAlpha:
        // Angles arrive in degrees and the crystal keeps radians: 90 is stored as about 1.5708.
        crystal.alpha = value * kDegree;
        break;
    case TCellField::kBeta:
        crystal.beta = value * kDegree;
        break;
    case TCellField::kGamma:
        crystal.gamma = value * kDegree;
        break;
    }
}

int WholeSlices(double value, double d)
{
    // A value that rounds to no slice counts as one, so a start or step does not vanish: 0.3 A
    // with 2 A slices gives 1.
    const int n = RoundToInt(value / d);
    return n == 0 ? 1 : n;
}

} // namespace TSimulationParametersHelpers

void TSimulation::ResetThicknessCheck()
{
    // The flag belongs to the process, not to one simulation, so this reopens the check for all of
    // them.
    TSimulationParametersHelpers::gThicknessesChecked = false;
}

bool TSimulation::ThicknessesChecked()
{
    return TSimulationParametersHelpers::gThicknessesChecked;
}

void TSimulation::SetThicknessesChecked()
{
    TSimulationParametersHelpers::gThicknessesChecked = true;
}

// Moves start, end and step to whole slices, warns about incomplete cells, and returns how many
// thicknesses result. With one slice per cell, or once the check is done, the values pass through
// as given.
int TSimulation::SetOutputThicknessesSnapped(double start, double end, double step, double c)
{
    using namespace TSimulationParametersHelpers;
    const int perCell = mThicknessSlices;
    if (perCell > 1 && !gThicknessesChecked) {
        // A c passed by the caller wins over the specimen's. If neither is there, d is 0 and the
        // flag stays unset, so a later call can still snap.
        const double cell = c > 0 ? c : (mSpecimen ? mSpecimen->c : 0.0);
        const double d = cell / perCell;
        if (d > 0) {
            bool problem = false;
            const int n = WholeSlices(start, d);
            start = n * d;
            // With a 4 A cell of 4 slices, d is 1 A: a start of 5.2 A becomes slice 5, or 5 A, and
            // 5 % 4 = 1 raises the note.
            problem |= n % perCell != 0;
            if (step != 0) {
                const int ns = WholeSlices(step, d), ne = WholeSlices(end, d);
                step = ns * d;
                end = ne * d;
                problem |= ns % perCell != 0 || ne % perCell != 0;
                // An exact comparison works here, as equal slice counts times the same d give
                // equal doubles. A range of no length then becomes a single output.
                if (end == start)
                    step = 0;
            }
            if (problem)
                ShowNote(QStringLiteral("One of the output thicknesses fall on an incomplete unit cell"));
            // Puts the end on the step grid: from 4 to 11 A in steps of 4 A, 7 / 4 rounds to 2
            // steps and the end moves to 12 A.
            if (step > 0)
                end = start + step * RoundToInt((end - start) / step);
            gThicknessesChecked = true;
        }
    }
    SetOutputThicknesses(start, end, step);
    return int(OutputThicknesses().size());
}

int TSimulation::GetNumberOfOutputSlices()
{
    // The limit is tested on the double before rounding, since a huge or infinite quotient does
    // not fit an int. A slice thickness that is not positive gives 0 slices.
    const double slices = mSliceThickness > 0.0f ? double(mThicknessEnd) / double(mSliceThickness) : 0.0;
    // A result file holds at most kMaxResultSlices slices: the count stops there.
    mNumOutputSlices = std::isfinite(slices) && slices < double(kMaxResultSlices) ? RoundToInt(slices)
                                                                                   : kMaxResultSlices;
    const int perCell = mThicknessSlices;
    if (perCell > 1 && mNumOutputSlices % perCell != 0 && !TSimulationParametersHelpers::gThicknessesChecked) {
        // Shares the flag with the snapping, so a warning here also stops later calls of
        // SetOutputThicknessesSnapped from snapping.
        TSimulationParametersHelpers::gThicknessesChecked = true;
        ShowNote(QString::asprintf("Output thicknesses fall on an incomplete unit cell. Repeat in Z-Direction = %.2f",
                                   mSpecimen ? mSpecimen->c : 0.0));
    }
    return mNumOutputSlices;
}

// Not a plain query: in a series it remembers the thickness it matched and answers true once for
// it. With 2 A slices and an output at 10 A, t = 9 matches and returns true, and t = 11 matches
// too but returns false. A single output uses a strict comparison, so neither 9 nor 11 matches.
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

// Turns a tilt angle into the indices that MultisliceSetup passes on. mLaueCircle holds these two
// indices, then the tilt in radians and the azimuth in degrees. Without a specimen or microscope
// nothing is stored, not even the angle.
void TSimulation::SetBeamTilt(float milliradians)
{
    if (!mSpecimen || !mMicroscope)
        return;
    const double theta = double(milliradians) * 0.001;
    const double phi = mLaueCircle[3] * 3.14159265358979323846 / 180.0;
    float lambda = 0, sigma = 0;
    ElectronWavelengthAndSigma(mMicroscope->voltage, &lambda, &sigma);
    // The length of the tilt in reciprocal space. At lambda 0.02, 10 mrad gives about 0.5; with a
    // = 4 and azimuth 0 the first index is then about 2.
    const double k = std::sin(theta) / double(lambda);
    const double gamma = double(mSpecimen->GetCellAngle()) * 3.14159265358979323846 / 180.0;
    mLaueCircle[0] = mSpecimen->a * k * std::cos(phi);
    // Uses the first index just computed, so the order matters. In a cell with a 90 degree angle
    // the cosine term drops out.
    mLaueCircle[1] = (k * std::sin(phi) + mLaueCircle[0] * mSpecimen->aStar * std::cos(gamma)) / mSpecimen->bStar;
    mLaueCircle[2] = theta;
}

void TSimulation::SetBeamTiltAzimuth(float degrees)
{
    // Stored first, because SetBeamTilt reads the azimuth from here. The kept tilt goes back from
    // radians to milliradians: 0.01 becomes 10.
    mLaueCircle[3] = degrees;
    SetBeamTilt(float(mLaueCircle[2] * 1000.0));
}

void TSimulation::RefreshParameters()
{
    if (mDocument) {
        // Pointers are exchanged only when both sides are set: a document without a specimen does
        // not take away the current one, and a simulation without one does not gain it.
        if (mSpecimen && mDocument->Specimen())
            mSpecimen = mDocument->Specimen();
        if (mMicroscope && mDocument->Microscope())
            mMicroscope = mDocument->Microscope();
    }
    TakeSpecimenValues();
    // The exit-wave display starts again without a band limit, at this g-max.
    ResetExitWaveOutputSettings(mGMax);
}

namespace {

// Shared path of the six cell setters: change the source crystal, rebuild it, hand it to the
// specimen, then bring the simulation up to date. Without a specimen or source crystal the edit is
// dropped.
void EditCell(TSimulation& sim, TSimulationParametersHelpers::TCellField field, float value)
{
    using TSimulationParametersHelpers::TCellField;
    TSpecimen* specimen = sim.mSpecimen;
    if (!specimen || !specimen->sourceCrystal)
        return;
    TCrystal& crystal = *specimen->sourceCrystal;
    TSimulationParametersHelpers::StoreCellField(crystal, field, double(value));
    crystal.Rebuild();
    crystal.structureChanged = false;
    const bool length = field == TCellField::kA || field == TCellField::kB || field == TCellField::kC;
    // Angle edits, and lengths outside the open range from 0 to 100000, leave the box and
    // thicknesses alone.
    const bool boxed = length && value > 0.0f && value < 100000.0f && specimen->bounded;
    if (boxed) {
        // A bounded specimen's box is cut around the edited cell's extent
        // along the zone...
        double x = 0.0, y = 0.0, z = 0.0;
        specimen->GetBoundingBox(specimen->zoneAxis, x, y, z, false);
        specimen->a = x;
        specimen->b = y;
        specimen->c = z;
    }
    specimen->SetCrystal(&crystal);
    if (boxed) {
        // ...and is simulated one box thick.
        specimen->thicknessStart = specimen->thicknessEnd = specimen->c;
        specimen->thicknessIncrement = 0.0;
    }
    sim.RefreshParameters();
    // Set last, once the new values are in place: results computed for the former cell no longer
    // fit.
    sim.SetCalculationState(kStateParameters);
}

} // namespace

void TSimulation::SetZoneAxis(const double zone[4])
{
    // Without a specimen there is no cell to rebuild, so the new zone is dropped, not kept for
    // later.
    if (!mSpecimen)
        return;
    SetZoneAxisAndRebuild(*mSpecimen, TVector{zone[0], zone[1], zone[2], zone[3]});
    TakeSpecimenValues();
    SetCalculationState(kStateParameters);
}

void TSimulation::SetCellA(float length) { EditCell(*this, TSimulationParametersHelpers::TCellField::kA, length); }
void TSimulation::SetCellB(float length) { EditCell(*this, TSimulationParametersHelpers::TCellField::kB, length); }
void TSimulation::SetCellC(float length) { EditCell(*this, TSimulationParametersHelpers::TCellField::kC, length); }
void TSimulation::SetCellAlpha(float degrees)
{
    EditCell(*this, TSimulationParametersHelpers::TCellField::kAlpha, degrees);
}
void TSimulation::SetCellBeta(float degrees)
{
    EditCell(*this, TSimulationParametersHelpers::TCellField::kBeta, degrees);
}
void TSimulation::SetCellGamma(float degrees)
{
    EditCell(*this, TSimulationParametersHelpers::TCellField::kGamma, degrees);
}
