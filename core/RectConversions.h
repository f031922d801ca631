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
// The whole pixels of a width x height grid that a rectangle covers: each
// side rounded half away from zero, the sides ordered and clamped to the
// grid. Corners (left, top) and (right, bottom), right() and bottom() being
// the exclusive edges, as the image copies read them; an empty QRect when
// nothing of the grid is covered.
QRect CoveredPixelRegion(const TDoubleRect& r, int width, int height);

TDoubleRect& CopyDoubleRect(TDoubleRect& dst, const TDoubleRect& src);
TIntRect& CopyIntRect(TIntRect& dst, const TIntRect& src);
FPoint& CopyFPoint(FPoint& dst, const FPoint& src);

FPoint QPointToFPoint(const QPoint& p);
