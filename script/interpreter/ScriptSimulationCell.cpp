// Simulation members of the cell: the specimen cell and the crystal's unit
// cell, the zone axis, the specimen tilt (the Laue-circle centre), g-max and
// the output thicknesses.
#include <cmath>

#include "core/ValueTypes.h"
#include "core/numerics/ScriptError.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "microscope/BeamTilt.h"
#include "script/interpreter/ScriptSimulationMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace ScriptSimulationCellMembers {

// Reads and edits a simulation's geometry, g-max and thickness series for a script. A row ties a
// script name to a four-character code and kCellCodes ties that code to a function, so the two
// tables have to change together. Getters set the call's result or fill the script's output
// arguments; setters check or convert their arguments before they write. G-max, thicknesses and
// tilt are held twice, in the simulation and in its specimen, and the setters here write both
// copies. Cell lengths, cell angles and the zone axis go through the simulation's own methods
// instead.
const TSimulationMemberRow kCellRows[] = {
    {21, {"geta", 'getA', "\t\t\tnumber GetA() - returns the specimen parameter A in Angstrom for the Lattice Parameter A"}},
    {22, {"getb", 'getB', "\t\t\tnumber GetB() - returns the specimen parameter B in Angstrom for the Lattice Parameter B"}},
    {23, {"getc", 'getC', "\t\t\tnumber GetC() - returns the specimen parameter C in Angstrom for the Lattice Parameter C"}},
    {24, {"getalpha", 'gAlp', "\t\tnumber GetAlpha() - returns the specimen parameter Alpha in Degrees for the Lattice Parameter Alpha"}},
    {25, {"getbeta", 'gBet', "\t\tnumber GetBeta() - returns the specimen parameter Beta in Degrees for the Lattice Parameter Beta"}},
    {26, {"getgamma", 'gGam', "\t\tnumber GetGamma() - returns the specimen parameter Gamma in Degrees for the Lattice Parameter Gamma"}},
    {29, {"getunitcella", 'geta', "\t\tnumber GetUnitCellA() - returns the UnitCell parameter A in Angstrom for the Crystal Lattice Parameter A"}},
    {30, {"getunitcellb", 'getb', "\t\tnumber GetUnitCellB() - returns the UnitCell parameter B in Angstrom for the Crystal Lattice Parameter B"}},
    {31, {"getunitcellc", 'getc', "\t\tnumber GetUnitCellC() - returns the UnitCell parameter C in Angstrom for the Crystal Lattice Parameter C"}},
    {32, {"getunitcellalpha", 'galp', "\tnumber GetUnitCellAlpha() - returns the UnitCell parameter Alpha in Degrees for the Crystal Lattice Parameter Alpha"}},
    {33, {"getunitcellbeta", 'gbet', "\tnumber GetUnitCellBeta() - returns the UnitCell parameter Beta in Degrees for the Crystal Lattice Parameter Beta"}},
    {34, {"getunitcellgamma", 'ggam', "\tnumber GetUnitCellGamma() - returns the UnitCell parameter Gamma in Degrees for the Crystal Lattice Parameter Gamma"}},
    {47, {"getdeltathickness", 'gTkI', "\tnumber GetDeltaThickness() - returns the increment in thickness in Angstrom  for the specimen"}},
    {50, {"getendthickness", 'gTkE', "\tnumber GetEndThickness() - returns the ending thickness in Angstrom  for the specimen"}},
    {56, {"getgmax", 'ggmx', "\t\tnumber GetGMax() - returns the Maximum G-Vector in Angstrom for the calculation"}},
    {75, {"getstartthickness", 'gTkS', "\tnumber GetStartThickness() - returns the starting thickness in Angstrom for the specimen"}},
    {76, {"getthickness", 'gThk', "\t\tnumber GetThickness() - returns the thickness of the specimen"}},
    {77, {"gettilt", 'gTlt', "\t\t\tvoid GetTilt(number theta, number phi) - returns tilt (center of Laue circle) in terms of the magnitude theta [mrad] and azimuthal angle [deg]"}},
    {78, {"gettiltangle", 'gTlA', "\t\tnumber GetTiltAngle() - returns tilt (center of Laue circle) in terms of the magnitude theta [mrad]"}},
    {79, {"gettiltdirection", 'gTlD', "\tnumber GetTiltDirection() - returns the direction in degrees (azimuthal angle) from the a* axis"}},
    {80, {"gettilth", 'gTlH', "\t\tnumber GetTiltH() - returns the h-coodinate of the center of the laue circle "}},
    {81, {"gettiltk", 'gTlK', "\t\tnumber GetTiltK() - returns the k-coodinate of the center of the laue circle "}},
    {82, {"gettilthk", 'gTlB', "\t\tvoid GetTiltHK(number h, number k) - returns the h,k-coodinates of the center of the laue circle"}},
    {126, {"setdeltathickness", 'sTkI', "\tvoid SetDeltaThickness(number tInc) - Sets the increment in thickness in Angstrom  for the specimen"}},
    {129, {"setendthickness", 'sTkE', "\tvoid SetEndThickness(number tEnd) - Sets the ending thickness in Angstrom  for the specimen"}},
    {133, {"setgmax", 'sgmx', "\t\tvoid SetGMax() - Sets the Maximum G-Vector in Angstrom for the calculation"}},
    {146, {"setstartthickness", 'sTkS', "\tvoid SetStartThickness(number tStart) - Sets the starting thickness in Angstrom for the specimens"}},
    {147, {"settilt", 'sTlt', "\t\t\tvoid SetTilt(number theta, number phi) - Sets tilt (center of Laue circle) in terms of the magnitude theta [mrad] and azimuthal angle [deg]"}},
    {148, {"settiltangle", 'sTlA', "\t\tvoid SetTiltAngle(number theta) - Sets tilt (center of Laue circle) in terms of the magnitude theta [mrad] and azimuthal angle [deg]"}},
    {149, {"settiltdirection", 'sTlD', "\tvoid SetTiltDirection(number phi) - Sets the direction in degrees (azimuthal angle) from the a* axis"}},
    {150, {"settilth", 'sTlH', "\t\tvoid SetTiltH(number h) - Sets the h-coodinate of the center of the laue circle "}},
    {151, {"settiltk", 'sTlK', "\t\tvoid SetTiltK(number k) - Sets the k-coodinate of the center of the laue circle "}},
    {152, {"settilthk", 'sTlB', "\t\tvoid SetTiltHK(number h, number k) - Sets the h,k-coodinates of the center of the laue circle"}},
    {153, {"setthickness", 'sThk', "\t\tvoid SetThickness(number thickness) - Sets the thickness in Angstrom for the specimen"}},
    {154, {"setunitcella", 'setA', "\t\tnumber SetUnitCellA() - Sets the Unit Cell parameter A in Angstrom. Specimen Lattice Parameter A is determined by the zone axis"}},
    {155, {"setunitcellb", 'setB', "\t\tnumber SetUnitCellB() - Sets the Unit Cell parameter B in Angstrom. Specimen Lattice Parameter B is determined by the zone axis"}},
    {156, {"setunitcellc", 'setC', "\t\tnumber SetUnitCellC() - Sets the Unit Cell parameter C in Angstrom. Specimen Lattice Parameter C is determined by the zone axis"}},
    {157, {"setunitcellalpha", 'sAlp', "\tnumber SetUnitCellAlpha() - Sets the Unit Cell parameter Alpha in Degrees. Specimen Lattice Parameter Alpha is determined by the zone axis"}},
    {158, {"setunitcellbeta", 'sBet', "\tnumber SetUnitCellBeta() - Sets the Unit Cell parameter Beta in Degrees. Specimen Lattice Parameter Beta is determined by the zone axis"}},
    {159, {"setunitcellgamma", 'sGam', "\tnumber SetUnitCellGamma() - Sets the Unit Cell parameter Gamma in Degrees. Specimen Lattice Parameter Gamma is determined by the zone axis"}},
    {164, {"setzoneaxis", 'ZoNe', "\t\tvoid SetZoneAxis(number u, number v, number w) - Sets the zone-axis"}},
    {174, {"thickness", 'gThk', "\t\tvoid Thickness() - Gets thickness in Angstrom for the specimen"}},
};

