/*
 * Converts between the program's colour and rectangle types and Qt's, tests and moves rectangles,
 * and draws outlined, filled and shaded shapes with a QPainter. Lines and frames change the
 * painter's pen in place, so a colour set by one call stays for the next. Some of them put the
 * width back to 1 afterwards, others leave it as drawn. Fills use fillRect or run in FillPath
 * between save and restore, so they leave the pen as it was.
 */
#include "core/DrawingHelpers.h"
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <cmath>
#include <cstdint>

const TRGBAColor kWhiteColor{1, 1, 1, 1}, kBlackColor{0, 0, 0, 1}, kRedColor{1, 0, 0, 1}, kGreenColor{0, 1, 0, 1},
    kBlueColor{0, 0, 1, 1}, kYellowColor{1, 1, 0, 1}, kMagentaColor{1, 0, 1, 1}, kCyanColor{0, 1, 1, 1},
    kOrangeColor{1, 0.5f, 0, 1}, kDarkRedColor{0.5f, 0, 0, 1}, kOliveColor{0.5f, 0.5f, 0, 1},
    kVioletColor{0.5f, 0, 1, 1};

namespace {
QColor ToColor(TRGBAColor* c)
{
    QColor q;
    RGBAToQColor(c, &q);
    return q;
}

// Starts from the painter's pen; applies colour (if any) and a positive width.
void ApplyPen(QPainter* p, TRGBAColor* color, float w)
{
    QPen pen = p->pen();
    if (color)
        pen.setColor(ToColor(color));
    if (w > 0.0f)
        pen.setWidthF(w);
    p->setPen(pen);
}

// Sets the width to 1, not to what it was before ApplyPen, and only when w made ApplyPen change
// it; the colour stays.
void ResetWidth(QPainter* p, float w)
{
    if (w > 0.0f) {
        QPen pen = p->pen();
        pen.setWidthF(1.0);
        p->setPen(pen);
    }
}

// A size of -1 leaves the font wholly alone, bold included. Otherwise the change stays on the
// painter, and bold = false does not remove a weight set earlier.
void ApplyFont(QPainter* p, int size, bool bold)
{
    if (size == -1)
        return;
    QFont f = p->font();
    f.setPointSize(size);
    if (bold)
        f.setWeight(QFont::Bold);
    p->setFont(f);
}

void FillPath(QPainter* p, const QPainterPath& path, const QBrush& brush)
{
    p->save();
    p->setPen(Qt::NoPen);
    p->fillPath(path, brush);
    p->restore();
}
} // namespace

void RGB16ToQColor(const TRGB16Color* in, QColor* out)
{
    out->setRgbF(float(in->red / 65535.0), float(in->green / 65535.0), float(in->blue / 65535.0), 1.0f);
}

void QColorToRGB16(const QColor* in, TRGB16Color* out)
{
    out->red = std::uint16_t(in->redF() * 65535.0);
    out->green = std::uint16_t(in->greenF() * 65535.0);
    out->blue = std::uint16_t(in->blueF() * 65535.0);
}

// Alpha in out is left as it was, so a fresh struct needs it set by the caller.
void QColorToRGBA(const QColor* in, TRGBAColor* out)
{
    out->red = float(in->redF());
    out->green = float(in->greenF());
    out->blue = float(in->blueF());
}

// The limited red is written back into the caller's struct. Alpha is ignored and the result is
// opaque.
void RGBAToQColor(TRGBAColor* in, QColor* out)
{
    if (in->red > 1.0f)
        in->red = 1.0f;
    // QColor clamps out-of-range float components itself; green and blue are
    // passed on as they are.
    *out = QColor::fromRgbF(in->red, in->green, in->blue, 1.0f);
}

void SetPenColor(QPainter* p, TRGBAColor* color) { ApplyPen(p, color, 0.0f); }

