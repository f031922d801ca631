#pragma once
// Base of the drawing widgets that windows and dialogs embed (image view,
// plots, crystal drawings). It owns a display-object list and one current
// selection, maps screen <-> object coordinates by one zoom and an origin
// (the TObjectHost defaults), interprets the mouse and keys by the current
// tool of the palette, and tells its listeners what happened through its
// commander ('CSel' a rectangle selection finished or discarded, 'pMsg' text).
//
// The tool palette and the selection shapes live in layers above this one;
// they are reached through TDrawingAreaHooks, installed at start. Without
// hooks the tool is the pointer and the selection tools make nothing.
// Interface thread only.
#include "core/TCommander.h"
#include "core/TObjectHost.h"
#include <QPoint>
#include <QWidget>
#include <cstdint>

class QGestureEvent;
class QPinchGesture;
class TDisplayObjectList;
class TObject;

struct TDrawingAreaHooks {
    int (*currentTool)() = nullptr;
    void (*setCurrentTool)(int tool) = nullptr;
    // tool 2 rectangle, 11 oval, 4 polygon, started at a screen point.
    TObject* (*newSelection)(int tool, QPointF at, TObjectHost* area) = nullptr;
    // A finished rectangle selection over an object rectangle.
    TObject* (*selectionFromRect)(const TDoubleRect& objectRect, TObjectHost* area) = nullptr;
    // Moves an existing selection onto an object rectangle.
    void (*setSelectionRect)(TObject* selection, const TDoubleRect& objectRect) = nullptr;
    bool (*isFinished)(TObject* selection) = nullptr;
    // Ends the creation drag; square keeps the shorter side.
    void (*finish)(TObject* selection, bool square) = nullptr;
    // A polygon's next corner (screen point).
    void (*addVertex)(TObject* selection, QPointF at) = nullptr;
    // Whether the creation left no area.
    bool (*isEmpty)(TObject* selection) = nullptr;
    bool (*isPolygon)(TObject* selection) = nullptr;
    // The object rectangle a selection covers (image pixels); false for an
    // object that is no selection.
    bool (*selectionRect)(const TObject* selection, TDoubleRect* objectRect) = nullptr;
};

void SetDrawingAreaHooks(const TDrawingAreaHooks& hooks);
const TDrawingAreaHooks& DrawingAreaHooks();
int DrawingAreaTool(); // 0 without hooks
void SetDrawingAreaTool(int tool);

// What embedding windows may switch off (or on) after construction.
struct TDrawingSwitches {
    bool mask = false;        // the mask tools act (image view)
    bool toolPress = true;    // presses start tool actions (image view)
    bool key = true;          // keys act (image view)
    bool mouse = true;        // the mouse acts (image view)
    bool doubleClick = true;  // double clicks act (image view)
    bool zoom = false;        // wheel, pinch and zoom tool zoom
};

class TDrawingArea : public QWidget, public TCommander, public TObjectHost {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'area';
    static constexpr TCommandCode kSelectionMessage = 'CSel';
    static constexpr TCommandCode kTextMessage = 'pMsg';
    // Only an overflow guard, far beyond any fit: beyond these the mapping
    // divides by almost nothing and pixel rectangles overflow int.
    static constexpr double kMinZoom = 1.0 / 4096.0;
    static constexpr double kMaxZoom = 4096.0;
    static double ClampZoom(double zoom);

    explicit TDrawingArea(QWidget* parent = nullptr);
    ~TDrawingArea() override;

    std::uint32_t KindCode() const { return fKindCode; }
    double Zoom() const { return fZoom; }
    QPointF Origin() const { return QPointF(fOriginX, fOriginY); }
    void SetZoomAndOrigin(double zoom, double x, double y);
    TDrawingSwitches& Switches() { return fSwitches; }
    const TDrawingSwitches& Switches() const { return fSwitches; }
    TDisplayObjectList* DisplayObjects() const { return fDisplayList; }
    TObject* Selection() const { return fSelection; }
    // Takes ownership; the former selection is deleted.
    void SetSelection(TObject* selection);
    TObject* CurrentObject() const { return fCurrentObject; }
    bool ShiftDown() const { return fShiftDown; }
    bool AltDown() const { return fAltDown; }
    bool ControlDown() const { return fControlDown; }
    bool MouseIsDown() const { return fMouseDown; }

    // TObjectHost
    Kind HostKind() const override { return Kind::DrawingArea; }
    QWidget* HostWidget() override { return this; }
    double HostZoom() const override { return fZoom; }
    QPointF HostOrigin() const override { return QPointF(fOriginX, fOriginY); }
    QRect GetDrawingRect() override { return rect(); }
    // At the head (newest); it becomes the current object.
    void AddDisplayObject(TObject* object) override;

    virtual TObject* GetLineTrace();
    virtual void GetDrawingSize(float* width, float* height);
    virtual void ResetView();
    // The pointer tool's press, for subclasses.
    virtual void PointerPress(QMouseEvent*) {}
    // Clamps the object rectangle to the area, then moves the selection onto
    // it (or makes one); the selection, null without hooks.
    virtual TObject* SetSelectionRect(TIntRect& rect);
    virtual bool GestureEvent(QGestureEvent* event);
    virtual Qt::GestureState HandlePinchGesture(QPinchGesture* gesture);

    void RemoveDisplayObject(TObject* object) override;
    void DeleteSelectedObjects();
    void DeselectAll();
    void DrawObjects(QPainter* painter);
    bool HasSelectedObject() const;
    // The offsets are 16-bit signed.
    void MoveSelectedObjects(int dx, int dy);
    void SelectObjectsInRect(const TIntRect& rect);
    void NotifyListeners(TCommandCode code, const void* data);
    void PostTextMessage(const char* text);

public slots:
    // Empties the display list without repainting.
    void removeAnnotations();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent*) override {}

    void SetKindCode(std::uint32_t kind) { fKindCode = kind; }
    void SetModifierFlags(Qt::KeyboardModifiers modifiers);
    TDisplayObjectList* EnsureDisplayList();
    // Whether a press lies on the area; the right and bottom edges count.
    bool InsideArea(QPoint p) const;
    // Deselect or (re)select the selection for a pointer press at p.
    void PointerTouchesSelection(QPoint p);
    // The newest display object of a kind, or null.
    TObject* NewestOfKind(std::uint32_t kind) const;

    std::uint32_t fKindCode = kKind;
    double fZoom = 1.0;
    double fOriginX = 0.0, fOriginY = 0.0;
    bool fMouseDown = false;
    bool fDoubleClicked = false;
    bool fAltCloned = false; // an Alt-drag copies once per press
    QPoint fLastPoint, fCurrentPoint;
    bool fShiftDown = false, fAltDown = false, fControlDown = false;
    TDrawingSwitches fSwitches;
    TObject* fSelection = nullptr;     // owned
    TObject* fCurrentObject = nullptr; // not owned
    TObject* fObjectUnderPress = nullptr;
    TDisplayObjectList* fDisplayList = nullptr; // owned
};
