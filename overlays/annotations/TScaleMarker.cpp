/*
 * Shows a bar one calibration unit long with end ticks and a label, which can be selected and
 * moved but not stretched. The bar's ends are image pixels, while presses, limits and the object
 * rectangle are screen pixels. HitTest stores the mode and anchor that DragTo needs, and both
 * DragTo and Offset pass their step through KeptStep. Each drawing recalculates the object
 * rectangle, because the label's size depends on font and zoom.
 */
#include "overlays/annotations/TScaleMarker.h"

#include "overlays/menus/OverlayMenuSeam.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/Rounding.h"
#include "image/TImage.h"
#include "overlays/annotations/TAnnotationLine.h"


TScaleMarker::TScaleMarker(int x, int y, int length, int unit, int orientation)
    : fLength(std::max(1, length)), fUnit(unit), fOrientation(orientation == 1 ? 1 : 0), fLabel(LabelForUnit(unit))
{
    SetType(TAnnotation::kAnnotationKind);
    // The half is a whole number but the far end is start plus length, so an odd length is kept
    // exactly: 5 at x = 100 runs from 98 to 103.
    const int h = fLength / 2;
    if (fOrientation == 0) {
        fStart = QPointF(x - h, y);
        fEnd = QPointF(x - h + fLength, y);
    } else {
        fStart = QPointF(x, y - h);
        fEnd = QPointF(x, y - h + fLength);
    }
    SetCompleted(true);
    // The label's box at the bar, until the first drawing encloses all of it.
    QFont font(QStringLiteral("Times"));
    font.setPointSize(fTextSize);
    QRectF box = TAnnotation::TextBounds(font, fLabel);
    if (fOrientation == 0) {
        // The text bounds are relative to the start of the base line, so they are shifted to the
        // label's place, then widened to take in the bar.
        box.translate(x, y + fTextSize + 8);
        box.setLeft(std::min(box.left(), double(x - h)));
        box.setRight(std::max(box.right(), double(x - h + fLength)));
        box.setTop(box.top() - 8);
    } else {
        box.translate(x + 8, y);
    }
    SetObjectRect(box.left(), box.top(), box.right(), box.bottom());
}

void TScaleMarker::SetObjectRect(double left, double top, double right, double bottom)
{
    fRect = QRect(QPoint(RoundToInt(left), RoundToInt(top)), QPoint(RoundToInt(right), RoundToInt(bottom)));
}

QString TScaleMarker::LabelForUnit(int unit)
{
    switch (unit) {
    case 1: return QString::fromUtf8("1\u00C5");
    case 2: return QStringLiteral("1nm");
    case 3: return QStringLiteral("1/px");
    case 4: return QString::fromUtf8("1/\u00C5");
    case 5: return QStringLiteral("1/nm");
    case 10: return QString::fromUtf8("1\u00B5m");
    default: return QStringLiteral("1px");
    }
}

// Returns null with a message in error when no usable bar exists; on success error is left as it
// was and the caller receives a new marker.
TScaleMarker* TScaleMarker::ForImage(const TImage& image, QString& error)
{
    const double scale = image.XScale();
    // The negated comparison refuses zero, negative and NaN scales alike; infinity needs its own
    // test.
    if (!image.HasPixels() || !(scale > 0.0) || !std::isfinite(scale)) {
        error = QStringLiteral("The image has no calibration for a scale marker.");
        return nullptr;
    }
    // The scale is units per pixel, so its inverse is pixels per unit: 0.02 gives a bar of 50
    // pixels.
    const double length = 1.0 / scale;
    if (length < 1.0 || length > 4.0 * std::max(image.Width(), image.Height())) {
        error = QStringLiteral("One unit is %1 pixels: too short or too long for a scale marker.").arg(length, 0, 'g', 4);
        return nullptr;
    }
    return new TScaleMarker(image.Width() / 2, image.Height() / 2, RoundToInt(length),
                            image.GetCalibrationUnit(), 0);
}

