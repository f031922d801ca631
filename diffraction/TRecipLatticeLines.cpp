// Kikuchi lines of a reciprocal lattice's pattern and HOLZ lines in the central disk
// of its kinematical CBED pattern. Every drawn line is recorded for picking.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

#include "crystal/model/TCrystal.h"
#include "core/Rounding.h"
#include "diffraction/PatternPainting.h"
#include "diffraction/TRecipLattice.h"

namespace {

// The comparison is exact, which suits whole-number indices held as doubles; the fourth element of
// picked plays no part.
bool SameIndices(const TReflection& r, const double picked[4])
{
    return picked[0] == r.h && picked[1] == r.k && picked[2] == r.l;
}

// Ends of the line qy = m qx + b inside the circle |q| < radius; false when it misses
// (inclusive: a discriminant of exactly minimumD still counts).
bool ClipToCircle(double m, double b, double radius, double minimumD, double ends[4], bool inclusive = false)
{
    // Putting qy = m qx + b into the circle's equation gives a quadratic in qx with discriminant
    // D. For m = -1, b = 1 and radius 1, D is 4, the roots are 0 and 1, and the ends are (0, 1)
    // and (1, 0).
    const double D = (2 * m * b) * (2 * m * b) - 4 * (m * m + 1) * (b * b - radius * radius);
    // Both tests are negated so that a NaN discriminant is rejected before the square root.
    if (inclusive ? !(D >= minimumD) : !(D > minimumD))
        return false;
    const double x1 = (-2 * m * b - std::sqrt(D)) / (2 * (m * m + 1));
    const double x2 = (std::sqrt(D) - 2 * m * b) / (2 * (m * m + 1));
    ends[0] = x1;
    ends[1] = m * x1 + b;
    ends[2] = x2;
    ends[3] = m * x2 + b;
    return true;
}

// The HOLZ line of g = (x, y, z) with |g|^2 = g2 inside the central disk of radius r0:
// the disk points q with q.(x, y) = kz z - g2/2 + t.(x, y); ends relative to the disk
// centre in 1/A. inclusive keeps chords that touch the rim.
bool HOLZChord(double x, double y, double z, double g2, double r0, double kz, double tx, double ty, bool inclusive,
               double e[4])
{
    auto inside = [&](double q) { return inclusive ? q * q <= r0 * r0 : q * q < r0 * r0; };
    if (std::abs(x) < 1e-6) {
        // With both in-plane components near zero the line has no direction, and the division by y
        // below would blow up.
        if (std::abs(y) <= 1e-7)
            return false;
        // With x near zero the line is horizontal and tx drops out. For y = 2, z = 0, g2 = 4 and
        // ty = 0 it lies at qy = -1.
        const double qy = kz * z / y - g2 / (2 * y) + ty;
        if (!inside(qy))
            return false;
        const double w = std::sqrt(r0 * r0 - qy * qy);
        e[0] = -w, e[1] = qy, e[2] = w, e[3] = qy;
        return true;
    }
    // A vertical line has no finite slope, so it is solved for qx before the general case divides
    // by y.
    if (std::abs(y) <= 1e-7) {
        const double qx = (kz * z - g2 / 2) / x + tx;
        if (!inside(qx))
            return false;
        const double w = std::sqrt(r0 * r0 - qx * qx);
        e[0] = qx, e[1] = w, e[2] = qx, e[3] = -w;
        return true;
    }
    const double m = -x / y, b = kz * z / y - g2 / (2 * y) + ty - m * tx;
    return ClipToCircle(m, b, r0, 1e-6, e, inclusive);
}

// Every reflection with g^2 < G^2, |Vg| above minVg and accepted whose HOLZ line meets
// the central disk, with the chord's ends (1/A from the disk centre), table order.
template <class Accept, class Each>
void ForEachHOLZChord(const std::vector<TReflection>& table, const TMatrix4 P, double G, double minVg, double r0,
                      const double beam[3], bool inclusive, Accept accept, Each each)
{
    for (const TReflection& r : table) {
        // The negated comparisons also drop a reflection whose g2 or vg is NaN.
        if (!accept(r) || !(r.g2 < G * G) || !(r.vg > minVg))
            continue;
        double p[4];
        const double g[4] = {double(r.h), double(r.k), double(r.l), 0};
        MultiplyMatrix4Vector(p, P, g);
        double e[4];
        // beam holds tx, ty, kz in that order, while HOLZChord takes kz first.
        if (HOLZChord(p[0], p[1], p[2], r.g2, r0, beam[2], beam[0], beam[1], inclusive, e))
            each(r, e);
    }
}

// Leaves its own pen and 14-point font on the painter, so a caller that goes on drawing must set
// its own again.
void DrawPickedLine(QPainter* painter, const QColor& colour, const QLineF& line, const TReflection& r)
{
    QPen pen(colour);
    pen.setWidth(2);
    painter->setPen(pen);
    painter->drawLine(line);
    QFont font = painter->font();
    font.setPointSize(14);
    painter->setFont(font);
    painter->drawText(line.center(), QStringLiteral("[%1,%2,%3]").arg(r.h).arg(r.k).arg(r.l));
}

} // namespace

