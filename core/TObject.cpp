/*
 * Gives drawable objects their default behaviour: rectangle geometry, optional event callbacks,
 * ownership of an info record and a region, and coordinate conversion. Conversions and the zoom
 * query walk the same chain of owner image, drawing area and window, and the first one present
 * answers. Painting requests take a shorter path without the image, ending at the parent widget.
 * Many drawing, rotation and editing hooks are empty here and do something only where a derived
 * class overrides them.
 */
#include "core/TObject.h"
#include "core/RectConversions.h"
#include "core/Rounding.h"
#include "core/TObjectInfo.h"
#include "core/TOwnerList.h"
#include <QPainter>
#include <QRegion>
#include "core/WidgetSeams.h"
#include <cstring>

TObject::TObject() = default;

TObject::TObject(QWidget* parent) : fParentWidget(parent) {}

// The host's kind decides which of the two slots it fills; the other stays null. A null host
// leaves the object without any place, so its own zoom applies.
TObject::TObject(TObjectHost* host, HostTag)
{
    if (!host)
        return;
    if (host->HostKind() == TObjectHost::Kind::DrawingArea)
        fDrawingArea = host;
    else
        fWindow = host;
    fParentWidget = host->HostWidget();
}

TObject::TObject(const TObject& other) : fRect(other.fRect), fZoom(other.fZoom), fKind(other.fKind) {}

// Unlike the copy constructor this leaves fZoom alone, since the target stays in its present
// window or drawing area. Selection, callbacks and user data are reset rather than copied.
TObject& TObject::operator=(const TObject& other)
{
    // Without this check, assigning an object to itself would delete its own info and region and
    // clear its callbacks.
    if (this == &other)
        return *this;
    fRect = other.fRect;
    fKind = other.fKind;
    fSelected = false;
    // The records were this object's own; the source keeps its own.
    delete fInfo;
    fInfo = nullptr;
    delete fRegion;
    fRegion = nullptr;
    fMouseMoveCallback = nullptr;
    fContextMenuCallback = nullptr;
    fMouseDownCallback = nullptr;
    fMouseUpCallback = nullptr;
    fDoubleClickCallback = nullptr;
    fKeyCallback = nullptr;
    fUserData = nullptr;
    return *this;
}

// The object holds the only shared reference and gives out weak ones, so they expire when its
// members are destroyed. That happens after the destructor body, so a token is still valid while
// the body runs.
std::weak_ptr<const void> TObject::LifeToken()
{
    if (!fLifeToken)
        fLifeToken = std::make_shared<const char>(0);
    return fLifeToken;
}

TObject::~TObject()
{
    // The list must hear of the destruction while the pointer still identifies a live object;
    // fOwnerList is null when the object is on no list.
    if (fOwnerList)
        fOwnerList->Forget(this);
    delete fInfo;
    delete fRegion;
}

// May return null when the object has neither host nor parent widget.
QWidget* TObject::PaintWidget() const
{
    if (fDrawingArea)
        return fDrawingArea->HostWidget();
    if (fWindow)
        return fWindow->HostWidget();
    return fParentWidget;
}

void TObject::Redraw()
{
    RedrawInWidget(PaintWidget(), this);
}

void TObject::DrawInRect(QPainter*, QRect*) {}
void TObject::ReservedDrawHook() {}
void TObject::DrawGL(QWidget*) {}
void TObject::Draw(QPainter*) {}

void TObject::SetCenter(int x, int y) { fRect.moveCenter(QPoint(x, y)); }

// The arguments come vertical first, while QPoint wants x first, hence the swap.
void TObject::MoveTo(int top, int left) { fRect.moveTopLeft(QPoint(left, top)); }

void TObject::Offset(int dx, int dy) { fRect.translate(dx, dy); }

void TObject::SetSize(int width, int height)
{
    // Halves are integer divisions. With left 10 and width 10 the middle is 15; a new width of 4
    // gives coordinates 13 and 17.
    const int left = fRect.left() + fRect.width() / 2 - width / 2;
    const int top = fRect.top() + fRect.height() / 2 - height / 2;
    fRect.setCoords(left, top, left + width, top + height);
}

void TObject::FitToWidget() {}
void TObject::RotateByAngleAboutAxis(float, int) {}
void TObject::RotateAboutVector(const FPoint3D&, float) {}
void TObject::RotateAboutAxis(int, float) {}
void TObject::RotateByMouse(int, int, bool) {}
void TObject::ReservedTransformHook() {}

bool TObject::Contains(QPoint point) { return fRect.contains(point); }

