/*
 * Turns an incident beam tilt between two angles and a vector in reciprocal indices, and swaps a
 * fractional zone axis for its rounded form plus such a tilt. CBEDTiltDirection and CBEDTiltAngles
 * share one frame: phi starts at gx and turns towards the cross product of zone and gx.
 * CBEDRoundZoneToTilt works in Cartesian space, overwrites the zone and then lets CBEDZoneXAxis
 * settle the x axis for it. Lengths and angles between reflections rest on ReciprocalVectorLength.
 */
#include "simulation/stemcbed/CBEDPane.h"

#include <cmath>

#include <algorithm>

#include "core/CrystalIndices.h"
#include "crystal/model/ZoneAxis.h"

namespace {

// The result is (|u+v|^2 - |u-v|^2) / 4. Two equal unit vectors give (4 - 0) / 4 = 1, two
// perpendicular ones (2 - 2) / 4 = 0.
double CBEDPaneReciprocalDot(const TCellGeometry& cell, const double u[3], const double v[3])
{
    // g . G* . g' through the Cartesian matrix is what ReciprocalVectorLength uses;
    // the polarisation identity keeps one source of truth.
    double s[3] = {u[0] + v[0], u[1] + v[1], u[2] + v[2]}, d[3] = {u[0] - v[0], u[1] - v[1], u[2] - v[2]};
    const double ls = ReciprocalVectorLength(cell, s), ld = ReciprocalVectorLength(cell, d);
    return (ls * ls - ld * ld) / 4;
}

void CBEDPaneCross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace

bool CBEDTiltDirection(const TCellGeometry& cell, const double zone[4], const double gx[4], double lambda,
                       double thetaDeg, double phiDeg, double tilt[4])
{
    double y[3];
    // The index sum of y with zone is zero, so adding y to the tilt never leads out of the zone.
    CBEDPaneCross(zone, gx, y);
    const double lx = ReciprocalVectorLength(cell, gx), ly = ReciprocalVectorLength(cell, y);
    // The negated comparisons turn away NaN as well as zero, before the divisions below.
    if (!(lx > 0) || !(ly > 0) || !(lambda > 0))
        return false;
    const double theta = thetaDeg * M_PI / 180, phi = phiDeg * M_PI / 180;
    // sin(theta)/lambda is split by phi over the two axes: theta 30, phi 90 and lambda 0.02 give b
    // = 25 and a practically 0. Dividing by lx and ly later makes the order of gx irrelevant.
    const double a = std::cos(phi) * std::sin(theta) / lambda, b = std::sin(phi) * std::sin(theta) / lambda;
    for (int i = 0; i < 3; ++i)
        tilt[i] = gx[i] * a / lx + y[i] * b / ly;
    tilt[3] = 0;
    return true;
}

bool CBEDTiltAngles(const TCellGeometry& cell, const double zone[4], const double gx[4], double lambda,
                    const double tilt[4], double& thetaDeg, double& phiDeg)
{
    thetaDeg = phiDeg = 0;
    // This test precedes the axis checks, so a zero tilt succeeds even when gx has no length, and
    // lt is not used as a divisor for it.
    if (std::sqrt(tilt[0] * tilt[0] + tilt[1] * tilt[1] + tilt[2] * tilt[2]) < 1e-7)
        return true;
    double y[3];
    CBEDPaneCross(zone, gx, y);
    const double lt = ReciprocalVectorLength(cell, tilt), lx = ReciprocalVectorLength(cell, gx),
                 ly = ReciprocalVectorLength(cell, y);
    // asin is defined only up to 1, so a tilt longer than 1/lambda has no angle and fails with
    // both outputs still 0.
    if (!(lx > 0) || !(ly > 0) || !(lt * lambda <= 1))
        return false;
    thetaDeg = std::asin(lt * lambda) * 180 / M_PI;
    // Rounding can push a cosine slightly past 1, where acos would return NaN.
    const double cx = std::clamp(CBEDPaneReciprocalDot(cell, tilt, gx) / (lx * lt), -1.0, 1.0);
    const double cy = std::clamp(CBEDPaneReciprocalDot(cell, tilt, y) / (ly * lt), -1.0, 1.0);
    phiDeg = std::acos(cx) * 180 / M_PI;
    // acos covers 0..180 only; a negative cosine with y selects the other half. With cx = 0 and cy
    // = -1, 90 becomes 270.
    if (std::acos(cy) > M_PI / 2)
        phiDeg = 360 - phiDeg;
    return true;
}

bool CBEDRoundZoneToTilt(const TCellGeometry& cell, double lambda, double zone[4], double xAxis[4], double tilt[4])
{
    // Rounding works on a copy, so the caller's zone is unchanged on each return of false.
    double rounded[3] = {zone[0], zone[1], zone[2]};
    RoundIndices3(rounded);
    if ((rounded[0] == zone[0] && rounded[1] == zone[1] && rounded[2] == zone[2]) ||
        (rounded[0] == 0 && rounded[1] == 0 && rounded[2] == 0) || !(lambda > 0))
        return false;
    // Cartesian directions of the typed beam and of the whole-number zone.
    double b[3] = {0, 0, 0}, z[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c) {
            // Row i of cell.cartesian is cell axis i, so b is the zone's sum of axes in Cartesian
            // coordinates.
            b[c] += zone[i] * cell.cartesian[i][c];
            z[c] += rounded[i] * cell.cartesian[i][c];
        }
    const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    const double nz = std::sqrt(z[0] * z[0] + z[1] * z[1] + z[2] * z[2]);
    if (!(nb > 0) || !(nz > 0))
        return false;
    const double c = std::clamp((b[0] * z[0] + b[1] * z[1] + b[2] * z[2]) / (nb * nz), -1.0, 1.0);
    if (!(std::acos(c) < 10 * M_PI / 180))
        return false;
    // k/|k| = b/|b| less its part along z', over lambda; h = a . t for the reciprocal indices.
    double t[3];
    for (int i = 0; i < 3; ++i)
        t[i] = (b[i] / nb - c * z[i] / nz) / lambda;
    for (int i = 0; i < 3; ++i)
        tilt[i] = cell.cartesian[i][0] * t[0] + cell.cartesian[i][1] * t[1] + cell.cartesian[i][2] * t[2];
    tilt[3] = 0;
    // The arguments are overwritten once no failure is possible, and the zone before the call
    // below, which must search in the rounded one.
    for (int i = 0; i < 3; ++i)
        zone[i] = rounded[i];
    CBEDZoneXAxis(cell, zone, xAxis);
    return true;
}

void CBEDZoneXAxis(const TCellGeometry& cell, const double zone[4], double xAxis[4])
{
    // The search works on this copy, so xAxis still holds the given reflection for the comparison
    // below.
    double g1[4] = {xAxis[0], xAxis[1], xAxis[2], 0}, g2[4] = {0, 0, 0, 0};
    FindZoneGVectorPair(cell, zone, g1, g2);
    const double l1 = ReciprocalVectorLength(cell, g1), lx = ReciprocalVectorLength(cell, xAxis);
    if (!(l1 > 0))
        return;
    // The search gives the shortest vector along the preferred direction; the
    // given reflection along it stays, as the pattern's axis was chosen.
    if (lx > 0 && std::fabs(CBEDPaneReciprocalDot(cell, g1, xAxis) / (l1 * lx) - 1.0) < 0.001)
        return;
    // Reached when xAxis had no length or lies about 2.6 degrees or more from g1 (cosine 0.999).
    // An opposite axis has cosine -1 and is replaced too.
    std::copy(g1, g1 + 3, xAxis);
    xAxis[3] = 0;
}
