// Orientation of a drawn crystal: zone-axis views, rotations about screen
// axes and vectors, mouse rotation and snapping back to a low-index zone.
#include <QMouseEvent>
#include "core/numerics/MathConstants.h"
#include <cmath>
#include <cstdio>

#include "core/CrystalIndices.h"
#include "core/Matrix4.h"
#include "core/TObjectInfo.h"
#include "crystal/model/TCrystal.h"

namespace {


// O := O . R, R given by its upper 3x3.
void PostMultiplyOrientation(TCrystal& crystal, const double r[3][3])
{
    double R[4][4] = {{r[0][0], r[0][1], r[0][2], 0}, {r[1][0], r[1][1], r[1][2], 0},
                      {r[2][0], r[2][1], r[2][2], 0}, {0, 0, 0, 1}};
    // The product goes into a local matrix because orientation is itself one of the operands.
    double out[4][4];
    MultiplyMatrix4(out, crystal.orientation, R);
    CopyMatrix4(crystal.orientation, out);
}

// V := (M . O)^T.
void ViewFromOrientation(TCrystal& crystal)
{
    // V equals O^T M^T, so post-multiplying O by R turns V into R^T V. A new turn therefore acts
    // after all earlier ones and about the screen axes, not about the cell axes.
    double mo[4][4];
    MultiplyMatrix4(mo, crystal.cartesianMatrix, crystal.orientation);
    TransposeMatrix4(mo, crystal.viewMatrix);
}

// Angles kept within one turn: t - trunc(t / 360) * 360.
float ReduceTilt(float t) { return t - std::trunc(t / 360.0f) * 360.0f; }

} // namespace

// The angle is in radians; the callers in degrees convert it first. Only orientation changes, so
// the caller must refresh viewMatrix afterwards.
void RotateOrientationAboutCoordinateAxis(TCrystal* crystal, int axis, float angle)
{
    PostRotateMatrix4AboutAxis(crystal->orientation, axis, angle);
}

// Builds the right-handed rotation matrix for an axis of any length, which is normalised here, and
// an angle in radians. The fourth component of the axis is ignored. For the axis (0, 0, 1) the
// matrix reduces to {c, -s, 0}, {s, c, 0}, {0, 0, 1}. As above, viewMatrix is left for the caller
// to update.
void RotateOrientationAboutVector(TCrystal* crystal, const double axis[4], float angle)
{
    double v[3] = {axis[0], axis[1], axis[2]};
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!(n > 0.0) || !std::isfinite(n))
        return; // no axis: nothing to turn about (instead of a NaN orientation)
    const double x = v[0] / n, y = v[1] / n, z = v[2] / n;
    const float cf = std::cos(angle), sf = std::sin(angle);
    const double c = cf, s = sf, t = 1.0 - c;
    const double r[3][3] = {{x * x + (y * y + z * z) * c, x * y * t - z * s, x * z * t + y * s},
                            {x * y * t + z * s, y * y + (x * x + z * z) * c, y * z * t - x * s},
                            {x * z * t - y * s, y * z * t + x * s, z * z + (x * x + y * y) * c}};
    PostMultiplyOrientation(*crystal, r);
}

void TCrystal::UpdateViewMatrixFromOrientation()
{
    // In cross-section mode the cell matrix is left out, so the view is the transposed orientation
    // alone.
    if (crossSectionMode)
        TransposeMatrix4(orientation, viewMatrix);
    else
        ViewFromOrientation(*this);
}

