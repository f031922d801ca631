// The kinematical CBED spot pattern of the CBED dialog's pane: the spots of the
// zero- and first-order Laue zones near the Bragg condition, the aperture rectangle
// that selects the calculation's beams, snapping onto spots and the disk radius that
// makes neighbouring disks touch.
#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

#include "core/Rounding.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/PatternPainting.h"
#include "diffraction/TRecipLattice.h"
#include "simulation/stemcbed/TCBEDParameters.h"

namespace {

// A QRect's right is its last pixel: the centre is half the width from the left, 256 of 0..511.
QPoint PaneCenter(const QRect& pane)
{
    return QPoint(pane.left() + pane.width() / 2, pane.top() + pane.height() / 2);
}

// Only the horizontal position is centred: half the text's advance width goes to the left of x.
// The vertical argument is the font's baseline, so callers add their own offset.
void DrawCentredAt(QPainter* painter, int x, int baseline, const QString& text)
{
    const int w = QFontMetrics(painter->font()).horizontalAdvance(text);
    painter->drawText(x - w / 2, baseline, text);
}

} // namespace

// Sets up the pane's lattice on its own copy of the crystal. The steps depend on each other: the
// zone axis is set before the x-axis is tested against it, and the centre and scale before the
// aperture corners are turned into pixels.
TRecipLattice::TRecipLattice(const TCrystal& source, const TCBEDParameters& record, const QRect& pane)
{
    ownsCrystal = true;
    CommonStart(new TCrystal(source), kCBEDSpots, true);
    paneRect = QRectF(pane);
    CreateInfo("CBED Spot Pattern");
    SetRect(0, 0, pane.width(), pane.height());
    drawPartialRings = false;
    drawArcs = drawCenterSpot = drawRightSideCircles = true;
    useStoredOrientation = false;
    lockCameraLength = lockDiskRadius = false;
    rotationX = rotationY = rotationTheta = rotationPhi = 0;
    center = PaneCenter(pane);
    centerHandle = QRect(center.x() - 4, center.y() - 4, 8, 8);
    // A recorded radius that is zero or negative falls back to 0.125 1/A.
    cbedDiskRadius = record.diskRadiusInverseAngstrom > 0 ? record.diskRadiusInverseAngstrom : 0.125f;
    showHOLZLines = true;
    includeHOLZLines = false;
    minStructureFactor = 0.1f;
    diskRadius = 0.8f;
    maxExcitationError = 0.025f;
    drawKikuchiLines = false;
    indexDiffractionSpots = showSpotValues = includeStructureFactors = showDSpacings = false;
    indexKikuchiLines = indexHOLZLines = false;
    isRingPattern = false;
    ApplyDefaultColors();
    SetVoltage(record.microscopeVoltage);
    SetZoneAxisForPane(record.zoneAxis);
    // The record's x-axis when it lies in the zone, so a reopened dialog shows it again.
    const double* x = record.xAxisReflection;
    // A reflection lies in the zone when hu + kv + lw is 0: for zone [0,0,1], (1,0,0) passes,
    // while (1,0,1) gives 1 and is dropped. The tolerance allows for rounding in the products.
    const bool inZone = std::abs(x[0] * zoneU + x[1] * zoneV + x[2] * zoneW) < 1e-9;
    // An all-zero x-axis would pass the zone test but has no direction, so it is left out.
    if (inZone && (x[0] != 0 || x[1] != 0 || x[2] != 0))
        SetXAxis(x);
    const double g = record.gMaxDisplay > 0 ? record.gMaxDisplay : maxGVector;
    // The pane's full width holds 2 gMax.
    const int span = pane.width();
    // A pane without width keeps the scale it had, since the span is the divisor below.
    if (span > 0) {
        // Rebuilt from gMaxDisplay, as the area below is: a stored displayScale that did
        // not match it would put spots and area at different scales.
        reciprocalPerPixel = float(2.0 * g / span);
        // From here on cameraLength means pixels per 1/A. With g = 2 and a pane 512 pixels wide,
        // one pixel is 4 / 512 = 0.0078125 1/A and cameraLength is 128.
        cameraLength = 1.0f / reciprocalPerPixel;
    }
    const double s = cameraLength;
    const double* a = record.imageArea;
    // The area is stored as corner pairs in 1/A with y upwards, in the layout GetApertureCorners
    // writes, so entries 0, 1, 2 and 5 give left, top, right and bottom. Pixel rows grow
    // downwards, hence the minus for y. At 128 pixels per 1/A and centre (256, 256), the corner
    // (-0.5, 0.5) lands on (192, 192).
    apertureRect = QRectF(QPointF(RoundToInt(center.x() + s * a[0]), RoundToInt(center.y() - s * a[1])),
                          QPointF(RoundToInt(center.x() + s * a[2]), RoundToInt(center.y() - s * a[5])));
    tiltDirectionH = record.tiltDirection[0];
    tiltDirectionK = record.tiltDirection[1];
    tiltDirectionL = record.tiltDirection[2];
    tiltDirectionSpare = record.tiltDirection[3];
    ComputeTiltAngles(record.tiltDirection, &rotationTheta, &rotationPhi);
    needsRedraw = true;
}

