// Orientation of a reciprocal lattice: zone axis along the beam, a chosen reflection
// along +x, dialog and mouse rotations, snapping to the nearest zone, the beam
// direction as indices and beam-tilt angles.
#include <QString>

#include <cmath>

#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "core/Rounding.h"
#include "diffraction/PatternPainting.h"
#include "diffraction/TRecipLattice.h"

namespace {

// Multiply by it to get radians from degrees, divide by it for the reverse.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Drops whole turns and keeps the sign, so the result lies strictly between -360 and 360: 370
// becomes 10 and -370 becomes -10.
double WrapTurn(double r) { return r - 360.0 * std::trunc(r / 360.0); }

// Sum of squared distances of i (u, v, w) from the nearest whole numbers.
double DeviationFromIntegers(int i, const double d[3])
{
    // Each component adds at most 0.25, so the sum never exceeds 0.75. For d = (1, 1.5, 0), i = 1
    // gives 0.25 and i = 2 gives 0.
    double dev = 0;
    for (int c = 0; c < 3; ++c) {
        const double t = i * d[c];
        dev += (t - std::round(t)) * (t - std::round(t));
    }
    return dev;
}

} // namespace

// viewMatrix is the transpose of the Cartesian matrix times the orientation. It has to be rebuilt
// after each change of orientation, before anything is mapped through it; patternMatrix is not
// refreshed here.
void TRecipLattice::RebuildViewMatrix()
{
    if (!crystal)
        return;
    TMatrix4 ao;
    MultiplyMatrix4(ao, crystal->cartesianMatrix, orientation);
    // The source comes first here, whereas MultiplyMatrix4 takes its destination first.
    TransposeMatrix4(ao, viewMatrix);
}

void TRecipLattice::CopyOrientationToCrystal()
{
    if (!crystal)
        return;
    CopyMatrix4(crystal->orientation, orientation);
    // Must follow the copy, because the crystal derives its view matrix from the orientation just
    // written.
    crystal->UpdateViewMatrixFromOrientation();
    // The lattice's own turn: no longer the view along the crystal's zone axis.
    crystal->zoneViewFlag = 0;
}

void TRecipLattice::TakeCrystalOrientation()
{
    if (!crystal)
        return;
    CopyMatrix4(orientation, crystal->orientation);
    RebuildViewMatrix();
}

// Turns the crystal only, by degrees. The lattice's own orientation is stale until
// TakeCrystalOrientation runs, so callers finish with that.
void TRecipLattice::TurnCrystal(int axis, double degrees)
{
    if (crystal && degrees != 0.0)
        crystal->RotateAboutAxis(axis, float(degrees));
}

// The line drawing reads patternMatrix, but the orientation methods here change only viewMatrix,
// so this has to run between a turn and the next drawing.
void TRecipLattice::UpdatePatternMatrix() { MultiplyMatrix4(patternMatrix, viewMatrix, reciprocalMetric); }

// Works from the current viewMatrix instead of the stored patternMatrix, so it is right even
// before UpdatePatternMatrix has run. The result is not yet scaled by cameraLength or moved to the
// pattern centre.
void TRecipLattice::ReflectionToScreen(double h, double k, double l, double out[3]) const
{
    TMatrix4 P;
    MultiplyMatrix4(P, viewMatrix, reciprocalMetric);
    const double g[4] = {h, k, l, 0};
    double s[4];
    MultiplyMatrix4Vector(s, P, g);
    out[0] = s[0];
    out[1] = s[1];
    out[2] = s[2];
}

// The angle is in radians, unlike the degrees TurnCrystal takes. Only orientation changes; the
// caller must call RebuildViewMatrix afterwards.
void TRecipLattice::RotateOrientation(int axis, double angle)
{
    if (std::abs(angle) < 1e-7)
        return;
    PostRotateMatrix4AboutAxis(orientation, axis, float(angle));
}

