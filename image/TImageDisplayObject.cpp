/*
 * Places an image on the screen, converts coordinates between screen and object space, and paints
 * the picture. The link between the parts is fRect, the rectangle the image occupies: Display,
 * Zoom, Offset and the DrawImage overloads change it, and each coordinate conversion measures
 * origin and zoom from it at the moment of the call. Drawing therefore comes before conversion,
 * because DrawImage may centre or shrink the picture and stores the rectangle really used. The
 * picture itself is built on demand, with the colour table applied afterwards. Window work goes
 * through optional hooks, each tested before it is called.
 */
#include "image/TImage.h"
#include "core/WidgetSeams.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "core/RectConversions.h"
#include "core/Rounding.h"
#include "image/ImageSeams.h"

// ------------------------------------------------------------------ extent

TIntRect TImage::DisplayRect() const
{
    // An oblique cell is a sheared parallelogram, so its bounding box is wider and lower than the
    // pixel array. With fWidth 100, fHeight 50 and a 60 degree angle it is 50 * 0.5 + 100 = 125
    // wide and 50 * 0.866 = 43 high.
    if (IsOrthogonal())
        return {0, 0, fWidth, fHeight};
    // Angles above 90 are folded back, as leaning left or right needs the same box: 120 degrees
    // gives the result for 60. Without this the cosine would be negative and the box too narrow.
    float a = fCellAngle > 90.0f ? 180.0f - fCellAngle : fCellAngle;
    DegreesToRadiansF(a);
    // The std:: prefix is needed: inside a member function a plain cos or sin would find
    // TImage::cos() and TImage::sin(), which change the pixels and take no argument.
    return {0, 0, RoundFloatToInt(std::cos(a) * float(fHeight) + float(fWidth)),
            RoundFloatToInt(std::sin(a) * float(fHeight))};
}

float TImage::CurrentZoom()
{
    // The zoom is derived from the widths alone and then used for both axes. An fRect 200 wide
    // over an extent of 100 gives 2. The result is also written to fZoom, so calling this
    // overwrites what Zoom() left there.
    const int W = DisplayRect().right;
    fZoom = W > 0 ? float(fRect.width()) / float(W) : 1.0f;
    // Conversions divide by the zoom, so an empty or inverted fRect falls back to 1.
    if (!(fZoom > 0.0f))
        fZoom = 1.0f;
    return fZoom;
}

// ------------------------------------------------------------------ coordinate maps

namespace {

// The oblique map of one image at the moment of a conversion.
struct TMap {
    // An object point (x, y) lies at (x + y * c + u, y * s) in display units; z then scales it,
    // and L and T move it to the screen position of fRect.
    double z, L, T, c, s, u;
    bool oblique;
};

} // namespace

// Declares a local m, so it can be used once per function. m{} leaves c, s and u at zero for an
// orthogonal image, which is why s may be used as a divisor in the oblique branches only.
#define IMAGE_MAP()                                                                                                    \
    TMap m{};                                                                                                          \
    m.z = CurrentZoom();                                                                                               \
    m.L = fRect.left();                                                                                                \
    m.T = fRect.top();                                                                                                 \
    m.oblique = !IsOrthogonal();                                                                                       \
    if (m.oblique)                                                                                                     \
        OrientedForDisplay(m.c, m.s, m.u);

void TImage::ScreenToObject(TDoubleRect& r)
{
    // The two corners are converted independently. For an oblique image the result is thus the
    // pair of mapped corners, not the bounding box of the mapped rectangle.
    IMAGE_MAP();
    auto conv = [&](double& x, double& y) {
        if (!m.oblique) {
            x = float((x - m.L) / m.z);
            y = float((y - m.T) / m.z);
            return;
        }
        // Screen values snap to whole display units before the shear is undone. With z 2, c 0.6, s
        // 0.8, u 0 and L, T at 0, screen (32, 16) becomes (16, 8), then x = 16 - 0.75 * 8 = 10 and
        // y = 8 / 0.8 = 10.
        const double xs = RoundToInt((x - m.L) / m.z), ys = RoundToInt((y - m.T) / m.z);
        x = float(xs - (m.c / m.s) * ys - m.u);
        y = float(ys / m.s);
    };
    conv(r.left, r.top);
    conv(r.right, r.bottom);
}

