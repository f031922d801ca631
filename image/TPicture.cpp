/*
 * Shows a bitmap scaled into fRect and lets the pointer move or resize that rectangle. Contains
 * and HitTestHandle record what was hit in fHandleMode and fAnchor, and MouseMove relies on both,
 * so a hit test has to precede a drag. fAspect is set at construction and ties width to height
 * while resizing; the bitmap's pixels are never altered.
 */
#include "image/TPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/Rounding.h"
#include "core/DrawingHelpers.h"
#include "image/ImageEventSeams.h"
#include "image/TImage.h"

namespace {

constexpr int kPicturePointerTool = 0;

float AspectOf(const QRect& r) { return r.height() != 0 ? float(r.width()) / float(r.height()) : 1.0f; }

} // namespace

TPicture::TPicture(const TPicture& source, QWidget* parent)
    : TObject(parent), fPicture(std::make_unique<QImage>(*source.fPicture)), fAspect(source.fAspect)
{
    fKind = kPictureKind;
    fRect.setCoords(0, 0, fPicture->width(), fPicture->height());
}

// Copies the image's rendered picture if there is one; otherwise the image is drawn onto a white
// bitmap of its rectangle's size.
TPicture::TPicture(const TImage& image, QWidget* parent) : TObject(parent)
{
    fKind = kPictureKind;
    if (const QImage* shown = image.GetDisplayPicture()) {
        fPicture = std::make_unique<QImage>(*shown);
        fRect.setCoords(0, 0, fPicture->width(), fPicture->height());
    } else {
        TImage& source = const_cast<TImage&>(image); // drawing builds nothing new in the image
        // Clearing the lowest bit rounds down to an even size: 101 becomes 100, and 1 becomes 0.
        const int w = std::max(0, source.GetRect().width()) & ~1;
        const int h = std::max(0, source.GetRect().height()) & ~1;
        QImage bitmap(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32_Premultiplied);
        bitmap.fill(Qt::white);
        if (w > 0 && h > 0) {
            QPainter painter(&bitmap);
            const TIntRect r{0, 0, w, h};
            source.DrawImage(&painter, &r, &r, false);
        }
        // With no drawable area a null QImage is stored, which Draw skips; fPicture itself is
        // still set, so it can be dereferenced.
        fPicture = std::make_unique<QImage>(w > 0 && h > 0 ? bitmap : QImage());
        fRect.setCoords(0, 0, w, h);
    }
    fAspect = AspectOf(fRect);
}

TPicture::TPicture(const QImage& picture, float aspect)
    : fPicture(std::make_unique<QImage>(picture)), fAspect(aspect)
{
    fKind = kPictureKind;
    fRect.setCoords(0, 0, fPicture->width(), fPicture->height());
}

TPicture* TPicture::OfBitmap(const QImage& bitmap)
{
    return new TPicture(bitmap, AspectOf(bitmap.rect()));
}

TPicture::~TPicture() = default;

TObject* TPicture::Clone() { return new TPicture(*fPicture, fAspect); }

void TPicture::Draw(QPainter* painter)
{
    if (!painter)
        return;
    if (!fPicture->isNull())
        painter->drawImage(fRect, *fPicture);
    if (!fSelected)
        return;
    TRGBAColor red{1.0f, 0.0f, 0.0f, 1.0f};
    SetPenColor(painter, &red);
    FrameQRect(painter, &fRect);
    TRGBAColor green{0.0f, 1.0f, 0.0f, 1.0f};
    const QPoint corners[4] = {fRect.topLeft(), fRect.topRight(), fRect.bottomLeft(), fRect.bottomRight()};
    for (const QPoint& c : corners) {
        const TIntRect handle{c.x() - 3, c.y() - 3, c.x() + 3, c.y() + 3};
        FillIntRect(painter, &handle, &green);
    }
    // The painter is left with a black pen, not with the one it came with.
    TRGBAColor black{0.0f, 0.0f, 0.0f, 1.0f};
    SetPenColor(painter, &black);
}

