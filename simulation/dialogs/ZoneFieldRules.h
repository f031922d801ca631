#pragma once
// The arithmetic the simulation and specimen dialogs share: zone indices in three
// and four (hexagonal) forms, the repeat distance along the beam, the suggested
// number of slices, and snapping output thicknesses to whole slices or cells.
// Pure functions; nothing here touches a document.
#include <QString>

#include "core/ValueTypes.h"
#include "crystal/model/CellGeometry.h"

class TCrystal;
class TSpecimen;

namespace ZoneFieldRules {

// The cell geometry of a crystal (its lengths and angles, everything derived).
TCellGeometry CellOf(const TCrystal& crystal);
// A cell from lengths (A) and angles (radians); false when it spans no volume.
bool MakeCell(const double cell[6], TCellGeometry& out);

// Direction [u v w (t)] in four indices -> [U V W] = [2u + v, 2v + u, w], reduced.
void FourToThree(double u, double v, double w, double out[3]);
// [U V W] -> (u, v, w, t) = ((2U - V)/3, (2V - U)/3, W, -(u + v)), reduced.
void ThreeToFour(double U, double V, double W, double out[4]);
// The same without reduction (what OK stores).
void ThreeToFourExact(double U, double V, double W, double out[4]);

// |U a + V b + W c| in the cell, A.
double DirectionLength(const TCellGeometry& cell, double U, double V, double W);
// 1 / |g(h k l)|, the spacing of the planes, A; 0 for (0 0 0).
double PlaneSpacing(const TCellGeometry& cell, double h, double k, double l);

// Extents (A) along x, y, z of the source crystal's cell seen along zone, the box
// lengths instead when applyBounds (fixed box: its lengths; otherwise the extents
// times the bound factors). Works on a copy: the specimen and its crystal are left
// as they are. False without a source crystal.
bool BoundingExtents(const TSpecimen& specimen, const TVector& zone, bool applyBounds, double out[3]);

// The equivalent tilt (radians) and azimuth (degrees) of a centre (H, K) in the
// reciprocal plane of cell, for the wavelength (A). tilt and azimuth come in as
// stored and are kept while they agree with the centre; a pair left behind by an
// earlier wavelength or cell is replaced (the azimuth only for a centre off 0 0).
void FollowCentre(double H, double K, double wavelength, const TCellGeometry& cell, double& tilt, double& azimuth);

// Electron wavelength (A) for a voltage in kV, with the microscope's coefficient.
double Wavelength(double kilovolts);
// 1 + trunc(4 d lambda g^2), at least 1 and at most 5000.
int SuggestedSliceCount(double repeat, double wavelength, double gMax);

// Thicknesses snapped to units while typing: start' = u max(1, round(start/u)),
// step' = u round(step/u), end' = start' + step' round((end - start')/step')
// (end' = start' for step' <= 0 or an end before the start). Nothing happens
// for u <= 0.
void SnapThicknesses(double unit, double& start, double& step, double& end);

// The output thicknesses OK stores. D is the repeat distance, slices the slices per
// cell, completeCell whether the unit is D (else D / slices). start, step and end come
// in as typed and go out snapped: start to whole repeats, step to whole units, end
// first to whole repeats and then to whole steps from the start, in single
// precision: E = S + F round((D round(end/D) - S)/F), never below S. False with
// the message naming the
// bad value ("Improper Value - %.2f - for Beg. Thickness", ...); when step snaps to 0
// the end becomes the start before it is checked, and stepSnapped/endSnapped tell the
// fields what to show even on failure.
struct TThicknessCheck {
    double start = 0, step = 0, end = 0;
    bool ok = false;
    QString error;
};
TThicknessCheck CheckThicknesses(double repeat, int slices, bool completeCell, double start, double step,
                                 double end);

// "Output thicknesses: 22.24, 44.47, 66.71, 88.94 A": the thicknesses OK would store
// for the fields as typed, for a label beside them; the check's message when they
// would be refused.
QString OutputThicknessesText(double repeat, int slices, bool completeCell, double start, double step, double end);

} // namespace ZoneFieldRules
