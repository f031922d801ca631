#pragma once
// The beam tilt of a kinematical CBED pattern in its three forms: angles (theta off
// the zone axis, phi from the x-axis reflection), the tilt direction (a reciprocal
// vector from the zone-axis centre to the centre of the Laue circle) and rotations
// about the pattern's x and y axes; and the steps that put an edited orientation
// into the pattern. Vectors are (h, k, l, 0); angles in degrees.
//
// The working frame is X = xAxis, Z = zone, Y = Z x X (plain index cross product);
// lengths and products go through the crystal's reciprocal metric. Each conversion
// returns false, leaving its outputs alone, when the frame has no length (an x-axis
// of (0, 0, 0) or along the zone) or the tilt has no angle (|t| lambda > 1).
class TRecipLattice;

// tilt = X cos(phi) sin(theta)/(lambda |X|*) + Y sin(phi) sin(theta)/(lambda |Y|*).
bool TiltFromAngles(const TRecipLattice& pattern, const double zone[4], const double xAxis[4], double theta,
                    double phi, double tilt[4]);
// theta = asin(|t|* lambda), phi from the pattern's own x-axis in 0..360 (below 180
// on the side of zone x x-axis); a tilt shorter than 1e-7 gives 0, 0.
bool AnglesFromTilt(const TRecipLattice& pattern, const double tilt[4], double* theta, double* phi);
// A tilt towards +Y is a positive turn about X, one towards +X a negative turn about Y;
// the turns use atan where the tilt length uses sin.
bool RotationsFromTilt(const TRecipLattice& pattern, const double zone[4], const double xAxis[4],
                       const double tilt[4], double* rotationX, double* rotationY);
// tilt = -X sin(rotationY)/(lambda |X|*) + Y sin(rotationX)/(lambda |Y|*).
bool TiltFromRotations(const TRecipLattice& pattern, const double zone[4], const double xAxis[4],
                       double rotationX, double rotationY, double tilt[4]);
// Theta and phi of two rotations: a turn about one axis alone gives its size and phi
// 90/-90 (about X) or 180/0 (about Y); otherwise AnglesFromTilt of the tilt.
bool AnglesFromRotations(const TRecipLattice& pattern, double rotationX, double rotationY, const double tilt[4],
                         double* theta, double* phi);

// What the accept step compares against: the pattern's orientation fields before OK.
struct TKCBEDOrientationState {
    double zone[3] = {0, 0, 1};
    double xAxis[3] = {0, 0, 0};
    double rotationX = 0, rotationY = 0;
};
TKCBEDOrientationState KCBEDOrientationOf(const TRecipLattice& pattern);

// Turns the pattern to its zone axis, keeps its x-axis when that lies in the zone,
// sets the tilt from its theta and phi (in the working frame zone/xAxis) and
// recomputes theta and phi from it. Runs only when edited is set or the zone, x-axis
// or rotations differ from before; returns whether it ran.
bool ApplyKCBEDOrientation(TRecipLattice& pattern, const TKCBEDOrientationState& before, bool edited,
                           const double zone[4], const double xAxis[4]);

// "Reset to Initial Zone": back to the pattern's own zone axis with its x-axis kept
// when in the zone, every rotation 0.
void ResetKCBEDZone(TRecipLattice& pattern);
