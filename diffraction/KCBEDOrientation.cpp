/*
 * Converts a beam tilt between angles, a reciprocal vector and two rotations, and puts an edited
 * orientation into a pattern. The conversions take the cell from the pattern's crystal and fail
 * without one, except for a turn about a single axis, which needs no cell. Some work in a frame
 * passed by the caller, while AnglesFromTilt uses the zone and x-axis stored in the pattern. For
 * an edit, KCBEDOrientationOf takes a snapshot beforehand and ApplyKCBEDOrientation compares the
 * pattern with it later.
 */
#include "diffraction/KCBEDOrientation.h"

#include <cmath>

#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/TRecipLattice.h"
#include "simulation/stemcbed/CBEDPane.h"

namespace {

constexpr double kRadian = 3.14159265358979323846 / 180.0;

bool PatternCell(const TRecipLattice& pattern, TCellGeometry& cell)
{
    if (!pattern.crystal)
        return false;
    CrystalCellGeometry(*pattern.crystal, cell);
    return true;
}

void CrossIndices(const double a[4], const double b[4], double out[4])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
    out[3] = 0;
}

// Sums index products without the metric. For a reflection and a zone axis this is the zone law,
// where 0 means the reflection lies in the zone.
double PlainDot(const double a[4], const double b[4]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// |X|* and |Y|* of the working frame; false when either has no length.
bool FrameLengths(const TCellGeometry& cell, const double zone[4], const double xAxis[4], double y[4], double* lx,
                  double* ly)
{
    // An x-axis parallel to the zone makes y zero, so its length fails the test below and callers
    // never divide by it. y is overwritten even then.
    CrossIndices(zone, xAxis, y);
    *lx = ReciprocalVectorLength(cell, xAxis);
    *ly = ReciprocalVectorLength(cell, y);
    return *lx > 0 && *ly > 0;
}

} // namespace

bool TiltFromAngles(const TRecipLattice& pattern, const double zone[4], const double xAxis[4], double theta,
                    double phi, double tilt[4])
{
    TCellGeometry cell;
    return PatternCell(pattern, cell) &&
           CBEDTiltDirection(cell, zone, xAxis, pattern.wavelength, theta, phi, tilt);
}

bool AnglesFromTilt(const TRecipLattice& pattern, const double tilt[4], double* theta, double* phi)
{
    TCellGeometry cell;
    if (!PatternCell(pattern, cell))
        return false;
    const double zone[4] = {pattern.zoneU, pattern.zoneV, pattern.zoneW, 0};
    const double x[4] = {pattern.xaxisH, pattern.xaxisK, pattern.xaxisL, 0};
    // Local results keep the caller's theta and phi unchanged when the conversion fails.
    double t = 0, p = 0;
    if (!CBEDTiltAngles(cell, zone, x, pattern.wavelength, tilt, t, p))
        return false;
    *theta = t;
    *phi = p;
    return true;
}

bool RotationsFromTilt(const TRecipLattice& pattern, const double zone[4], const double xAxis[4],
                       const double tilt[4], double* rotationX, double* rotationY)
{
    TCellGeometry cell;
    double y[4], lx = 0, ly = 0;
    if (!PatternCell(pattern, cell) || !FrameLengths(cell, zone, xAxis, y, &lx, &ly))
        return false;
    const float lambda = pattern.wavelength;
    // y is a cross product with xAxis, so their plain dot product is 0 and each projection gives
    // the coefficient of one axis alone: a tilt of aX + bY returns exactly a and b, up to
    // rounding.
    const float a = float(PlainDot(tilt, xAxis) / PlainDot(xAxis, xAxis));
    const float b = float(PlainDot(tilt, y) / PlainDot(y, y));
    // |a X|* = |a| |X|*
    float ry = float(std::atan(lambda * std::abs(a) * float(lx)) / kRadian);
    // Sizes come from absolute values and the signs follow separately. With lambda = 0.02, |Y|* =
    // 1 and b = 0.5, rx = atan(0.01), about 0.573 degrees; the same a along X gives ry = -0.573.
    float rx = float(std::atan(lambda * std::abs(b) * float(ly)) / kRadian);
    if (a > 0)
        ry = -ry;
    if (b < 0)
        rx = -rx;
    *rotationX = rx;
    *rotationY = ry;
    return true;
}

bool TiltFromRotations(const TRecipLattice& pattern, const double zone[4], const double xAxis[4],
                       double rotationX, double rotationY, double tilt[4])
{
    TCellGeometry cell;
    double y[4], lx = 0, ly = 0;
    if (!PatternCell(pattern, cell) || !FrameLengths(cell, zone, xAxis, y, &lx, &ly) ||
        !(pattern.wavelength > 0))
        return false;
    // Dividing the sine by lambda gives a reciprocal length, and dividing by lx or ly in the loop
    // makes each axis a unit vector. One degree about X at lambda = 0.025 gives a tilt of length
    // 0.698 along Y.
    const float sx = std::sin(float(rotationX * kRadian)) / pattern.wavelength;
    const float sy = std::sin(float(rotationY * kRadian)) / pattern.wavelength;
    for (int i = 0; i < 3; ++i)
        tilt[i] = -xAxis[i] * sy / lx + y[i] * sx / ly;
    tilt[3] = 0;
    return true;
}