// The disk radius in pixels. Dividing by 1/A per pixel and multiplying by pixels per 1/A are the
// same conversion, and the second serves when the first has no value: 0.125 1/A at 128 pixels per
// 1/A is 16 pixels.
int TRecipLattice::PaneDiskRadius() const
{
    return reciprocalPerPixel > 0 ? RoundToInt(cbedDiskRadius / reciprocalPerPixel) : RoundToInt(cbedDiskRadius * cameraLength);
}

// Besides painting, this records each spot's pixel position, radius and drawn flag in the table.
// FindReflectionAt, CollectBeamsInRectangle and SnapApertureToSpots read those records, so they
// answer for the last drawing. It may also choose a new x-axis reflection.
void TRecipLattice::DrawCBEDSpotPattern(QPainter* painter, const QRect& pane)
{
    if (!painter || !crystal || patternKind != kCBEDSpots)
        return;
    // The table is built on first use; when that fails nothing is painted.
    if (reflections.empty() && !BuildReflectionTable())
        return;
    // The centre the constructor, the aperture corners and the calculation's pane use.
    center = PaneCenter(pane);
    centerHandle = QRect(center.x() - 4, center.y() - 4, 8, 8);
    // The x-axis test and the spot loop both project through patternMatrix, so it is brought up to
    // date before them.
    UpdatePatternMatrix();
    painter->save();
    painter->setPen(Qt::black);
    const double range = maxStructureFactor - minStructureFactor;
    indexDiffractionSpots = true;
    painter->setFont(PatternLabelFont(9));
    const int R = PaneDiskRadius();
    shortestZoneG = 1e20f;
    float best = 1e20f;
    // An x-axis already lying along +x stays, even one too weak to be drawn.
    {
        double p[4];
        const double x[4] = {xaxisH, xaxisK, xaxisL, 0};
        MultiplyMatrix4Vector(p, patternMatrix, x);
        // The axis counts as lying along +x when it points right and ends within 2 pixels of the
        // horizontal. No |g| is as small as -1, so the loop below then cannot replace it.
        if ((xaxisH != 0 || xaxisK != 0 || xaxisL != 0) && std::abs(p[1]) * cameraLength <= 2.0 && p[0] > 0)
            best = -1;
    }
    const float limit2 = maxGVector * maxGVector;
    for (TReflection& r : reflections) {
        // Cleared before the tests, so a spot shown last time that fails them now no longer
        // answers to clicks.
        r.drawn = 0;
        r.labelDrawn = 0;
        // The Laue zone the reflection belongs to. For zone [0,0,1], (2,0,0) gives 0 and (1,0,1)
        // gives 1, while (0,0,2) gives 2 and is skipped. The negated comparisons turn away NaN
        // too.
        const double index = r.h * zoneU + r.k * zoneV + r.l * zoneW;
        if (!(std::abs(index) <= 1) || !(r.g2 < limit2))
            continue;
        double p[4];
        const double g[4] = {double(r.h), double(r.k), double(r.l), 0};
        MultiplyMatrix4Vector(p, patternMatrix, g);
        const float fx = float(center.x()) + float(p[0]) * cameraLength;
        const float fy = float(center.y()) - float(p[1]) * cameraLength;
        const int X = RoundFloatToInt(fx), Y = RoundFloatToInt(fy);
        // The direct beam is always there, even when nothing in the cell scatters.
        if (!(DiskExcitationError(p, cbedDiskRadius, wavelength) < maxExcitationError) ||
            !(r.vg > minStructureFactor || r.g2 == 0.0f))
            continue;
        // Strong beams dark; a flat table (no range) draws every spot dark.
        const double q = range > 0 ? std::clamp(1.0 - (r.vg - minStructureFactor) / range, 0.0, 1.0) : 0.0;
        // The grey runs from black at the largest |Vg| to white at the threshold: with a threshold
        // of 0.1 and a maximum of 10.1, a |Vg| of 5.1 gives 0.5. The direct beam is black whatever
        // its value.
        const QColor fill = r.g2 == 0.0f ? QColor(Qt::black) : QColor::fromRgbF(float(q), float(q), float(q));
        painter->setPen(Qt::black);
        painter->setBrush(fill);
        painter->drawEllipse(QRect(X - R, Y - R, 2 * R, 2 * R));
        painter->setPen(PatternColor(textColor));
        DrawCentredAt(painter, X, Y + 4, QString::asprintf("[%d %d %d]", r.h, r.k, r.l));
        if (r.g2 != 0.0f && index == 0) {
            shortestZoneG = std::min(shortestZoneG, r.g);
            // Among the zero-order spots to the right of the centre and within 2 pixels of the
            // horizontal, the shortest becomes the x-axis; of equal lengths the later one stays.
            if (std::abs(fy - float(center.y())) <= 2.0f && fx > float(center.x()) && r.g <= best) {
                xaxisH = r.h, xaxisK = r.k, xaxisL = r.l;
                best = r.g;
            }
        }
        if (showSpotValues) {
            if (includeStructureFactors) {
                const QString text = QString::asprintf("%.2f", r.vg);
                // With both values shown, the structure factor moves to the right of the disk
                // because the d-spacing takes the place below it.
                if (showDSpacings)
                    painter->drawText(X + R + 4, Y + 6, text);
                else
                    DrawCentredAt(painter, X, Y + R + 14, text);
            }
            if (showDSpacings) {
                // The length of the projected vector. Real units print its inverse, so 0.5 1/A
                // reads 2.00; the direct beam has length 0, which has no inverse, and gets an
                // empty text there.
                const double rho = std::hypot(p[0], p[1]);
                const QString text = dspacingReciprocaUnits
                                         ? (rho > 0 ? QString::asprintf("%.2f", rho) : QStringLiteral("0.00"))
                                         : (rho > 0 ? QString::asprintf("%.2f", 1.0 / rho) : QString());
                DrawCentredAt(painter, X, Y + R + 14, text);
            }
            r.labelDrawn = 1;
        }
        r.drawn = 1;
        // Positions are kept in 16 bits. Clamping holds a far-off spot at the limit, where a plain
        // cast could wrap it back into the pane.
        r.x = std::int16_t(std::clamp(X, -32768, 32767));
        r.y = std::int16_t(std::clamp(Y, -32768, 32767));
        r.radius = float(R);
    }
    painter->setPen(Qt::black);
    painter->setBrush(Qt::NoBrush);
    if (showHOLZLines)
        DrawHOLZLinesInPane(painter);
    painter->restore();
}

