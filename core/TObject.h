#pragma once
// Base of everything drawn in a window or an embedded drawing widget. It
// holds the object's rectangle and the places it is shown in, and forwards
// coordinate conversions to the owner image, else the drawing area, else the
// window; without any of them the object's own zoom is used.
//
// Window and drawing area are reached through TObjectHost (implemented by
// both); the owner image is a TObject itself, so its own conversions apply.
#include "core/TObjectHost.h"
#include "core/ValueTypes.h"
#include <QRect>
#include <concepts>
#include <cstdint>
#include <memory>

class QContextMenuEvent;
class QKeyEvent;
class QMouseEvent;
class QPainter;
class QRegion;
class QWheelEvent;
class QWidget;
class TImage;
class TObjectInfo;
class TOwnerList;

class TObject {
public:
    using MouseCallback = bool (*)(TObject* object, QMouseEvent* event, int tool);
    using ContextMenuCallback = bool (*)(TObject* object, QContextMenuEvent* event);
    using KeyCallback = bool (*)(TObject* object, QKeyEvent* event);

    static constexpr std::uint32_t kKind = 'tobj';

    TObject();
    explicit TObject(QWidget* parent);
    // A window or drawing area: it becomes the object's window or drawing
    // area (by its kind) and its widget the parent widget.
    template <class Host>
        requires std::derived_from<Host, TObjectHost>
    explicit TObject(Host* host) : TObject(static_cast<TObjectHost*>(host), HostTag{}) {}
    // Copies the rectangle, zoom and kind only.
    TObject(const TObject& other);
    // Copies the rectangle and kind; list membership and places stay.
    TObject& operator=(const TObject& other);

    virtual ~TObject();
    virtual void Redraw();
    virtual void DrawInRect(QPainter* painter, QRect* rect);
    virtual void ReservedDrawHook();
    virtual void DrawGL(QWidget* view);
    virtual void Draw(QPainter* painter);
    virtual void SetCenter(int x, int y);
    virtual void MoveTo(int top, int left); // vertical coordinate first
    virtual void Offset(int dx, int dy);
    virtual void SetSize(int width, int height); // keeps the centre
    virtual void FitToWidget();
    virtual void RotateByAngleAboutAxis(float angle, int axis);
    virtual void RotateAboutVector(const FPoint3D& direction, float angle);
    virtual void RotateAboutAxis(int axis, float angle);
    virtual void RotateByMouse(int dx, int dy, bool aboutZ);
    virtual void ReservedTransformHook();
    virtual bool Contains(QPoint point);
    virtual void SetRect(int left, int top, int right, int bottom);
    virtual void SetRect(const QRect& rect);
    virtual void SetRect(const TIntRect& rect);
    virtual bool MouseDown(QMouseEvent* event, int tool);
    virtual bool MouseDoubleClick(QMouseEvent* event, int tool);
    virtual bool MouseMove(QMouseEvent* event, int tool);
    virtual void MouseUp(QMouseEvent* event, int tool);
    virtual bool ContextMenu(QContextMenuEvent* event);
    virtual bool KeyDown(QKeyEvent* event);
    virtual bool KeyUp(QKeyEvent* event);
    virtual void MouseWheel(QWheelEvent* event);
    virtual void ReservedEventHook();
    // window and rect may be null; an image opens a window of its own then.
    virtual void Display(TObjectHost* window = nullptr, const TIntRect* rect = nullptr);
    virtual void DisplayInObjectWindow();
    virtual void Invalidate();
    virtual TObjectInfo* CreateInfo(const char* name);
    virtual void SetInfo(TObjectInfo* info);
    virtual void ReportInfo();
    virtual void SetSelected(bool selected);
    virtual void SetZoom(float zoom);
    virtual void Zoom(float factor);
    virtual float GetZoom();
    virtual bool IsOwnedByList();
    virtual bool Intersects(const TIntRect& rect); // right and bottom exclusive here
    virtual bool HitTestHandle(QPoint* point);
    virtual bool IsSelected();
    virtual QRect& GetRect();
    virtual std::uint32_t GetType();
    virtual bool IsDataObject();
    virtual void OpenOptionsWindow(QMouseEvent* event);
    virtual void Edit();

    virtual void ScreenToObject(TDoubleRect& r);
    virtual void ScreenToObject(FWholePoint& p);
    virtual void ScreenToObject(QPointF& p);
    virtual void ScreenToObject(QRectF& r);
    virtual void ScreenToObject(QRect& r);
    virtual void ScreenToObject(TIntRect& r);
    virtual void ScreenToObject(FPoint& p);
    virtual void ScreenToObject(QPoint& p);