// The width is right - left, so for left 10 and right 20 the QRect is 10 wide and its own right()
// is 19, by Qt's integer convention.
QRect ToQRect(const TIntRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

void InsetDoubleRect(TDoubleRect* r, float dh, float dv)
{
    r->left += dh; r->top += dv; r->right -= dh; r->bottom -= dv;
}

void InsetQRect(QRect* r, int dh, int dv)
{
    // Narrowed to 16 bits: insets outside -32768 to 32767 do not arrive unchanged.
    const int h = std::int16_t(dh), v = std::int16_t(dv);
    r->adjust(h, v, -h, -v);
}

void InsetQRectF(QRectF* r, float dh, float dv) { r->adjust(dh, dv, -dh, -dv); }

void InsetIntRect(TIntRect* r, int dh, int dv)
{
    r->left += dh; r->top += dv; r->right -= dh; r->bottom -= dv;
}

void OffsetDoubleRect(TDoubleRect* r, float dh, float dv)
{
    r->left += dh; r->right += dh; r->top += dv; r->bottom += dv;
}

void OffsetQRect(QRect* r, int dh, int dv) { r->adjust(dh, dv, dh, dv); }
void OffsetQRectF(QRectF* r, float dh, float dv) { r->adjust(dh, dv, dh, dv); }

void OffsetIntRect(TIntRect* r, int dh, int dv)
{
    r->left += dh; r->right += dh; r->top += dv; r->bottom += dv;
}

bool FPointInIntRect(const FPoint* p, const TIntRect* r)
{
    return r->left <= p->x && p->x <= r->right && r->top <= p->y && p->y <= r->bottom;
}

bool FPointInDoubleRect(const FPoint* p, const TDoubleRect* r)
{
    return r->left <= p->x && p->x <= r->right && r->top <= p->y && p->y <= r->bottom;
}

bool PtInQRectF(const QPoint* p, const QRectF* r)
{
    return r->left() <= p->x() && p->x() <= r->right() && r->top() <= p->y() && p->y() <= r->bottom();
}

bool PtInDoubleRect(const QPoint* p, const TDoubleRect* r)
{
    return r->left <= p->x() && p->x() <= r->right && r->top <= p->y() && p->y() <= r->bottom;
}

// QRect's right() is left + width - 1, so this covers exactly width columns. PtInIntRect also
// accepts the right edge: for 10 to 20 it takes x = 20, while the QRect from ToQRect ends at 19.
bool PtInQRect(const QPoint* p, const QRect* r)
{
    return r->left() <= p->x() && p->x() <= r->right() && r->top() <= p->y() && p->y() <= r->bottom();
}

bool PtInIntRect(const QPoint* p, const TIntRect* r)
{
    return r->left <= p->x() && p->x() <= r->right && r->top <= p->y() && p->y() <= r->bottom;
}

bool IntRectInIntRect(const TIntRect* a, const TIntRect* b)
{
    return a->left >= b->left && a->top >= b->top && a->right <= b->right && a->bottom <= b->bottom;
}

void SetDoubleRect(TDoubleRect* r, float left, float top, float right, float bottom)
{
    r->top = top; r->left = left; r->bottom = bottom; r->right = right;
}

void SetQRectF(QRectF* r, float left, float top, float right, float bottom) { r->setCoords(left, top, right, bottom); }

void SetIntRect(TIntRect* r, int left, int top, int right, int bottom)
{
    r->left = left; r->top = top; r->right = right; r->bottom = bottom;
}

// Takes plain minima and maxima, so a null rectangle still counts, unlike in QRect::united. The
// result is stored last, so out may be a or b.
void UnionQRect(const QRect* a, const QRect* b, QRect* out)
{
    QRect u;
    u.setCoords(std::min(a->left(), b->left()), std::min(a->top(), b->top()), std::max(a->right(), b->right()),
                std::max(a->bottom(), b->bottom()));
    *out = u;
}

// Position and diameter are rounded separately: x = 10.4 and r = 3 give left 7 and width 6. Qt
// also fills the ellipse with the painter's brush, so a bare outline needs an empty brush. The
// width w stays on the pen.
void FrameCircle(QPainter* p, float x, float y, float r, TRGBAColor* color, float w)
{
    ApplyPen(p, color, w);
    p->drawEllipse(QRect(int(std::lround(x - r)), int(std::lround(y - r)), int(std::lround(2 * r)),
                         int(std::lround(2 * r))));
}

void FrameCircle(QPainter* p, const FPoint* c, float r, TRGBAColor* color, float w)
{
    FrameCircle(p, float(c->x), float(c->y), r, color, w);
}

// s is the reach to each side of the centre, so both lines are 2 * s long. A null colour keeps the
// pen's own.
void DrawColoredCrossXY(QPainter* p, float x, float y, TRGBAColor* color, float s, float w)
{
    ApplyPen(p, color, w);
    p->drawLine(QPointF(x - s, y), QPointF(x + s, y));
    p->drawLine(QPointF(x, y - s), QPointF(x, y + s));
    ResetWidth(p, w);
}

void DrawCrossXY(QPainter* p, float x, float y, float s, float w) { DrawColoredCrossXY(p, x, y, nullptr, s, w); }
void DrawCross(QPainter* p, const FPoint* c, float s, float w) { DrawCrossXY(p, float(c->x), float(c->y), s, w); }

void DrawColoredCross(QPainter* p, const FPoint* c, TRGBAColor* color, float s, float w)
{
    DrawColoredCrossXY(p, float(c->x), float(c->y), color, s, w);
}

// Cuts the ends to whole pixels, toward zero: x = 10 and s = 2.5 draw from 7 to 12, where
// DrawColoredCrossXY keeps 7.5 and 12.5.
void DrawColoredCross(QPainter* p, const QPoint* c, TRGBAColor* color, float s, float w)
{
    ApplyPen(p, color, w);
    const float x = float(c->x()), y = float(c->y());
    p->drawLine(QPoint(int(x - s), int(y)), QPoint(int(x + s), int(y)));
    p->drawLine(QPoint(int(x), int(y - s)), QPoint(int(x), int(y + s)));
    ResetWidth(p, w);
}

void DrawLineBetween(QPainter* p, const QPointF* p1, const QPointF* p2, float w, TRGBAColor* color)
{
    ApplyPen(p, color, w);
    p->drawLine(*p1, *p2);
    ResetWidth(p, w);
}

void DrawLineXY(QPainter* p, float x1, float y1, float x2, float y2, float w, TRGBAColor* color)
{
    const QPointF a(x1, y1), b(x2, y2);
    DrawLineBetween(p, &a, &b, w, color);
}

void DrawColoredLine(QPainter* p, float x1, float y1, float x2, float y2, TRGBAColor* color)
{
    ApplyPen(p, color, 0.0f);
    p->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

// The point is the left end of the text's baseline, not a top corner. Colour and font stay set on
// the painter; null text draws nothing.
void DrawTextAt(QPainter* p, const QPointF* at, const char* text, TRGBAColor* color, int size, bool bold)
{
    if (color)
        ApplyPen(p, color, 0.0f);
    ApplyFont(p, size, bold);
    p->drawText(*at, QString::fromUtf8(text ? text : ""));
}

void DrawTextAt(QPainter* p, const QPoint* at, const char* text, TRGBAColor* color, int size, bool bold)
{
    const QPointF f(*at);
    DrawTextAt(p, &f, text, color, size, bold);
}

void DrawTextAt(QPainter* p, float x, float y, const char* text, TRGBAColor* color, int size, bool bold)
{
    const QPoint at{int(x), int(y)};
    DrawTextAt(p, &at, text, color, size, bold);
}

void DrawTextAt(QPainter* p, float x, float y, const QString& text, TRGBAColor* color, int size, bool bold)
{
    if (color)
        ApplyPen(p, color, 0.0f);
    ApplyFont(p, size, bold);
    // Goes through QPoint so that this overload cuts the position as the char version does: x =
    // 12.9 draws at 12.
    p->drawText(QPointF(QPoint(int(x), int(y))), text);
}

// The angles are in degrees; Qt wants the start and the span in sixteenths, counter-clockwise from
// three o'clock. 30 to 90 gives 480 and a span of 960.
void FrameColoredArc(QPainter* p, const QRect* r, float start, float end, TRGBAColor* color, float w)
{
    ApplyPen(p, color, w);
    p->drawArc(*r, int(start * 16.0f), int((end - start) * 16.0f));
}

void FrameQOval(QPainter* p, const QRect* r, float w)
{
    ApplyPen(p, nullptr, w);
    p->drawEllipse(*r);
}

void FrameColoredQOval(QPainter* p, const QRect* r, TRGBAColor* color, float w)
{
    ApplyPen(p, color, w);
    p->drawEllipse(*r);
}

void FrameIntOval(QPainter* p, const TIntRect* r, float w)
{
    const QRect q = ToQRect(*r);
    FrameQOval(p, &q, w);
}

void FrameColoredIntOval(QPainter* p, const TIntRect* r, TRGBAColor* color, float w)
{
    const QRect q = ToQRect(*r);
    FrameColoredQOval(p, &q, color, w);
}

void FrameColoredIntOval(QPainter* p, const TIntRect* r, const TRGB16Color* color, float w)
{
    QColor c;
    RGB16ToQColor(color, &c);
    QPen pen = p->pen();
    pen.setColor(c);
    if (w > 0.0f)
        pen.setWidthF(w);
    p->setPen(pen);
    p->drawEllipse(ToQRect(*r));
}

// Puts the width back to 1 after drawing, which FrameQRect does not.
void FrameColoredQRect(QPainter* p, const QRect* r, TRGBAColor* color, float w)
{
    ApplyPen(p, color, w);
    p->drawRects(r, 1);
    ResetWidth(p, w);
}

void FrameColoredIntRect(QPainter* p, const TIntRect* r, TRGBAColor* color, float w)
{
    const QRect q = ToQRect(*r);
    FrameColoredQRect(p, &q, color, w);
}

void FrameQRect(QPainter* p, const QRect* r, float w)
{
    ApplyPen(p, nullptr, w);
    p->drawRects(r, 1);
}

void FrameIntRect(QPainter* p, const TIntRect* r, float w)
{
    const QRect q = ToQRect(*r);
    FrameQRect(p, &q, w);
}

void FillQOval(QPainter* p, const QRect* r, const QColor* color)
{
    QPainterPath path;
    path.addEllipse(QRectF(*r));
    FillPath(p, path, QBrush(*color, Qt::SolidPattern));
}

void FillQOval(QPainter* p, const QRect* r, TRGBAColor* color)
{
    const QColor c = ToColor(color);
    FillQOval(p, r, &c);
}

void FillIntOval(QPainter* p, const TIntRect* r, const QColor* color)
{
    const QRect q = ToQRect(*r);
    FillQOval(p, &q, color);
}

void FillIntOval(QPainter* p, const TIntRect* r, TRGBAColor* color)
{
    const QRect q = ToQRect(*r);
    FillQOval(p, &q, color);
}

// Uses the colour of the painter's brush but forces the solid style, so it fills even when the
// brush is set to NoBrush.
void FillIntOval(QPainter* p, const TIntRect* r)
{
    QBrush brush = p->brush();
    brush.setStyle(Qt::SolidPattern);
    QPainterPath path;
    path.addEllipse(QRectF(ToQRect(*r)));
    FillPath(p, path, brush);
}

void FillQRect(QPainter* p, const QRect* r, TRGBAColor* color) { p->fillRect(*r, QBrush(ToColor(color), Qt::SolidPattern)); }

void FillIntRect(QPainter* p, const TIntRect* r, TRGBAColor* color)
{
    const QRect q = ToQRect(*r);
    FillQRect(p, &q, color);
}

// w is half the thickness: the quad reaches w to either side of the line between the two end
// points.
void PaintBond(QPainter* p, int x1, int y1, int x2, int y2, float w, const QColor* color)
{
    float phi = 0.0f;
    // phi is the direction of the normal, whose slope is -1 / slope. For a vertical line it stays
    // 0. For a horizontal one the floating-point division yields an infinity, whose arctangent is
    // a right angle, so that case needs no branch. From (0, 0) to (10, 10) phi is -45 degrees.
    if (x1 != x2)
        phi = std::atan(float(-1.0 / (double(y2 - y1) / double(x2 - x1))));
    const double dx = w * std::cos(phi), dy = w * std::sin(phi);
    QPolygonF quad;
    quad << QPointF(x1 - dx, y1 - dy) << QPointF(x2 - dx, y2 - dy) << QPointF(x2 + dx, y2 + dy)
         << QPointF(x1 + dx, y1 + dy) << QPointF(x1 - dx, y1 - dy);
    const double mx = (x1 + x2) * 0.5, my = (y1 + y2) * 0.5;
    QLinearGradient g(QPointF(mx - dx, my - dy), QPointF(mx + dx, my + dy));
    // The factor 1.2 can push a channel past 1, so it is capped: 0.9 * 1.2 = 1.08 becomes 1.
    auto scaled = [&](double f) {
        return QColor::fromRgbF(std::min(1.0, color->redF() * f), std::min(1.0, color->greenF() * f),
                                std::min(1.0, color->blueF() * f));
    };
    g.setColorAt(0.0, scaled(0.45));
    g.setColorAt(0.5, scaled(1.2));
    g.setColorAt(1.0, scaled(0.45));
    QPainterPath path;
    path.addPolygon(quad);
    FillPath(p, path, QBrush(g));
}

void PaintShadedSphere(QPainter* p, const QRect* r, QColor color, const FPoint3D* light)
{
    const int radius = r->width() / 2;
    const double cx = r->left() + radius, cy = r->top() + radius;
    QPointF focal(cx, cy);
    if (light) {
        const double h = std::sqrt(light->x * light->x + light->y * light->y + light->z * light->z);
        const double l = std::sqrt(light->x * light->x + light->y * light->y);
        // A zero vector or a light along z leaves the highlight in the centre and avoids dividing
        // by zero.
        if (h > 0.0 && l > 0.0) {
            // The shift is at most half the radius, so the focal point stays inside the gradient
            // circle. Light (1, 0, 1) moves it right by 0.5 / 1.414, about 0.35 of the radius.
            const double m = (l * 0.5 / h) * radius;
            // y is subtracted because the painter's y axis points down by default, the light's up.
            focal = QPointF(cx + m * light->x / l, cy - m * light->y / l);
        }
    }
    QRadialGradient g(QPointF(cx, cy), radius, focal);
    g.setColorAt(0.0, Qt::white);
    g.setColorAt(0.3, color);
    g.setColorAt(1.0, QColor::fromRgbF(color.redF() * 0.25f, color.greenF() * 0.25f, color.blueF() * 0.25f));
    QPainterPath path;
    path.addEllipse(QRectF(*r));
    FillPath(p, path, QBrush(g));
}

void PaintShadedSphere(QPainter* p, const TIntRect* r, QColor color, const FPoint3D* light)
{
    const QRect q = ToQRect(*r); // width right - left, so the radius is (right - left) / 2
    PaintShadedSphere(p, &q, color, light);
}

// Measured with the painter's current font, so set the font first. This is the width of the
// bounding rectangle, which can differ from the advance that places the next text.
int TextWidth(QPainter* p, const char* text)
{
    return p->fontMetrics().boundingRect(QString::fromUtf8(text ? text : "")).width();
}