// Builds the view from scratch in two stages: the first brings the zone direction onto the screen
// normal, the second turns the picture about that normal. Starting from the identity discards
// every earlier rotation.
void TCrystal::CalculateViewMatrix(const double zone[4])
{
    SetIdentityMatrix4(orientation);
    ViewFromOrientation(*this);
    double d[4] = {zone[0], zone[1], zone[2], zone[3]};
    d[3] = 0.0;
    // With the identity orientation in place, viewMatrix only converts cell coordinates to
    // Cartesian ones, so d becomes the Cartesian direction of the zone.
    MultiplyMatrix4Vector(d, viewMatrix, d);

    // phi is the azimuth of d in the x-y plane. acos alone covers 0 to pi, so the sign of d[1]
    // picks the half; d = (1, -1, 0) gives -pi/4. A direction along z has no azimuth and keeps 0.
    double phi = 0.0;
    if (d[0] != 0.0 && d[1] != 0.0) {
        phi = std::acos(d[0] / std::sqrt(d[0] * d[0] + d[1] * d[1]));
        if (!(d[1] > 0.0))
            phi = -phi;
    } else if (d[0] != 0.0) {
        phi = d[0] > 0.0 ? 0.0 : kPi;
    } else if (d[1] != 0.0) {
        phi = d[1] > 0.0 ? kPi / 2 : -kPi / 2;
    }
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double theta = 0.0;
    // theta is the angle between d and the z axis. The clamp stops rounding from pushing the
    // argument outside the domain of acos, which would give NaN.
    if ((d[0] != 0.0 || d[1] != 0.0) && len > 0.0)
        theta = std::acos(std::clamp(d[2] / len, -1.0, 1.0));

    const float cp = std::cos(float(phi)), sp = std::sin(float(phi));
    const double rz[3][3] = {{cp, -sp, 0}, {sp, cp, 0}, {0, 0, 1}};
    // The order matters: Rz(phi) Ry(theta) takes the z axis to the direction of d, so its
    // transpose inside the view takes d to z. Swapping the two products would miss the zone.
    PostMultiplyOrientation(*this, rz);
    const float ct = std::cos(float(theta)), st = std::sin(float(theta));
    const double ry[3][3] = {{ct, 0, st}, {0, 1, 0}, {-st, 0, ct}};
    PostMultiplyOrientation(*this, ry);
    ViewFromOrientation(*this);

    // Turn in the picture plane so that a points to the right.
    const double A = viewMatrix[0][0], B = viewMatrix[1][0], D = std::sqrt(A * A + B * B);
    // A and B are the screen x and y of the a axis. For A = 3 and B = 4, D is 5 and psi about -53
    // degrees, which leaves a at x = 5, y = 0. When both are below 0.01, a points along the line
    // of sight and no turn is made.
    double psi = 0.0;
    if (std::fabs(A) < 0.01 && std::fabs(B) < 0.01)
        psi = 0.0;
    else if (std::fabs(B) < 0.01)
        psi = A > 0.0 ? 0.0 : kPi;
    else if (std::fabs(A) >= 0.01) {
        psi = std::acos(std::clamp(A / D, -1.0, 1.0));
        if (B > 0.0)
            psi = -psi;
    } else
        psi = B > 0.0 ? -kPi / 2 : kPi / 2;
    const double c = std::cos(psi), s = std::sin(psi);
    const double rpsi[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    PostMultiplyOrientation(*this, rpsi);
    ViewFromOrientation(*this);
    UpdateScale();
}

void TCrystal::SetMagnification(float value)
{
    if (value == magnification)
        return;
    magnification = value;
    CalculateViewMatrix(zoneAxis);
}

void TCrystal::SetZoneAxis(const double zone[4])
{
    for (int k = 0; k < 4; ++k) {
        zoneAxis[k] = zone[k];
        viewDirection[k] = zone[k];
    }
    // The tilts count from the zone view, so they restart at zero with each new zone.
    tiltX = tiltY = 0.0f;
    CalculateViewMatrix(zoneAxis);
    BuildModel();
    crossSectionMode = 0;
    zoneViewFlag = 1;
}

void TCrystal::ResetOrientation()
{
    viewOffsetX = viewOffsetY = viewOffsetZ = 0.0f;
    SetIdentityMatrix4(orientation);
    for (int k = 0; k < 4; ++k)
        viewDirection[k] = zoneAxis[k];
    tiltX = tiltY = 0.0f;
    CalculateViewMatrix(zoneAxis);
    BuildModel();
    crossSectionMode = 0;
    CenterInView();
}

// Takes degrees, while the rotation helpers take radians; asin(1) / 90 is pi / 180. The turn
// follows the screen axes because it is post-multiplied onto the orientation.
void TCrystal::RotateAboutVector(const FPoint3D& direction, float angleDegrees)
{
    const double axis[4] = {direction.x, direction.y, direction.z, 0.0};
    float radians = angleDegrees;
    radians = float(radians * (std::asin(1.0) / 90.0));
    RotateOrientationAboutVector(this, axis, radians);
    zoneViewFlag = 0;
    ViewFromOrientation(*this);
    ComputeProjectionExtent();
    CenterInView();
}

void TCrystal::RotateAboutAxis(int axis, float angleDegrees)
{
    RotateOrientationAboutCoordinateAxis(this, axis, float(angleDegrees * (std::asin(1.0) / 90.0)));
    // A turn of zero degrees leaves the crystal in its zone view, so the flag is kept.
    if (angleDegrees != 0.0f)
        zoneViewFlag = 0;
    ViewFromOrientation(*this);
    ComputeProjectionExtent();
    CenterInView();
    // Tilts are kept for the screen x and y axes only; a turn about z changes neither. ReduceTilt
    // keeps the sign, so 350 + 20 is stored as 10 and -350 - 20 as -10.
    if (axis == 0)
        tiltX = ReduceTilt(tiltX + angleDegrees);
    else if (axis == 1)
        tiltY = ReduceTilt(tiltY + angleDegrees);
    ReportOrientation();
}

// Pixels become degrees through step: a drag of 20 pixels turns the crystal by 15 degrees, or by 2
// in cross-section mode, where the vertical direction is reversed as well.
void TCrystal::RotateByMouse(int dx, int dy, bool aboutZ)
{
    const float step = crossSectionMode ? 0.1f : 0.75f;
    if (crossSectionMode)
        dy = -dy;
    const double toRadians = std::asin(1.0) / 90.0;
    if (aboutZ) {
        const float angle = float(dx - dy) * step;
        if (angle != 0.0f)
            RotateOrientationAboutCoordinateAxis(this, 2, float(angle * toRadians));
    } else {
        // The turn about y comes before the one about x. Rotations do not commute, so the order is
        // part of the result of a diagonal drag.
        const float ay = float(dx) * step;
        tiltY = ReduceTilt(tiltY + ay);
        if (ay != 0.0f)
            RotateOrientationAboutCoordinateAxis(this, 1, float(ay * toRadians));
        const float ax = float(dy) * step;
        tiltX = ReduceTilt(tiltX + ax);
        if (ax != 0.0f)
            RotateOrientationAboutCoordinateAxis(this, 0, float(ax * toRadians));
    }
    if (dx != 0 || dy != 0)
        zoneViewFlag = 0;
    // The view is refreshed once, after both turns, and in the form that suits the current mode.
    UpdateViewMatrixFromOrientation();
    if (!crossSectionMode)
        ComputeProjectionExtent();
    CenterInView();
    ReportOrientation();
}

void TCrystal::ReportOrientation()
{
    TObjectInfo* record = GetInfo();
    if (!record)
        return;
    double q[4] = {0, 0, 1, 0};
    if (crossSectionMode) {
        MultiplyMatrix4Vector(q, orientation, q);
    } else {
        double mo[4][4];
        MultiplyMatrix4(mo, cartesianMatrix, orientation);
        MultiplyMatrix4Vector(q, mo, q);
    }
    const int kind = record->GetKind();
    const char* what = kind == 1 ? "Crystal" : kind == 2 ? "Specimen" : nullptr;
    // Objects of other kinds keep their names. snprintf cuts a text that is too long for the name
    // field and still terminates it.
    if (what) {
        char text[TObjectInfo::kNameSize];
        std::snprintf(text, sizeof text, "%s [uvw] = [%.1f,%.1f,%.1f]", what, q[0], q[1], q[2]);
        record->SetName(text);
    }
}

bool TCrystal::MouseMove(QMouseEvent* event, int tool)
{
    // Handles a drag only for these two tools, and only with Shift held and Alt not held; other
    // moves return false.
    if (!event || (tool != 9 && tool != 26))
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (!(mods & Qt::ShiftModifier) || (mods & Qt::AltModifier))
        return false;
    const QPointF pos = event->position();
    const double n[3] = {pos.x() - rotationCentre[0], pos.y() - rotationCentre[1], 0.0};
    const double* p = dragVector;
    // k is n x p. Its length gives the sine of the angle between the two drag vectors, and the
    // sign of k[2] the sense of the turn. Moving from (10, 0) to (0, 10) gives k[2] = -100 and a
    // turn of -pi/2.
    const double k[3] = {n[1] * p[2] - n[2] * p[1], n[2] * p[0] - n[0] * p[2], n[0] * p[1] - n[1] * p[0]};
    const double lp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double ln = std::sqrt(n[0] * n[0] + n[1] * n[1]);
    const double lk = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
    // A drag through the rotation centre has no direction: no turn (not NaN).
    if (lp > 0.0 && ln > 0.0) {
        const double angle = std::asin(std::min(1.0, lk / (lp * ln)));
        if (angle != 0.0) {
            RotateOrientationAboutCoordinateAxis(this, 2, float(k[2] < 0.0 ? -angle : angle));
            zoneViewFlag = 0;
            UpdateViewMatrixFromOrientation();
            if (!crossSectionMode)
                ComputeProjectionExtent();
        }
    }
    CenterInView();
    // The present position becomes the reference for the next move, so each event adds only the
    // turn since the previous one.
    dragVector[0] = n[0];
    dragVector[1] = n[1];
    dragVector[2] = 0.0;
    return true;
}

bool TCrystal::MouseDoubleClick(QMouseEvent* event, int tool)
{
    // A registered double-click callback takes precedence over the snap, whatever the tool.
    if (fDoubleClickCallback)
        return TObject::MouseDoubleClick(event, tool);
    if (tool != 9 && tool != 26)
        return false;
    if (crossSectionMode) {
        SetIdentityMatrix4(viewMatrix);
        SetIdentityMatrix4(orientation);
        CenterInView();
        return true;
    }
    // The direction now facing the viewer is rounded to small whole indices, and the crystal is
    // then turned by the small angle that separates it from that direction.
    double z[4];
    ViewDirection(z, false);
    RoundIndices3(z);
    z[3] = 0.0;
    double p[4] = {z[0], z[1], z[2], 0.0};
    MultiplyMatrix4Vector(p, viewMatrix, p);
    const double lp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (lp > 0.0) {
        for (int i = 0; i < 3; ++i)
            p[i] /= lp;
        // The axis is z x p, perpendicular to both, and the angle is the one between them, so the
        // transposed turn in the view takes p to z. If p already lies on z the axis is zero and
        // the helper leaves the orientation alone.
        const double axis[4] = {-p[1], p[0], 0.0, 0.0};
        RotateOrientationAboutVector(this, axis, float(std::acos(std::clamp(p[2], -1.0, 1.0))));
    }
    ViewFromOrientation(*this);
    zoneViewFlag = 0;  // along the view direction found, not the zone axis
    tiltX = tiltY = 0.0f;
    // Only viewDirection takes the snapped indices; zoneAxis keeps its value, so ResetOrientation
    // still returns to the earlier zone.
    for (int i = 0; i < 4; ++i)
        viewDirection[i] = z[i];
    ComputeProjectionExtent();
    CenterInView();
    Invalidate();
    return true;
}

// Finds which cell direction lies along the screen normal. The view is mo^T, so w, the transposed
// inverse of mo, is the inverse of the view and takes the screen z axis back to cell indices. With
// keepRaw the unreduced components are returned.
void TCrystal::ViewDirection(double out[4], bool keepRaw)
{
    double mo[4][4], w[4][4];
    MultiplyMatrix4(mo, cartesianMatrix, orientation);
    InvertMatrix4(mo, w);
    TransposeMatrix4InPlace(w);
    const double zdir[4] = {0.0, 0.0, 1.0, 0.0};
    MultiplyMatrix4Vector(out, w, zdir);
    if (!keepRaw)
        ReduceToSmallIndices(out, 20);
}
