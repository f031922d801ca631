/*
 * Lets the user turn two vectors about the image centre and builds the weights of the wedge
 * between them. HitTest prefers the vector tips and otherwise accepts the lines through the
 * centre; DragTo then moves the tip that was recorded. Draw shows each vector as an arrow on its
 * full line across the image.
 */
#include "overlays/masks/TWedgeMask.h"

#include <QPainter>
#include <cmath>

#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/masks/MaskDescription.h"

TWedgeMask::TWedgeMask(const TImage& image) : TMask(kWedge, image)
{
    // The half size is an integer division. A 256 x 256 image starts with the vectors (32, -16)
    // and (16, -32); the negative y points up.
    fParams.e1x = (image.Width() / 2) * 0.25;
    fParams.e1y = -(image.Height() / 2) * 0.125;
    fParams.e2x = (image.Width() / 2) * 0.125;
    fParams.e2y = -(image.Height() / 2) * 0.25;
}

std::unique_ptr<TArray> TWedgeMask::CreateMaskArray(const TImage& image) const
{
    QString error;
    return MakeWedgeMaskArray(FrameFor(image), fParams, error);
}

bool TWedgeMask::HitTest(QPointF s)
{
    fDragHandle = kNoHandle;
    if (NearHandle(ToScreen(fCenterX + fParams.e1x, fCenterY + fParams.e1y), s, 8.0))
        fDragHandle = kFirst;
    else if (NearHandle(ToScreen(fCenterX + fParams.e2x, fCenterY + fParams.e2y), s, 8.0))
        fDragHandle = kSecond;
    else {
        const QPointF p = ToImage(s);
        for (auto [x, y] : {std::pair{fParams.e1x, fParams.e1y}, std::pair{fParams.e2x, fParams.e2y}}) {
            const double l = std::hypot(x, y);
            if (!(l > 0.0))
                continue;
            // Signed distance from the pointer to the endless line along this vector, so the
            // reflected side of the wedge is hit as well. The limit of 16 on its square means 4
            // image pixels, whatever the zoom.
            const double d = (-y * (p.x() - fCenterX) + x * (p.y() - fCenterY)) / l;
            if (d * d < 16.0)
                fDragHandle = kBody;
        }
    }
    return fDragHandle != kNoHandle;
}

void TWedgeMask::DragTo(QPointF s, Qt::KeyboardModifiers)
{
    const QPointF p = ToImage(s);
    // A body hit selects the mask but moves nothing, since just the two tips have a branch here.
    if (fDragHandle == kFirst) {
        fParams.e1x = p.x() - fCenterX;
        fParams.e1y = p.y() - fCenterY;
    } else if (fDragHandle == kSecond) {
        fParams.e2x = p.x() - fCenterX;
        fParams.e2y = p.y() - fCenterY;
    }
}

QString TWedgeMask::Description() const
{
    return QStringLiteral("Wedge Mask: \nGa1 = %1 Deg \nGa2 = %2 Deg")
        .arg(QString::number(ScreenAngleDegrees(fParams.e1x, fParams.e1y), 'f', 2),
             QString::number(ScreenAngleDegrees(fParams.e2x, fParams.e2y), 'f', 2));
}

void TWedgeMask::Draw(QPainter* painter)
{
    const QPointF c = CenterOnScreen();
    painter->save();
    painter->setPen(QPen(Qt::red, 1.0));
    for (auto [x, y] : {std::pair{fParams.e1x, fParams.e1y}, std::pair{fParams.e2x, fParams.e2y}}) {
        QPointF a, b;
        if (ClipToImage(fCenterX, fCenterY, x, y, &a, &b))
            painter->drawLine(ToScreen(a.x(), a.y()), ToScreen(b.x(), b.y()));
        DrawArrow(painter, c, ToScreen(fCenterX + x, fCenterY + y));
    }
    if (IsSelected()) {
        DrawHandle(painter, ToScreen(fCenterX + fParams.e1x, fCenterY + fParams.e1y));
        DrawHandle(painter, ToScreen(fCenterX + fParams.e2x, fCenterY + fParams.e2y));
    }
    painter->restore();
}

TObject* TWedgeMask::Clone()
{
    auto* copy = new TWedgeMask(*this);
    copy->ResetCopy();
    return copy;
}