void TImage::ObjectToScreen(TDoubleRect& r)
{
    IMAGE_MAP();
    auto conv = [&](double& x, double& y) {
        if (!m.oblique) {
            const double X = m.L + m.z * x, Y = m.T + m.z * y;
            x = float(X);
            y = float(Y);
            return;
        }
        // X needs the unconverted y, so both results are computed before either reference is
        // written. Oblique results are rounded to whole pixels, while orthogonal ones keep their
        // fraction at float precision.
        const double X = m.L + (x + y * m.c + m.u) * m.z, Y = m.T + y * m.s * m.z;
        x = float(RoundToInt(X));
        y = float(RoundToInt(Y));
    };
    conv(r.left, r.top);
    conv(r.right, r.bottom);
}

void TImage::ScreenToObject(FWholePoint& p)
{
    IMAGE_MAP();
    // Unlike the rectangle form above, nothing is rounded until the end, so the fraction of the
    // screen position still takes part in undoing the shear.
    double x = (p.x - m.L) / m.z, y = (p.y - m.T) / m.z;
    if (m.oblique) {
        const double xs = x, ys = y;
        x = xs - (m.c / m.s) * ys - m.u;
        y = ys / m.s;
    }
    p.x = RoundToInt(x);
    p.y = RoundToInt(y);
}

void TImage::ObjectToScreen(FWholePoint& p)
{
    IMAGE_MAP();
    double X, Y;
    if (m.oblique) {
        X = m.L + (p.x + p.y * m.c + m.u) * m.z;
        Y = m.T + p.y * m.s * m.z;
    } else {
        X = m.L + m.z * p.x;
        Y = m.T + m.z * p.y;
    }
    p.x = RoundToInt(X);
    p.y = RoundToInt(Y);
}

namespace {

// Shared by the floating-point overloads; P is the coordinate type of the caller. No rounding to
// whole units takes place, but oblique intermediates pass through float even when P is double.
template <class P> void ScreenToObjectExact(const TMap& m, P& x, P& y)
{
    if (!m.oblique) {
        x = P((x - m.L) / m.z);
        y = P((y - m.T) / m.z);
        return;
    }
    // Both inputs are saved first, because x is overwritten before y is computed and both results
    // depend on ys.
    const float xs = float((x - m.L) / m.z), ys = float((y - m.T) / m.z);
    x = P(xs - (m.c / m.s) * ys - m.u);
    y = P(ys / m.s);
}

template <class P> void ObjectToScreenExact(const TMap& m, P& x, P& y)
{
    if (!m.oblique) {
        x = P(m.L + m.z * x);
        y = P(m.T + m.z * y);
        return;
    }
    const float ys = float(y * m.s);
    // Must be computed before y is overwritten, as the shear term uses the object y.
    const double X = m.L + (double(x) + double(y) * m.c + m.u) * m.z;
    x = P(X);
    y = P(m.T + double(ys) * m.z);
}

// Integer forms: RoundFloatToInt when orthogonal; oblique: screen values
// rounded to whole units first, the sheared result with RoundToInt.
void ScreenToObjectInt(const TMap& m, int& x, int& y)
{
    if (!m.oblique) {
        x = RoundFloatToInt(float((x - m.L) / m.z));
        y = RoundFloatToInt(float((y - m.T) / m.z));
        return;
    }
    // Rounding first can change the result. With z 4, T 0 and s 0.8, screen y 11 is 2.75 units,
    // rounded to 3, and 3 / 0.8 = 3.75 gives 4; ScreenToObjectPoint keeps 2.75 and gets 3.
    const int xs = RoundFloatToInt(float((x - m.L) / m.z)), ys = RoundFloatToInt(float((y - m.T) / m.z));
    x = RoundToInt(xs - (m.c / m.s) * ys - m.u);
    y = RoundToInt(ys / m.s);
}

void ObjectToScreenInt(const TMap& m, int& x, int& y)
{
    if (!m.oblique) {
        const int X = RoundFloatToInt(float(m.L + m.z * x));
        y = RoundFloatToInt(float(m.T + m.z * y));
        x = X;
        return;
    }
    // X is held back until y is done, and it has to come first since it reads the old y.
    const int X = RoundToInt(m.L + (x + y * m.c + m.u) * m.z);
    y = RoundToInt(m.T + y * m.s * m.z);
    x = X;
}

// Point form for QPoint. It equals ScreenToObjectInt for orthogonal images but keeps fractions in
// the oblique case, so a point and a rectangle corner at the same pixel can map to different
// object positions.
void ScreenToObjectPoint(const TMap& m, int& x, int& y)
{
    if (!m.oblique) {
        x = RoundFloatToInt(float((x - m.L) / m.z));
        y = RoundFloatToInt(float((y - m.T) / m.z));
        return;
    }
    const double xs = (x - m.L) / m.z, ys = (y - m.T) / m.z;
    x = RoundToInt(xs - (m.c / m.s) * ys - m.u);
    y = RoundToInt(ys / m.s);
}

} // namespace

