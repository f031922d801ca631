// The bounds crystal: the box, its axis marker and its messages.
#include "crystal/model/TBoundsCrystal.h"

#include "core/Rounding.h"

#include <QPainter>

TBoundsCrystal::TBoundsCrystal(QWidget* widget, const TIntRect& rect, TCrystal* crystal)
    : CCrystal(widget, rect, crystal, nullptr)
{
    for (int i = 0; i < 4; ++i)
        mBounds[i][i] = 1.0;
    for (int i = 0; i < 3; ++i)
        mBounds[i][1] = mBounds[i][2] = 0.5;
    // The base class built its faces for the block before the bounds existed.
    FitToView();
    UpdateProjection();
}

void TBoundsCrystal::BoxCorners(double lower[3], double upper[3]) const
{
    for (int i = 0; i < 3; ++i) {
        lower[i] = 0.5 - mBounds[i][1];
        upper[i] = 0.5 + mBounds[i][2];
    }
}

void TBoundsCrystal::ComputeCellFaces() { CCrystal::ComputeCellFaces(); }

void TBoundsCrystal::DrawFace(QPainter* painter, const TCellFace& face) { DrawFaceEdges(painter, face); }

void TBoundsCrystal::ShowMessage(const char* text)
{
    if (mMessageLine)
        mMessageLine(text);
}

void TBoundsCrystal::DrawAxes(QPainter* painter)
{
    double lo[3], hi[3];
    BoxCorners(lo, hi);
    // From the box's lower corner to the middle of the cell along each axis.
    const FPoint3D origin{lo[0], lo[1], lo[2]};
    const FPoint3D ends[3] = {{0.5, lo[1], lo[2]}, {lo[0], 0.5, lo[2]}, {lo[0], lo[1], 0.5}};
    const FPoint3D labels[3] = {{0.6, lo[1], lo[2]}, {lo[0], 0.6, lo[2]}, {lo[0], lo[1], 0.6}};
    const QColor green = QColor::fromRgba64(4300, 30000, 4000);
    DrawAxisMarker(painter, origin, ends, labels, green, green);
}