void TRecipLattice::RotateToZone(const double zone[4])
{
    zoneU = zone[0];
    zoneV = zone[1];
    zoneW = zone[2];
    zoneSpare = zone[3];
    // Starting from the identity makes the result depend on the zone alone, and the view matrix
    // must be rebuilt from it before the zone is mapped to Cartesian axes.
    SetIdentityMatrix4(orientation);
    RebuildViewMatrix();
    double s[4];
    MultiplyMatrix4Vector(s, viewMatrix, zone);
    const double e = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    const double q = std::sqrt(s[0] * s[0] + s[1] * s[1]);
    if (!(e > 0.0))
        return; // [0 0 0] names no direction: the orientation stays the identity
    // theta is the angle between the zone and the beam axis z, phi its azimuth about z.
    double theta = 0.0, phi = 0.0;
    if (s[0] == 0.0 && s[1] == 0.0) {
        theta = phi = 0.0;
    } else if (s[0] == 0.0) {
        theta = std::acos(s[2] / e);
        phi = s[1] > 0 ? 90.0 * kDegree : -90.0 * kDegree;
    } else if (s[1] != 0.0) {
        theta = std::acos(s[2] / e);
        // acos covers only 0 to 180 degrees, so the sign of s[1] picks the half plane: s = (1, -1,
        // 0) gives 45 degrees, turned into -45.
        phi = std::acos(s[0] / q);
        if (s[1] < 0)
            phi = -phi;
    } else {
        theta = std::acos(s[2] / e);
        phi = s[0] > 0 ? 0.0 : 180.0 * kDegree;
    }
    // The order matters: the turn by -phi about z brings the zone into the xz plane, and only then
    // can the turn by -theta about y bring it onto z.
    RotateOrientation(2, -phi);
    RotateOrientation(1, -theta);
    RebuildViewMatrix();
}

void TRecipLattice::ReportZoneAxis(const double zone[4])
{
    ShowInfo(QStringLiteral("Zone Axis [%1,%2,%3]").arg(RoundToInt(zone[0])).arg(RoundToInt(zone[1])).arg(RoundToInt(zone[2])));
}

void TRecipLattice::SetZoneAxis(const double zone[4])
{
    RotateToZone(zone);
    double x[4] = {0, 0, 0, 0};
    const double z3[3] = {zone[0], zone[1], zone[2]};
    FindShortestZoneReflection(z3, x);
    // A value of 1e20 stands for no reflection found; the x-axis is then cleared and the azimuth
    // left as RotateToZone set it.
    if (shortestZoneG < 1e20f) {
        SetXAxis(x);
    } else {
        xaxisH = xaxisK = xaxisL = xaxisSpare = 0;
    }
    // SetXAxis has already done this when an x-axis was found; the call is needed for the other
    // branch.
    CopyOrientationToCrystal();
    needsRedraw = true;
    ReportZoneAxis(zone);
}

// Differs from SetZoneAxis in choosing the x-axis by its own search, which also sets the pane's
// scale, and in reporting nothing.
void TRecipLattice::SetZoneAxisForPane(const double zone[4])
{
    RotateToZone(zone);
    ChooseXAxisForPane();
    CopyOrientationToCrystal();
    needsRedraw = true;
}