// Narrows to the float that a script number is set with, so the getters can work in double until
// this last step.
void Return(TSimulationMemberCall& call, double value) { call.result.SetNumber(float(value)); }

// GetA to GetGamma report the specimen cell. They have no setters in this table: the set members
// edit the crystal's cell, and the specimen cell follows from that and the zone axis.
void GetA(TSimulationMemberCall& call) { Return(call, call.simulation.GetCellA()); }
void GetB(TSimulationMemberCall& call) { Return(call, call.simulation.GetCellB()); }
void GetC(TSimulationMemberCall& call) { Return(call, call.simulation.GetCellC()); }
void GetAlpha(TSimulationMemberCall& call) { Return(call, call.simulation.GetCellAlpha()); }
void GetBeta(TSimulationMemberCall& call) { Return(call, call.simulation.GetCellBeta()); }
// Read from the specimen directly, unlike the five getters above. It is the same angle that the
// calculation members give to the images they make.
void GetGamma(TSimulationMemberCall& call) { Return(call, call.specimen.GetCellAngle()); }
// From here to GetCrystalGamma the values are those of the crystal's unit cell, the one that
// EditCrystalCell changes.
void GetCrystalA(TSimulationMemberCall& call) { Return(call, call.simulation.GetCrystalA()); }
void GetCrystalB(TSimulationMemberCall& call) { Return(call, call.simulation.GetCrystalB()); }
void GetCrystalC(TSimulationMemberCall& call) { Return(call, call.simulation.GetCrystalC()); }
void GetCrystalAlpha(TSimulationMemberCall& call) { Return(call, call.simulation.GetCrystalAlpha()); }
void GetCrystalBeta(TSimulationMemberCall& call) { Return(call, call.simulation.GetCrystalBeta()); }
void GetCrystalGamma(TSimulationMemberCall& call) { Return(call, call.simulation.GetCrystalGamma()); }