void TImage::ScreenToObject(QPointF& p)
{
    IMAGE_MAP();
    double x = p.x(), y = p.y();
    ScreenToObjectExact(m, x, y);
    p = QPointF(x, y);
}

void TImage::ObjectToScreen(QPointF& p)
{
    IMAGE_MAP();
    double x = p.x(), y = p.y();
    ObjectToScreenExact(m, x, y);
    p = QPointF(x, y);
}

void TImage::ScreenToObject(FPoint& p)
{
    IMAGE_MAP();
    ScreenToObjectExact(m, p.x, p.y);
}

void TImage::ObjectToScreen(FPoint& p)
{
    IMAGE_MAP();
    ObjectToScreenExact(m, p.x, p.y);
}

void TImage::ScreenToObject(QRectF& r)
{
    IMAGE_MAP();
    // Float locals select the float version of the template, so the corners are handled at single
    // precision although QRectF stores doubles.
    float x1 = float(r.left()), y1 = float(r.top()), x2 = float(r.right()), y2 = float(r.bottom());
    ScreenToObjectExact(m, x1, y1);
    ScreenToObjectExact(m, x2, y2);
    r.setCoords(x1, y1, x2, y2);
}

void TImage::ObjectToScreen(QRectF& r)
{
    IMAGE_MAP();
    float x1 = float(r.left()), y1 = float(r.top()), x2 = float(r.right()), y2 = float(r.bottom());
    ObjectToScreenExact(m, x1, y1);
    ObjectToScreenExact(m, x2, y2);
    r.setCoords(x1, y1, x2, y2);
}

void TImage::ScreenToObject(QRect& r)
{
    IMAGE_MAP();
    // right() and bottom() of a QRect name the last pixel inside it. Those inclusive corners are
    // what is mapped, and setCoords stores them back in the same sense.
    int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    ScreenToObjectInt(m, x1, y1);
    ScreenToObjectInt(m, x2, y2);
    r.setCoords(x1, y1, x2, y2);
}

void TImage::ObjectToScreen(QRect& r)
{
    IMAGE_MAP();
    int x1 = r.left(), y1 = r.top(), x2 = r.right(), y2 = r.bottom();
    ObjectToScreenInt(m, x1, y1);
    ObjectToScreenInt(m, x2, y2);
    r.setCoords(x1, y1, x2, y2);
}

void TImage::ScreenToObject(TIntRect& r)
{
    IMAGE_MAP();
    ScreenToObjectInt(m, r.left, r.top);
    ScreenToObjectInt(m, r.right, r.bottom);
}

void TImage::ObjectToScreen(TIntRect& r)
{
    IMAGE_MAP();
    ObjectToScreenInt(m, r.left, r.top);
    ObjectToScreenInt(m, r.right, r.bottom);
}

void TImage::ScreenToObject(QPoint& p)
{
    IMAGE_MAP();
    int x = p.x(), y = p.y();
    ScreenToObjectPoint(m, x, y);
    p = QPoint(x, y);
}

void TImage::ObjectToScreen(QPoint& p)
{
    IMAGE_MAP();
    int x = p.x(), y = p.y();
    // The forward direction has no separate point form; the integer one already rounds just once,
    // at the end.
    ObjectToScreenInt(m, x, y);
    p = QPoint(x, y);
}

#undef IMAGE_MAP

// ------------------------------------------------------------------ object behaviour

void TImage::Offset(int dx, int dy)
{
    // The selection keeps its own position, so it has to move by the same amount to stay on the
    // image.
    fRect.translate(dx, dy);
    if (fSelection)
        fSelection->Offset(dx, dy);
}