// Refills the beam list from the spots last drawn, edges included. Without grow a disk's centre
// must lie inside the rectangle; with grow each side moves out by one disk radius, so a disk that
// reaches over an edge counts as well.
void TRecipLattice::CollectBeamsInRectangle(bool grow)
{
    const double R = grow ? PaneDiskRadius() : 0;
    // A rectangle dragged up or to the left has negative sizes; normalizing it keeps left below
    // right and top below bottom, as the comparisons need.
    const QRectF a = apertureRect.normalized();
    const double left = a.left() - R, right = a.right() + R, top = a.top() - R, bottom = a.bottom() + R;
    SelectedBeams.clear();
    for (const TReflection& r : reflections)
        if (r.drawn && r.x >= left && r.x <= right && r.y >= top && r.y <= bottom)
            SelectedBeams.push_back({r.h, r.k, r.l});
}

// The inverse of the constructor's placing: pixels back to 1/A with y upwards, in the order top
// left, top right, bottom left, bottom right. Without a positive scale the divisor is 1 and the
// values stay in pixels.
void TRecipLattice::GetApertureCorners(double out[8]) const
{
    const double px = center.x(), py = center.y();
    const double s = cameraLength > 0 ? cameraLength : 1.0;
    const double left = apertureRect.left(), top = apertureRect.top();
    const double right = left + apertureRect.width(), bottom = top + apertureRect.height();
    const double corners[8] = {(left - px) / s,  (py - top) / s,    (right - px) / s, (py - top) / s,
                               (left - px) / s,  (py - bottom) / s, (right - px) / s, (py - bottom) / s};
    std::copy(corners, corners + 8, out);
}