// Gives the crystal or stops the script with a message, so a caller never has to test for null.
TCrystal& SourceCrystal(TSimulationMemberCall& call)
{
    // The error call must not return, because the statement after it dereferences the pointer.
    if (!call.specimen.sourceCrystal)
        ScriptRuntimeError("The simulation has no crystal");
    return *call.specimen.sourceCrystal;
}

// A cell edit on the simulation's crystal; the simulation ties the lengths
// its space group ties and cuts the specimen again.
enum class TCellEdit { kA, kB, kC, kAlpha, kBeta, kGamma };

// Shared body of the six crystal cell setters. The checks run in order (positive and finite, angle
// below 180, crystal present) and the simulation is touched only after the last one, so a refused
// call leaves the cell as it was. Messages take their name from call.name, which lets one function
// speak for six members.
void EditCrystalCell(TSimulationMemberCall& call, TCellEdit edit)
{
    const double value = call.Number(0);
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false. Infinity
    // passes the comparison and is caught by isfinite.
    if (!(value > 0.0) || !std::isfinite(value))
        ScriptRuntimeError(QStringLiteral("%1 must be called with a positive number").arg(QLatin1String(call.name)));
    // Relies on the order of TCellEdit, with the lengths before kAlpha and the angles from it on.
    // A length of 250 is accepted while an angle of 250 or of exactly 180 is refused. A new length
    // enumerator has to go before kAlpha.
    if (edit >= TCellEdit::kAlpha && !(value < 180.0))
        ScriptRuntimeError(QStringLiteral("%1 must be called with an angle below 180 degrees").arg(QLatin1String(call.name)));
    // Called only for its check; the returned reference is not used. Without it a simulation
    // lacking a crystal would reach the setters below.
    SourceCrystal(call);
    TSimulation& s = call.simulation;
    const float v = float(value);
    switch (edit) {
    case TCellEdit::kA: s.SetCellA(v); break;
    case TCellEdit::kB: s.SetCellB(v); break;
    case TCellEdit::kC: s.SetCellC(v); break;
    case TCellEdit::kAlpha: s.SetCellAlpha(v); break;
    case TCellEdit::kBeta: s.SetCellBeta(v); break;
    case TCellEdit::kGamma: s.SetCellGamma(v); break;
    }
}