void TObject::SetRect(int left, int top, int right, int bottom) { fRect.setCoords(left, top, right, bottom); }
void TObject::SetRect(const QRect& rect) { fRect = rect; }
// Right and bottom become the last column and row inside the rectangle, so 0 to 10 spans 11
// columns. Intersects reads the same type with exclusive edges.
void TObject::SetRect(const TIntRect& rect) { fRect.setCoords(rect.left, rect.top, rect.right, rect.bottom); }

bool TObject::MouseDown(QMouseEvent* event, int tool)
{
    // With no callback set the event is reported as not handled, which is also how the other bool
    // handlers below answer.
    return fMouseDownCallback ? fMouseDownCallback(this, event, tool) : false;
}

bool TObject::MouseDoubleClick(QMouseEvent* event, int tool)
{
    return fDoubleClickCallback ? fDoubleClickCallback(this, event, tool) : false;
}

bool TObject::MouseMove(QMouseEvent* event, int tool)
{
    return fMouseMoveCallback ? fMouseMoveCallback(this, event, tool) : false;
}

void TObject::MouseUp(QMouseEvent* event, int tool)
{
    if (fMouseUpCallback)
        fMouseUpCallback(this, event, tool);
}

bool TObject::ContextMenu(QContextMenuEvent* event)
{
    return fContextMenuCallback ? fContextMenuCallback(this, event) : false;
}

bool TObject::KeyDown(QKeyEvent* event) { return fKeyCallback ? fKeyCallback(this, event) : false; }
// Shares one callback with KeyDown, so the callback has to look at the event's type to tell press
// from release.
bool TObject::KeyUp(QKeyEvent* event) { return fKeyCallback ? fKeyCallback(this, event) : false; }

void TObject::MouseWheel(QWheelEvent*) {}
void TObject::ReservedEventHook() {}
void TObject::Display(TObjectHost*, const TIntRect*) {}
void TObject::DisplayInObjectWindow() {}

void TObject::Invalidate()
{
    UpdateWidget(PaintWidget());
}

TObjectInfo* TObject::CreateInfo(const char* name)
{
    SetInfo(new TObjectInfo(name));
    return fInfo;
}

// Takes ownership. Passing the record already held keeps it and only sets its owner again; passing
// null deletes the current one and leaves none.
void TObject::SetInfo(TObjectInfo* info)
{
    // The object owns its record: a replaced one would otherwise be lost.
    if (fInfo && fInfo != info)
        delete fInfo;
    fInfo = info;
    if (fInfo)
        fInfo->SetOwner(this);
}

void TObject::ReportInfo()
{
    if (fInfo)
        fInfo->PrintToLog();
}

void TObject::SetSelected(bool selected) { fSelected = selected; }
void TObject::SetZoom(float zoom) { fZoom = zoom; }
void TObject::Zoom(float factor) { fZoom = factor * fZoom; }

// SetZoom and Zoom change only fZoom, so their effect does not show here while an image, drawing
// area or window is set.
float TObject::GetZoom()
{
    if (TObject* image = DelegateImage())
        return image->GetZoom();
    if (fDrawingArea)
        return float(fDrawingArea->HostZoom());
    if (fWindow)
        return float(fWindow->HostZoom());
    return fZoom;
}

bool TObject::IsOwnedByList() { return fOwnedByList; }

bool TObject::Intersects(const TIntRect& rect)
{
    // Width is right minus left, which makes the right edge exclusive: 0 to 10 covers columns 0 to
    // 9, and an object starting at 10 does not intersect.
    return fRect.intersects(QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top));
}

bool TObject::HitTestHandle(QPoint*) { return false; }
bool TObject::IsSelected() { return fSelected; }
QRect& TObject::GetRect() { return fRect; }
std::uint32_t TObject::GetType() { return fKind; }
bool TObject::IsDataObject() { return false; }
void TObject::OpenOptionsWindow(QMouseEvent*) {}
void TObject::Edit() {}

// Each form goes to the owner image, else the drawing area, else the window;
// rectangles and points stay as they are without any of them.
#define QUOREL_FORWARD(Op, Arg)                  \
    void TObject::Op(Arg a)                      \
    {                                            \
        if (TObject* image = DelegateImage())    \
            image->Op(a);                        \
        else if (TObjectHost* host = DelegateHost()) \
            host->Op(a);                         \
    }