TScaleMarker* TScaleMarker::ForImageFitted(const TImage& image)
{
    // A bar of 0 pixels cannot be seen, and one far past the image (a scale
    // near 0) overflows the pixel count: kept between 1 pixel and the image's side.
    const double length = 1.0 / double(image.XScale());
    const int side = std::max(1, std::max(image.Width(), image.Height()));
    // The order covers odd scales without a separate check: negative and NaN fail the first test
    // and give 1, and a scale of 0 gives infinity and so the image's side. On a 512 pixel image,
    // 0.001 asks for 1000 and gets 512.
    const int pixels = !(length >= 1.0) ? 1 : length > side ? side : RoundToInt(length);
    return new TScaleMarker(image.Width() / 2, image.Height() / 2, pixels, image.GetCalibrationUnit(), 0);
}

void TScaleMarker::SetOrientation(int o)
{
    // Other values are ignored here, whereas the constructor turns them into 0.
    if (o != 0 && o != 1)
        return;
    fOrientation = o;
    // The bar turns about its middle, so it stays in place and keeps its length.
    const QPointF m = 0.5 * (fStart + fEnd);
    if (o == 0) {
        fStart = QPointF(m.x() - fLength / 2.0, m.y());
        fEnd = QPointF(fStart.x() + fLength, m.y());
    } else {
        fStart = QPointF(m.x(), m.y() - fLength / 2.0);
        fEnd = QPointF(m.x(), fStart.y() + fLength);
    }
    // A provisional rectangle around the bar alone, until the next drawing includes the label.
    const QRectF ends = QRectF(ToScreen(fStart), ToScreen(fEnd)).normalized();
    SetObjectRect(ends.left() - 4, ends.top() - 4, ends.right() + 4, ends.bottom() + 4);
}

QPointF TScaleMarker::ToScreen(QPointF p)
{
    ObjectToScreen(p);
    return p;
}

QPointF TScaleMarker::ToObject(QPointF p)
{
    ScreenToObject(p);
    return p;
}

bool TScaleMarker::HitTest(QPointF q)
{
    // Taken as a line: on its body (1) it moves; on an end (10, 11) it is
    // selected but stays, as its length and direction are fixed.
    SetHandleMode(LineHitMode(ToScreen(fStart), ToScreen(fEnd), q));
    fAnchor = q;
    return GetHandleMode() != 0;
}

QPointF TScaleMarker::KeptStep(QPointF step)
{
    const TDoubleRect limit = GetLimitRect(); // the owner's drawing rectangle as it is now
    if (!(limit.right > limit.left) || !(limit.bottom > limit.top))
        return step; // an owner not laid out yet limits nothing
    const QPointF a = ToScreen(fStart), b = ToScreen(fEnd);
    // std::clamp is undefined when lo exceeds hi, which happens when the bar is longer than the
    // limit on that axis; the step then passes unchanged.
    auto kept = [](double v, double lo, double hi) { return lo <= hi ? std::clamp(v, lo, hi) : v; };
    // Each axis is limited separately, so a bar at one border can still slide along it. With
    // limits 0 to 500 and a bar from 300 to 400, x steps are kept between -300 and 100. Only the
    // bar counts, not its label.
    return QPointF(kept(step.x(), limit.left - std::min(a.x(), b.x()), limit.right - std::max(a.x(), b.x())),
                   kept(step.y(), limit.top - std::min(a.y(), b.y()), limit.bottom - std::max(a.y(), b.y())));
}

void TScaleMarker::DragTo(QPointF q)
{
    if (GetHandleMode() != 1 || !IsSelected())
        return;
    const QPointF step = KeptStep(q - fAnchor);
    const QPointF a = ToScreen(fStart);
    // One displacement, found from the start, is added to both ends so that length and direction
    // cannot change.
    const QPointF d = ToObject(a + step) - fStart;
    fStart += d;
    fEnd += d;
    // What the bar could not follow stays: the grabbed point comes back under the pointer.
    fAnchor += step;
}

