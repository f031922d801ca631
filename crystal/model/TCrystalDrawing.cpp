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
#include "core/PlaneGeometry.h"
#include "crystal/model/BondList.h"
#include "crystal/model/CellFaceLayout.h"
#include "crystal/model/TCrystal.h"

namespace crystal_drawing {

// Paints the crystal from back to front, so that later strokes cover earlier ones. Draw chooses
// between the model and the reciprocal lattice by displayMode, then puts measurements and label on
// top; DrawModel paints the whole block, or hands over to DrawModelAroundPlane when a section
// plane splits the atoms into two passes. Block geometry has y pointing up and widget points have
// it down, so DrawCellFace and the plane-side test subtract y from drawingHeight. FitToWidget
// stores the drawing size that this conversion reads.
bool DarkBackground(QPainter* painter)
{
    const QColor bg = painter->background().color();
    // The weighted brightness follows the eye: pure blue gives 0.11 and counts as dark, pure green
    // gives 0.59 and does not.
    return 0.3 * bg.redF() + 0.59 * bg.greenF() + 0.11 * bg.blueF() < 0.4;
}

} // namespace crystal_drawing

using namespace crystal_drawing;
using crystal_cell_face::kFaceCorner;
using crystal_cell_face::kFaceNormal;

void TCrystal::Draw(QPainter* painter)
{
    if (!painter)
        return;
    if (TObjectHost* host = fDrawingArea ? fDrawingArea : fWindow)
        fRect = host->GetDrawingRect();
    // A copy keeps the view but not the lattice; it makes its own on first drawing,
    // and draws the real model when it cannot.
    TObject* lattice = displayMode != 0 ? ReciprocalLattice() : nullptr;
    // Mode 1 shows the lattice alone and mode 2 lays it over the model; a null lattice falls back
    // to the model in either mode.
    if (!lattice || displayMode == 2)
        DrawModel(painter);
    if (lattice) {
        lattice->SetRect(fRect);
        lattice->Draw(painter);
    }
    DrawMeasurements(painter);
    if (drawZoneAxis)
        DrawViewLabel(painter);
}

