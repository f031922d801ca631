#include "core/RectConversions.h"
#include "core/Rounding.h"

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

TDoubleRect& CopyDoubleRect(TDoubleRect& dst, const TDoubleRect& src) { return dst = src; }
TIntRect& CopyIntRect(TIntRect& dst, const TIntRect& src) { return dst = src; }
FPoint& CopyFPoint(FPoint& dst, const FPoint& src) { return dst = src; }

FPoint QPointToFPoint(const QPoint& p) { return {double(p.x()), double(p.y())}; }
