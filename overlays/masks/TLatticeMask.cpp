/*
 * Edits a lattice through two tip vectors, a number of steps in each and one spot radius, and
 * turns these into a weight array. The vectors are offsets from the centre in image pixels, and
 * the lattice step is the tip vector divided by its multiplicity; Description checks the
 * multiplicities before dividing, and Draw divides once LatticeIndexRange has accepted the
 * parameters. HitTest stores the grabbed part in fDragHandle for DragTo, while AltClick finds the
 * tips by itself and changes only the multiplicities.
 */
#include "overlays/masks/TLatticeMask.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/masks/MaskDescription.h"

TLatticeMask::TLatticeMask(const TImage& image) : TMask(kLattice, image)
{
    // For a 512 by 512 image u is (64, 0) and v is (0, -64), which points up because y grows
    // downwards.
    fParams.ux = (image.Width() / 2) * 0.25;
    fParams.vy = -(image.Height() / 2) * 0.25;
}

std::unique_ptr<TArray> TLatticeMask::CreateMaskArray(const TImage& image) const
{
    TLatticeMaskParams p = fParams;
    p.edgeWidth = SoftEdgeWidth();
    QString error;
    return MakeLatticeMaskArray(FrameFor(image), p, error);
}

bool TLatticeMask::HitTest(QPointF s)
{
    fDragHandle = kNoHandle;
    const QPointF c = CenterOnScreen();
    const double r = ScreenZoom() * fParams.spotRadius;
    const struct { QPointF at; int handle; } compass[] = {{QPointF(c.x() - r, c.y()), kWest},
                                                          {QPointF(c.x() + r, c.y()), kEast},
                                                          {QPointF(c.x(), c.y() - r), kNorth},
                                                          {QPointF(c.x(), c.y() + r), kSouth}};
    // Order decides where targets overlap: the compass handles of the centre spot, then the tips
    // of u and v, then the centre, then the shafts.
    for (const auto& h : compass)
        if (NearHandle(h.at, s, 5.0)) {
            fDragHandle = h.handle;
            return true;
        }
    const QPointF tu = ToScreen(fCenterX + fParams.ux, fCenterY + fParams.uy);
    const QPointF tv = ToScreen(fCenterX + fParams.vx, fCenterY + fParams.vy);
    const double grab = (r + 4.0) * (r + 4.0);
    auto sq = [](QPointF a, QPointF b) { return std::pow(a.x() - b.x(), 2) + std::pow(a.y() - b.y(), 2); };
    if (sq(s, tu) < grab)
        fDragHandle = kFirst;
    else if (sq(s, tv) < grab)
        fDragHandle = kSecond;
    else if (sq(s, c) < grab)
        fDragHandle = kBody;
    else {
        // Along either vector's shaft (image pixels).
        const QPointF p = ToImage(s);
        for (auto [vx, vy] : {std::pair{fParams.ux, fParams.uy}, std::pair{fParams.vx, fParams.vy}}) {
            const double l2 = vx * vx + vy * vy;
            if (!(l2 > 0.0))
                continue;
            // t is the foot of the perpendicular as a fraction of the vector. With (64, 0) and a
            // point (32, 3) from the centre, t is 0.5 and the squared distance 9, below 10, so the
            // shaft is hit.
            const double t = ((p.x() - fCenterX) * vx + (p.y() - fCenterY) * vy) / l2;
            const double fx = fCenterX + t * vx - p.x(), fy = fCenterY + t * vy - p.y();
            if (t > 0.0 && t < 1.0 && fx * fx + fy * fy < 10.0)
                fDragHandle = kBody;
        }
    }
    return fDragHandle != kNoHandle;
}

void TLatticeMask::DragTo(QPointF s, Qt::KeyboardModifiers)
{
    const QPointF p = ToImage(s);
    switch (fDragHandle) {
    case kWest: case kEast: case kNorth: case kSouth:
        // The pointer's distance from the centre becomes the one radius shared by the spots, with
        // a floor of 1.
        fParams.spotRadius = float(std::max(1.0, std::hypot(p.x() - fCenterX, p.y() - fCenterY)));
        break;
    case kFirst:
        // The multiplicity stays, so moving the tip by 6 pixels at multiplicity 3 moves the step
        // by 2.
        fParams.ux = p.x() - fCenterX;
        fParams.uy = p.y() - fCenterY;
        break;
    case kSecond:
        fParams.vx = p.x() - fCenterX;
        fParams.vy = p.y() - fCenterY;
        break;
    // A body grab at the centre or on a shaft ends here: nothing moves and no edit is reported.
    default: return;
    }
    ReportEdited();
}