void SetCrystalA(TSimulationMemberCall& call) { EditCrystalCell(call, TCellEdit::kA); }
void SetCrystalB(TSimulationMemberCall& call) { EditCrystalCell(call, TCellEdit::kB); }
void SetCrystalC(TSimulationMemberCall& call) { EditCrystalCell(call, TCellEdit::kC); }
void SetCrystalAlpha(TSimulationMemberCall& call) { EditCrystalCell(call, TCellEdit::kAlpha); }
void SetCrystalBeta(TSimulationMemberCall& call) { EditCrystalCell(call, TCellEdit::kBeta); }
void SetCrystalGamma(TSimulationMemberCall& call) { EditCrystalCell(call, TCellEdit::kGamma); }

// Takes the three indices as they are, without reducing them to a common divisor here, and leaves
// the change of the specimen to the simulation.
void SetZoneAxis(TSimulationMemberCall& call)
{
    const double u = call.Number(0), v = call.Number(1), w = call.Number(2);
    // Only the all-zero triple is refused; [0 0 1] or [1 -1 0] has a direction although some of
    // its indices are 0.
    if (u == 0.0 && v == 0.0 && w == 0.0)
        ScriptRuntimeError("SetZoneAxis: the zone axis [0 0 0] has no direction");
    // The indices fill elements 0 to 2 and the fourth is 0, the same layout as the direction array
    // in CreateFrequencyImage.
    const double zone[4] = {u, v, w, 0.0};
    call.simulation.SetZoneAxis(zone);
}

void GetGMax(TSimulationMemberCall& call) { Return(call, call.simulation.mGMax); }
// Refuses zero, negative, NaN and infinite values before either copy is written.
void SetGMax(TSimulationMemberCall& call)
{
    const float g = call.Number(0);
    if (!(g > 0.0f) || !std::isfinite(g))
        ScriptRuntimeError("SetGMax must be called with a positive number");
    call.simulation.mGMax = g;
    // The specimen's copy matters as much as the simulation's: Calculate3DPotential sets this
    // field and refreshes the parameters to get a different sampling. Were it left behind, a
    // refresh would work from the former g-max.
    call.specimen.gMax = g;
}

// Thicknesses go to the simulation and to the specimen, so that a later
// refresh of the parameters keeps them.
template <TSeriesPart Part> void SetThicknesses(TSimulationMemberCall& call)
{
    TSimulation& s = call.simulation;
    // Part says which of start, end and step the script's argument stands for, or the whole
    // series. The present values go in as the base, in the order first, last, step.
    const TSeries t = SeriesWithArgument(call, Part, {s.mThicknessStart, s.mThicknessEnd, s.mThicknessIncrement});
    // The specimen gets the values of t, not the raw argument, so it holds the same series that
    // SetThicknessRange is given below.
    call.specimen.thicknessStart = t.first;
    call.specimen.thicknessEnd = t.last;
    call.specimen.thicknessIncrement = t.step;
    s.SetThicknessRange(t.first, t.last, t.step);
}

// Serves 'gThk' as well as 'gTkS', so the plain thickness members report the start of the series:
// for 50 to 200 in steps of 50 they return 50.
void GetStartThickness(TSimulationMemberCall& call) { Return(call, call.simulation.mThicknessStart); }
void GetEndThickness(TSimulationMemberCall& call) { Return(call, call.simulation.mThicknessEnd); }
void GetThicknessStep(TSimulationMemberCall& call) { Return(call, call.simulation.mThicknessIncrement); }

// ---- tilt: the record (h, k, tilt in radians, azimuth in degrees) ----

