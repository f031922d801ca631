/*
 * Holds what all mask kinds share: placing a mask on an image, multiplying pixels by its weights,
 * mouse presses, drawing helpers and line clipping. ApplyToImage asks the concrete kind for a
 * weight array through CreateMaskArray and multiplies it into the image. Press calls the concrete
 * HitTest first, since that records the part a later AltClick or DragTo works on. The image under
 * a mask is looked up through one process-wide finder function, and the stored scale and unit
 * serve when it gives none.
 */
#include "overlays/masks/TMask.h"

#include "overlays/menus/OverlayMenuSeam.h"

#include <QPainter>
#include <cmath>
#include <algorithm>
#include <cstring>

#include "core/TMessage.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "overlays/masks/MaskArrays.h"

TMask::TMask(MaskKind kind) : fMaskKind(kind)
{
    SetType(kMaskKind);
    CreateInfo("mask");
}

TMask::TMask(MaskKind kind, const TImage& image) : TMask(kind)
{
    // Integer halves: a width of 255 puts the centre at 127, not 127.5.
    fCenterX = float(image.Width() / 2);
    fCenterY = float(image.Height() / 2);
    fImageWidth = image.Width();
    fImageHeight = image.Height();
    SetDescribedImage(&image);
    SetCompleted(true);
    SetSelected(true);
}

TMask::~TMask()
{
    // The concrete kind's members are already destroyed here, so neither the handler nor a
    // listener may use the mask as that kind.
    if (fDestroyed)
        fDestroyed();
    // Listeners drop what they derived from this mask.
    NotifyChanged();
}

void TMask::SetDescribedImage(const TImage* image)
{
    if (!image)
        return;
    fDescribedScale = image->XScale();
    fDescribedUnit = image->GetCalibrationUnit();
}

float TMask::DescribedScale() const
{
    const TImage* image = FindMaskImage(this);
    return image ? image->XScale() : fDescribedScale;
}

int TMask::DescribedUnit() const
{
    const TImage* image = FindMaskImage(this);
    return image ? image->GetCalibrationUnit() : fDescribedUnit;
}

void TMask::NotifyChanged()
{
    TMessage message(kChangedCode);
    BroadcastMessage(message);
}

bool TMask::ApplyToImage(TImage& image, QString& error) const
{
    std::unique_ptr<TArray> weights = CreateMaskArray(image);
    // A missing array returns before the multiplication, so the pixels stay as they were.
    if (!weights) {
        error = QStringLiteral("The mask could not be built for this image.");
        return false;
    }
    image.MultiplyByMask(*weights);
    return true;
}

TMaskFrame TMask::FrameFor(const TImage& image) const
{
    TMaskFrame f;
    f.width = image.Width();
    f.height = image.Height();
    f.realSpace = image.IsRealSpace();
    f.opaque = fOpaque;
    return f;
}

bool TMask::Press(QPointF screen, Qt::KeyboardModifiers modifiers)
{
    if (!HitTest(screen)) {
        SetSelected(false);
        return false;
    }
    SetSelected(true);
    if (modifiers & Qt::AltModifier) {
        AltClick(screen, modifiers & Qt::ShiftModifier);
        NotifyChanged();
        ReportEdited();
    }
    return true;
}

void TMask::GetDescription(char* text)
{
    // The cut counts UTF-8 bytes, not characters; with the terminator the caller's buffer must
    // hold 256 bytes.
    const QByteArray bytes = Description().toUtf8().left(255);
    std::memcpy(text, bytes.constData(), std::size_t(bytes.size()));
    text[bytes.size()] = '\0';
}

bool TMask::Contains(QPoint point) { return HitTest(QPointF(point)); }

QPointF TMask::ToScreen(double x, double y)
{
    QPointF p(x, y);
    ObjectToScreen(p);
    return p;
}

QPointF TMask::ToImage(QPointF screen)
{
    ScreenToObject(screen);
    return screen;
}

double TMask::ScreenZoom()
{
    // The zoom is the screen length of one image pixel along x. A length of zero is answered as 1.
    const QPointF a = ToScreen(0.0, 0.0), b = ToScreen(1.0, 0.0);
    const double z = std::hypot(b.x() - a.x(), b.y() - a.y());
    return z > 0.0 ? z : 1.0;
}

void TMask::DrawHandle(QPainter* painter, QPointF at)
{
    painter->fillRect(QRectF(at.x() - 4.0, at.y() - 4.0, 8.0, 8.0), QColor(0, 255, 0));
}

void TMask::DrawArrow(QPainter* painter, QPointF from, QPointF to)
{
    painter->drawLine(from, to);
    const double dx = to.x() - from.x(), dy = to.y() - from.y();
    const double l = std::hypot(dx, dy);
    if (!(l > 0.0))
        return; // a vector of no length has no direction to point in
    const double ux = dx / l, uy = dy / l;
    // The barbs start 8 pixels behind the tip and 4 to each side: an arrow from (0, 0) to (20, 0)
    // gets them at (12, 4) and (12, -4).
    const QPointF back(to.x() - 8.0 * ux, to.y() - 8.0 * uy);
    painter->drawLine(to, QPointF(back.x() - 4.0 * uy, back.y() + 4.0 * ux));
    painter->drawLine(to, QPointF(back.x() + 4.0 * uy, back.y() - 4.0 * ux));
}

bool TMask::ClipToImage(double x, double y, double dx, double dy, QPointF* a, QPointF* b) const
{
    if (!(std::hypot(dx, dy) > 0.0))
        return false;
    // The range of t in which the line is inside the image, narrowed by one axis after the other.
    // In a 100 x 50 image the line through (50, 25) along (1, 0) gets t from -50 to 50, so it runs
    // from (0, 25) to (100, 25).
    double t0 = -1e300, t1 = 1e300;
    const double lo[2] = {0.0, 0.0}, hi[2] = {double(fImageWidth), double(fImageHeight)};
    const double p[2] = {x, y}, d[2] = {dx, dy};
    for (int k = 0; k < 2; ++k) {
        // A line parallel to this axis never crosses its borders, so dividing is impossible; it is
        // either between them throughout or misses the image.
        if (d[k] == 0.0) {
            if (p[k] < lo[k] || p[k] > hi[k])
                return false;
            continue;
        }
        double ta = (lo[k] - p[k]) / d[k], tb = (hi[k] - p[k]) / d[k];
        if (ta > tb)
            std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
    }
    if (t0 > t1)
        return false;
    *a = QPointF(x + t0 * dx, y + t0 * dy);
    *b = QPointF(x + t1 * dx, y + t1 * dy);
    return true;
}

bool TMask::ContextMenu(QContextMenuEvent* event)
{
    return fContextMenuCallback ? TObject::ContextMenu(event) : RunOverlayMenu(this, event);
}

namespace {
TMaskImageFinder gMaskImageFinder = nullptr;
}

void SetMaskImageFinder(TMaskImageFinder finder) { gMaskImageFinder = finder; }

TImage* FindMaskImage(const TMask* mask) { return mask && gMaskImageFinder ? gMaskImageFinder(mask) : nullptr; }
