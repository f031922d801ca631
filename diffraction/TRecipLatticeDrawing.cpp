// Painting the kinematical patterns of a reciprocal lattice: SAD spots, rings and
// kinematical CBED disks, with index and value labels. Every entry records whether
// and where it was drawn, for the pointer.
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/platform/DarkTheme.h"
#include "crystal/model/TCrystal.h"
#include "core/Rounding.h"
#include "core/TObjectHost.h"
#include "diffraction/PatternPainting.h"
#include "diffraction/TRecipLattice.h"

namespace {

QColor Grey(double level)
{
    const double g = std::clamp(level, 0.0, 1.0);
    return QColor::fromRgbF(float(g), float(g), float(g));
}

// The grey of an intensity 0..1 over a background of grey a: brighter than the
// background in the dark look, darker in the light one, so the strongest
// reflection stands out in both (a light look that grew brighter with the
// intensity drew the strongest ring white on white).
QColor IntensityGrey(double intensity, double background, bool dark)
{
    return Grey(dark ? background + (1 - background) * intensity : (1 - intensity) * background);
}

// The left end of the baseline of text centred on x.
double CentredLeft(const QFont& font, double x, const QString& text)
{
    return x - QFontMetrics(font).horizontalAdvance(text) / 2;
}

// Places for a spot's label, best first: the one the pattern gives it
// (centred on x at baseline y), then below, right and left of the spot box.
std::vector<QPointF> SpotLabelPlaces(const QFont& font, const QString& text, int x, int y, const QRect& spot)
{
    const QFontMetrics m(font);
    const double w = m.horizontalAdvance(text);
    return {QPointF(x - w / 2, y), QPointF(x - w / 2, spot.bottom() + 2 + m.ascent()),
            QPointF(spot.right() + 4, spot.center().y() + m.ascent() / 2.0),
            QPointF(spot.left() - 4 - w, spot.center().y() + m.ascent() / 2.0),
            QPointF(x - w / 2, spot.top() - 4 - m.height())};
}

QString IndexLabel(const TReflection& r) { return QStringLiteral("[%1,%2,%3]").arg(r.h).arg(r.k).arg(r.l); }

} // namespace

int TRecipLattice::LabelSize(double scale)
{
    const int n = RoundToInt(scale * 9.0);
    if (n <= 8)
        return 9;
    if (n >= 19)
        return 24;
    return n;
}

QString TRecipLattice::SpacingLabel(const TReflection& r) const
{
    if (dspacingReciprocaUnits)
        return r.g2 == 0.0f ? QStringLiteral("0.00") : QString::asprintf("%.2f", r.g);
    return r.g2 == 0.0f ? QString() : QString::asprintf("%.2f", 1.0 / r.g);
}

QString TRecipLattice::ValueLabel(const TReflection& r) const
{
    return includeStructureFactors ? QString::asprintf("%.2f", r.vg) : SpacingLabel(r);
}

