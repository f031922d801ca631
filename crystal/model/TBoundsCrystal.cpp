// The bounds crystal: the box, its axis marker and its messages.
#include "crystal/model/TBoundsCrystal.h"

#include "core/Rounding.h"

#include <QPainter>

namespace {

bool DarkBackgroundOf(QPainter* painter)
{
    const QColor bg = painter->background().color();
    return 0.3 * bg.redF() + 0.59 * bg.greenF() + 0.11 * bg.blueF() < 0.4;
}

} // namespace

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

void TBoundsCrystal::DrawFace(QPainter* painter, const TCellFace& face)
{
    QPen pen = painter->pen();
    pen.setColor(DarkBackgroundOf(painter) ? QColor(Qt::cyan) : QColor(Qt::black));
    painter->setPen(pen);
    for (int c = 0; c < 4; ++c) {
        const double* p = face.corners[c];
        const double* q = face.corners[(c + 1) % 4];
        painter->drawLine(RoundToInt(p[0]), RoundToInt(mModelHeight - p[1]), RoundToInt(q[0]),
                          RoundToInt(mModelHeight - q[1]));
    }
}

void TBoundsCrystal::ShowMessage(const char* text)
{
    if (mMessageLine)
        mMessageLine(text);
}

void TBoundsCrystal::DrawAxes(QPainter* painter)
{
    double lo[3], hi[3];
    BoxCorners(lo, hi);
    const QColor green = QColor::fromRgba64(4300, 30000, 4000);
    double o[2], ends[3][2], labels[3][2];
    ModelToScreen({lo[0], lo[1], lo[2]}, o);
    for (int i = 0; i < 3; ++i) {
        FPoint3D e{lo[0], lo[1], lo[2]}, l = e;
        (i == 0 ? e.x : i == 1 ? e.y : e.z) = 0.5;
        (i == 0 ? l.x : i == 1 ? l.y : l.z) = 0.6;
        ModelToScreen(e, ends[i]);
        ModelToScreen(l, labels[i]);
    }
    painter->setPen(QPen(green, 6));
    for (auto& e : ends)
        painter->drawLine(QPointF(o[0], o[1]), QPointF(e[0], e[1]));
    QFont font = painter->font();
    font.setPointSize(12);
    painter->setFont(font);
    const char* names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        painter->setPen(green);
        painter->drawText(QPointF(labels[i][0] + 1, labels[i][1] + 1), QLatin1String(names[i]));
        painter->setPen(QColor::fromRgbF(1, 0, 0));
        painter->drawText(QPointF(labels[i][0], labels[i][1]), QLatin1String(names[i]));
    }
    painter->setPen(QPen(Qt::black, 1));
}