void TRecipLattice::ChooseXAxisForPane()
{
    const int w = int(paneRect.width());
    if (w > 0 && maxGVector > 0) {
        // The pane's width spans the pattern's diameter: 200 pixels with maxGVector 2 give 0.02
        // per pixel and a cameraLength of 50. An empty pane keeps the old scale, which avoids
        // dividing by zero.
        reciprocalPerPixel = 2.0f * maxGVector / float(w);
        cameraLength = 1.0f / reciprocalPerPixel;
    }
    TMatrix4 P;
    // Multiplied afresh because RotateToZone has just changed viewMatrix without updating
    // patternMatrix.
    MultiplyMatrix4(P, viewMatrix, reciprocalMetric);
    shortestZoneG = 1e20f;
    const float limit2 = maxGVector * maxGVector;
    for (const TReflection& r : reflections) {
        // Keeps reflections that satisfy the zone law exactly and lie inside the pattern; g2 == 0
        // excludes the origin, which would otherwise win as the shortest.
        if (float(r.h * zoneU + r.k * zoneV + r.l * zoneW) != 0.0f || !(r.g2 < limit2) || r.g2 == 0.0f)
            continue;
        const double g[4] = {double(r.h), double(r.k), double(r.l), 0};
        double s[4];
        MultiplyMatrix4Vector(s, P, g);
        if (!(std::abs(s[2]) < 0.02) || !(r.vg > minStructureFactor))
            continue;
        // The strict comparison lets the first of several equally short reflections in table order
        // win.
        if (r.g < shortestZoneG) {
            shortestZoneG = r.g;
            xaxisH = r.h;
            xaxisK = r.k;
            xaxisL = r.l;
        }
    }
    const double x[4] = {xaxisH, xaxisK, xaxisL, 0};
    double v[4];
    MultiplyMatrix4Vector(v, P, x);
    // atan2(-y, x) is minus the reflection's azimuth, so the turn about z puts it on +x: v = (0,
    // 1) gives -90 degrees. A zero vector has no azimuth and is skipped.
    if (v[0] != 0.0 || v[1] != 0.0)
        RotateOrientation(2, std::atan2(-v[1], v[0]));
    RebuildViewMatrix();
}

// Turns about the beam only, so the zone axis set before stays in place. viewMatrix must match
// orientation on entry, since the azimuth is measured through it.
void TRecipLattice::SetXAxis(const double x[4])
{
    TMatrix4 P;
    MultiplyMatrix4(P, viewMatrix, reciprocalMetric);
    xaxisH = x[0];
    xaxisK = x[1];
    xaxisL = x[2];
    xaxisSpare = x[3];
    const double g[4] = {x[0], x[1], x[2], 0};
    double v[4];
    MultiplyMatrix4Vector(v, P, g);
    // A reflection along the beam (or none) has no direction in the pattern.
    if (v[0] != 0.0 || v[1] != 0.0)
        RotateOrientation(2, std::atan2(-v[1], v[0]));
    RebuildViewMatrix();
    CopyOrientationToCrystal();
    needsRedraw = true;
}

void TRecipLattice::RotateByMouse(int dx, int dy, bool aboutZ)
{
    // These two pattern kinds ignore the mouse altogether and do not ask for a redraw.
    if (patternKind == kRing || patternKind == kCBEDSpots)
        return;
    needsRedraw = true;
    if (dx == 0 && dy == 0)
        return;
    if (aboutZ) {
        // A tenth of a degree per pixel, with both directions combined: dx = 10 and dy = 0 turn by
        // -1 degree.
        TurnCrystal(2, (dy - dx) * 0.1);
    } else {
        // The turn about y comes before the one about x; rotations do not commute, so swapping
        // them would change the outcome of a diagonal move.
        const double a = dx * 0.1;
        if (a != 0.0) {
            rotationY = WrapTurn(rotationY + a);
            TurnCrystal(1, a);
        }
        const double b = dy * 0.1;
        if (b != 0.0) {
            rotationX = WrapTurn(rotationX + b);
            TurnCrystal(0, b);
        }
    }
    TakeCrystalOrientation();
}

void TRecipLattice::RotateByAngleAboutAxis(float angle, int axis)
{
    if (std::abs(angle) < 1e-7f)
        return;
    needsRedraw = true;
    // The sign is reversed, so a positive angle turns the crystal by the negative amount about the
    // axis.
    TurnCrystal(axis, -angle);
    // Needed before the zone is read, because GetZoneAxisIndices works from viewMatrix.
    TakeCrystalOrientation();
    double z[4];
    GetZoneAxisIndices(z);
    ReportZoneAxis(z);
}

