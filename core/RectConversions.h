#pragma once
// Conversions between the program's rectangles and points and the toolkit's.
// QRect right()/bottom() are inclusive edges, QRectF right() is x + width;
// whichever the toolkit reports is copied as it is, never adjusted by one.
#include "core/ValueTypes.h"
#include <QPoint>
#include <QRect>
#include <QRectF>

TDoubleRect QRectToDoubleRect(const QRect& r);
TDoubleRect QRectFToDoubleRect(const QRectF& r);
TDoubleRect IntRectToDoubleRect(const TIntRect& r);
// Each side rounded half away from zero.
TIntRect DoubleRectToIntRect(const TDoubleRect& r);
TIntRect QRectToIntRect(const QRect& r);
TIntRect QRectFToIntRect(const QRectF& r);
// The way back: corners (left, top) and (right, bottom), as QRect stores them.
QRect IntRectToQRect(const TIntRect& r);

TDoubleRect& CopyDoubleRect(TDoubleRect& dst, const TDoubleRect& src);
TIntRect& CopyIntRect(TIntRect& dst, const TIntRect& src);
FPoint& CopyFPoint(FPoint& dst, const FPoint& src);

FPoint QPointToFPoint(const QPoint& p);
