/*
 * Does the shared arithmetic behind typed zone, cell and thickness fields. Cell helpers build a
 * TCellGeometry, which the length, spacing and beam-centre functions then read. The thickness
 * functions round a start, step and end to multiples of the repeat or slice, and the output label
 * runs the same check that decides whether the values are accepted, so text and verdict agree. No
 * state is kept between calls; results come back by value or through output arguments.
 */
#include "simulation/dialogs/ZoneFieldRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/CrystalIndices.h"
#include "core/ElectronWavelength.h"
#include "core/Matrix4.h"
#include "core/Rounding.h"
#include "simulation/engine/ThicknessSeries.h"
#include "crystal/model/TCrystal.h"
#include "microscope/BeamTilt.h"
#include "simulation/engine/SimulationResultFile.h"
#include "simulation/engine/TSpecimen.h"

namespace ZoneFieldRules {

namespace {
constexpr double kDegreesPerRadianZ = 57.295779513082320876798154814105;
}

TCellGeometry CellOf(const TCrystal& x)
{
    TCellGeometry cell;
    cell.SetCell(x.a, x.b, x.c, x.alpha * kDegreesPerRadianZ, x.beta * kDegreesPerRadianZ,
                 x.gamma * kDegreesPerRadianZ);
    return cell;
}

bool MakeCell(const double c[6], TCellGeometry& out)
{
    // An infinite length would pass the positive test below, so finiteness is checked first; out
    // stays untouched on every refusal.
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(c[i]))
            return false;
    if (!(c[0] > 0 && c[1] > 0 && c[2] > 0))
        return false;
    const double ca = std::cos(c[3]), cb = std::cos(c[4]), cg = std::cos(c[5]);
    // q is the squared volume of a cell with unit edges: 1 for three right angles, and 0 for three
    // angles of 120 degrees (1 - 0.75 - 0.25), where the edges lie in one plane.
    const double q = 1.0 - ca * ca - cb * cb - cg * cg + 2.0 * ca * cb * cg;
    if (!(q > 1e-12))
        return false;
    out.SetCell(c[0], c[1], c[2], c[3] * kDegreesPerRadianZ, c[4] * kDegreesPerRadianZ, c[5] * kDegreesPerRadianZ);
    return true;
}

void FourToThree(double u, double v, double w, double out[3])
{
    double r[4] = {2 * u + v, 2 * v + u, w, 0};
    ReduceIndices(r);
    std::copy(r, r + 3, out);
}

void ThreeToFourExact(double U, double V, double W, double out[4])
{
    // [1 0 0] becomes (2/3, -1/3, 0, -1/3), and 2u + v gives 1 back; the fourth index is minus the
    // sum of the first two.
    const double u = (2 * U - V) / 3.0, v = (2 * V - U) / 3.0;
    out[0] = u;
    out[1] = v;
    out[2] = W;
    out[3] = -(u + v);
}

void ThreeToFour(double U, double V, double W, double out[4])
{
    ThreeToFourExact(U, V, W, out);
    ReduceIndices(out);
}

double DirectionLength(const TCellGeometry& cell, double U, double V, double W)
{
    const double uvw[3] = {U, V, W};
    return DirectVectorLength(cell, uvw);
}

double PlaneSpacing(const TCellGeometry& cell, double h, double k, double l)
{
    const double hkl[3] = {h, k, l};
    const double g = ReciprocalVectorLength(cell, hkl);
    return g > 0 && std::isfinite(g) ? 1.0 / g : 0.0;
}

bool BoundingExtents(const TSpecimen& s, const TVector& zone, bool applyBounds, double out[3])
{
    out[0] = out[1] = out[2] = 0.0;
    if (!s.sourceCrystal)
        return false;
    TCrystal view(*s.sourceCrystal);
    const double direction[4] = {zone.x, zone.y, zone.z, 0.0};
    view.SetZoneAxis(direction);
    double edges[3][4];
    for (int k = 0; k < 3; ++k) {
        const double unit[4] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0, 0.0};
        MultiplyMatrix4Vector(edges[k], view.viewMatrix, unit);
    }
    for (int j = 0; j < 3; ++j) {
        float high = 0.0f, low = 0.0f;
        for (int k = 0; k < 3; ++k) {
            // Summing the positive and the negative components separately finds the extreme
            // corners of the cell: components 3, -1 and 2 give 5 and -1, an extent of 6.
            high += float(std::max(edges[k][j], 0.0));
            low += float(std::min(edges[k][j], 0.0));
        }
        const double extent = double(high - low);
        out[j] = extent;
        if (applyBounds)
            out[j] = s.fixedBounds ? double(s.boundsSize[j]) : extent * (s.boundsFactors[j][1] + s.boundsFactors[j][2]);
    }
    return true;
}