void TRecipLattice::RotateByDrag(QPoint p, bool shift)
{
    // The pointer's position relative to the pattern centre, needed for the angle swept in a shift
    // drag.
    currentDragVector[0] = p.x() - center.x();
    currentDragVector[1] = p.y() - center.y();
    currentDragVector[2] = currentDragVector[3] = 0;
    if (!shift) {
        // The difference is narrowed to a signed 16-bit value, then scaled at 0.1 degree per
        // pixel.
        const double a = 0.1 * std::int16_t(p.x() - lastMousePosition.x());
        const double b = 0.1 * std::int16_t(p.y() - lastMousePosition.y());
        if (a != 0.0) {
            rotationY = WrapTurn(rotationY + a);
            TurnCrystal(1, a);
        }
        if (b != 0.0) {
            rotationX = WrapTurn(rotationX + b);
            TurnCrystal(0, b);
        }
    } else {
        const double* l = lastDragVector;
        const double* c = currentDragVector;
        const double cross = l[0] * c[1] - l[1] * c[0];
        const double nl = std::hypot(l[0], l[1]), nc = std::hypot(c[0], c[1]);
        if (nl > 0 && nc > 0) {
            // The cross product over both lengths is the sine of the swept angle, capped at 1
            // against rounding. Moving from (100, 0) to (100, 10) gives 1000 / 10050, about 5.7
            // degrees, and the positive cross product makes the turn -5.7. A pointer exactly on
            // the centre has no direction and causes no turn.
            double omega = std::asin(std::min(1.0, std::abs(cross) / (nl * nc))) / kDegree;
            if (!(cross < 0))
                omega = -omega;
            TurnCrystal(2, omega);
        }
    }
    TakeCrystalOrientation();
    // Stored in both modes, so pressing shift in mid-drag measures from the latest position and
    // not from an old one.
    for (int i = 0; i < 4; ++i)
        lastDragVector[i] = currentDragVector[i];
    lastMousePosition = p;
    needsRedraw = true;
}

void TRecipLattice::SnapToNearestZone()
{
    if (!crystal)
        return;
    double r[4];
    // The view direction is rounded to whole indices, and that triple is the zone snapped to. If
    // the beam already points along it, nothing changes.
    crystal->ViewDirection(r, false);
    for (int i = 0; i < 3; ++i)
        r[i] = std::round(r[i]);
    r[3] = 0;
    double b[4];
    GetBeamDirection(b);
    if (r[0] == b[0] && r[1] == b[1] && r[2] == b[2])
        return;
    double v[4];
    MultiplyMatrix4Vector(v, viewMatrix, r);
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Rounding can yield [0,0,0], which has no direction to turn to.
    if (!(n > 0))
        return;
    for (int i = 0; i < 3; ++i)
        v[i] /= n;
    if (v[0] != 0.0 || v[1] != 0.0) {
        // This axis is the cross product of z and v, so it is perpendicular to both the beam and
        // the zone, and acos(v[2]) is the angle between them. It vanishes when v lies along z,
        // hence the test above.
        const FPoint3D axis{-v[1], v[0], 0.0};
        crystal->RotateAboutVector(axis, float(std::acos(std::clamp(v[2], -1.0, 1.0)) / kDegree));
    }
    crystal->UpdateViewMatrixFromOrientation();
    crystal->tiltX = crystal->tiltY = 0.0f;
    for (int i = 0; i < 4; ++i)
        crystal->zoneAxis[i] = r[i];
    // Marks the view as lying along the zone axis, the opposite of what CopyOrientationToCrystal
    // sets, so that method must not be called after this.
    crystal->zoneViewFlag = 1;
    zoneU = r[0];
    zoneV = r[1];
    zoneW = r[2];
    zoneSpare = r[3];
    rotationX = rotationY = 0;
    TakeCrystalOrientation();
    needsRedraw = true;
    double z[4];
    GetZoneAxisIndices(z);
    ReportZoneAxis(z);
}

