/*
 * Edits a set of parallel lines through a direction vector, an offset vector that spans a number
 * of line steps, and a line width. RebuildOffset sets the offset perpendicular to the direction,
 * and LineDistance reads the spacing back from it. HitTest puts the grabbed part in fDragHandle
 * and DragTo acts on it: dragging the direction rebuilds the offset, while dragging an offset end
 * changes the spacing. SetLineDistance uses the current multiplicity, so when both are to change
 * the multiplicity goes first.
 */
#include "overlays/masks/TLineMask.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/masks/MaskDescription.h"

TLineMask::TLineMask(const TImage& image) : TMask(kLine, image)
{
    // The direction must be set first, since RebuildOffset derives the normal from it. A 512 by
    // 512 image gives (128, -64) and a spacing of 51.2.
    fParams.directionX = (image.Width() / 2) * 0.5;
    fParams.directionY = -(image.Height() / 2) * 0.25;
    RebuildOffset((image.Width() / 2) / 5.0);
}

double TLineMask::LineDistance() const
{
    return fParams.multiplicity >= 1 ? std::hypot(fParams.offsetX, fParams.offsetY) / fParams.multiplicity : 0.0;
}

void TLineMask::RebuildOffset(double distance)
{
    const double l = std::hypot(fParams.directionX, fParams.directionY);
    const double total = distance * fParams.multiplicity;
    // Without a direction the offset is laid along x, which still keeps the spacing for
    // LineDistance.
    if (!(l > 0.0)) {
        fParams.offsetX = total;
        fParams.offsetY = 0.0;
        return;
    }
    // Perpendicular to the direction, pointing up the screen for a line
    // that rises to the right.
    double nx = fParams.directionY / l, ny = -fParams.directionX / l;
    // For (128, -64) the normal is (-0.447, -0.894); for the reversed (-128, 64) it comes out as
    // (0.447, 0.894) and is flipped to the same one, so ny is never positive.
    if (fParams.directionX < 0.0) {
        nx = -nx;
        ny = -ny;
    }
    fParams.offsetX = total * nx;
    fParams.offsetY = total * ny;
}

bool TLineMask::SetLineDistance(double distance)
{
    // The negated comparison also refuses NaN.
    if (!(distance > 0.0) || !std::isfinite(distance))
        return false;
    RebuildOffset(distance);
    return true;
}

bool TLineMask::SetMultiplicity(int multiplicity)
{
    if (multiplicity < 1)
        return false;
    // The offset is left alone, so going from 1 to 2 steps halves the spacing.
    fParams.multiplicity = multiplicity;
    return true;
}

std::unique_ptr<TArray> TLineMask::CreateMaskArray(const TImage& image) const
{
    QString error;
    return MakeLineMaskArray(FrameFor(image), fParams, error);
}

bool TLineMask::HitTest(QPointF s)
{
    fDragHandle = kNoHandle;
    const struct { double x, y; int handle; } handles[] = {
        {fParams.directionX, fParams.directionY, kFirst},
        {fParams.offsetX, fParams.offsetY, kEast},
        {-fParams.offsetX, -fParams.offsetY, kWest}};
    for (const auto& h : handles)
        if (NearHandle(ToScreen(fCenterX + h.x, fCenterY + h.y), s, 7.0)) {
            fDragHandle = h.handle;
            return true;
        }
    const double spacing = LineMaskSpacing(fParams);
    const double l = std::hypot(fParams.directionX, fParams.directionY);
    if (!(spacing > 0.0) || !(l > 0.0))
        return false;
    const QPointF p = ToImage(s);
    // t is the signed distance in image pixels from the line through the centre, and remainder
    // folds it to the nearest line: at spacing 50 a t of 145 gives -5, a hit for line width 1
    // (limit 7), while 120 gives 20, a miss.
    const double t = (-fParams.directionY * (p.x() - fCenterX) + fParams.directionX * (p.y() - fCenterY)) / l;
    const double d = std::remainder(t, spacing);
    if (d * d <= std::pow(fParams.lineWidth + 6.0, 2))
        fDragHandle = kBody;
    return fDragHandle != kNoHandle;
}

