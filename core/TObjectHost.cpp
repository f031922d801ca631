/*
 * Maps points and rectangles between screen and object coordinates for any host, using only its
 * zoom and origin. The four double-valued axis functions hold the formula, and every other
 * two-dimensional form is built on them, adding rounding or truncation where its type calls for
 * it. Because they are virtual, a host that overrides an axis function changes the composite forms
 * too.
 */
#include "core/TObjectHost.h"
#include "core/Rounding.h"
#include "core/TObject.h"
#include "core/TOwnerList.h"
#include <algorithm>
#include <cmath>

// The list is taken from the object itself, so the host needs no list of its own. A null object or
// one on no list is ignored.
void TObjectHost::RemoveDisplayObject(TObject* object)
{
    if (TOwnerList* list = object ? object->GetOwnerList() : nullptr)
        list->Remove(object);
}

// Screen to object, exact.
double TObjectHost::ScreenToObjectX(double v) { return (v - HostOrigin().x()) / HostZoom(); }
// The division requires a nonzero HostZoom.
double TObjectHost::ScreenToObjectY(double v) { return (v - HostOrigin().y()) / HostZoom(); }
// With zoom 2 and origin 10, object 10.5 lands on screen 31, and the inverse gives (31 - 10) / 2 =
// 10.5 again.
double TObjectHost::ObjectToScreenX(double v) { return v * HostZoom() + HostOrigin().x(); }
double TObjectHost::ObjectToScreenY(double v) { return v * HostZoom() + HostOrigin().y(); }

// The cast selects the double overload; without it the function would call itself endlessly.
int TObjectHost::ScreenToObjectX(int v) { return RoundToInt(ScreenToObjectX(double(v))); }
int TObjectHost::ScreenToObjectY(int v) { return RoundToInt(ScreenToObjectY(double(v))); }
int TObjectHost::ObjectToScreenX(int v) { return RoundToInt(ObjectToScreenX(double(v))); }
int TObjectHost::ObjectToScreenY(int v) { return RoundToInt(ObjectToScreenY(double(v))); }

void TObjectHost::ScreenToObject(TDoubleRect& r)
{
    // The members are ordered top, left, bottom, right, so vertical values come first, unlike in
    // TIntRect.
    r = {ScreenToObjectY(r.top), ScreenToObjectX(r.left), ScreenToObjectY(r.bottom), ScreenToObjectX(r.right)};
}

void TObjectHost::ScreenToObject(FWholePoint& p) { p = {ScreenToObjectX(p.x), ScreenToObjectY(p.y)}; }

FPoint3D TObjectHost::ScreenToObject(FPoint3D p) { return p; }

void TObjectHost::ScreenToObject(QPointF& p) { p = QPointF(ScreenToObjectX(p.x()), ScreenToObjectY(p.y())); }

void TObjectHost::ScreenToObject(QRectF& r)
{
    r.setCoords(ScreenToObjectX(r.left()), ScreenToObjectY(r.top()), ScreenToObjectX(r.right()),
                ScreenToObjectY(r.bottom()));
}

void TObjectHost::ScreenToObject(QRect& r)
{
    // The casts matter here as well: the int overloads would round before the truncation. With
    // zoom 4 and origin 0, side 7 gives 1.75 and becomes 1, where TIntRect gets 2.
    r.setCoords(TruncateToInt(ScreenToObjectX(double(r.left()))), TruncateToInt(ScreenToObjectY(double(r.top()))),
                TruncateToInt(ScreenToObjectX(double(r.right()))), TruncateToInt(ScreenToObjectY(double(r.bottom()))));
}

void TObjectHost::ScreenToObject(TIntRect& r)
{
    r = {ScreenToObjectX(r.left), ScreenToObjectY(r.top), ScreenToObjectX(r.right), ScreenToObjectY(r.bottom)};
}

void TObjectHost::ScreenToObject(FPoint& p)
{
    p = {double(RoundToInt(ScreenToObjectX(p.x))), double(RoundToInt(ScreenToObjectY(p.y)))};
}

void TObjectHost::ScreenToObject(QPoint& p) { p = QPoint(ScreenToObjectX(p.x()), ScreenToObjectY(p.y())); }

void TObjectHost::ObjectToScreen(TDoubleRect& r)
{
    r = {ObjectToScreenY(r.top), ObjectToScreenX(r.left), ObjectToScreenY(r.bottom), ObjectToScreenX(r.right)};
}

void TObjectHost::ObjectToScreen(FWholePoint& p)
{
    // Only this direction rounds: with zoom 1.25 and origin 0, object 3 gives 3.75 and becomes 4,
    // while screen 4 converts back to 3.2.
    p = {double(RoundToInt(ObjectToScreenX(p.x))), double(RoundToInt(ObjectToScreenY(p.y)))};
}

FPoint3D TObjectHost::ObjectToScreen(FPoint3D p) { return p; }

void TObjectHost::ObjectToScreen(QPointF& p) { p = QPointF(ObjectToScreenX(p.x()), ObjectToScreenY(p.y())); }

void TObjectHost::ObjectToScreen(QRectF& r)
{
    r.setCoords(ObjectToScreenX(r.left()), ObjectToScreenY(r.top()), ObjectToScreenX(r.right()),
                ObjectToScreenY(r.bottom()));
}

void TObjectHost::ObjectToScreen(QRect& r)
{
    // Truncation moves toward zero, so -1.75 becomes -1 and negative sides shift right or down,
    // positive ones left or up.
    r.setCoords(TruncateToInt(ObjectToScreenX(double(r.left()))), TruncateToInt(ObjectToScreenY(double(r.top()))),
                TruncateToInt(ObjectToScreenX(double(r.right()))), TruncateToInt(ObjectToScreenY(double(r.bottom()))));
}

void TObjectHost::ObjectToScreen(TIntRect& r)
{
    r = {ObjectToScreenX(r.left), ObjectToScreenY(r.top), ObjectToScreenX(r.right), ObjectToScreenY(r.bottom)};
}

void TObjectHost::ObjectToScreen(FPoint& p)
{
    // The rounded values are stored as doubles again, so the point keeps its type but loses its
    // fraction.
    p = {double(RoundToInt(ObjectToScreenX(p.x))), double(RoundToInt(ObjectToScreenY(p.y)))};
}

void TObjectHost::ObjectToScreen(QPoint& p) { p = QPoint(ObjectToScreenX(p.x()), ObjectToScreenY(p.y())); }