void TRecipLattice::GetBeamDirection(double out[4]) const
{
    TMatrix4 inverse;
    InvertMatrix4(viewMatrix, inverse);
    // viewMatrix takes direct indices to screen axes, so the third column of its inverse is the
    // screen z direction, the beam, in direct indices.
    double d[4] = {inverse[0][2], inverse[1][2], inverse[2][2], inverse[3][2]};
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(n > 0)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    // m becomes the smallest component that is not negligible; dividing by it makes that component
    // 1, so (2, 3, 0) turns into (1, 1.5, 0).
    double m = 1e5;
    bool significant[3];
    for (int i = 0; i < 3; ++i) {
        significant[i] = std::abs(d[i] / n) >= 0.001;
        if (significant[i])
            m = std::min(m, std::abs(d[i] / n));
    }
    if (std::abs(d[3]) < 0.001)
        d[3] = 0;
    else
        m = std::min(m, std::abs(d[3]));
    for (int i = 0; i < 3; ++i)
        d[i] = significant[i] ? (d[i] / n) / m : 0.0;
    int best = 1;
    double bound = 3.0;
    // Tries multipliers up to 20 and keeps the one nearest to whole numbers, the smaller on a tie:
    // (1, 1.5, 0) takes 2 and gives (2, 3, 0). The starting bound of 3 is above any possible
    // deviation.
    for (int i = 1; i <= 20; ++i) {
        const double dev = DeviationFromIntegers(i, d);
        if (dev < bound) {
            bound = dev;
            best = i;
        }
    }
    for (int c = 0; c < 4; ++c)
        d[c] *= best;
    const double largest = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2]), std::abs(d[3])});
    // Scales the first three components together so that large indices shrink without changing
    // direction. The result may be fractional, as nothing here is rounded to whole numbers.
    if (largest > 100)
        for (int c = 0; c < 3; ++c)
            d[c] *= 100.0 / largest;
    for (int c = 0; c < 4; ++c)
        out[c] = std::abs(d[c]) < 0.01 ? 0.0 : d[c];
}

void TRecipLattice::GetZoneAxisIndices(double out[4]) const { ComputeIntegerZoneAxis(out); }

// Like GetBeamDirection, but always returns whole numbers, using a multiplier of at most 4. A
// direction that is not a simple zone therefore comes back as an approximation.
void TRecipLattice::ComputeIntegerZoneAxis(double out[4]) const
{
    TMatrix4 inverse;
    InvertMatrix4(viewMatrix, inverse);
    double d[4] = {inverse[0][2], inverse[1][2], inverse[2][2], inverse[3][2]};
    double m = 1e5;
    bool any = false;
    for (int i = 0; i < 3; ++i)
        if (std::abs(d[i]) >= 1e-6) {
            m = std::min(m, std::abs(d[i]));
            any = true;
        }
    if (std::abs(d[3]) < 1e-6)
        d[3] = 0;
    if (!any) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int i = 0; i < 3; ++i)
        d[i] = std::abs(d[i]) >= 1e-6 ? d[i] / m : 0.0;
    int best = 1;
    double bound = 3.0;
    for (int i = 1; i <= 4; ++i) {
        const double dev = DeviationFromIntegers(i, d);
        // Stops at the first multiplier that fits almost exactly, which yields the smallest
        // indices; otherwise the best of the four is used. (1, 1.45, 0) fits best at 2 and is
        // rounded to [2,3,0].
        if (dev < 1e-4) {
            best = i;
            break;
        }
        if (dev < bound) {
            bound = dev;
            best = i;
        }
    }
    for (int c = 0; c < 4; ++c)
        out[c] = RoundToInt(best * d[c]);
}