void TLineMask::DragTo(QPointF s, Qt::KeyboardModifiers)
{
    const QPointF p = ToImage(s);
    if (fDragHandle == kFirst) {
        // The old spacing is read before the offset is overwritten, so turning the lines keeps it.
        const double d = LineDistance();
        fParams.directionX = p.x() - fCenterX;
        fParams.directionY = p.y() - fCenterY;
        RebuildOffset(d);
    } else if (fDragHandle == kEast || fDragHandle == kWest) {
        // The handle follows the pointer along the offset's own direction:
        // a shallow offset takes the pointer's x, a steep one its y.
        const double sign = fDragHandle == kEast ? 1.0 : -1.0;
        // The west handle mirrors the offset, so its pointer is negated and both handles share the
        // code below.
        const double px = sign * (p.x() - fCenterX), py = sign * (p.y() - fCenterY);
        double ox = fParams.offsetX, oy = fParams.offsetY;
        if (ox != 0.0) {
            const double d = oy / ox;
            // From offset (-20, -40) the slope d is 2, so a pointer y of -60 gives (-30, -60).
            // Dividing by d is fine in the steep branch, where its size is at least 1.
            if (std::fabs(d) < 1.0) {
                ox = px;
                oy = d * ox;
            } else {
                oy = py;
                ox = oy / d;
            }
        } else {
            oy = py;
        }
        if (!(std::hypot(ox, oy) > 1e-6))
            return; // the spacing would become 0
        fParams.offsetX = ox;
        fParams.offsetY = oy;
    } else {
        // A body grab changes nothing and reports no edit.
        return;
    }
    ReportEdited();
}

void TLineMask::AltClick(QPointF s, bool shift)
{
    auto near = [&](double x, double y) {
        const QPointF t = ToScreen(fCenterX + x, fCenterY + y);
        return std::round(std::pow(t.x() - s.x(), 2) + std::pow(t.y() - s.y(), 2)) < 10.0;
    };
    // The offset stays: more steps in it make the lines denser. A click
    // near both handles (a short offset) counts for each.
    const int step = shift ? -1 : 1;
    int multiplicity = fParams.multiplicity;
    if (near(fParams.offsetX, fParams.offsetY))
        multiplicity += step;
    if (near(-fParams.offsetX, -fParams.offsetY))
        multiplicity += step;
    // The floor applies after both steps: a Shift click near both handles takes 2 to 0, which is
    // stored as 1.
    fParams.multiplicity = std::max(1, multiplicity);
    if (near(fParams.directionX, fParams.directionY))
        fParams.lineWidth = std::max(1.0f, fParams.lineWidth + (shift ? -1.0f : 1.0f));
}

QString TLineMask::Description() const
{
    const QString label = UnitLabel(DescribedUnit());
    if (label.isEmpty())
        return QString();
    const double spacing = double(DescribedScale()) * LineDistance();
    return QStringLiteral("Line Mask: \nSpacing = %1 %2 \nGa = %3 Deg")
        .arg(FormatLength(spacing), label,
             QString::number(ScreenAngleDegrees(fParams.directionX, fParams.directionY), 'f', 2));
}

void TLineMask::Draw(QPainter* painter)
{
    const QPointF c = CenterOnScreen();
    const double z = ScreenZoom();
    painter->save();
    painter->setBrush(Qt::NoBrush);
    // The pen shows the line width at the current zoom, but never thinner than 1 screen pixel.
    painter->setPen(QPen(Qt::red, std::max(1.0, z * fParams.lineWidth)));
    const double d = LineDistance();
    QString error;
    if (CheckLineMaskParams(fParams, error) && d > 0.0) {
        // B is the number of lines on each side of the centre needed to reach the corners. With
        // centre (256, 256) and d = 50, 362 / 50 + 1 = 8.24 rounds to 8, and 8 x 50 = 400 lies
        // past the corner. Above 2000 no lines are drawn, only the arrows and handles.
        const int B = int(std::lround(std::hypot(double(fCenterX), double(fCenterY)) / d + 1.0));
        const double sx = fParams.offsetX / fParams.multiplicity, sy = fParams.offsetY / fParams.multiplicity;
        if (B <= 2000)
            for (int k = -B; k <= B; ++k) {
                QPointF a, b;
                if (ClipToImage(fCenterX + k * sx, fCenterY + k * sy, fParams.directionX, fParams.directionY, &a, &b))
                    painter->drawLine(ToScreen(a.x(), a.y()), ToScreen(b.x(), b.y()));
            }
    }
    painter->setPen(QPen(Qt::red, 1.0));
    DrawArrow(painter, c, ToScreen(fCenterX + fParams.directionX, fCenterY + fParams.directionY));
    DrawArrow(painter, c, ToScreen(fCenterX + fParams.offsetX, fCenterY + fParams.offsetY));
    DrawArrow(painter, c, ToScreen(fCenterX - fParams.offsetX, fCenterY - fParams.offsetY));
    if (IsSelected()) {
        DrawHandle(painter, ToScreen(fCenterX + fParams.directionX, fCenterY + fParams.directionY));
        DrawHandle(painter, ToScreen(fCenterX + fParams.offsetX, fCenterY + fParams.offsetY));
        DrawHandle(painter, ToScreen(fCenterX - fParams.offsetX, fCenterY - fParams.offsetY));
    }
    painter->restore();
}

TObject* TLineMask::Clone()
{
    auto* copy = new TLineMask(*this);
    copy->ResetCopy();
    return copy;
}