// The image's conversion is virtual and delegates in turn, so a chain of owner images is followed
// upwards. DelegateImage skips an object that is its own owner image, which would otherwise call
// itself without end.
QUOREL_FORWARD(ScreenToObject, TDoubleRect&)
QUOREL_FORWARD(ScreenToObject, FWholePoint&)
QUOREL_FORWARD(ScreenToObject, QPointF&)
QUOREL_FORWARD(ScreenToObject, QRectF&)
QUOREL_FORWARD(ScreenToObject, QRect&)
QUOREL_FORWARD(ScreenToObject, TIntRect&)
QUOREL_FORWARD(ScreenToObject, FPoint&)
QUOREL_FORWARD(ScreenToObject, QPoint&)
QUOREL_FORWARD(ObjectToScreen, TDoubleRect&)
QUOREL_FORWARD(ObjectToScreen, FWholePoint&)
QUOREL_FORWARD(ObjectToScreen, QPointF&)
QUOREL_FORWARD(ObjectToScreen, QRectF&)
QUOREL_FORWARD(ObjectToScreen, QRect&)
QUOREL_FORWARD(ObjectToScreen, TIntRect&)
QUOREL_FORWARD(ObjectToScreen, FPoint&)
QUOREL_FORWARD(ObjectToScreen, QPoint&)
#undef QUOREL_FORWARD

FPoint3D TObject::ObjectToScreen(const FPoint3D& p)
{
    // This form returns its result instead of changing the argument, so it is written out apart
    // from the macro.
    if (TObject* image = DelegateImage())
        return image->ObjectToScreen(p);
    if (TObjectHost* host = DelegateHost())
        return host->ObjectToScreen(p);
    return p;
}

// The single-coordinate forms fall back on the object's own zoom; the int
// forms divide or multiply in single precision before rounding.
#define QUOREL_FORWARD_1(Op, T, fallback)        \
    T TObject::Op(T v)                           \
    {                                            \
        if (TObject* image = DelegateImage())    \
            return image->Op(v);                 \
        if (TObjectHost* host = DelegateHost())  \
            return host->Op(v);                  \
        return fallback;                         \
    }

// With zoom 4, screen 7 gives 1.75 and rounds to 2, which maps back to 8: the int forms do not
// survive a round trip. The double forms keep the fraction. The dividing forms need a nonzero
// zoom.
QUOREL_FORWARD_1(ScreenToObjectX, int, RoundFloatToInt(float(v) / fZoom))
QUOREL_FORWARD_1(ScreenToObjectY, int, RoundFloatToInt(float(v) / fZoom))
QUOREL_FORWARD_1(ObjectToScreenX, int, RoundFloatToInt(float(v) * fZoom))
QUOREL_FORWARD_1(ObjectToScreenY, int, RoundFloatToInt(float(v) * fZoom))
QUOREL_FORWARD_1(ScreenToObjectX, double, v / fZoom)
QUOREL_FORWARD_1(ScreenToObjectY, double, v / fZoom)
QUOREL_FORWARD_1(ObjectToScreenX, double, v * fZoom)
QUOREL_FORWARD_1(ObjectToScreenY, double, v * fZoom)
#undef QUOREL_FORWARD_1

void TObject::SetWindow(TObjectHost* window) { fWindow = window; }
// A drawing area takes precedence over the window for painting, zoom and conversions; setting null
// hands these back to the window.
void TObject::SetDrawingArea(TObjectHost* area) { fDrawingArea = area; }

void TObject::GetDescription(char* text)
{
    if (!text)
        return;
    if (fInfo) {
        // strncpy pads short names with zeros up to the limit, so the buffer must have the full
        // size even for a short name. It adds no terminator when the name fills the limit, hence
        // the explicit one.
        std::strncpy(text, fInfo->GetName(), TObjectInfo::kNameSize - 1);
        text[TObjectInfo::kNameSize - 1] = '\0';
    } else {
        text[0] = '\0';
    }
}

// The caller receives a new object made by the copy constructor, without info, region, callbacks
// or places. A derived class must override this, or only its TObject part is copied.
TObject* TObject::Clone() { return new TObject(*this); }

void TObject::SetRegion(QRegion* region)
{
    // Setting the region already held must not delete it, as the pointer is stored again below.
    if (fRegion != region)
        delete fRegion;
    fRegion = region;
}

TDoubleRect TObject::GetLimitRect()
{
    // Asks the drawing area or window directly; an owner image is not consulted here, unlike in
    // the conversions.
    TObjectHost* host = DelegateHost();
    if (!host)
        return TDoubleRect{-32767.0, -32767.0, 32767.0, 32767.0};
    fLimits = QRectToDoubleRect(host->GetDrawingRect());
    return fLimits;
}