void TRecipLattice::ComputeTiltAngles(const double t[4], double* theta, double* phi)
{
    // The null test protects the cell lookup below. This path also resets the accumulated mouse
    // rotations, which the normal path leaves alone.
    if (std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) < 1e-7 || !crystal) {
        *theta = *phi = 0;
        rotationX = rotationY = 0;
        return;
    }
    TCellGeometry cell;
    CrystalCellGeometry(*crystal, cell);
    const double tilt[3] = {t[0], t[1], t[2]};
    const double x[3] = {xaxisH, xaxisK, xaxisL};
    const double zone[3] = {zoneU, zoneV, zoneW};
    // Cross product of the zone and x-axis indices, used below only to tell on which side of the
    // x-axis the tilt lies.
    const double n[3] = {zone[1] * x[2] - zone[2] * x[1], zone[2] * x[0] - zone[0] * x[2],
                         zone[0] * x[1] - zone[1] * x[0]};
    const double b = ReciprocalVectorLength(cell, tilt), c = ReciprocalVectorLength(cell, x),
                 d = ReciprocalVectorLength(cell, n);
    // Without an x-axis (or a normal to it) the azimuth has no reference: 0.
    const double cx = (b > 0 && c > 0) ? ReciprocalDotProduct(cell, tilt, x) / (b * c) : 1.0;
    const double cy = (b > 0 && d > 0) ? ReciprocalDotProduct(cell, tilt, n) / (b * d) : 0.0;
    *theta = std::asin(std::clamp(b * wavelength, -1.0, 1.0)) / kDegree;
    // acos gives 0 to 180 degrees; a tilt on the negative side of n is mirrored into the other
    // half turn, so 60 becomes 300.
    double p = std::acos(std::clamp(cx, -1.0, 1.0)) / kDegree;
    if (std::acos(std::clamp(cy, -1.0, 1.0)) / kDegree > 90.0)
        p = 360.0 - p;
    *phi = p;
}

// The outputs are written only in the two cases at the end, so the caller must give both a value
// beforehand. The early returns cover a missing crystal and vectors of zero length.
void TRecipLattice::ComputeTiltBetween(const double from[4], const double to[4], double* aboutX,
                                       double* aboutY) const
{
    if (!crystal)
        return;
    TCellGeometry cell;
    CrystalCellGeometry(*crystal, cell);
    double f[3] = {from[0], from[1], from[2]}, g[3] = {to[0], to[1], to[2]};
    const double lf = DirectVectorLength(cell, f), lg = DirectVectorLength(cell, g);
    const double xr[4] = {xaxisH, xaxisK, xaxisL, 0};
    double X[4];
    // The x-axis is a reciprocal vector and must be expressed in direct components before it can
    // be dotted with directions.
    ReciprocalToDirectComponents(cell, xr, X);
    const double lx = DirectVectorLength(cell, X);
    if (!(lf > 0) || !(lg > 0) || !(lx > 0))
        return;
    for (int i = 0; i < 3; ++i) {
        f[i] /= lf;
        g[i] /= lg;
        X[i] /= lx;
    }
    const double alpha = std::acos(std::clamp(DirectDotProduct(cell, f, g), -1.0, 1.0));
    const double dv[3] = {f[0] - g[0] * std::sin(alpha), f[1] - g[1] * std::sin(alpha), f[2] - g[2] * std::sin(alpha)};
    const double beta = std::acos(std::clamp(DirectDotProduct(cell, dv, X), -1.0, 1.0)) / kDegree;
    const double alphaDeg = alpha / kDegree;
    if (std::abs(beta - 90.0) < 0.001) {
        *aboutX = -alphaDeg;
        *aboutY = 0;
    } else if (std::abs(beta) < 0.001) {
        *aboutX = 0;
        *aboutY = -alphaDeg;
    }
}

void TRecipLattice::GetScreenTransform(TMatrix4 out) const
{
    MultiplyMatrix4(out, viewMatrix, reciprocalMetric);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] *= cameraLength;
    // Set after the scaling, since the centre is already in pixels and must not be multiplied by
    // cameraLength.
    out[0][3] = center.x();
    out[1][3] = center.y();
    // Screen y grows downwards, so the y row is negated; the fourth column is left out to keep the
    // centre where it is.
    for (int c = 0; c < 3; ++c)
        out[1][c] = -out[1][c];
}