bool AnglesFromRotations(const TRecipLattice& pattern, double rotationX, double rotationY, const double tilt[4],
                         double* theta, double* phi)
{
    // A turn about one axis is answered directly, without reading tilt or the crystal: rotationX =
    // -2 gives theta 2 and phi -90, not 270. Two zero or two nonzero rotations go through the
    // tilt.
    if (rotationX != 0 && rotationY == 0) {
        *theta = std::abs(rotationX);
        *phi = rotationX > 0 ? 90 : -90;
        return true;
    }
    if (rotationY != 0 && rotationX == 0) {
        *theta = std::abs(rotationY);
        *phi = rotationY > 0 ? 180 : 0;
        return true;
    }
    return AnglesFromTilt(pattern, tilt, theta, phi);
}

TKCBEDOrientationState KCBEDOrientationOf(const TRecipLattice& pattern)
{
    TKCBEDOrientationState s;
    s.zone[0] = pattern.zoneU, s.zone[1] = pattern.zoneV, s.zone[2] = pattern.zoneW;
    s.xAxis[0] = pattern.xaxisH, s.xAxis[1] = pattern.xaxisK, s.xAxis[2] = pattern.xaxisL;
    s.rotationX = pattern.rotationX;
    s.rotationY = pattern.rotationY;
    return s;
}

bool ApplyKCBEDOrientation(TRecipLattice& pattern, const TKCBEDOrientationState& before, bool edited,
                           const double zone[4], const double xAxis[4])
{
    const TKCBEDOrientationState now = KCBEDOrientationOf(pattern);
    // Rotations are compared exactly, while zone and x-axis may drift by 1e-5 without counting as
    // a change.
    bool differs = now.rotationX != before.rotationX || now.rotationY != before.rotationY;
    for (int i = 0; i < 3; ++i)
        differs = differs || std::abs(now.zone[i] - before.zone[i]) > 1e-5 ||
                  std::abs(now.xAxis[i] - before.xAxis[i]) > 1e-5;
    if (!edited && !differs)
        return false;
    // Copied before SetZoneAxis, so that the x-axis put back is the one held before the turn,
    // whatever that call does to the fields.
    const double x0[4] = {pattern.xaxisH, pattern.xaxisK, pattern.xaxisL, pattern.xaxisSpare};
    const double z[4] = {pattern.zoneU, pattern.zoneV, pattern.zoneW, pattern.zoneSpare};
    pattern.SetZoneAxis(z);
    // Truncation accepts any product between -1 and 1 as lying in the zone, so 0.4 passes and 1
    // does not. ResetKCBEDZone asks for exactly 0 in float.
    if (std::trunc(PlainDot(x0, z)) == 0)
        pattern.SetXAxis(x0);
    double t[4] = {0, 0, 0, 0};
    // Reads the pattern's theta and phi as input, so it must run before ComputeTiltAngles
    // overwrites them.
    if (!TiltFromAngles(pattern, zone, xAxis, pattern.rotationTheta, pattern.rotationPhi, t))
        t[0] = t[1] = t[2] = 0; // no frame: no tilt
    pattern.tiltDirectionH = t[0];
    pattern.tiltDirectionK = t[1];
    pattern.tiltDirectionL = t[2];
    pattern.tiltDirectionSpare = t[3];
    pattern.ComputeTiltAngles(t, &pattern.rotationTheta, &pattern.rotationPhi);
    // An edited orientation leaves the redraw flag as it was.
    if (!edited)
        pattern.needsRedraw = true;
    return true;
}

void ResetKCBEDZone(TRecipLattice& pattern)
{
    const double x0[4] = {pattern.xaxisH, pattern.xaxisK, pattern.xaxisL, pattern.xaxisSpare};
    const double z[4] = {pattern.zoneU, pattern.zoneV, pattern.zoneW, pattern.zoneSpare};
    pattern.SetZoneAxis(z);
    const double t[4] = {pattern.tiltDirectionH, pattern.tiltDirectionK, pattern.tiltDirectionL, 0};
    if (std::sqrt(PlainDot(t, t)) > 0)
        pattern.ComputeTiltAngles(t, &pattern.rotationTheta, &pattern.rotationPhi);
    if (float(PlainDot(x0, z)) == 0.0f)
        pattern.SetXAxis(x0);
    // The zeros must come last, since ComputeTiltAngles above writes theta and phi. The tilt
    // direction fields are not cleared here.
    pattern.rotationX = pattern.rotationY = 0;
    pattern.rotationTheta = pattern.rotationPhi = 0;
}