void TRecipLattice::DrawKikuchiLines(QPainter* painter)
{
    const double G = maxGVector;
    const double s = cameraLength;
    double Z[4];
    GetBeamDirection(Z);
    // Rebuilt on each call, so picking sees just the lines of the latest drawing.
    kikuchiLines.clear();
    painter->save();
    for (const TReflection& r : reflections) {
        // The origin has no bisector; with x = y = 0 it would reach the vertical case below and
        // could draw a diameter through the centre.
        if (r.h == 0 && r.k == 0 && r.l == 0)
            continue;
        // Without HOLZ lines only reflections obeying the zone law hu + kv + lw = 0 stay: for beam
        // [0,0,1], (1,1,0) is kept and (1,1,1) skipped. The tolerance matters because
        // GetBeamDirection can return fractional values.
        if (!includeHOLZLines && std::abs(r.h * Z[0] + r.k * Z[1] + r.l * Z[2]) > 1e-5)
            continue;
        if (!(r.g2 < G * G) || !(r.vg > minStructureFactor))
            continue;
        double p[4];
        const double g[4] = {double(r.h), double(r.k), double(r.l), 0};
        MultiplyMatrix4Vector(p, patternMatrix, g);
        const double x = p[0], y = p[1];
        // The Ewald sphere is approximated by a parabola of height q^2 * wavelength / 2, and the
        // reflection must lie close to it along the beam. With wavelength 0.025, in-plane length 1
        // and p[2] = 0 the distance is 0.0125.
        if (!(std::abs((x * x + y * y) * wavelength / 2 - p[2]) < maxExcitationError))
            continue;
        double e[4];
        // The line drawn is the perpendicular bisector of the in-plane vector (x, y), cut off at
        // the circle of radius G. A near-zero y makes it vertical at x / 2 and must be caught
        // before the slope -x / y is formed.
        if (std::abs(y) < 1e-5) {
            const double px = x / 2, u = G * G - px * px;
            if (u <= 0)
                continue;
            e[0] = px, e[1] = -std::sqrt(u), e[2] = px, e[3] = std::sqrt(u);
        } else if (std::abs(x) < 1e-5) {
            const double py = y / 2, u = G * G - py * py;
            if (u <= 0)
                continue;
            e[0] = std::sqrt(u), e[1] = py, e[2] = -std::sqrt(u), e[3] = py;
        } else {
            // The bisector as qy = m qx + b: x = y = 1 gives m = -1 and b = 1, a line through the
            // midpoint (0.5, 0.5).
            const double m = -x / y, b = (x / 2) * (x / y) + y / 2;
            if (!ClipToCircle(m, b, G, 0.0, e))
                continue;
        }
        TPatternLine line;
        line.h = r.h, line.k = r.k, line.l = r.l;
        // Screen y grows downwards, hence the minus on the y ends. The same truncated coordinates
        // are stored and drawn, so a recorded line matches the one on screen.
        line.x1 = std::trunc(center.x() + s * e[0]);
        line.y1 = std::trunc(center.y() - s * e[1]);
        line.x2 = std::trunc(center.x() + s * e[2]);
        line.y2 = std::trunc(center.y() - s * e[3]);
        kikuchiLines.append(line);
        const QLineF drawn(line.x1, line.y1, line.x2, line.y2);
        fLabels.AddLine(drawn);
        if (SameIndices(r, selectedKikuchiLine)) {
            DrawPickedLine(painter, QColor::fromRgbF(1, 0.5, 0), drawn, r);
        } else {
            // Set for each line, since a picked line leaves its orange pen behind.
            painter->setPen(PatternColor(lineColor));
            painter->drawLine(drawn);
        }
    }
    painter->restore();
    // Must follow restore(), which would otherwise bring back the caller's earlier pen.
    painter->setPen(Qt::black);
}

