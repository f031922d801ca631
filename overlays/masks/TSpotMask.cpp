/*
 * Draws, hit-tests and drags a round spot and its mirror image through the centre, and turns them
 * into a weight array. One stored offset places both, the partner lying at the centre minus the
 * offset, so dragging either moves the other the opposite way. HitTest must run before DragTo,
 * because it records whether a spot or a radius was taken. A radius drag reports the edit itself,
 * while a position drag leaves that to the caller.
 */
#include "overlays/masks/TSpotMask.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/masks/MaskDescription.h"

TSpotMask::TSpotMask(const TImage& image) : TMask(kSpot, image) {}

std::unique_ptr<TArray> TSpotMask::CreateMaskArray(const TImage& image) const
{
    // The copy receives the edge in force, which is 0 while the soft edge is switched off; the
    // stored parameters stay unchanged.
    TSpotMaskParams p = fParams;
    p.edgeWidth = SoftEdgeWidth();
    QString error;
    std::unique_ptr<TArray> a = MakeSpotMaskArray(FrameFor(image), p, error);
    // A single spot has no conjugate: the inverse transform is complex then.
    if (a && fParams.oneSided && !image.IsRealSpace())
        const_cast<TImage&>(image).SetTransformOfReal(false);
    return a;
}

namespace spot_mask {
double Squared(QPointF a, QPointF b) { return std::pow(a.x() - b.x(), 2) + std::pow(a.y() - b.y(), 2); }
} // namespace spot_mask

bool TSpotMask::HitTest(QPointF s)
{
    using spot_mask::Squared;
    fDragHandle = kNoHandle;
    const QPointF spot = ToScreen(fCenterX + fParams.offsetX, fCenterY + fParams.offsetY);
    const QPointF partner = ToScreen(fCenterX - fParams.offsetX, fCenterY - fParams.offsetY);
    const bool two = !fParams.oneSided;
    const double r = ScreenZoom() * fParams.spotRadius;
    // The radius of a spot is taken on its four compass handles or on its
    // ring (rounded distance from zoom r - 1 out to zoom r + 2).
    auto onRadius = [&](QPointF c) {
        for (QPointF h : {QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()), QPointF(c.x(), c.y() - r),
                          QPointF(c.x(), c.y() + r)})
            if (NearHandle(QPointF(std::round(h.x()), std::round(h.y())), s, 5.0))
                return true;
        const double d = std::round(std::sqrt(Squared(s, c)));
        return d >= r - 1.0 && d <= r + 2.0;
    };
    // The targets overlap, so the narrow ones are tried first: the middle of a spot, then its
    // radius, then the whole disc with a margin of 6 pixels. With r = 8 the ring takes rounded
    // distances 7 to 10 and grab is 196, so a press nearly 14 pixels from the middle still moves
    // the spot.
    const double grab = std::trunc((r + 6.0) * (r + 6.0));
    if (std::round(Squared(s, spot)) < 10.0)
        fDragHandle = kWest;
    else if (two && std::round(Squared(s, partner)) <= 9.0)
        fDragHandle = kEast;
    else if (onRadius(spot))
        fDragHandle = kFirst;
    else if (two && onRadius(partner))
        fDragHandle = kSecond;
    else if (std::round(Squared(s, spot)) < grab)
        fDragHandle = kWest;
    else if (two && std::round(Squared(s, partner)) < grab)
        fDragHandle = kEast;
    return fDragHandle != kNoHandle;
}

void TSpotMask::DragTo(QPointF s, Qt::KeyboardModifiers)
{
    const QPointF p = ToImage(s);
    switch (fDragHandle) {
    case kWest:
        fParams.offsetX = p.x() - fCenterX;
        fParams.offsetY = p.y() - fCenterY;
        return;
    case kEast:
        // The partner is under the pointer, so the offset is mirrored: with the centre at 128 and
        // the pointer at 100 it becomes 28, which puts the spot at 156 and the partner at 100.
        fParams.offsetX = fCenterX - p.x();
        fParams.offsetY = fCenterY - p.y();
        return;
    case kFirst:
    case kSecond: {
        const double sign = fDragHandle == kFirst ? 1.0 : -1.0;
        const double dx = p.x() - (fCenterX + sign * fParams.offsetX), dy = p.y() - (fCenterY + sign * fParams.offsetY);
        // The radius is the pointer's distance from the grabbed spot in image pixels, held at 1 or
        // more so that the spot cannot vanish.
        fParams.spotRadius = float(std::max(1.0, std::hypot(dx, dy)));
        ReportEdited();
        return;
    }
    default: return;
    }
}

QString TSpotMask::Description() const
{
    const QString label = UnitLabel(DescribedUnit());
    // A unit without a label gives an empty description, not a length without its unit.
    if (label.isEmpty())
        return QString();
    const double u = double(DescribedScale()) * std::hypot(fParams.offsetX, fParams.offsetY);
    return QStringLiteral("Spot Mask: \nU = %1 %2 \nGa = %3 Deg")
        .arg(FormatLength(u), label, QString::number(ScreenAngleDegrees(fParams.offsetX, fParams.offsetY), 'f', 2));
}

void TSpotMask::Draw(QPainter* painter)
{
    const double r = ScreenZoom() * fParams.spotRadius;
    painter->save();
    painter->setPen(QPen(Qt::red, 1.0));
    painter->setBrush(Qt::NoBrush);
    std::vector<QPointF> centres{ToScreen(fCenterX + fParams.offsetX, fCenterY + fParams.offsetY)};
    if (!fParams.oneSided)
        centres.push_back(ToScreen(fCenterX - fParams.offsetX, fCenterY - fParams.offsetY));
    for (QPointF c : centres)
        painter->drawEllipse(c, r, r);
    if (IsSelected())
        for (QPointF c : centres)
            for (QPointF h : {QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()), QPointF(c.x(), c.y() - r),
                              QPointF(c.x(), c.y() + r)})
                DrawHandle(painter, h);
    painter->restore();
}

TObject* TSpotMask::Clone()
{
    auto* copy = new TSpotMask(*this);
    // The copy constructor also copied the handlers; without this reset, edits of the clone would
    // reach the original's option window.
    copy->ResetCopy();
    return copy;
}