bool TPicture::HitTestHandle(QPoint* point)
{
    fHandleMode = 0;
    if (!fSelected || !point)
        return false;
    const QRect& r = fRect;
    struct Handle {
        QPoint corner;
        QPoint anchor;
        int mode;
    };
    // Each handle stores the opposite corner as its anchor, the point that stays fixed during a
    // resize. If squares overlap on a tiny picture, the first in this order wins.
    const Handle handles[4] = {{r.topLeft(), r.bottomRight(), 2},
                               {r.topRight(), r.bottomLeft(), 4},
                               {r.bottomLeft(), r.topRight(), 8},
                               {r.bottomRight(), r.topLeft(), 6}};
    for (const Handle& h : handles) {
        const TIntRect square{h.corner.x() - 2, h.corner.y() - 2, h.corner.x() + 2, h.corner.y() + 2};
        if (PtInIntRect(point, &square)) {
            fAnchor = h.anchor;
            fHandleMode = h.mode;
            return true;
        }
    }
    return false;
}

// Handles are tested before the interior because corners also lie inside fRect; otherwise pressing
// one would start a move.
bool TPicture::Contains(QPoint point)
{
    fHandleMode = 0;
    if (HitTestHandle(&point))
        return true;
    if (fRect.contains(point)) {
        fAnchor = point;
        fHandleMode = 1;
        return true;
    }
    return false;
}

// A callback, when set, replaces the default answer completely.
bool TPicture::MouseDown(QMouseEvent* event, int tool)
{
    if (fMouseDownCallback)
        return fMouseDownCallback(this, event, tool);
    return tool == 1 || tool == 19;
}

// When resizing, only the pointer's vertical position counts and the width follows from fAspect.
// The default handling returns false even when it has changed fRect.
bool TPicture::MouseMove(QMouseEvent* event, int tool)
{
    if (fMouseMoveCallback)
        return fMouseMoveCallback(this, event, tool);
    if (tool != kPicturePointerTool || !event)
        return false;
    const QPoint p = event->position().toPoint();
    const int ax = fAnchor.x(), ay = fAnchor.y();
    switch (fHandleMode) {
    case 1:
        fRect.translate(p.x() - ax, p.y() - ay);
        // Advancing the anchor makes the next step relative to this one; otherwise the whole
        // distance would be added again each time.
        fAnchor = p;
        break;
    case 2: {
        const int w = RoundFloatToInt(float(ay - p.y()) * fAspect);
        fRect.setCoords(ax - w, p.y(), ax, ay);
        break;
    }
    case 4: {
        const int w = RoundFloatToInt(float(ay - p.y()) * fAspect);
        fRect.setCoords(ax, p.y(), ax + w, ay);
        break;
    }
    case 6: {
        // With the anchor at (10, 10), fAspect 1.5 and the pointer at y = 50, w is 60 and the
        // right edge lands at 70.
        const int w = RoundFloatToInt(float(p.y() - ay) * fAspect);
        fRect.setCoords(ax, ay, ax + w, p.y());
        break;
    }
    case 8: {
        const int w = RoundFloatToInt(float(p.y() - ay) * fAspect);
        fRect.setCoords(ax - w, ay, ax, p.y());
        break;
    }
    default:
        break;
    }
    return false;
}

void TPicture::DisplayInObjectWindow()
{
    // Checked before cloning, so no copy is left without an owner when the hook is not set.
    const TImageEventHooks& h = ImageEventHooks();
    if (!h.openObjectWindow)
        return;
    // The window's list owns what it shows; this object already has an owner.
    TObject* copy = Clone();
    copy->SetRect(fRect.translated(-fRect.topLeft()));
    h.openObjectWindow(copy, QRect(0, 0, fRect.width(), fRect.height()), QStringLiteral("Untitled Picture"));
}