double TiltAngleOf(TSimulationMemberCall& call, double h, double k)
{
    TCellGeometry cell;
    SpecimenCellGeometry(call.specimen, cell);
    return ComputeTiltAngleFromHK(float(h), float(k), SimulationWavelength(call.simulation), cell);
}

// Azimuth in degrees of the centre (h, k). It depends on the cell alone, so no wavelength is
// needed.
double TiltDirectionOf(TSimulationMemberCall& call, double h, double k)
{
    TCellGeometry cell;
    SpecimenCellGeometry(call.specimen, cell);
    return ComputeAzimuthFromHK(float(h), float(k), cell);
}

// The setters below all end here, which keeps the simulation's array and the specimen's four
// fields equal. The units are fixed by position: element 2 is in radians and element 3 in degrees.
// A new setter should store through this function and not write one copy by itself.
void StoreTiltRecord(TSimulationMemberCall& call, double h, double k, double tilt, double azimuth)
{
    double* r = call.simulation.mLaueCircle;
    r[0] = h;
    r[1] = k;
    r[2] = tilt;
    r[3] = azimuth;
    call.specimen.laueCircleH = h;
    call.specimen.laueCircleK = k;
    call.specimen.laueCircleTilt = tilt;
    call.specimen.laueCircleAngle = azimuth;
}

// For setters that know h and k: both angles are derived from the new centre before anything is
// stored, so the four values agree.
void SetTiltCentre(TSimulationMemberCall& call, double h, double k)
{
    StoreTiltRecord(call, h, k, TiltAngleOf(call, h, k), TiltDirectionOf(call, h, k));
}

// The centre of a tilt (radians) and azimuth (degrees).
void SetTiltFromAngles(TSimulationMemberCall& call, double tilt, double azimuth)
{
    // The reverse of SetTiltCentre: h and k are derived, and the angles are stored as given.
    // Keeping the given azimuth matters at zero tilt: SetTiltDirection(30) on an untilted specimen
    // stores 30, and a later SetTiltAngle(5) tilts in that direction.
    TCellGeometry cell;
    SpecimenCellGeometry(call.specimen, cell);
    double h = 0, k = 0;
    ComputeHKFromTiltAndAzimuth(tilt, azimuth, SimulationWavelength(call.simulation), cell, &h, &k);
    StoreTiltRecord(call, h, k, tilt, azimuth);
}

void GetTiltH(TSimulationMemberCall& call) { Return(call, call.simulation.mLaueCircle[0]); }
void GetTiltK(TSimulationMemberCall& call) { Return(call, call.simulation.mLaueCircle[1]); }
// Answers through the script's two arguments, h first, and sets no result.
void GetTiltHK(TSimulationMemberCall& call)
{
    StoreOutputNumber(call, 0, call.simulation.mLaueCircle[0]);
    StoreOutputNumber(call, 1, call.simulation.mLaueCircle[1]);
}
void GetTiltAngle(TSimulationMemberCall& call)
{
    const double* r = call.simulation.mLaueCircle;
    // Radians to the milliradians that scripts use: 0.005 becomes 5.
    Return(call, 1000.0 * TiltAngleOf(call, r[0], r[1]));
}
void GetTiltDirection(TSimulationMemberCall& call)
{
    const double* r = call.simulation.mLaueCircle;
    // Derived from h and k, not read from element 3, which may hold an azimuth set while the tilt
    // was zero.
    Return(call, TiltDirectionOf(call, r[0], r[1]));
}
// Gives the same two values as GetTiltAngle and GetTiltDirection, in mrad and degrees, but through
// the output arguments.
void GetTilt(TSimulationMemberCall& call)
{
    const double* r = call.simulation.mLaueCircle;
    StoreOutputNumber(call, 0, 1000.0 * TiltAngleOf(call, r[0], r[1]));
    StoreOutputNumber(call, 1, TiltDirectionOf(call, r[0], r[1]));
}
void SetTiltHK(TSimulationMemberCall& call)
{
    const double h = call.Number(0), k = call.Number(1);
    SetTiltCentre(call, h, k);
}
void SetTiltH(TSimulationMemberCall& call)
{
    const double h = call.Number(0);
    // The other coordinate is kept and both angles are recomputed: with the centre at (2, 3),
    // SetTiltH(5) gives (5, 3) with a new tilt and azimuth.
    SetTiltCentre(call, h, call.simulation.mLaueCircle[1]);
}
void SetTiltK(TSimulationMemberCall& call)
{
    const double k = call.Number(0);
    SetTiltCentre(call, call.simulation.mLaueCircle[0], k);
}
void SetTiltAngle(TSimulationMemberCall& call)
{
    const double mrad = call.Number(0);
    // Milliradians to radians, so 5 becomes 0.005. The azimuth comes from the stored record, not
    // from h and k, which carry no direction when both are 0.
    SetTiltFromAngles(call, mrad * 0.001, call.simulation.mLaueCircle[3]);
}
void SetTiltDirection(TSimulationMemberCall& call)
{
    const double degrees = call.Number(0);
    // Turns the stored tilt, already in radians, to the new azimuth; h and k are then recomputed,
    // so both may change.
    SetTiltFromAngles(call, call.simulation.mLaueCircle[2], degrees);
}
// Replaces the whole record, so nothing of the former tilt is carried over, unlike the two setters
// above.
void SetTilt(TSimulationMemberCall& call)
{
    const double mrad = call.Number(0), degrees = call.Number(1);
    SetTiltFromAngles(call, mrad * 0.001, degrees);
}

