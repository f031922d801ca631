// Painting the refinement crystal: the box faces behind and in front of the
// atoms, the atoms in depth order with their marks, the axis marker, and the
// region of the first cell's projected base.
#include "crystal/model/CCrystal.h"

#include "core/Alerts.h"
#include "core/DrawingHelpers.h"
#include "core/Rounding.h"

#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <cstdio>

namespace {

// Paints back to front, so that a later step covers an earlier one: DrawModel takes the faces
// turned away, the atoms, the faces turned to the viewer and then the axes. Atoms are painted in
// the order of mDisplayAtoms, so that array must already run from far to near. An atom's screenY
// counts upwards and is flipped with mModelHeight to get the widget position. After painting, Draw
// has UpdateRegion rebuild the region from the current projection. The flag here is set at the
// first bad atom index, so repeated repaints do not fill the log.
bool gInvalidEntryLogged = false;

// Weighs the channels, each 0 to 1, into one brightness: pure red gives 0.3 and counts as dark,
// pure green gives 0.59 and does not. It reads the painter's background brush, not the pixels
// already painted.
bool DarkBackground(QPainter* painter)
{
    const QColor bg = painter->background().color();
    return 0.3 * bg.redF() + 0.59 * bg.greenF() + 0.11 * bg.blueF() < 0.4;
}

} // namespace

void CCrystal::Draw(QPainter* painter)
{
    DrawModel(painter);
    UpdateRegion(false);
}

void CCrystal::DrawModel(QPainter* painter)
{
    if (!painter)
        return;
    // This test and the one after the atoms are complementary, so a face is painted in one pass or
    // the other; an edge-on face (normal z of 0) goes behind.
    if (mDrawFaces)
        for (const TCellFace& face : mFaces)
            if (face.normal[2] <= 0)
                DrawFace(painter, face);
    if (mNumberOfDisplayAtoms > 0) {
        mModelWidth = std::int16_t(mModelRect.right - mModelRect.left);
        mModelHeight = std::int16_t(mModelRect.bottom - mModelRect.top);
        for (int i = 0; i < mNumberOfDisplayAtoms; ++i) {
            const TProjectedAtom& a = mDisplayAtoms[i];
            if (a.index < 0 || a.index >= mNumberOfCellAtoms) {
                if (!gInvalidEntryLogged) {
                    char line[100];
                    std::snprintf(line, sizeof line,
                                  "Display Atom %d points to an invalid entry ( %d ) in the Unit Cell Atoms", i, a.index);
                    AppendToLog(line);
                    gInvalidEntryLogged = true;
                }
                continue;
            }
            const TAtom& cell = mUnitCellAtoms[a.index];
            // Written as !(x > 0) so that a NaN occupancy is skipped along with zero and negative
            // ones.
            if (cell.state == 5 || !(cell.occupancy > 0))
                continue;
            DrawAtom(painter, a);
        }
    }
    if (mDrawFaces)
        for (const TCellFace& face : mFaces)
            if (face.normal[2] > 0)
                DrawFace(painter, face);
    if (mDrawAxes)
        DrawAxes(painter);
}

void CCrystal::DrawAtom(QPainter* painter, const TProjectedAtom& atom)
{
    if (atom.atom.occupancy == 0.0)
        return;
    const int r = std::max(2, atom.screenRadius);
    // The minimum radius of 2 keeps even a radius of 0 visible. With top 10, height 200, screenY
    // 50 and r 5 the square starts at y = 155, which puts its centre at 160.
    const QRect square(mModelRect.left + int(atom.screenX) - r, mModelRect.top + mModelHeight - int(atom.screenY) - r,
                       2 * r, 2 * r);
    QColor colour;
    RGB16ToQColor(&atom.atom.color, &colour);
    const FPoint3D light{-1.3, 0.7, 4.0};
    auto body = [&](const QColor& c) {
        if (mShadedAtoms) {
            PaintShadedSphere(painter, &square, c, &light);
        } else {
            painter->setPen(c);
            painter->setBrush(c);
            painter->drawEllipse(square);
            // Without this reset the outline drawn next for state 0 would be filled and hide the
            // body.
            painter->setBrush(Qt::NoBrush);
        }
    };
    switch (atom.state) {
    case 0:
        painter->setPen(colour);
        body(colour);
        painter->setPen(Qt::black);
        if (!mShadedAtoms)
            painter->drawEllipse(square);
        break;
    case 1:
        body(colour.lighter(300));
        break;
    case 3:
        body(colour);
        painter->setPen(Qt::black);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(square);
        break;
    // An atom in a state other than 0, 1 or 3 leaves nothing on the screen.
    default:
        break;
    }
}

