// Simulation members of the objective aperture and of two positions in the
// diffraction plane, the aperture centre and the optic axis, read and written
// as (H, K) in the specimen's reciprocal plane or as a tilt (mrad) and an
// azimuth (degrees).
#include <cmath>

#include "crystal/model/CellGeometry.h"
#include "microscope/BeamTilt.h"
#include "microscope/TMicroscope.h"
#include "script/interpreter/ScriptSimulationMembers.h"
#include "script/interpreter/TScriptVariable.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSpecimen.h"

namespace ScriptSimulationApertureMembers {

// Each row ties a member number to a script name, a four-character code and a help text, and
// kApertureCodes ties that code to the function that runs. Names that share a code are therefore
// the same operation: "setbeamtilt" and "setopticaxis" both carry 'stOA' and both end in
// SetPositionTilt<kAxis>. A new alias needs only a row with an existing code, while a new
// operation needs an entry in both tables. The numbers have gaps, and some of those, such as 39
// and 61, are taken by the atom members.
const TSimulationMemberRow kApertureRows[] = {
    {35, {"getaperture", 'gAp2', "\t\tnumber GetAperture() - returns the objective lens aperture (outer) in 1/A"}},
    {36, {"getapertureangle", 'gApA', "\tnumber GetApertureAngle() - returns the objective lens aperture (inner) in mrad"}},
    {37, {"getaperturecenter", 'gApC', "\tvoid GetApertureCenter((number theta, number phi) - returns the center of the aperture in angle theta [mrad] and azimuthal angle phi [deg]"}},
    {38, {"getaperturecenterhk", 'gAhk', "\tvoid GetApertureCenterHK(number h, number k - returns the center of the optic axis in terms of h,k"}},
    {41, {"getbeamtilt", 'gtOA', "\t\tvoid GetBeamTilt(number theta[mrad], number phi[degrees]) - returns the coodinates of the center of the optic axis for the lens objective lens"}},
    {42, {"getbeamtilthk", 'gOAx', "\tvoid GetBeamTiltHK(number h, number k) - returns the h,k-coodinates of the center of the optic axis for the lens "}},
    {58, {"getinneraperture", 'gAp1', "\tnumber GetInnerAperture() - returns the objective lens aperture (inner) in 1/A"}},
    {59, {"getinnerapertureangle", 'gAA1', "number GetInnerApertureAngle() - returns the objective lens aperture (outer) in mrad"}},
    {65, {"getinnerapertureangle", 'gAA1', "number GetInnerApertureAngle() - returns the objective lens aperture (outer) in mrad"}},
    {66, {"getopticaxis", 'gtOA', "\t\tvoid GetOpticAxis(number theta, number phi) - returns the coodinates of the center of the optic axis for the lens objective lens"}},
    {67, {"getopticaxishk", 'gOAx', "\tvoid GetOpticAxisHK(number h, number k) - returns the h,k-coodinates of the center of the optic axis for the lens "}},
    {68, {"getouteraperture", 'gAp2', "\tnumber GetOuterAperture() - returns the objective lens aperture (outer) in 1/A"}},
    {69, {"getouterapertureangle", 'gAA2', "number GetOuterApertureAngle() - returns the objective lens aperture (outer) in mrad"}},
    {114, {"setaperture", 'sAp2', "\t\tvoid SetAperture(number rad) - Sets the objective lens aperture (outer) in 1/A"}},
    {115, {"setapertureangle", 'sApA', "\tvoid SetApertureAngle(number angle) - Sets the objective lens aperture (inner) in mrad"}},
    {116, {"setaperturecenter", 'sApC', "\tvoid SetApertureCenter(number theta, number phi) - Sets the center of the aperture in angle theta [mrad] and azimuthal angle phi [deg]"}},
    {117, {"setaperturecenterhk", 'sAhk', "\tvoid SetApertureCenterHK(number h, number k) - Sets the center of the optic axis in terms of h,k"}},
    {119, {"setbeamtilt", 'stOA', "\t\tvoid SetBeamTilt(number theta[mrad], number phi[degrees]) - Sets Beam Tilt with respect to the optic axis.\n\tSets the coodinates of the center of the optic axis for the lens objective lens "}},
    {120, {"setbeamtilthk", 'sOAx', "\t\tvoid SetOpticAxisHK(number h, number k) -  - Sets Beam Tilt with respect to the optic axis.\n\tSets the h,k-coodinates of the center of the optic axis for the lens objective lens"}},
    {134, {"setinneraperture", 'sAp1', "\tvoid SetInnerAperture(number rad) - Sets the objective lens aperture (inner) in 1/A"}},
    {135, {"setinnerapertureangle", 'sAA1', "void SetInnerApertureAngle(number angle) - Sets the objective lens aperture (inner) in mrad"}},
    {137, {"setopticaxishk", 'sOAx', "\tvoid SetOpticAxisHK(number h, number k) - Sets the h,k-coodinates of the center of the optic axis for the lens objective lens"}},
    {138, {"setopticaxis", 'stOA', "\t\tvoid SetOpticAxis(number theta, number phi) - Sets the coodinates of the center of the optic axis for the lens objective lens"}},
    {139, {"setouteraperture", 'sAp2', "\tvoid SetOuterAperture(number rad) - Sets the objective lens aperture (outer) in 1/A"}},
    {140, {"setouterapertureangle", 'sAA2', "void SetOuterApertureAngle(number angle) - Sets the objective lens aperture (outer) in mrad"}},
};

// The wavelength is asked for only for its check, and its value is dropped. That call has to stay
// ahead of the dereference, because it ends the script when the simulation has no microscope and
// so keeps a null pointer from being followed.
TMicroscope& ApertureMicroscope(TSimulationMemberCall& call)
{
    SimulationWavelength(call.simulation); // stops without a microscope
    return *call.simulation.mMicroscope;
}

// An aperture radius (1/A), read and written as it is or as the scattering
// angle it passes (mrad).
using TRadius = float TMicroscope::*;

// The member pointer is a template argument, so each instantiation is a plain function taking only
// the call, which is the form the code table stores.
template <TRadius Radius> void GetRadius(TSimulationMemberCall& call)
{
    call.result.SetNumber(ApertureMicroscope(call).*Radius);
}
template <TRadius Radius> void SetRadius(TSimulationMemberCall& call)
{
    // The argument is read before the microscope is touched, so a value that stops the script
    // leaves the radius unchanged.
    const float r = call.Number(0);
    ApertureMicroscope(call).*Radius = r;
}
// Uses angle = asin(radius * wavelength), then scales radians to mrad. With a radius of 0.5 1/A
// and a wavelength of 0.02 A the product is 0.01 and the result about 10.0002 mrad. The product
// must lie between -1 and 1 for the arcsine to have a value.
template <TRadius Radius> void GetRadiusAngle(TSimulationMemberCall& call)
{
    const double lambda = SimulationWavelength(call.simulation);
    call.result.SetNumber(float(std::asin(ApertureMicroscope(call).*Radius * lambda) * 1000.0));
}
// The inverse of GetRadiusAngle: 10 mrad becomes 0.01 rad, and sin(0.01) / 0.02 A stores a radius
// of about 0.49999 1/A. Only the radius is kept, so the angle read back later follows the
// wavelength in force at that time.
template <TRadius Radius> void SetRadiusAngle(TSimulationMemberCall& call)
{
    const double mrad = call.Number(0), lambda = SimulationWavelength(call.simulation);
    ApertureMicroscope(call).*Radius = float(std::sin(0.001 * mrad) / lambda);
}

// These must stay constant expressions, since they are used as template arguments in the code
// table.
constexpr TRadius kOuter = &TMicroscope::objectiveApertureOuter, kInner = &TMicroscope::objectiveApertureInner;

// A position (H, K) given back as tilt (mrad) and azimuth (degrees) through
// two output arguments.
void StoreTiltOf(TSimulationMemberCall& call, float h, float k)
{
    TCellGeometry cell;
    // H and K count reciprocal lattice vectors, so the specimen's cell is needed to turn them into
    // a length and a direction.
    SpecimenCellGeometry(call.specimen, cell);
    const float lambda = SimulationWavelength(call.simulation);
    // The tilt comes back in radians and is scaled to mrad here; the azimuth below is stored as
    // returned, already in degrees, and needs no wavelength because it is only a direction in the
    // plane.
    StoreOutputNumber(call, 0, double(ComputeTiltAngleFromHK(h, k, lambda, cell)) * 1000.0);
    StoreOutputNumber(call, 1, ComputeAzimuthFromHK(h, k, cell));
}

// The two arguments (tilt mrad, azimuth degrees) as a position (H, K).
void PositionFromTilt(TSimulationMemberCall& call, float& h, float& k)
{
    const double mrad = call.Number(0), degrees = call.Number(1);
    TCellGeometry cell;
    SpecimenCellGeometry(call.specimen, cell);
    double hh = 0, kk = 0;
    // Only the tilt is rescaled: arguments (10, 30) go in as 0.01 rad and 30 degrees. The
    // wavelength lookup also stops the script when there is no microscope, before the caller
    // writes anything.
    ComputeHKFromTiltAndAzimuth(mrad * 0.001, degrees, SimulationWavelength(call.simulation), cell, &hh, &kk);
    // The results are narrowed to float, so the position that SetPositionTilt stores has float
    // precision even in the double pair.
    h = float(hh);
    k = float(kk);
}

// The aperture centre and the optic axis: a position (H, K) of the microscope,
// held as a float pair and a double pair. Images are formed from the double
// pair, so it is read; a write sets both, as the microscope dialog does.
struct TPosition {
    float TMicroscope::*h;
    float TMicroscope::*k;
    // Points to a whole two-element array, H at index 0 and K at index 1. Uses need the
    // parentheses in (m.*at.hk)[0], because indexing binds tighter than the member-pointer
    // operator.
    double (TMicroscope::*hk)[2];
};

// Both setters go through here, which keeps the two pairs in step. A write to one pair alone would
// leave readers of the other with the old position.
void WritePosition(TMicroscope& m, const TPosition& at, double h, double k)
{
    m.*at.h = float(h);
    m.*at.k = float(k);
    (m.*at.hk)[0] = h;
    (m.*at.hk)[1] = k;
}

// The position is a reference template argument, so one body serves both the aperture centre and
// the optic axis. The values go to the script's two output arguments, and the call's own result is
// not set.
template <const TPosition& At> void GetPositionHK(TSimulationMemberCall& call)
{
    const TMicroscope& m = ApertureMicroscope(call);
    StoreOutputNumber(call, 0, (m.*At.hk)[0]);
    StoreOutputNumber(call, 1, (m.*At.hk)[1]);
}
template <const TPosition& At> void SetPositionHK(TSimulationMemberCall& call)
{
    // Both arguments are read as float before anything is written, so a bad second argument cannot
    // leave a new H beside an old K. A script value of 0.1 is stored in the double pair as about
    // 0.1000000015.
    const float h = call.Number(0), k = call.Number(1);
    WritePosition(ApertureMicroscope(call), At, h, k);
}
template <const TPosition& At> void GetPositionTilt(TSimulationMemberCall& call)
{
    // Fetching the microscope first means the script stops here, before any output argument is
    // changed, when there is none.
    const TMicroscope& m = ApertureMicroscope(call);
    StoreTiltOf(call, float((m.*At.hk)[0]), float((m.*At.hk)[1]));
}
template <const TPosition& At> void SetPositionTilt(TSimulationMemberCall& call)
{
    float h = 0, k = 0;
    // The conversion finishes before the write, so a call that stops in it leaves the old position
    // whole.
    PositionFromTilt(call, h, k);
    WritePosition(ApertureMicroscope(call), At, h, k);
}

using M = TMicroscope;
// These two objects must keep static storage, because the templates take them by reference as
// arguments; a local TPosition could not be used that way.
constexpr TPosition kCentre = {&M::apertureCenterH, &M::apertureCenterK, &M::apertureCenterHK};
constexpr TPosition kAxis = {&M::opticAxisH, &M::opticAxisK, &M::opticAxisHK};

// 'sApA' has no behaviour: the dispatcher shows its alert.
const TSimulationMemberCode kApertureCodes[] = {
    {'gAp2', &GetRadius<kOuter>},
    {'gAp1', &GetRadius<kInner>},
    {'sAp2', &SetRadius<kOuter>},
    {'sAp1', &SetRadius<kInner>},
    {'gApA', &GetRadiusAngle<kOuter>},
    {'gAA2', &GetRadiusAngle<kOuter>},
    {'gAA1', &GetRadiusAngle<kInner>},
    {'sAA2', &SetRadiusAngle<kOuter>},
    {'sAA1', &SetRadiusAngle<kInner>},
    {'gAhk', &GetPositionHK<kCentre>},
    {'sAhk', &SetPositionHK<kCentre>},
    {'gApC', &GetPositionTilt<kCentre>},
    {'sApC', &SetPositionTilt<kCentre>},
    {'gOAx', &GetPositionHK<kAxis>},
    {'sOAx', &SetPositionHK<kAxis>},
    {'gtOA', &GetPositionTilt<kAxis>},
    {'stOA', &SetPositionTilt<kAxis>},
};

} // namespace ScriptSimulationApertureMembers

// Hands over the two tables together, since a row's code has meaning only through the code table
// that belongs with it.
TSimulationMemberFamily SimulationApertureMembers()
{
    return {ScriptSimulationApertureMembers::kApertureRows, ScriptSimulationApertureMembers::kApertureCodes};
}