    virtual void ObjectToScreen(TDoubleRect& r);
    virtual void ObjectToScreen(FWholePoint& p);
    virtual FPoint3D ObjectToScreen(const FPoint3D& p);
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

    virtual void SetWindow(TObjectHost* window);
    virtual void SetDrawingArea(TObjectHost* area);
    // text must hold 256 bytes.
    virtual void GetDescription(char* text);
    virtual TObject* Clone();

    // Non-virtual access to the fields.
    void SetParentWidget(QWidget* parent) { fParentWidget = parent; }
    QWidget* GetParentWidget() const { return fParentWidget; }
    TObjectHost* GetWindow() const { return fWindow; }
    // Expires when the object is destroyed: lets holders that do not own the
    // object (a script variable bound to a window's image) see it is gone.
    std::weak_ptr<const void> LifeToken();
    TObjectHost* GetDrawingArea() const { return fDrawingArea; }
    template <class W>
    W* GetWindowAs() const { return dynamic_cast<W*>(fWindow); }
    template <class A>
    A* GetDrawingAreaAs() const { return dynamic_cast<A*>(fDrawingArea); }

    // The owner image is stored as the object it is; GetOwnerImage needs the
    // full TImage definition where it is called.
    void SetOwnerImage(TObject* image) { fOwnerImage = image; }
    TObject* GetOwnerImageObject() const { return fOwnerImage; }
    template <class I = TImage>
    I* GetOwnerImage() const { return static_cast<I*>(fOwnerImage); }

    TOwnerList* GetOwnerList() const { return fOwnerList; }
    TObjectInfo* GetInfo() const { return fInfo; }
    QRegion* GetRegion() const { return fRegion; }
    void SetRegion(QRegion* region); // takes ownership, deletes the former one
    void SetOwnedByList(bool owned) { fOwnedByList = owned; }
    void SetType(std::uint32_t kind) { fKind = kind; }
    float GetOwnZoom() const { return fZoom; }
    int GetHandleMode() const { return fHandleMode; }
    void SetHandleMode(int mode) { fHandleMode = mode; }
    const TDoubleRect& GetLimits() const { return fLimits; }
    void SetLimits(const TDoubleRect& limits) { fLimits = limits; }
    // The drawing rectangle of the drawing area, else the window, stored as
    // the limits; without either a wide default and the limits unchanged.
    TDoubleRect GetLimitRect();
    bool IsCompleted() const { return fCompleted; }
    void SetCompleted(bool completed) { fCompleted = completed; }
    void* GetUserData() const { return fUserData; }
    void SetUserData(void* data) { fUserData = data; }

    void SetMouseMoveCallback(MouseCallback f) { fMouseMoveCallback = f; }
    void SetContextMenuCallback(ContextMenuCallback f) { fContextMenuCallback = f; }
    void SetMouseDownCallback(MouseCallback f) { fMouseDownCallback = f; }
    void SetMouseUpCallback(MouseCallback f) { fMouseUpCallback = f; }
    void SetDoubleClickCallback(MouseCallback f) { fDoubleClickCallback = f; }
    void SetKeyCallback(KeyCallback f) { fKeyCallback = f; }

protected:
    QRect fRect;
    QRegion* fRegion = nullptr;
    TObjectHost* fWindow = nullptr;
    TObjectHost* fDrawingArea = nullptr;
    QWidget* fParentWidget = nullptr;
    TObject* fOwnerImage = nullptr;
    bool fSelected = false;
    TObjectInfo* fInfo = nullptr;
    float fZoom = 1.0f;
    std::uint32_t fKind = kKind;
    int fHandleMode = 0;
    bool fOwnedByList = true;
    bool fCompleted = false;
    TDoubleRect fLimits{0.0, 0.0, 1.0, 1.0};
    MouseCallback fMouseMoveCallback = nullptr;
    ContextMenuCallback fContextMenuCallback = nullptr;
    MouseCallback fMouseDownCallback = nullptr;
    MouseCallback fMouseUpCallback = nullptr;
    MouseCallback fDoubleClickCallback = nullptr;
    KeyCallback fKeyCallback = nullptr;
    void* fUserData = nullptr;

private:
    std::shared_ptr<const void> fLifeToken; // made on first request, never copied
    friend class TOwnerList;
    struct HostTag {};
    TObject(TObjectHost* host, HostTag);
    // The first place to delegate conversions to, or null.
    TObject* DelegateImage() const { return fOwnerImage != this ? fOwnerImage : nullptr; }
    TObjectHost* DelegateHost() const { return fDrawingArea ? fDrawingArea : fWindow; }
    QWidget* PaintWidget() const;

    TOwnerList* fOwnerList = nullptr;
};