void TCrystal::DrawModel(QPainter* painter)
{
    // The plane path paints its own outline and axis marker, hence the early return. It needs
    // three corners because ProjectSectionPlane reads the first three unchecked.
    if (showPlane && planeVertexCount >= 3 && !crossSectionMode) {
        DrawModelAroundPlane(painter);
        return;
    }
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

// The plane a x + b y + c z = 1 through the first three section corners in the
// screen frame (y up, depth as z); zero when they do not span one.
void TCrystal::ProjectSectionPlane(double abc[3]) const
{
    double P[3][3];
    for (int i = 0; i < 3; ++i) {
        const double* v = planeVertices[i];
        for (int r = 0; r < 3; ++r)
            P[i][r] = viewMatrix[r][0] * v[0] + viewMatrix[r][1] * v[1] + viewMatrix[r][2] * v[2];
        // The translation column is added after scaling, so it must already be in screen units.
        for (int r = 0; r < 3; ++r)
            P[i][r] = scale * P[i][r] + viewMatrix[r][3];
    }
    auto det = [](const double m[3][3]) {
        return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    // Cramer's rule on the three equations P abc = 1: column k is replaced by ones and the
    // determinants are divided. Corners (2,0,0), (0,4,0), (0,0,5) give D = 40 and, for k = 0, 20 /
    // 40 = 0.5, where the plane cuts x at 2.
    const double D = det(P);
    for (int k = 0; k < 3; ++k) {
        double M[3][3];
        for (int i = 0; i < 3; ++i)
            for (int r = 0; r < 3; ++r)
                M[i][r] = r == k ? 1.0 : P[i][r];
        abc[k] = D != 0.0 ? det(M) / D : 0.0;
    }
}

// Atoms behind the section plane, the plane, then the atoms in front of it;
// the hide flags leave out the atoms on one side of it in the block.
void TCrystal::DrawModelAroundPlane(QPainter* painter)
{
    if (drawUnitCellOutline)
        DrawBackFaces(painter);
    double abc[3];
    ProjectSectionPlane(abc);
    const double nn = std::sqrt(abc[0] * abc[0] + abc[1] * abc[1] + abc[2] * abc[2]);
    // The sign turns the normal towards greater depth, so a positive side means in front of the
    // plane whichever way abc came out.
    const double sign = nn > 0.0 && abc[2] / nn < 0.0 ? -1.0 : 1.0;
    TPlaneEquation block;
    const bool haveBlockPlane = !(planeIndices[0] == 0.0 && planeIndices[1] == 0.0 && planeIndices[2] == 0.0);
    if (haveBlockPlane) {
        PlaneFromNormal(block, planeIndices[0], planeIndices[1], planeIndices[2]);
        SetPlaneDistance(block, planeOffset);
    }
    const double H = drawingHeight;
    auto side = [&](const TProjectedAtom& p) {
        if (!(nn > 0.0))
            return -1.0e9; // no screen plane: everything goes behind it
        // Signed distance in screen units. For the plane z = 100, abc is (0, 0, 0.01) and nn is
        // 0.01, so an atom at depth 130 gives (1.3 - 1) / 0.01 = 30.
        const double x = p.screenX, y = H - p.screenY, z = p.depth;
        return sign * (abc[0] * x + abc[1] * y + abc[2] * z - 1.0) / nn;
    };
    auto hidden = [&](const TProjectedAtom& p) {
        if (p.state == 5 || !(p.atom.occupancy > 0.0))
            return true;
        if (!haveBlockPlane)
            return false;
        // The distance uses atom coordinates, not screen ones, and the 1e-4 margin keeps atoms
        // lying on the plane itself.
        const double d = SignedDistanceToPlane({p.atom.x, p.atom.y, p.atom.z}, block);
        return (hideAtomsBelowPlane && d < -1e-4) || (hideAtomsAbovePlane && d > 1e-4);
    };
    if (projectedAtomCount > 0) {
        if (showBonds || modelStyle == 1)
            ComputeBonds();
        const bool haveBonds = bonds && CountBonds(bonds) > 0;
        ListDrawnCopies();
        // The split lies 20 units behind the plane, not on it: an atom at -19 is painted over the
        // plane, one at -25 under it. With no screen plane, side returns -1e9 and this first pass
        // takes whatever is not hidden.
        for (int j = 0; j < projectedAtomCount; ++j)
            if (!hidden(projectedAtoms[j]) && !(side(projectedAtoms[j]) > -20.0))
                DrawOneAtom(painter, j, haveBonds);
        DrawSectionPlane(painter);
        for (int j = 0; j < projectedAtomCount; ++j)
            if (!hidden(projectedAtoms[j]) && !(side(projectedAtoms[j]) < -20.0))
                DrawOneAtom(painter, j, haveBonds);
    } else {
        DrawSectionPlane(painter);
    }
    if (drawUnitCellOutline)
        DrawFrontFaces(painter);
    if (drawOrigin)
        DrawAxisMarker(painter);
}

void TCrystal::DrawSectionPlane(QPainter* painter)
{
    const int n = std::min<int>(planeVertexCount, 12);
    if (n < 3)
        return;
    QPolygonF polygon;
    for (int i = 0; i < n; ++i) {
        double v[4] = {planeVertices[i][0], planeVertices[i][1], planeVertices[i][2], 0.0};
        FractionalToScreen(v);
        polygon << QPointF(v[0], v[1]);
    }
    QColor c = QColor::fromRgbF(planeColor.red, planeColor.green, planeColor.blue);
    painter->save();
    // The pen takes the colour before its alpha is set, so the outline stays opaque even when the
    // fill is see-through.
    painter->setPen(c);
    c.setAlphaF(std::clamp(planeOpacity, 0.0f, 1.0f));
    painter->setBrush(c);
    painter->drawPolygon(polygon);
    painter->restore();
}

void TCrystal::DrawBackFaces(QPainter* painter)
{
    if (!cellFaces)
        return;
    // The test is the exact negation of the one in DrawFrontFaces, so between them the two paint
    // each of the six faces once; an edge-on face, with a normal z of 0, counts as back.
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
        // Tips are fractional, 0.3 of a cell edge, so the lines follow the cell's own axes even
        // when these are not at right angles.
        tip[axis] = 0.3;
        text[axis] = 0.31;
        const FPoint t = FractionalToWidgetPoint(tip);
        const QPointF T(t.x, t.y);
        DrawLineBetween(painter, &O, &T, 6.0f, &yellow);
        const FPoint l = FractionalToWidgetPoint(text);
        // Grey goes first, one pixel right and down, so that it shows as a shadow behind the red
        // letter.
        DrawTextAt(painter, float(l.x + 1), float(l.y + 1), names[axis], &grey, size, false);
        DrawTextAt(painter, float(l.x), float(l.y), names[axis], &red, size, false);
    }
    painter->setPen(Qt::black);
}

QString TCrystal::ViewLabelText(bool withKind)
{
    double d[4];
    ViewDirection(d, true);
    const double largest = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
    // Large directions are brought to a greatest component of 1: (200, 50, 0) becomes (1, 0.25,
    // 0). Only the tilted label shows the result, since the untilted one with a kind prints
    // zoneAxis.
    if (withKind && largest > 100.0)
        for (int i = 0; i < 3; ++i)
            d[i] /= largest;
    const char* prefix = "";
    if (withKind)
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
    else if (withKind)
        std::snprintf(text, sizeof text, "%s[%d,%d,%d]", prefix, z0, z1, z2);
    else
        std::snprintf(text, sizeof text, "[%d,%d,%d]", RoundToInt(d[0]), RoundToInt(d[1]), RoundToInt(d[2]));
    return QString::fromLatin1(text);
}

void TCrystal::DrawViewLabel(QPainter* painter)
{
    TRGBAColor colour = textColor;
    DrawTextAt(painter, 10.0f, 30.0f, ViewLabelText(true).toLatin1().constData(), &colour, 8, false);
    painter->setPen(Qt::black);
}

void TCrystal::FitToWidget()
{
    if (!fParentWidget)
        return;
    const QRect r = WidgetRect(fParentWidget);
    drawingRect = QRect(QPoint(0, 0), QPoint(r.width(), r.height()));
    // The size is kept in shorts, so it is clamped to 32767 before the cast. CenterInView comes
    // last, when the new size is in place.
    drawingWidth = static_cast<short>(std::clamp(drawingRect.width(), 0, 32767));
    drawingHeight = static_cast<short>(std::clamp(drawingRect.height(), 0, 32767));
    fRect = drawingRect;
    CenterInView();
}

bool TCrystal::Contains(QPoint point)
{
    TProjectedAtom hit;
    if (PickAtom(&point, &hit))
        return true;
    // The reciprocal-lattice overlay drawn over the crystal is part of it too.
    return reciprocalLattice && reciprocalLattice->Contains(point);
}
