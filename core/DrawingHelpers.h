/*
 * Gives drawing code one set of free functions over two families of geometry, Qt's own types and
 * the records from core/ValueTypes.h. Rectangles and colours usually travel by pointer: a const
 * pointer marks what a call only reads, a non-const one what it may write. Calls that paint take
 * the caller's QPainter first, and optional colours, widths and text settings trail with defaults.
 */
#pragma once
// Stateless drawing helpers every drawn object paints through: colour
// conversions, rectangle arithmetic and hit tests, painter primitives.
// Headless: a QPainter on an image works without a display.
#include "core/ValueTypes.h"
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

// A forward declaration is enough because the painter appears only as a pointer here; code that
// calls QPainter members must include <QPainter> itself.
class QPainter;

// These are const while the helpers below take a plain TRGBAColor*, so a caller copies a constant
// into a local record and passes the address of the copy.
extern const TRGBAColor kWhiteColor, kBlackColor, kRedColor, kGreenColor, kBlueColor, kYellowColor, kMagentaColor,
    kCyanColor, kOrangeColor, kDarkRedColor, kOliveColor, kVioletColor;

// Colour conversions. A red above 1 is limited to 1, also in the caller's record.
void RGB16ToQColor(const TRGB16Color* in, QColor* out);
void QColorToRGB16(const QColor* in, TRGB16Color* out);
void QColorToRGBA(const QColor* in, TRGBAColor* out);
// The input is not const because the limit on red is written back: a record with red 1.5 holds 1
// after the call.
void RGBAToQColor(TRGBAColor* in, QColor* out);
// A QPainter keeps its pen between calls, so a colour set on it also applies to later strokes
// until the pen is replaced or a saved state is restored.
void SetPenColor(QPainter* p, TRGBAColor* color);

// Qt counts right() and bottom() of a QRect as the last pixel inside: QRect(10, 10, 5, 5) has
// right() 14, not 15.
QRect ToQRect(const TIntRect& r);

// Rectangles.
void InsetDoubleRect(TDoubleRect* r, float dh, float dv);
void InsetQRect(QRect* r, int dh, int dv);
void InsetQRectF(QRectF* r, float dh, float dv);
void InsetIntRect(TIntRect* r, int dh, int dv);
void OffsetDoubleRect(TDoubleRect* r, float dh, float dv);
void OffsetQRect(QRect* r, int dh, int dv);
void OffsetQRectF(QRectF* r, float dh, float dv);
void OffsetIntRect(TIntRect* r, int dh, int dv);
bool FPointInIntRect(const FPoint* p, const TIntRect* r);
bool FPointInDoubleRect(const FPoint* p, const TDoubleRect* r);
bool PtInQRectF(const QPoint* p, const QRectF* r);
bool PtInDoubleRect(const QPoint* p, const TDoubleRect* r);
bool PtInQRect(const QPoint* p, const QRect* r);
bool PtInIntRect(const QPoint* p, const TIntRect* r);
bool IntRectInIntRect(const TIntRect* a, const TIntRect* b);
void SetDoubleRect(TDoubleRect* r, float left, float top, float right, float bottom);
void SetQRectF(QRectF* r, float left, float top, float right, float bottom);
void SetIntRect(TIntRect* r, int left, int top, int right, int bottom);
void UnionQRect(const QRect* a, const QRect* b, QRect* out);

// Painter primitives.
void FrameCircle(QPainter* p, float x, float y, float r, TRGBAColor* color = nullptr, float w = 0.0f);
void FrameCircle(QPainter* p, const FPoint* c, float r, TRGBAColor* color = nullptr, float w = 0.0f);
void DrawCross(QPainter* p, const FPoint* c, float s, float w = 0.0f);
void DrawColoredCross(QPainter* p, const FPoint* c, TRGBAColor* color, float s, float w = 0.0f);
void DrawColoredCross(QPainter* p, const QPoint* c, TRGBAColor* color, float s, float w = 0.0f);
void DrawCrossXY(QPainter* p, float x, float y, float s, float w = 0.0f);
void DrawColoredCrossXY(QPainter* p, float x, float y, TRGBAColor* color, float s, float w = 0.0f);
// Width comes before colour here and in DrawLineXY, the reverse of FrameCircle. To give only a
// colour, the width must still be written out, as in 0.0f, &color.
void DrawLineBetween(QPainter* p, const QPointF* p1, const QPointF* p2, float w = 0.0f, TRGBAColor* color = nullptr);
void DrawLineXY(QPainter* p, float x1, float y1, float x2, float y2, float w = 0.0f, TRGBAColor* color = nullptr);
void DrawColoredLine(QPainter* p, float x1, float y1, float x2, float y2, TRGBAColor* color);
void DrawTextAt(QPainter* p, const QPoint* at, const char* text, TRGBAColor* color = nullptr, int size = -1, bool bold = false);
void DrawTextAt(QPainter* p, const QPointF* at, const char* text, TRGBAColor* color = nullptr, int size = -1, bool bold = false);
void DrawTextAt(QPainter* p, float x, float y, const char* text, TRGBAColor* color = nullptr, int size = -1, bool bold = false);
// A string literal selects the const char* overload, since that match needs no conversion to
// QString. Bold is the last argument, so asking for it alone means writing nullptr, -1, true.
void DrawTextAt(QPainter* p, float x, float y, const QString& text, TRGBAColor* color = nullptr, int size = -1, bool bold = false);
void FrameColoredArc(QPainter* p, const QRect* r, float start, float end, TRGBAColor* color, float w = 0.0f);
void FrameQOval(QPainter* p, const QRect* r, float w = 0.0f);
void FrameColoredQOval(QPainter* p, const QRect* r, TRGBAColor* color, float w = 0.0f);
void FrameIntOval(QPainter* p, const TIntRect* r, float w = 0.0f);
void FrameColoredIntOval(QPainter* p, const TIntRect* r, TRGBAColor* color, float w = 0.0f);
// Takes the 16-bit record as const, so a shared constant can be passed directly. With two colour
// types overloaded, a bare nullptr colour is ambiguous and does not compile.
void FrameColoredIntOval(QPainter* p, const TIntRect* r, const TRGB16Color* color, float w = 0.0f);
void FrameColoredQRect(QPainter* p, const QRect* r, TRGBAColor* color, float w = 0.0f);
void FrameColoredIntRect(QPainter* p, const TIntRect* r, TRGBAColor* color, float w = 0.0f);
void FrameQRect(QPainter* p, const QRect* r, float w = 0.0f);
void FrameIntRect(QPainter* p, const TIntRect* r, float w = 0.0f);
void FillQOval(QPainter* p, const QRect* r, const QColor* color);
void FillQOval(QPainter* p, const QRect* r, TRGBAColor* color);
void FillIntOval(QPainter* p, const TIntRect* r, const QColor* color);
void FillIntOval(QPainter* p, const TIntRect* r, TRGBAColor* color);
void FillIntOval(QPainter* p, const TIntRect* r);
void FillQRect(QPainter* p, const QRect* r, TRGBAColor* color);
void FillIntRect(QPainter* p, const TIntRect* r, TRGBAColor* color);
void PaintBond(QPainter* p, int x1, int y1, int x2, int y2, float w, const QColor* color);
// The colour is passed by value, so the caller's QColor cannot change, while the light is an
// optional pointer that is only read.
void PaintShadedSphere(QPainter* p, const QRect* r, QColor color, const FPoint3D* light = nullptr);
void PaintShadedSphere(QPainter* p, const TIntRect* r, QColor color, const FPoint3D* light = nullptr);
int TextWidth(QPainter* p, const char* text);