bool TImage::HitTestHandle(QPoint* point)
{
    // Cleared first so that a miss never leaves the mode of an earlier hit behind. Handles exist
    // for a selected image only.
    fHandleMode = 0;
    if (!fSelected || !point)
        return false;
    const QRect& r = fRect;
    struct Handle {
        QPoint corner;
        int mode;
        QPoint anchor;
    };
    // Each corner is paired with the opposite one, which is stored in fLastMouse as the anchor on
    // a hit. For this reason fLastMouse holds the mouse position only after a hit inside the body,
    // see Contains.
    const Handle handles[4] = {{r.topLeft(), 2, r.bottomRight()},
                               {r.topRight(), 4, r.bottomLeft()},
                               {r.bottomLeft(), 8, r.topRight()},
                               {r.bottomRight(), 6, r.topLeft()}};
    for (const Handle& h : handles) {
        // The tolerance is 2 pixels each way, a 5 by 5 square. On a very small image the squares
        // overlap and the first entry in the table wins.
        if (std::abs(point->x() - h.corner.x()) <= 2 && std::abs(point->y() - h.corner.y()) <= 2) {
            fHandleMode = h.mode;
            fLastMouse = h.anchor;
            return true;
        }
    }
    return false;
}

bool TImage::Contains(QPoint point)
{
    fHandleMode = 0;
    // Handles are tested before the body, because a corner lies inside the rectangle too and would
    // otherwise be reported as mode 1.
    if (HitTestHandle(&point))
        return true;
    // The picture's rectangle is W wide (right() is left + W - 1); its edge at
    // left + W belongs to it, as corners at (0, 0) and (W, H) include it.
    if (point.x() >= fRect.left() && point.x() <= fRect.right() + 1 && point.y() >= fRect.top()
        && point.y() <= fRect.bottom() + 1) {
        fLastMouse = point;
        fHandleMode = 1;
        return true;
    }
    return false;
}

void TImage::Zoom(float factor)
{
    // Scales fRect about its centre. Edges 0 and 100 with factor 2 give a centre of 50 and a half
    // width of 100, hence -50 and 150. The next coordinate conversion recomputes fZoom from the
    // rounded rectangle.
    fZoom *= factor;
    const float hw = float(fRect.right() - fRect.left()) * factor * 0.5f;
    const float hh = float(fRect.bottom() - fRect.top()) * factor * 0.5f;
    const float cx = float(fRect.left() + fRect.right()) / 2.0f;
    const float cy = float(fRect.top() + fRect.bottom()) / 2.0f;
    fRect.setCoords(RoundFloatToInt(cx - hw), RoundFloatToInt(cy - hh), RoundFloatToInt(cx + hw),
                    RoundFloatToInt(cy + hh));
}

void TImage::Edit()
{
    if (ImageWindowHooks().editImage)
        ImageWindowHooks().editImage(this);
}

void TImage::Display(TObjectHost* window, const TIntRect* rect)
{
    fShown = true;
    const TImageWindowHooks& hooks = ImageWindowHooks();
    // An image that already has a window is handed to the hook as it is; window and rect are
    // ignored here.
    if (fWindow) {
        if (hooks.showInOwnerWindow)
            hooks.showInOwnerWindow(this);
        return;
    }
    if (window) {
        SetWindow(window);
        if (fDisplayType == kRasterDisplay) {
            if (rect)
                fRect = QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
            else
                SetRectToExtent();
            // Within a given window an existing picture is reused, whereas the path that opens a
            // window builds it anew. In both, a palette is chosen before ApplyColorTableToPicture
            // when there is no colour table yet.
            if (!fPicture)
                BuildDisplayImage(true);
            if (!fColorTable)
                ApplyPaletteByKind();
            ApplyColorTableToPicture();
        }
        if (hooks.showInWindow)
            hooks.showInWindow(this, window);
        return;
    }
    UpdateDisplayRange();
    if (fDisplayType == kRasterDisplay) {
        SetRectToExtent();
        BuildDisplayImage(false);
        if (!fColorTable)
            ApplyPaletteByKind();
        ApplyColorTableToPicture();
    }
    if (hooks.openWindow)
        hooks.openWindow(this);
    // fWindow was null when this path was entered, so the control window is updated only if it has
    // been set since, for example by the openWindow hook.
    if (fDisplayType == kRasterDisplay && fWindow && hooks.updateControlWindow)
        hooks.updateControlWindow(this, true);
}

void TImage::DisplayAt(int x, int y, TObjectHost* window, const TIntRect* rect)
{
    // Stored before Display, so that the position is already in place when its hooks run.
    fWindowPosition = QPoint(x, y);
    Display(window, rect);
}