void FollowCentre(double H, double K, double wavelength, const TCellGeometry& cell, double& tilt, double& azimuth)
{
    if (!(wavelength > 0))
        return;
    const double t = double(ComputeTiltAngleFromHK(float(H), float(K), float(wavelength), cell));
    const double a = double(ComputeAzimuthFromHK(float(H), float(K), cell));
    // Agreement to single precision: the pair was derived from this centre already.
    auto agrees = [](double stored, double derived) {
        // The tolerance is relative with a floor: near zero it is 1e-12, so a stored and a derived
        // 0 agree and the stored value is not rewritten.
        return std::fabs(stored - derived) <= 1e-6 * std::max({std::fabs(stored), std::fabs(derived), 1e-6});
    };
    if (std::isfinite(t) && !agrees(tilt, t))
        tilt = t;
    // Without a tilt the azimuth names no direction: the stored one stays.
    if ((H != 0 || K != 0) && std::isfinite(a) && !agrees(azimuth, a))
        azimuth = a;
}

double Wavelength(double kv)
{
    if (!(kv > 0))
        return 0.0;
    return ElectronWavelength(kv);
}

int SuggestedSliceCount(double repeat, double wavelength, double gMax)
{
    const double n = 4.0 * repeat * wavelength * gMax * gMax;
    if (!std::isfinite(n) || n < 0)
        return 1;
    // A repeat of 4, wavelength 0.02 and gMax 2 give n = 1.28 and so 2 slices. The cap is applied
    // before the conversion to int, which a huge n would overflow.
    return int(std::min(1.0 + std::trunc(n), 5000.0));
}

void SnapThicknesses(double u, double& start, double& step, double& end)
{
    if (!(u > 0) || !std::isfinite(u))
        return;
    start = u * std::max(1, RoundToInt(start / u));
    step = u * RoundToInt(step / u);
    // Uses the start and step already snapped above: with u = 2, a start of 5.2 becomes 6 and a
    // step of 3.2 becomes 4, and the end is counted from 6 in fours.
    end = step > 0 ? start + step * ThicknessSeriesSteps(start, step, end) : start;
}

TThicknessCheck CheckThicknesses(double D, int slices, bool completeCell, double startIn, double stepIn,
                                 double endIn)
{
    TThicknessCheck r;
    char text[256];
    const float t = float(D) / float(std::max(1, slices));
    const float unit = completeCell ? float(D) : t;
    if (!(D > 0) || !std::isfinite(D) || !(unit > 0)) {
        r.error = QStringLiteral("The repeat distance along the beam is not defined");
        return r;
    }
    const float F = unit * float(RoundFloatToInt(float(stepIn) / unit));
    r.step = F;
    r.end = endIn;
    // Down to 0.9 of a slice is accepted, then raised: for D = 10 and 4 slices, 2.3 passes the
    // limit of 2.25 and S becomes 10. A NaN fails the negated comparison.
    if (!(startIn >= double(float(0.9 * t)) && startIn <= 1e9)) {
        std::snprintf(text, sizeof text, "Improper Value - %.2f - for Beg. Thickness", startIn);
        r.error = QString::fromLatin1(text);
        return r;
    }
    const float S = float(D) * float(std::max(1, RoundFloatToInt(float(startIn / D))));
    r.start = S;
    if (F == 0.0f)
        r.end = S;
    // A zero step means a single thickness, so the typed end is ignored and S is checked in its
    // place.
    const double end = F == 0.0f ? double(S) : endIn;
    if (!(double(F) >= 0 && double(F) <= end)) {
        std::snprintf(text, sizeof text, "Improper Value - %.2f - for Incremental Thickness", double(F));
        r.error = QString::fromLatin1(text);
        return r;
    }
    if (!(end >= double(0.99f * S) && end <= 1e9)) {
        std::snprintf(text, sizeof text, "Improper Value - %.2f - for Final Thickness", endIn);
        r.error = QString::fromLatin1(text);
        return r;
    }
    float E = S;
    if (F > 0.0f) {
        // The end goes to whole repeats first, then to whole steps from the start
        // (single precision); a series never ends before its start.
        const float repeats = float(D) * float(RoundFloatToInt(float(end) / float(D)));
        // With D = 10, S = 10, F = 5 and an end of 33, repeats is 30 and E = 10 + 5 * 4 = 30.
        E = S + F * float(std::max(0, RoundFloatToInt((repeats - S) / F)));
    }
    r.end = E;
    const double sliceCount = std::round(double(E) / double(t));
    if (sliceCount > kMaxResultSlices) {
        std::snprintf(text, sizeof text,
                      "A Final Thickness of %.2f A takes %.0f slices of %.4f A; at most %d are possible", double(E),
                      sliceCount, double(t), kMaxResultSlices);
        r.error = QString::fromLatin1(text);
        return r;
    }
    r.ok = true;
    return r;
}

QString OutputThicknessesText(double repeat, int slices, bool completeCell, double start, double step, double end)
{
    const TThicknessCheck t = CheckThicknesses(repeat, slices, completeCell, start, step, end);
    if (!t.ok)
        return t.error;
    // Both ends count: 10 to 30 in steps of 5 is 5 thicknesses.
    const int count = t.step > 0 ? 1 + RoundToInt((t.end - t.start) / t.step) : 1;
    return QStringLiteral("Output thicknesses: ") + ThicknessSeriesText(t.start, t.step, count);
}

} // namespace ZoneFieldRules