// Keeps the rectangle's size, cut to whole pixels, and moves its centre onto the spot whose disk
// holds it, or else midway between the two nearest drawn spots. With fewer than two drawn spots it
// stays put. The caller's rectangle and apertureRect end up equal.
void TRecipLattice::SnapApertureToSpots(QRectF& rect)
{
    const int w = int(rect.width()), h = int(rect.height());
    const QPoint c(int(rect.left() + rect.width() / 2), int(rect.top() + rect.height() / 2));
    if (const TReflection* r = FindReflectionAt(c)) {
        rect = QRectF(r->x - w / 2, r->y - h / 2, w, h);
    } else {
        const TReflection* nearest = nullptr;
        const TReflection* second = nullptr;
        double d1 = 0, d2 = 0;
        for (const TReflection& r : reflections) {
            if (!r.drawn)
                continue;
            const double d = double(r.x - c.x()) * (r.x - c.x()) + double(r.y - c.y()) * (r.y - c.y());
            // A closer spot pushes the former nearest into second place: squared distances of 9, 4
            // and 6 end with 4 and 6 as the pair.
            if (!nearest || d < d1) {
                second = nearest, d2 = d1;
                nearest = &r, d1 = d;
            } else if (!second || d < d2) {
                second = &r, d2 = d;
            }
        }
        if (nearest && second) {
            const int mx = (nearest->x + second->x) / 2, my = (nearest->y + second->y) / 2;
            rect = QRectF(mx - w / 2, my - h / 2, w, h);
            ShowInfo(QString::asprintf("Between [%d,%d,%d] & [%d,%d,%d]", nearest->h, nearest->k, nearest->l,
                                       second->h, second->k, second->l));
        }
    }
    apertureRect = rect;
}

// A point outside the drawn disks leaves the x-axis as it is.
void TRecipLattice::SetXAxisAtPoint(int x, int y)
{
    if (const TReflection* r = FindReflectionAt(QPoint(x, y))) {
        const double hkl[4] = {double(r->h), double(r->k), double(r->l), xaxisSpare};
        SetXAxis(hkl);
    }
}

// Half the shortest |g| among the zone's drawn spots makes nearest neighbours touch: 0.5 1/A gives
// a radius of 0.25. The search refills shortestZoneG, and its start value of 1e20 means that no
// spot was found.
void TRecipLattice::SetDiskRadiusFromZone()
{
    const double zone[3] = {zoneU, zoneV, zoneW};
    double hkl[3] = {0, 0, 0};
    FindShortestDrawnZoneReflection(zone, hkl);
    if (!(shortestZoneG < 1e20f))
        return; // nothing drawn yet: the radius stays
    cbedDiskRadius = shortestZoneG / 2;
    ShowInfo(QString::asprintf("Rad = %.2f", cbedDiskRadius));
}
