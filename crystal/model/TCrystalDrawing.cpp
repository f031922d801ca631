// Two-dimensional painting of a crystal, specimen or cross-section: the back
// faces of the cell-block outline, the drawn atoms in depth order, the front
// faces, the a/b/c axis marker, the measurements and the view-direction label.
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/DrawingHelpers.h"
#include "core/Rounding.h"
#include "core/TObjectHost.h"
#include "core/WidgetSeams.h"
#include "crystal/model/TCrystal.h"

namespace crystal_drawing {

constexpr int kFaceCorner = 3;  // 4 corners of 3 doubles follow the centre
constexpr int kFaceNormal = 15;

bool DarkBackground(QPainter* painter)
{
    const QColor bg = painter->background().color();
    return 0.3 * bg.redF() + 0.59 * bg.greenF() + 0.11 * bg.blueF() < 0.4;
}

} // namespace crystal_drawing

using namespace crystal_drawing;

void TCrystal::Draw(QPainter* painter)
{
    if (!painter)
        return;
    if (TObjectHost* host = fDrawingArea ? fDrawingArea : fWindow)
        fRect = host->GetDrawingRect();
    // Only the real lattice is painted here; the reciprocal overlay has its own object.
    if (displayMode == 0 || displayMode == 2)
        DrawModel(painter);
    DrawMeasurements(painter);
    if (drawZoneAxis)
        DrawViewLabel(painter);
}

void TCrystal::DrawModel(QPainter* painter)
{
    if (!crossSectionMode && drawUnitCellOutline)
        DrawBackFaces(painter);
    DrawAtoms(painter);
    if (crossSectionMode)
        return;
    if (drawUnitCellOutline)
        DrawFrontFaces(painter);
    if (drawOrigin)
        DrawAxisMarker(painter);
}

void TCrystal::DrawBackFaces(QPainter* painter)
{
    if (!cellFaces)
        return;
    for (int f = 0; f < 6; ++f)
        if (!(cellFaces[f][kFaceNormal + 2] > 0.0))
            DrawCellFace(painter, cellFaces[f]);
}

void TCrystal::DrawFrontFaces(QPainter* painter)
{
    if (!cellFaces)
        return;
    for (int f = 0; f < 6; ++f)
        if (cellFaces[f][kFaceNormal + 2] > 0.0)
            DrawCellFace(painter, cellFaces[f]);
}

void TCrystal::DrawCellFace(QPainter* painter, const double* face)
{
    TRGBAColor colour = DarkBackground(painter) ? kCyanColor : kBlackColor;
    if (fSelected)
        colour = kRedColor;
    const double H = drawingHeight;
    float x[4], y[4];
    for (int c = 0; c < 4; ++c) {
        x[c] = float(RoundToInt(face[kFaceCorner + 3 * c]));
        y[c] = float(RoundToInt(H - face[kFaceCorner + 3 * c + 1]));
    }
    for (int c = 0; c < 4; ++c)
        DrawLineXY(painter, x[c], y[c], x[(c + 1) % 4], y[(c + 1) % 4], 1.5f, &colour);
    painter->setPen(Qt::black);
}

void TCrystal::DrawAxisMarker(QPainter* painter)
{
    const double origin[3] = {0, 0, 0};
    const FPoint o = FractionalToWidgetPoint(origin);
    const QPointF O(o.x, o.y);
    TRGBAColor yellow = kYellowColor, red = kRedColor;
    TRGBAColor grey{0.61036086f, 0.61036086f, 0.61036086f, 1.0f};
    const char* names[3] = {"A", "B", "C"};
    const int size = std::max(1, int(scale * 0.5f));
    for (int axis = 0; axis < 3; ++axis) {
        double tip[3] = {0, 0, 0}, text[3] = {0, 0, 0};
        tip[axis] = 0.3;
        text[axis] = 0.31;
        const FPoint t = FractionalToWidgetPoint(tip);
        const QPointF T(t.x, t.y);
        DrawLineBetween(painter, &O, &T, 6.0f, &yellow);
        const FPoint l = FractionalToWidgetPoint(text);
        DrawTextAt(painter, float(l.x + 1), float(l.y + 1), names[axis], &grey, size, false);
        DrawTextAt(painter, float(l.x), float(l.y), names[axis], &red, size, false);
    }
    painter->setPen(Qt::black);
}

void TCrystal::DrawViewLabel(QPainter* painter)
{
    double d[4];
    ViewDirection(d, true);
    const double largest = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
    if (largest > 100.0)
        for (int i = 0; i < 3; ++i)
            d[i] /= largest;
    TRGBAColor colour = textColor;
    const char* prefix = "";
    switch (GetType()) {
    case 'crys': prefix = "Crystal: "; break;
    case 'spec': prefix = "Specimen: "; break;
    case 'xsec': prefix = "Cross-Section: "; break;
    default: break;
    }
    char text[200];
    const int z0 = RoundToInt(zoneAxis[0]), z1 = RoundToInt(zoneAxis[1]), z2 = RoundToInt(zoneAxis[2]);
    if (tiltX != 0.0f || tiltY != 0.0f)
        std::snprintf(text, sizeof text, "%s[%.2f,%.2f,%.2f] rotX = %.2f, rotY = %.2f; starting at [%d,%d,%d]", prefix,
                      d[0], d[1], d[2], tiltX, tiltY, z0, z1, z2);
    else
        std::snprintf(text, sizeof text, "%s[%d,%d,%d]", prefix, z0, z1, z2);
    DrawTextAt(painter, 10.0f, 30.0f, text, &colour, 8, false);
    painter->setPen(Qt::black);
}

void TCrystal::FitToWidget()
{
    if (!fParentWidget)
        return;
    const QRect r = WidgetRect(fParentWidget);
    drawingRect = QRect(QPoint(0, 0), QPoint(r.width(), r.height()));
    drawingWidth = static_cast<short>(std::clamp(drawingRect.width(), 0, 32767));
    drawingHeight = static_cast<short>(std::clamp(drawingRect.height(), 0, 32767));
    fRect = drawingRect;
    CenterInView();
}

bool TCrystal::Contains(QPoint point)
{
    TProjectedAtom hit;
    return PickAtom(&point, &hit);
}
