/*
 * Lets the user set two radii about the image centre and turns them into a weight array. HitTest
 * records in fDragHandle which radius was grabbed, and DragTo then changes that one, so a hit test
 * has to come before a drag. Radii are kept in image pixels and multiplied by the screen zoom for
 * drawing and hit tests, so the tolerances there are screen pixels.
 */
#include "overlays/masks/TCircleMask.h"

#include <QPainter>
#include <cmath>

#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/masks/MaskDescription.h"

TCircleMask::TCircleMask(const TImage& image) : TMask(kCircle, image)
{
    fParams.innerRadius = float(image.Width() / 2) * 0.125f;
    fParams.outerRadius = float(image.Width() / 2) * 0.25f;
}

std::unique_ptr<TArray> TCircleMask::CreateMaskArray(const TImage& image) const
{
    // This const method writes the mutable fParams, so a stored radius of 2.5 becomes 0 for later
    // drawing too. The edge width goes into a copy, and a refused shape gives null with its
    // message dropped.
    if (fParams.innerRadius < kMinimumInnerRadius)
        fParams.innerRadius = 0.0f;
    TCircleMaskParams p = fParams;
    p.edgeWidth = SoftEdgeWidth();
    QString error;
    return MakeCircleMaskArray(FrameFor(image), p, error);
}

bool TCircleMask::HitTest(QPointF s)
{
    fDragHandle = kNoHandle;
    const QPointF c = CenterOnScreen();
    const double z = ScreenZoom();
    const double radii[2] = {z * fParams.innerRadius, z * fParams.outerRadius};
    // The inner radius is tried first and wins where handles of both match. At inner radius 0 its
    // four handles all lie on the centre, so a disc can be opened into a ring from there.
    for (int k = 0; k < 2; ++k)
        for (QPointF h : {QPointF(c.x() - radii[k], c.y()), QPointF(c.x() + radii[k], c.y()),
                          QPointF(c.x(), c.y() - radii[k]), QPointF(c.x(), c.y() + radii[k])})
            if (NearHandle(h, s, 5.0)) {
                fDragHandle = k == 0 ? kFirst : kSecond;
                return true;
            }
    const double d = std::hypot(s.x() - c.x(), s.y() - c.y());
    if (std::abs(d - radii[0]) <= 6.0)
        fDragHandle = kFirst;
    else if (std::abs(d - radii[1]) <= 6.0)
        fDragHandle = kSecond;
    return fDragHandle != kNoHandle;
}

void TCircleMask::DragTo(QPointF s, Qt::KeyboardModifiers)
{
    const QPointF c = CenterOnScreen();
    const double r = std::hypot(s.x() - c.x(), s.y() - c.y()) / ScreenZoom();
    // Below 2 pixels the inner radius snaps to 0; from 2 up to 3 it holds until an array is built.
    if (fDragHandle == kFirst)
        fParams.innerRadius = r < 2.0 ? 0.0f : float(r);
    else if (fDragHandle == kSecond)
        fParams.outerRadius = float(r);
    else
        return;
    ReportEdited();
}

QString TCircleMask::Description() const
{
    const int unit = DescribedUnit();
    const double scale = double(DescribedScale());
    const QString label = UnitLabel(unit);
    if (label.isEmpty())
        return QString();
    return QStringLiteral("Circular Mask: \nR1 = %1 %2 \nR2 = %3 %2")
        .arg(FormatLength(scale * fParams.innerRadius), label, FormatLength(scale * fParams.outerRadius));
}

void TCircleMask::Draw(QPainter* painter)
{
    const QPointF c = CenterOnScreen();
    const double z = ScreenZoom();
    painter->save();
    painter->setPen(QPen(Qt::red, 1.0));
    painter->setBrush(Qt::NoBrush);
    const double radii[2] = {z * fParams.innerRadius, z * fParams.outerRadius};
    for (double r : radii)
        painter->drawEllipse(c, r, r);
    if (IsSelected())
        for (double r : radii)
            for (QPointF h : {QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()), QPointF(c.x(), c.y() - r),
                              QPointF(c.x(), c.y() + r)})
                DrawHandle(painter, h);
    painter->restore();
}

TObject* TCircleMask::Clone()
{
    auto* copy = new TCircleMask(*this);
    copy->ResetCopy();
    return copy;
}