void TScaleMarker::Offset(int dx, int dy)
{
    // Screen pixels, like the other annotations.
    const QPointF step = KeptStep(QPointF(dx, dy));
    // The difference of two converted points drops the view's offset and leaves only the scaled
    // step.
    const QPointF moved = ToObject(step) - ToObject(QPointF(0.0, 0.0));
    fStart += moved;
    fEnd += moved;
}

TObject* TScaleMarker::Clone()
{
    // The copy is an ordinary line without ticks or label. The constructor takes whole numbers, so
    // the ends are set afterwards to keep their fractions.
    auto* copy = new TAnnotationLine(0, 0, 0, 0, &fColor);
    copy->SetPoints(fStart, fEnd);
    copy->SetLineWidth(fLineWidth);
    copy->SetUserData(TAnnotation::CopiedId(GetUserData()));
    return copy;
}

void TScaleMarker::Draw(QPainter* painter)
{
    const QPointF a = ToScreen(fStart), b = ToScreen(fEnd);
    const QPointF u0 = ToScreen(QPointF(0, 0)), u1 = ToScreen(QPointF(1, 0));
    // The zoom is measured as the screen length of one image pixel; the lower bound keeps it above
    // zero.
    const double z = std::max(1e-3, std::hypot(u1.x() - u0.x(), u1.y() - u0.y()));
    QColor colour = fColor;
    if (IsSelected())
        colour = QColor(255 - colour.red(), 255 - colour.green(), 255 - colour.blue());
    painter->save();
    painter->setPen(QPen(colour, fLineWidth));
    painter->drawLine(a, b);
    // Ticks grow with the zoom, reaching 8 pixels to each side at zoom 2, while the 8 pixel gap to
    // the label stays fixed.
    const double r = 4.0 * z;
    QFont font(QStringLiteral("Times"));
    // QFont needs a point size above 0, which rounding could miss at a small zoom.
    font.setPointSize(std::max(1, RoundToInt(fTextSize * z)));
    painter->setFont(font);
    const QRectF text = QFontMetricsF(font).boundingRect(fLabel);
    const QPointF m(RoundToInt(0.5 * (a.x() + b.x())), RoundToInt(0.5 * (a.y() + b.y())));
    const double w = text.width(), h = text.height();
    // The object rectangle encloses bar, ticks and label as drawn.
    if (fOrientation == 0) {
        painter->drawLine(QPointF(a.x(), a.y() - r), QPointF(a.x(), a.y() + r));
        painter->drawLine(QPointF(b.x(), b.y() - r), QPointF(b.x(), b.y() + r));
        // Text is placed by the start of its base line: half its width left of the middle centres
        // it, and its height plus 8 drops it below the bar.
        painter->drawText(QPointF(m.x() - w / 2.0, m.y() + h + 8.0), fLabel);
        SetObjectRect(std::min({a.x(), b.x(), m.x() - w / 2.0}), std::min(a.y(), b.y()) - r,
                      std::max({a.x(), b.x(), m.x() + w / 2.0}), m.y() + h + 8.0);
    } else {
        painter->drawLine(QPointF(a.x() - r, a.y()), QPointF(a.x() + r, a.y()));
        painter->drawLine(QPointF(b.x() - r, b.y()), QPointF(b.x() + r, b.y()));
        // The base line lies half the text height below the middle, so the label stands about
        // level with the bar's centre.
        painter->drawText(QPointF(m.x() + 8.0, m.y() + h / 2.0), fLabel);
        SetObjectRect(std::min(a.x(), b.x()) - r, std::min({a.y(), b.y(), m.y() - h / 2.0}), m.x() + w + 8.0,
                      std::max({a.y(), b.y(), m.y() + h / 2.0}));
    }
    painter->restore();
}

bool TScaleMarker::ContextMenu(QContextMenuEvent* event)
{
    // A callback set on the marker takes precedence over the shared overlay menu.
    return fContextMenuCallback ? TObject::ContextMenu(event) : RunOverlayMenu(this, event);
}
