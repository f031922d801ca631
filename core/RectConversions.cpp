/*
 * Copies rectangles and points field by field between the program's types and Qt's, rounding
 * through RoundToInt where a double becomes an int. Mind the field order: TDoubleRect is filled
 * top, left, bottom, right, but TIntRect left, top, right, bottom.
 */
#include "core/RectConversions.h"
#include "core/Rounding.h"

#include <algorithm>

TDoubleRect QRectToDoubleRect(const QRect& r)
{
    return {double(r.top()), double(r.left()), double(r.bottom()), double(r.right())};
}

TDoubleRect QRectFToDoubleRect(const QRectF& r) { return {r.top(), r.left(), r.bottom(), r.right()}; }

TDoubleRect IntRectToDoubleRect(const TIntRect& r)
{
    return {double(r.top), double(r.left), double(r.bottom), double(r.right)};
}

TIntRect DoubleRectToIntRect(const TDoubleRect& r)
{
    return {RoundToInt(r.left), RoundToInt(r.top), RoundToInt(r.right), RoundToInt(r.bottom)};
}

TIntRect QRectToIntRect(const QRect& r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

TIntRect QRectFToIntRect(const QRectF& r)
{
    return {RoundToInt(r.left()), RoundToInt(r.top()), RoundToInt(r.right()), RoundToInt(r.bottom())};
}

QRect IntRectToQRect(const TIntRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)); }

QRect CoveredPixelRegion(const TDoubleRect& rect, int width, int height)
{
    const TIntRect r = DoubleRectToIntRect(rect);
    // With width 100, left 7.6 and right -2.3 round to 8 and -2; ordering and clamping give left 0
    // and right 8, so columns 0 to 7 are covered.
    const int left = std::max(0, std::min(r.left, r.right));
    const int top = std::max(0, std::min(r.top, r.bottom));
    const int right = std::min(width, std::max(r.left, r.right));
    const int bottom = std::min(height, std::max(r.top, r.bottom));
    if (right <= left || bottom <= top)
        return QRect();
    // QRect counts both corners as inside, so width() here is one more than right - left.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

TDoubleRect& CopyDoubleRect(TDoubleRect& dst, const TDoubleRect& src) { return dst = src; }
TIntRect& CopyIntRect(TIntRect& dst, const TIntRect& src) { return dst = src; }
FPoint& CopyFPoint(FPoint& dst, const FPoint& src) { return dst = src; }

FPoint QPointToFPoint(const QPoint& p) { return {double(p.x()), double(p.y())}; }
