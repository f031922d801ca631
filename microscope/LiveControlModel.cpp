/*
 * Independent helpers that turn the state and entries of the live control into values it can apply
 * or draw. They keep no state between calls; results go back by value or through output arguments,
 * and only the two phase shift functions modify the microscope.
 */
#include "microscope/LiveControlModel.h"

#include <QRegularExpression>
#include <cmath>

#include "core/Rounding.h"
#include "microscope/TMicroscope.h"

TLiveMode LiveModeForImage(bool imageBound, int infoKind, bool layered)
{
    TLiveMode m;
    if (!imageBound)
        return m;
    m.thicknessEnabled = !layered;
    m.tiltEnabled = true;
    m.diffractionDisplaysActive = true;
    if (infoKind == 5) {
        m.mode = 1;
    } else if (infoKind == 3) {
        m.mode = 4;
    } else {
        m.mode = 3;
        m.lensEnabled = true;
        m.ctfDisplaysActive = true;
    }
    return m;
}

// With slices of 2 A an entry of 10.4 gives 5.2, rounded to 5 slices, so 10 A. An entry below half
// a slice snaps to 0 and still succeeds.
bool SnapThicknessToSlices(double entry, double slice, double* applied)
{
    if (!(slice > 0) || !std::isfinite(slice) || !std::isfinite(entry))
        return false;
    *applied = double(RoundToInt(entry / slice)) * slice;
    return true;
}

void LiveTiltToHK(double tilt, double azimuthDeg, float wavelength, double a, double cosGamma, double aStar,
                  double bStar, double* h0, double* k0)
{
    // s is the length of the tilt vector in 1/A. With a along x and b* along y, h is its x
    // component times a; k is what remains of the y component once the y part of h a*, which is -h
    // a* cos(gamma), is taken off, divided by b*.
    const float s = float(std::sin(tilt)) / wavelength;
    const double az = azimuthDeg * std::acos(-1.0) / 180.0;
    const float c = float(std::cos(az)), d = float(std::sin(az));
    *h0 = double(c * s) * a;
    *k0 = bStar != 0 ? (double(c) * double(s) * a * aStar * cosGamma + double(d) * double(s)) / bStar : 0.0;
}

double ReadWholeNumber(const QString& text)
{
    bool ok = false;
    // The conversion refuses trailing text, so "2.5abc" gives 0 here; the finite test also turns
    // "inf" and "nan" into 0.
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

double ReadLeadingNumber(const QString& text)
{
    // The exponent counts only when digits follow it, so "2.5e" still reads as 2.5.
    static const QRegularExpression number(
        QStringLiteral("^\\s*[-+]?(\\d+\\.?\\d*|\\.\\d+)([eE][-+]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0.0;
    const double v = match.captured(0).trimmed().toDouble();
    return std::isfinite(v) ? v : 0.0;
}

void SynchronisePhaseShift(TMicroscope& m)
{
    if (m.phasePlate)
        m.phaseShift = m.phasePlate->active ? m.phasePlate->phaseShift : 0.0f;
}

void ApplyPhaseShiftChange(TMicroscope& m, float shift)
{
    m.phaseShift = shift;
    // An inactive plate keeps its own stored shift, which SynchronisePhaseShift picks up again
    // once the plate is active.
    if (m.phasePlate && m.phasePlate->active)
        m.phasePlate->phaseShift = shift;
}

bool LiveBeamGeometry(int left, int top, int right, int bottom, double tilt, float wavelength, float scale,
                      TBeamGeometry& out)
{
    out.cx = (left + right) / 2;
    out.halfWidth = (right - left) / 2;
    out.ys = bottom - 14;
    out.yt = top + 8;
    // Cleared before the check, so a failed call still leaves the widget positions filled in, with
    // a beam of zero length.
    out.dx = out.dy = out.radius = 0;
    if (!(wavelength > 0) || !(scale > 0) || !std::isfinite(wavelength) || !std::isfinite(scale))
        return false;
    // Pixels per 1/A. A half width of 100 and a scale of 2 give 50, so an untilted beam has dx =
    // 0, dy = 100 and radius 100.
    const float m = float(out.halfWidth) / scale;
    out.dx = RoundFloatToInt(m * (float(std::sin(tilt)) / wavelength));
    out.dy = RoundToInt(std::cos(tilt) * 2.0 * double(m));
    // Taken from the rounded offsets, so the circle about the beam's top end passes through its
    // starting point.
    out.radius = RoundToInt(std::sqrt(double(out.dx) * out.dx + double(out.dy) * out.dy));
    return true;
}