void TLatticeMask::AltClick(QPointF s, bool shift)
{
    auto near = [&](double x, double y) {
        const QPointF t = ToScreen(fCenterX + x, fCenterY + y);
        // A rounded squared distance below 10 is about 3 screen pixels, whatever the zoom.
        return std::round(std::pow(t.x() - s.x(), 2) + std::pow(t.y() - s.y(), 2)) < 10.0;
    };
    const bool nu = near(fParams.ux, fParams.uy), nv = near(fParams.vx, fParams.vy);
    // The tip stays put, so a higher count shortens the step: (64, 0) at multiplicity 2 gives
    // steps of 32.
    if (nu)
        fParams.multiplicityU = std::max(1, fParams.multiplicityU + (shift ? -1 : 1));
    if (nv)
        fParams.multiplicityV = std::max(1, fParams.multiplicityV + (shift ? -1 : 1));
}

QString TLatticeMask::Description() const
{
    // Reciprocal units read "Px-1", "A-1", "nm-1" here.
    const int unit = DescribedUnit();
    const QString label = unit >= 3 && unit <= 5 ? UnitLabel(unit - 3) + QStringLiteral("-1") : UnitLabel(unit);
    if (label.isEmpty() || fParams.multiplicityU < 1 || fParams.multiplicityV < 1)
        return QString();
    const double scale = double(DescribedScale());
    const double ux = fParams.ux / fParams.multiplicityU, uy = fParams.uy / fParams.multiplicityU;
    const double vx = fParams.vx / fParams.multiplicityV, vy = fParams.vy / fParams.multiplicityV;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp; a zero
    // vector gives angle 0 instead of a division by 0.
    const double gamma = lu > 0.0 && lv > 0.0
                             ? std::acos(std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0)) * 180.0 / std::numbers::pi
                             : 0.0;
    return QStringLiteral("Lattice Mask: \nU=%1%2 V=%3%2\nGa=%4 Deg")
        .arg(FormatLength(scale * lu), label, FormatLength(scale * lv), QString::number(gamma, 'f', 2));
}

void TLatticeMask::Draw(QPainter* painter)
{
    const QPointF c = CenterOnScreen();
    const double z = ScreenZoom(), r = z * fParams.spotRadius;
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::red, 1.0));
    TMaskFrame frame;
    frame.width = fImageWidth;
    frame.height = fImageHeight;
    int nu = 0, nv = 0;
    QString error;
    if (LatticeIndexRange(frame, fParams, &nu, &nv, error)) {
        const double ux = fParams.ux / fParams.multiplicityU, uy = fParams.uy / fParams.multiplicityU;
        const double vx = fParams.vx / fParams.multiplicityV, vy = fParams.vy / fParams.multiplicityV;
        // Spots smaller than a few screen pixels or too many to see are not drawn.
        const bool drawSpots = double(2 * nu + 1) * double(2 * nv + 1) <= 40000.0;
        // With nu = nv = 99 there are 199 x 199 = 39601 points and the loop runs; with 100 there
        // are 40401 and it is skipped, leaving the arrows and handles.
        for (int i = -nu; drawSpots && i <= nu; ++i)
            for (int j = -nv; j <= nv; ++j) {
                const double px = fCenterX + i * ux + j * vx, py = fCenterY + i * uy + j * vy;
                // Only spots that fit whole between 0 and twice the centre are outlined.
                if (px > fParams.spotRadius && px < 2.0 * fCenterX - fParams.spotRadius && py > fParams.spotRadius
                    && py < 2.0 * fCenterY - fParams.spotRadius)
                    painter->drawEllipse(ToScreen(px, py), r, r);
            }
    }
    DrawArrow(painter, c, ToScreen(fCenterX + fParams.ux, fCenterY + fParams.uy));
    painter->setPen(QPen(Qt::blue, 1.0));
    DrawArrow(painter, c, ToScreen(fCenterX + fParams.vx, fCenterY + fParams.vy));
    if (IsSelected()) {
        for (QPointF h : {QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()), QPointF(c.x(), c.y() + r),
                          QPointF(c.x(), c.y() - r)})
            DrawHandle(painter, h);
        DrawHandle(painter, ToScreen(fCenterX + fParams.ux, fCenterY + fParams.uy));
        DrawHandle(painter, ToScreen(fCenterX + fParams.vx, fCenterY + fParams.vy));
    }
    painter->restore();
}

TObject* TLatticeMask::Clone()
{
    auto* copy = new TLatticeMask(*this);
    copy->ResetCopy();
    return copy;
}