void CCrystal::DrawFaceEdges(QPainter* painter, const TCellFace& face) const
{
    // Starts from the current pen so that the width set by DrawFace is kept and just the colour
    // changes.
    QPen pen = painter->pen();
    pen.setColor(DarkBackground(painter) ? QColor(Qt::cyan) : QColor(Qt::black));
    painter->setPen(pen);
    for (int c = 0; c < 4; ++c) {
        const double* p = face.corners[c];
        // The modulo closes the outline: edge 3 runs from corner 3 back to corner 0.
        const double* q = face.corners[(c + 1) % 4];
        painter->drawLine(RoundToInt(p[0]), RoundToInt(mModelHeight - p[1]), RoundToInt(q[0]),
                          RoundToInt(mModelHeight - q[1]));
    }
}

void CCrystal::DrawFace(QPainter* painter, const TCellFace& face)
{
    painter->setPen(QPen(painter->pen().color(), 1));
    DrawFaceEdges(painter, face);
    painter->setPen(QPen(Qt::black));
}

void CCrystal::DrawAxisMarker(QPainter* painter, const FPoint3D& origin, const FPoint3D ends[3],
                              const FPoint3D labels[3], const QColor& line, const QColor& shadow) const
{
    double o[2];
    ModelToScreen(origin, o);
    painter->setPen(QPen(line, 6));
    for (int i = 0; i < 3; ++i) {
        double e[2];
        ModelToScreen(ends[i], e);
        painter->drawLine(QPointF(o[0], o[1]), QPointF(e[0], e[1]));
    }
    QFont font = painter->font();
    font.setPointSize(12);
    painter->setFont(font);
    const char* names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        double l[2];
        ModelToScreen(labels[i], l);
        // Each letter is drawn twice, first shifted by one unit as a shadow, then in red on top.
        painter->setPen(shadow);
        painter->drawText(QPointF(l[0] + 1, l[1] + 1), QLatin1String(names[i]));
        painter->setPen(QColor::fromRgbF(1, 0, 0));
        painter->drawText(QPointF(l[0], l[1]), QLatin1String(names[i]));
    }
    painter->setPen(QPen(Qt::black, 1));
}

void CCrystal::DrawAxes(QPainter* painter)
{
    const FPoint3D ends[3] = {{0.3, 0, 0}, {0, 0.3, 0}, {0, 0, 0.3}};
    // The letters sit 0.01 beyond the ends of the lines.
    const FPoint3D labels[3] = {{0.31, 0, 0}, {0, 0.31, 0}, {0, 0, 0.31}};
    DrawAxisMarker(painter, {0, 0, 0}, ends, labels, QColor::fromRgbF(1, 1, 0),
                   QColor::fromRgbF(0.61036, 0.61036, 0.61036));
}

void CCrystal::UpdateRegion(bool setRect)
{
    double p00[2], p10[2], p01[2], p11[2];
    ModelToScreen({0, 0, 0}, p00);
    ModelToScreen({1, 0, 0}, p10);
    ModelToScreen({0, 1, 0}, p01);
    ModelToScreen({1, 1, 0}, p11);
    QPolygon base;
    // The corners are taken in order around the base; swapping two neighbours would make the
    // outline cross itself.
    for (const double* p : {p01, p11, p10, p00})
        base << QPoint(RoundToInt(p[0]), RoundToInt(p[1]));
    SetRegion(new QRegion(base, Qt::OddEvenFill));
    // The rectangle is spanned by two opposite corners of the base; it is not the bounding box of
    // all four.
    if (setRect)
        fRect.setCoords(RoundToInt(p01[0]), RoundToInt(p01[1]), RoundToInt(p10[0]), RoundToInt(p10[1]));
}

// The given numbers are ignored: the rectangle comes from the projected base.
void CCrystal::SetRect(int, int, int, int) { UpdateRegion(true); }

void CCrystal::SetRect(const QRect& rect)
{
    fRect = rect;
    // False keeps the rectangle just stored from being replaced by the projected one.
    UpdateRegion(false);
}

void CCrystal::SetRect(const TIntRect& rect)
{
    fRect.setCoords(rect.left, rect.top, rect.right, rect.bottom);
    UpdateRegion(false);
}
