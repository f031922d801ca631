#pragma once
// What a displayable object needs of the place it is shown in: the document
// window and the embedded drawing widget both implement this, so the object
// base can delegate to either without depending on the window code.
//
// The conversion defaults give the plain mapping, per axis
//   screen = object * zoom + origin,  object = (screen - origin) / zoom,
// with the drawing widget's rounding: QRect sides truncated toward zero;
// TIntRect, QPoint and int forms rounded half away from zero; the
// whole-unit point rounded on the way to the screen, FPoint rounded both
// ways; TDoubleRect, QPointF, QRectF and double forms exact; FPoint3D is
// returned unchanged. Hosts override whatever they map differently.
#include "core/ValueTypes.h"
#include <cstdint>
#include <vector>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

class QWidget;
class TObject;

class TObjectHost {
public:
    enum class Kind { Window, DrawingArea };

    virtual ~TObjectHost() = default;

    virtual Kind HostKind() const = 0;
    // The widget the objects are painted on; its update() schedules a repaint.
    virtual QWidget* HostWidget() = 0;
    // Display scale and origin of the plain mapping.
    virtual double HostZoom() const = 0;
    virtual QPointF HostOrigin() const { return QPointF(0.0, 0.0); }
    // The area objects may be drawn in, in screen coordinates.
    virtual QRect GetDrawingRect() = 0;
    // Adds the object to the host's display list (which then owns it).
    virtual void AddDisplayObject(TObject* object) = 0;
    // The newest display object of a kind, or null (hosts without a list).
    virtual TObject* FindDisplayObject(std::uint32_t kind)
    {
        (void)kind;
        return nullptr;
    }
    // Every display object of a kind, oldest first (hosts without a list: none).
    virtual std::vector<TObject*> DisplayObjectsOfKind(std::uint32_t kind)
    {
        (void)kind;
        return {};
    }
    // Takes every display object of a kind off the list and frees it.
    virtual void RemoveDisplayObjectsOfKind(std::uint32_t kind) { (void)kind; }
    // Takes one object off the host's list and frees it. Hosts that keep a
    // pointer to a current object clear it here, so removing through the host
    // never leaves it dangling.
    virtual void RemoveDisplayObject(TObject* object);

    virtual void ScreenToObject(TDoubleRect& r);
    virtual void ScreenToObject(FWholePoint& p);
    virtual FPoint3D ScreenToObject(FPoint3D p);
    virtual void ScreenToObject(QPointF& p);
    virtual void ScreenToObject(QRectF& r);
    virtual void ScreenToObject(QRect& r);
    virtual void ScreenToObject(TIntRect& r);
    virtual void ScreenToObject(FPoint& p);
    virtual void ScreenToObject(QPoint& p);

    virtual void ObjectToScreen(TDoubleRect& r);
    virtual void ObjectToScreen(FWholePoint& p);
    virtual FPoint3D ObjectToScreen(FPoint3D p);
    virtual void ObjectToScreen(QPointF& p);
    virtual void ObjectToScreen(QRectF& r);
    virtual void ObjectToScreen(QRect& r);
    virtual void ObjectToScreen(TIntRect& r);
    virtual void ObjectToScreen(FPoint& p);
    virtual void ObjectToScreen(QPoint& p);

    virtual int ScreenToObjectX(int v);
    virtual double ScreenToObjectX(double v);
    virtual int ScreenToObjectY(int v);
    virtual double ScreenToObjectY(double v);
    virtual int ObjectToScreenX(int v);
    virtual double ObjectToScreenX(double v);
    virtual int ObjectToScreenY(int v);
    virtual double ObjectToScreenY(double v);
};