// Without a tilt the beam offset is zero and kz is 1 / wavelength; with one, the offset has the
// tilt vector's length at azimuth rotationPhi and kz shrinks by cos(rotationTheta). Both angles
// are read in degrees as stored, not derived here from the tilt indices, so they must match them.
void TRecipLattice::HOLZBeamFrame(double* tx, double* ty, double* kz) const
{
    *tx = *ty = 0;
    *kz = wavelength > 0 ? 1.0 / wavelength : 0.0;
    const double tilt[3] = {tiltDirectionH, tiltDirectionK, tiltDirectionL};
    // This root over raw indices only tests for a nonzero tilt; the metric length comes from the
    // crystal.
    if (crystal && std::sqrt(tilt[0] * tilt[0] + tilt[1] * tilt[1] + tilt[2] * tilt[2]) > 0) {
        const double gt = crystal->ReciprocalVectorLength(tilt);
        const double phi = rotationPhi * 3.14159265358979323846 / 180.0;
        const double theta = rotationTheta * 3.14159265358979323846 / 180.0;
        *tx = gt * std::cos(phi);
        *ty = gt * std::sin(phi);
        *kz = wavelength > 0 ? std::cos(theta) / wavelength : 0.0;
    }
}

void TRecipLattice::DrawHOLZLines(QPainter* painter)
{
    const double G = maxGVector;
    const double s = cameraLength;
    const double r0 = cbedDiskRadius;
    double beam[3];
    HOLZBeamFrame(&beam[0], &beam[1], &beam[2]);
    holzLines.clear();
    painter->save();
    const QFont font = PatternLabelFont(6);
    painter->setFont(font);
    int labels = 0;
    const auto notOrigin = [](const TReflection& r) { return r.h != 0 || r.k != 0 || r.l != 0; };
    // Exclusive limits: a horizontal or vertical line that just touches the disk rim is not drawn.
    ForEachHOLZChord(reflections, patternMatrix, G, minStructureFactor, r0, beam, false, notOrigin,
                     [&](const TReflection& r, const double e[4]) {
        TPatternLine line;
        line.h = r.h, line.k = r.k, line.l = r.l;
        // Only the offset from the centre is rounded here, unlike the Kikuchi lines, where the
        // whole sum is truncated.
        line.x1 = center.x() + RoundToInt(s * e[0]);
        line.y1 = center.y() - RoundToInt(s * e[1]);
        line.x2 = center.x() + RoundToInt(s * e[2]);
        line.y2 = center.y() - RoundToInt(s * e[3]);
        holzLines.append(line);
        const QLineF drawn(line.x1, line.y1, line.x2, line.y2);
        fLabels.AddLine(drawn);
        if (SameIndices(r, selectedHOLZLine)) {
            DrawPickedLine(painter, QColor(0, 0, 255), drawn, r);
            // Undoes the larger font that DrawPickedLine leaves set.
            painter->setFont(font);
        } else {
            painter->setPen(PatternColor(cbedLineColor));
            painter->drawLine(drawn);
        }
        if (indexHOLZLines) {
            // Along the line at a fifth, two, three or four fifths, the first free one taken.
            const QFont labelFont = PatternLabelFont(10);
            const QString text = QStringLiteral("[%1,%2,%3]").arg(r.h).arg(r.k).arg(r.l);
            const int w = QFontMetrics(labelFont).horizontalAdvance(text);
            std::vector<QPointF> places;
            for (int k = 0; k < 4; ++k) {
                // The starting place moves on with each label, which spreads neighbouring labels:
                // the first tries 1/5, 2/5, 3/5, 4/5 and the third 3/5, 4/5, 1/5, 2/5.
                const QPointF at = drawn.pointAt((((labels + k) % 4) + 1) / 5.0);
                places.emplace_back(at.x() - w / 2.0, at.y());
            }
            fLabels.Add(text, labelFont, PatternColor(cbedLineColor), std::move(places));
            ++labels;
        }
    });
    painter->restore();
    painter->setPen(Qt::black);
}

// Draws the chords alone: holzLines and fLabels stay untouched and no line is highlighted, so
// drawing a pane does not disturb what the main pattern recorded.
void TRecipLattice::DrawHOLZLinesInPane(QPainter* painter)
{
    const double G = maxGVector;
    const double s = cameraLength;
    const double r0 = cbedDiskRadius;
    double beam[3], Z[4];
    HOLZBeamFrame(&beam[0], &beam[1], &beam[2]);
    GetBeamDirection(Z);
    painter->save();
    painter->setPen(PatternColor(cbedLineColor));
    // Outside the zero-order zone only.
    const auto upperZone = [&Z](const TReflection& r) { return std::abs(r.h * Z[0] + r.k * Z[1] + r.l * Z[2]) > 1e-6; };
    ForEachHOLZChord(reflections, patternMatrix, G, minStructureFactor, r0, beam, true, upperZone,
                     [&](const TReflection&, const double e[4]) {
                         painter->drawLine(QLineF(center.x() + RoundToInt(s * e[0]), center.y() - RoundToInt(s * e[1]),
                                                  center.x() + RoundToInt(s * e[2]), center.y() - RoundToInt(s * e[3])));
                     });
    painter->restore();
    painter->setPen(Qt::black);
}