// Case tells codes apart: 'getA' is the specimen's A and 'geta' the crystal's, while 'setA' edits
// the crystal. 'gThk' is listed once and serves two rows, getthickness and thickness. The setters
// for thickness share one template, and the argument in angle brackets picks the part of the
// series.
const TSimulationMemberCode kCellCodes[] = {
    {'getA', &GetA},
    {'getB', &GetB},
    {'getC', &GetC},
    {'gAlp', &GetAlpha},
    {'gBet', &GetBeta},
    {'gGam', &GetGamma},
    {'geta', &GetCrystalA},
    {'getb', &GetCrystalB},
    {'getc', &GetCrystalC},
    {'galp', &GetCrystalAlpha},
    {'gbet', &GetCrystalBeta},
    {'ggam', &GetCrystalGamma},
    {'setA', &SetCrystalA},
    {'setB', &SetCrystalB},
    {'setC', &SetCrystalC},
    {'sAlp', &SetCrystalAlpha},
    {'sBet', &SetCrystalBeta},
    {'sGam', &SetCrystalGamma},
    {'ZoNe', &SetZoneAxis},
    {'ggmx', &GetGMax},
    {'sgmx', &SetGMax},
    {'gThk', &GetStartThickness},
    {'gTkS', &GetStartThickness},
    {'gTkE', &GetEndThickness},
    {'gTkI', &GetThicknessStep},
    {'sThk', &SetThicknesses<kWholeSeries>},
    {'sTkS', &SetThicknesses<kSeriesFirst>},
    {'sTkE', &SetThicknesses<kSeriesLast>},
    {'sTkI', &SetThicknesses<kSeriesStep>},
    {'gTlH', &GetTiltH},
    {'gTlK', &GetTiltK},
    {'gTlB', &GetTiltHK},
    {'gTlA', &GetTiltAngle},
    {'gTlD', &GetTiltDirection},
    {'gTlt', &GetTilt},
    {'sTlB', &SetTiltHK},
    {'sTlH', &SetTiltH},
    {'sTlK', &SetTiltK},
    {'sTlA', &SetTiltAngle},
    {'sTlD', &SetTiltDirection},
    {'sTlt', &SetTilt},
};

} // namespace ScriptSimulationCellMembers

// Rows come first and codes second, as in SimulationCalculationMembers. The tables sit in a
// namespace of their own, which keeps short names such as Return and GetA from clashing with those
// of other member families.
TSimulationMemberFamily SimulationCellMembers()
{
    return {ScriptSimulationCellMembers::kCellRows, ScriptSimulationCellMembers::kCellCodes};
}