void TImage::CloseWindow()
{
    if (!fWindow)
        return;
    // The hook runs while fWindow is still set and can reach the window through the image. The
    // pointer is dropped afterwards; nothing is deleted here.
    if (ImageWindowHooks().closeWindow)
        ImageWindowHooks().closeWindow(this);
    fWindow = nullptr;
}

void TImage::Redraw()
{
    if (fWindow)
        RedrawInWidget(fWindow->HostWidget(), this);
}

// ------------------------------------------------------------------ drawing

namespace {

// Compares the scales relative to xs with a limit of 0.1 percent: 1.0 and 1.002 count as unequal,
// 1.0 and 1.0005 do not. A zero xs yields false and avoids the division.
bool UnequalSampling(float xs, float ys) { return xs != 0.0f && std::fabs(xs - ys) / xs > 0.001f; }

// Halves are taken in whole numbers. A width of 40 in a target from 0 to 100 gives 50 - 20 = 30 to
// 70.
TIntRect CentredIn(const TIntRect& target, int w, int h)
{
    TIntRect r;
    r.left = (target.left + target.right) / 2 - w / 2;
    r.top = (target.top + target.bottom) / 2 - h / 2;
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

// Treats right and bottom as exclusive edges, so the width is their plain difference;
// QRect::setCoords would make it one larger.
QRect ToQRect(const TIntRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

} // namespace

void TImage::DrawImage(QPainter* painter, const QRect* source, const TIntRect* target, bool fit)
{
    // The overloads taking a QRect convert it and forward to the TIntRect form. They dereference
    // their rectangles unchecked, so neither pointer may be null.
    const TIntRect s = QRectToIntRect(*source);
    DrawImage(painter, &s, target, fit);
}

void TImage::DrawImage(QPainter* painter, const TIntRect* source, const QRect* target, bool fit)
{
    const TIntRect t = QRectToIntRect(*target);
    DrawImage(painter, source, &t, fit);
}

void TImage::DrawImage(QPainter* painter, const QRect* source, const QRect* target, bool fit)
{
    const TIntRect s = QRectToIntRect(*source);
    const TIntRect t = QRectToIntRect(*target);
    DrawImage(painter, &s, &t, fit);
}

void TImage::DrawImage(QPainter* painter, const TIntRect* source, const TIntRect* target, bool fit)
{
    if (!fPicture)
        BuildDisplayImage(true);
    // Building can leave no picture; then fRect and fShown stay untouched.
    if (!fPicture)
        return;
    fShown = true;
    const TIntRect extent = DisplayRect();
    TIntRect src = *source;
    src.left = std::max(src.left, 0);
    src.top = std::max(src.top, 0);
    src.right = std::min(src.right, extent.right);
    src.bottom = std::min(src.bottom, extent.bottom);
    const QRect sourceRect(src.left, src.top, src.right - src.left, src.bottom - src.top);
    TIntRect t = *target;
    if (fit && sourceRect.width() > 0 && sourceRect.height() > 0) {
        // The smaller ratio makes the whole source fit. A 200 by 100 source in a 400 by 400 target
        // gets min(4, 2) = 2, thus 400 by 200, centred with 100 free above and below. The
        // empty-source test above protects these divisions.
        const float f = std::min(float(t.bottom - t.top) / float(src.bottom - src.top),
                                 float(t.right - t.left) / float(src.right - src.left));
        t = CentredIn(*target, RoundFloatToInt(float(src.right - src.left) * f),
                      RoundFloatToInt(float(src.bottom - src.top) * f));
    }
    if (UnequalSampling(fXScale, fYScale) && fAspect) {
        float a = fCellAngle > 90.0f ? 180.0f - fCellAngle : fCellAngle;
        DegreesToRadiansF(a);
        const float pw = std::cos(a) * fPhysicalHeight + fPhysicalWidth;
        const float ph = std::sin(a) * fPhysicalHeight;
        // m is physical length per screen pixel, and the larger value keeps both sides inside t. A
        // physical size of 10 by 5 in 100 by 100 pixels gives m = 0.1 and a 100 by 50 result. This
        // works on t, so it refines a preceding fit.
        const float m = std::max(pw / float(t.right - t.left), ph / float(t.bottom - t.top));
        if (m > 0.0f)
            t = CentredIn(t, RoundFloatToInt(pw / m), RoundFloatToInt(ph / m));
    }
    if (painter)
        painter->drawImage(ToQRect(t), *fPicture, sourceRect);
    // Stored even without a painter, so a call with a null painter still performs the layout that
    // later conversions and hit tests rely on.
    fRect = ToQRect(t);
}

void TImage::DrawImage(QPainter* painter, const TIntRect* target, bool fit)
{
    if (!fPicture) {
        BuildDisplayImage(true);
        ApplyColorTableToPicture();
    }
    if (!fPicture)
        return;
    fShown = true;
    int d = fWidth, e = fHeight;
    const bool unequal = UnequalSampling(fXScale, fYScale);
    if (unequal) {
        // Sizes are counted in steps of the coarser scale. Physical 100 by 200 with scales 1 and 2
        // gives 50 by 100, which restores the true proportions before fitting.
        const float b = std::max(fXScale, fYScale);
        d = RoundFloatToInt(fPhysicalWidth / b);
        e = RoundFloatToInt(fPhysicalHeight / b);
    }
    TIntRect t = *target;
    if (fit && d > 0 && e > 0) {
        const float f = std::min(float(t.bottom - t.top) / float(e), float(t.right - t.left) / float(d));
        t = CentredIn(*target, RoundFloatToInt(float(d) * f), RoundFloatToInt(float(e) * f));
    } else if (unequal && fAspect && fHeight != 1) {
        float a = fCellAngle > 90.0f ? 180.0f - fCellAngle : fCellAngle;
        DegreesToRadiansF(a);
        const float pw = std::cos(a) * fPhysicalHeight + fPhysicalWidth;
        const float ph = std::sin(a) * fPhysicalHeight;
        const float m = std::max(pw / float(t.right - t.left), ph / float(t.bottom - t.top));
        if (m > 0.0f)
            t = CentredIn(t, RoundFloatToInt(pw / m), RoundFloatToInt(ph / m));
    }
    if (painter)
        painter->drawImage(ToQRect(t), *fPicture);
    fRect = ToQRect(t);
}

void TImage::Draw(QPainter* painter)
{
    if (!fPicture) {
        BuildDisplayImage(true);
        // The palette must exist before it is applied. Doing it here also means that DrawImage
        // below finds a picture and does not build one itself.
        if (!fColorTable)
            SetGrayScalePalette();
        ApplyColorTableToPicture();
    }
    if (!fPicture)
        return;
    fShown = true;
    // Copied because DrawImage rewrites fRect. left + width gives the exclusive edge, where
    // right() would lose a pixel.
    const TIntRect target{fRect.left(), fRect.top(), fRect.left() + fRect.width(), fRect.top() + fRect.height()};
    DrawImage(painter, &target, false);
    if (fSelection)
        fSelection->Draw(painter);
    if (fSelected && painter) {
        // save and restore keep the frame's pen and brush from leaking into the caller's painter.
        // The frame comes after the picture, and with no brush it leaves the picture visible.
        painter->save();
        painter->setPen(QColor(255, 0, 0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(ToQRect(target));
        const QPoint corners[4] = {fRect.topLeft(), fRect.topRight(), fRect.bottomLeft(), fRect.bottomRight()};
        for (const QPoint& c : corners)
            painter->fillRect(QRect(c.x() - 3, c.y() - 3, 7, 7), QColor(0, 255, 0));
        painter->restore();
    }
}

QImage TImage::RenderFrame()
{
    // Clearing the lowest bit makes both sides even: 101 by 75 becomes 100 by 74. A side of one
    // pixel becomes 0 and yields a null image.
    const int w = fWidth & ~1, h = fHeight & ~1;
    if (w <= 0 || h <= 0)
        return QImage();
    QImage frame(w, h, QImage::Format_RGB32);
    // A new QImage has undefined contents, and aspect correction may leave margins that the
    // picture does not cover.
    frame.fill(Qt::black);
    QPainter painter(&frame);
    QRect r;
    r.setCoords(0, 0, w, h);
    // Rendering is not free of side effects: fRect is replaced here and again by DrawImage, so the
    // previous screen placement is lost.
    SetRect(r);
    const TIntRect source = DisplayRect();
    DrawImage(&painter, &source, &r, false);
    // Painting has to finish before the image is returned, as the painter would otherwise still be
    // active on it at that point.
    painter.end();
    return frame;
}
