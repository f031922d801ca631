#pragma once
// Beam tilt (tilt, azimuth) <-> a position (h, k) in the reciprocal plane.
#include "crystal/model/CellGeometry.h"

class TMicroscope;

// Position scaled by `scale` (1/A per unit): azimuth in degrees, [-90, 270).
float BeamTiltAzimuth(float h, float k, float scale);
// Tilt in radians: asin(|(h,k)| * scale * wavelength).
float BeamTiltAngle(float h, float k, float wavelength, float scale);
// Inverse of the two above; tilt in mrad, azimuth in degrees. Returns k.
float BeamTiltToHK(float tiltMrad, float azimuthDeg, float wavelength, float scale, float* h, float* k);

// The same with h, k along a* and b* of a cell (oblique cells included).
float ComputeTiltAngleFromHK(float h, float k, float wavelength, const TCellGeometry& cell);
// Azimuth in degrees of h a* + k b*, measured from the direction perpendicular to b*
// in the a*b* plane (for a cell with alpha = beta = 90 this is the a axis).
float ComputeAzimuthFromHK(float h, float k, const TCellGeometry& cell);
// Inverse of the two above through the cell's reciprocal metric; tilt in radians.
void ComputeHKFromTiltAndAzimuth(double tilt, double azimuthDeg, double wavelength, const TCellGeometry& cell,
                                 double* h, double* k);

// The optic-axis and objective-aperture centres' tilt and azimuth again from their
// h, k (in single precision) through `cell`; nothing without a wavelength.
void RederiveCentreTilts(TMicroscope& microscope, const TCellGeometry& cell);