void TRecipLattice::Draw(QPainter* painter)
{
    if (!painter || !crystal)
        return;
    ApplyDefaultColors();
    if (reflections.empty() && !BuildReflectionTable())
        return;
    // The pattern fills the window or area showing it.
    if (TObjectHost* host = GetDrawingArea() ? GetDrawingArea() : GetWindow())
        SetRect(host->GetDrawingRect());
    const QRect rect = GetRect();
    if (center == QPoint(-1, -1)) {
        center = QPoint(rect.width() / 2, rect.height() / 2);
        centerHandle = QRect(center.x() - 4, center.y() - 4, 8, 8);
    }
    // A crystal-view pattern keeps its own orientation only while the crystal is
    // seen along its zone axis; once the crystal's view turns, it follows that view.
    if (useStoredOrientation && !ownsCrystal && crystal->zoneViewFlag == 0)
        useStoredOrientation = false;
    if (ownsCrystal || useStoredOrientation) {
        UpdatePatternMatrix();
    } else {
        // Drawn over a crystal's view: the crystal's orientation is the pattern's,
        // and the zone-axis label reads it too.
        CopyMatrix4(viewMatrix, crystal->viewMatrix);
        TMatrix4 inverse;
        InvertMatrix4(crystal->metricTensor, inverse);
        MultiplyMatrix4(patternMatrix, crystal->viewMatrix, inverse);
    }
    const bool dark = IsDarkLookOn();
    const double background = painter->background().color().redF();
    painter->save();
    if (showZoneAxisText)
        DrawZoneAxisText(painter);
    painter->setFont(PatternLabelFont(9));
    painter->setLayoutDirection(Qt::LeftToRight);
    fLabels = TPatternLabels();
    switch (patternKind) {
    case kSAD:
        DrawSADPattern(painter, background, dark);
        break;
    case kRing:
        DrawRingPattern(painter, background, dark);
        break;
    case kKinematicalCBED:
        DrawCBEDPattern(painter, background, dark);
        break;
    default:
        break;
    }
    // Labels last, so that they are placed clear of each other, the spots and the lines.
    placedLabels = fLabels.Draw(painter, painter->background().color());
    if (IsSelected() && patternKind != kRing) {
        painter->setPen(QColor(255, 0, 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(centerHandle);
    }
    painter->restore();
}

void TRecipLattice::DrawSADPattern(QPainter* painter, double background, bool dark)
{
    const float limit2 = maxGVector * maxGVector;
    const double k3 = 3.0 / (double(maxExcitationError) * maxExcitationError);
    const int labelSize = LabelSize(displayScale);
    float largestG = 0;
    painter->setPen(Qt::NoPen);
    // Spot sizes in pixels: the area of a spot grows with |Vg| over the smallest
    // structure factor drawn, and with the screen's scale unless the size is locked.
    const double scale = lockDiskRadius ? 1.0 : displayScale;
    for (TReflection& r : reflections) {
        r.drawn = 0;
        r.labelDrawn = 0;
        if (!(r.g2 < limit2) || !(r.vg > minStructureFactor))
            continue;
        double p[4];
        const double g[4] = {double(r.h), double(r.k), double(r.l), 0};
        MultiplyMatrix4Vector(p, patternMatrix, g);
        const double s = std::abs((p[0] * p[0] + p[1] * p[1]) * wavelength / 2.0 - p[2]);
        if (!(s < maxExcitationError))
            continue;
        // Without a positive minimum the size has no finite value: nothing to draw.
        double rho0 = std::sqrt(4.0 * double(diskRadius) * r.vg / double(minStructureFactor));
        if (!(rho0 > 0.5) || !std::isfinite(rho0))
            continue;
        rho0 *= scale;
        if (r.g2 == 0.0f)
            cbedDiskRadius = float(rho0);
        const int X = int(float(center.x()) + float(p[0]) * cameraLength);
        const int Y = int(float(center.y()) - float(p[1]) * cameraLength);
        if (r.g > largestG) {
            const double pixels = std::hypot(double(X - center.x()), double(Y - center.y()));
            if (pixels > 0) {
                largestG = r.g;
                reciprocalPerPixel = float(r.g / pixels);
            }
        }
        const double f = 1.0 / (s * s * k3 + 1.0);
        r.intensity = float(f * r.vg);
        r.radius = float(f * rho0);
        r.drawn = 1;
        r.x = std::int16_t(std::clamp(X, -32768, 32767));
        r.y = std::int16_t(std::clamp(Y, -32768, 32767));
        const int u = RoundToInt(r.radius);
        if (grayScale) {
            // The Gaussian blob as one small image instead of point by point.
            const int side = std::max(1, 4 * u - 1);
            QImage blob(side, side, QImage::Format_RGB32);
            const double w = 0.75 * u;
            for (int j = 0; j < side; ++j)
                for (int i = 0; i < side; ++i) {
                    const double dx = i - (2 * u - 1), dy = j - (2 * u - 1);
                    const double A = w > 0 ? std::exp(-(dx * dx + dy * dy) / (w * w)) : 0.0;
                    blob.setPixelColor(i, j, IntensityGrey(A, background, dark));
                }
            painter->drawImage(X - 2 * u + 1, Y - 2 * u + 1, blob);
        } else {
            painter->setBrush(PatternColor(spotColor));
            painter->drawEllipse(QRect(X - u, Y - u, 2 * u, 2 * u));
        }
        // Labels, placed after every spot and line is drawn.
        const QRect spot(X - u, Y - u, 2 * u, 2 * u);
        fLabels.AddSpot(spot);
        const int v = Y - u - 4;
        const bool any = indexDiffractionSpots || showSpotValues;
        if (!any)
            continue;
        const QFont font = PatternLabelFont(labelSize);
        const QColor colour = PatternColor(textColor);
        if (indexDiffractionSpots)
            fLabels.Add(IndexLabel(r), font, colour, SpotLabelPlaces(font, IndexLabel(r), X, v, spot));
        if (showSpotValues) {
            if (includeStructureFactors) {
                const QString text = QString::asprintf("%.2f", r.vg);
                if (!indexDiffractionSpots)
                    fLabels.Add(text, font, colour, SpotLabelPlaces(font, text, X, v, spot));
                else if (showDSpacings)
                    fLabels.Add(text, font, colour, {QPointF(X + u + 4, Y + 4), QPointF(X - u - 4 -
                                                     QFontMetrics(font).horizontalAdvance(text), Y + 4)});
                else
                    fLabels.Add(text, font, colour, SpotLabelPlaces(font, text, X, Y + u + 14, spot));
            }
            if (showDSpacings)
                fLabels.Add(SpacingLabel(r), font, colour, SpotLabelPlaces(font, SpacingLabel(r), X, Y + u + 14, spot));
            r.labelDrawn = 1;
        }
    }
    if (drawKikuchiLines)
        DrawKikuchiLines(painter);
}

void TRecipLattice::DrawRingPattern(QPainter* painter, double background, bool dark)
{
    reciprocalPerPixel = cameraLength > 0 ? 1.0f / cameraLength : 0.0f;
    const float limit2 = maxGVector * maxGVector;
    std::vector<int> radii;
    const int cx = center.x(), cy = center.y();
    painter->setFont(PatternLabelFont(9));
    for (auto it = reflections.rbegin(); it != reflections.rend(); ++it) {
        TReflection& r = *it;
        r.drawn = 0;
        r.labelDrawn = 0;
        if (!(r.g2 < limit2))
            continue;
        if (r.g2 == 0.0f) {
            r.drawn = 1;
            r.x = std::int16_t(cx);
            r.y = std::int16_t(cy);
            r.radius = 4;
            if (drawCenterSpot)
                painter->fillRect(QRect(QPoint(cx - 4, cy - 4), QPoint(cx + 4, cy + 4)), QColor(0, 255, 0));
            if (IsSelected()) {
                painter->setPen(QColor(255, 0, 0));
                painter->setBrush(Qt::NoBrush);
                painter->drawRect(QRect(QPoint(cx - 4, cy - 4), QPoint(cx + 4, cy + 4)));
            }
            continue;
        }
        if (!(r.vg > minStructureFactor))
            continue;
        const int rho = RoundToInt(double(r.g) * cameraLength);
        r.intensity = r.vg;
        if (std::find(radii.begin(), radii.end(), rho) != radii.end())
            continue;
        radii.push_back(rho);
        const double level = maxStructureFactor > 0 ? r.vg / maxStructureFactor : 0.0;
        QPen pen(grayScale ? IntensityGrey(level, background, dark) : PatternColor(lineColor));
        pen.setWidthF(maxStructureFactor > 0 ? r.vg * 6.0 / maxStructureFactor + 1.0 : 1.0);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const QRect box(QPoint(cx - rho, cy - rho), QPoint(cx + rho, cy + rho));
        int labelShift = 0;
        if (drawPartialRings && drawArcs) {
            painter->drawArc(box, 75 * 16, -150 * 16);
            painter->drawArc(box, 105 * 16, 150 * 16);
        } else if (drawPartialRings) {
            if (drawRightSideCircles) {
                painter->drawArc(box, 90 * 16, -180 * 16);
                labelShift = -30;
            } else {
                painter->drawArc(box, 90 * 16, 180 * 16);
                labelShift = 30;
            }
        } else {
            painter->drawEllipse(box);
        }
        // Close rings would stack their labels: each is moved along its ring or left out.
        const QFont font = PatternLabelFont(9);
        const QColor colour = PatternColor(textColor);
        const auto ringPlaces = [&](const QString& text, int baseline, int side) {
            const double w = QFontMetrics(font).horizontalAdvance(text);
            const double x = CentredLeft(font, cx + labelShift, text);
            return std::vector<QPointF>{QPointF(x, baseline), QPointF(x + side * (w + 8), baseline),
                                        QPointF(x - side * (w + 8), baseline)};
        };
        const int side = labelShift < 0 ? -1 : 1;
        if (indexDiffractionSpots)
            fLabels.Add(IndexLabel(r), font, colour, ringPlaces(IndexLabel(r), cy - rho + 6, side));
        if (showSpotValues) {
            fLabels.Add(ValueLabel(r), font, colour, ringPlaces(ValueLabel(r), cy + rho + 2, side));
            r.labelDrawn = 1;
        }
        r.drawn = 1;
        r.x = std::int16_t(cx);
        r.y = std::int16_t(cy);
        r.radius = float(rho);
    }
}

void TRecipLattice::DrawCBEDPattern(QPainter* painter, double background, bool dark)
{
    const float limit2 = maxGVector * maxGVector;
    const double rad = cbedDiskRadius;
    const int R = int(cameraLength * cbedDiskRadius);
    double zone[4];
    GetBeamDirection(zone);
    const int labelSize = LabelSize(displayScale);
    const QColor foreground = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    float largestG = 0;
    for (TReflection& r : reflections) {
        r.drawn = 0;
        r.labelDrawn = 0;
        if (!(std::abs(r.h * zone[0] + r.k * zone[1] + r.l * zone[2]) < 0.1) || !(r.g2 < limit2))
            continue;
        double p[4];
        const double g[4] = {double(r.h), double(r.k), double(r.l), 0};
        MultiplyMatrix4Vector(p, patternMatrix, g);
        const double q = std::hypot(p[0], p[1]);
        const double s = DiskExcitationError(p, rad, wavelength);
        if (!(s < maxExcitationError) || !(r.vg > minStructureFactor))
            continue;
        const int X = int(float(center.x()) + float(p[0]) * cameraLength);
        const int Y = int(float(center.y()) - float(p[1]) * cameraLength);
        if (r.g > largestG && q > 0) {
            largestG = r.g;
            reciprocalPerPixel = float(r.g / (q * cameraLength));
        }
        r.intensity = r.vg;
        r.drawn = 1;
        r.x = std::int16_t(std::clamp(X, -32768, 32767));
        r.y = std::int16_t(std::clamp(Y, -32768, 32767));
        r.radius = float(R);
        const double level = maxStructureFactor > 0 ? r.vg / maxStructureFactor : 0.0;
        painter->setPen(Qt::NoPen);
        painter->setBrush(grayScale ? IntensityGrey(level, background, dark)
                                    : PatternColor(spotColor));
        painter->drawEllipse(QRect(X - R, Y - R, 2 * R, 2 * R));
        if (r.g2 == 0.0f) {
            painter->setPen(foreground);
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(QRect(X - R, Y - R, 2 * R, 2 * R));
            continue;
        }
        painter->fillRect(QRect(X - 3, Y - 3, 6, 6), PatternColor(spotColor));
        // Disks overlap: a label a disk's radius away would sit by the next
        // disk's centre. Labels go beside the dot at their own centre, clear of
        // the other dots.
        const QRect dot(X - 3, Y - 3, 6, 6);
        fLabels.AddSpot(QRectF(dot));
        const QFont font = PatternLabelFont(labelSize);
        const QColor colour = PatternColor(textColor);
        if (indexDiffractionSpots)
            fLabels.Add(IndexLabel(r), font, colour,
                        SpotLabelPlaces(font, IndexLabel(r), X, Y - 4 - QFontMetrics(font).descent(), dot));
        if (showSpotValues) {
            const int below = Y + 6 + QFontMetrics(font).ascent();
            fLabels.Add(ValueLabel(r), font, colour, SpotLabelPlaces(font, ValueLabel(r), X, below, dot));
            r.labelDrawn = 1;
        }
    }
    if (drawKikuchiLines)
        DrawKikuchiLines(painter);
    if (showHOLZLines)
        DrawHOLZLines(painter);
}

void TRecipLattice::DrawZoneAxisText(QPainter* painter)
{
    double b[4];
    GetBeamDirection(b);
    QString text;
    if (rotationX != 0.0 || rotationY != 0.0)
        text = QString::asprintf("[%.2f,%.2f,%.2f] rotX = %.2f, rotY = %.2f; starting at [%d,%d,%d]", b[0], b[1],
                                 b[2], rotationX, rotationY, RoundToInt(zoneU), RoundToInt(zoneV), RoundToInt(zoneW));
    else
        text = QString::asprintf("[%d,%d,%d]", RoundToInt(b[0]), RoundToInt(b[1]), RoundToInt(b[2]));
    painter->save();
    QFont font = PatternLabelFont(9);
    font.setBold(false);
    painter->setFont(font);
    painter->setPen(PatternColor(textColor));
    painter->drawText(10, 40, text);
    painter->restore();
}
