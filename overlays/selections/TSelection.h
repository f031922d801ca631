#pragma once
// The selected region of an image window: a rectangle ('tsel'), an oval
// ('osel') or a polygon ('psel'). The object rectangle (image pixels, not
// zoomed) is the truth; screen geometry (handles, frame) is rebuilt from it
// through the owner's conversions. The image commands read the bounding
// rectangle; the oval and polygon forms also answer which pixels lie inside.
//
// Drag modes: 0 none, 1 move, 2 top-left, 3 top, 4 top-right, 5 right,
// 6 bottom-right, 7 bottom, 8 bottom-left, 9 left. Constraint modes: 0 none,
// 1 square (Shift), 2 centred (Alt on ovals and polygons), 3 centred square
// (Shift+Alt), 4 power-of-two square (Alt on rectangles).
//
// On a surface whose cell is oblique (cell angle not 90 degrees) the region is
// the parallelogram over the rectangle whose bottom side is shifted right by
// d = height x tan(90 - angle): corners (L, T), (R - d, T), (R, B), (L + d, B);
// the rectangle is its bounding box.
#include <QPointF>
#include <QRectF>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "core/TObject.h"
#include "core/ValueTypes.h"

class TSelection : public TObject {
public:
    static constexpr std::uint32_t kRectKind = 'tsel';
    enum DragMode : int { kNoDrag = 0, kMove = 1, kTopLeft = 2, kTop = 3, kTopRight = 4, kRight = 5,
                          kBottomRight = 6, kBottom = 7, kBottomLeft = 8, kLeft = 9 };

    // A finished selection of the rectangle (image pixels).
    explicit TSelection(const TDoubleRect& objectRect);
    // Interactive creation at a screen point of the host: the bottom-right
    // corner follows the pointer until SetFinished.
    TSelection(QPointF startScreen, TObjectHost* host);

    const TDoubleRect& ObjectRect() const { return fObjectRect; }
    void SetObjectRect(const TDoubleRect& r) { fObjectRect = r; }
    // Rebuilds the region after the object rectangle was set from outside:
    // an oval is inscribed in it again, a polygon moves to its top-left.
    virtual void UpdateRegion() {}
    bool IsFinished() const { return fFinished; }
    bool IsChanged() const { return fChanged; }
    void SetChanged(bool on) { fChanged = on; }
    int Constraint() const { return fConstraint; }
    // The constraint of the next drags until a key chooses another (2: edges and
    // corners resize about the centre; 0: free).
    void SetConstraint(int mode) { fConstraint = mode; }
    bool IsDragging() const { return fDragging; }

    // The screen rectangle the selection may move in (the image on screen).
    void SetLimitRect(const TDoubleRect& screen) { SetLimits(screen); }
    // The limit of a selection on a drawing area: the owner's drawing rectangle
    // (no owner: unbounded).
    void SetLimitFromOwner();

    // The angle of the displayed cell, degrees; 90 (the default) is no skew.
    void SetCellAngle(float degrees);
    float CellAngle() const { return fCellAngle; }
    float Skew() const { return fSkew; }
    // The region's corners top-left, top-right, bottom-right, bottom-left:
    // the parallelogram on screen (shift rounded to whole pixels) and in
    // image pixels.
    std::array<QPointF, 4> ScreenCorners();
    std::array<QPointF, 4> ObjectCorners() const;

    // Whether the image pixel (x, y) belongs to the region; the test is made
    // at the pixel's centre, so a region cuts exactly the pixels it covers.
    bool ContainsPixel(int x, int y) const { return ContainsPoint(x + 0.5, y + 0.5); }
    // Whether the point (image coordinates, pixel i spanning [i, i + 1))
    // lies in the region.
    virtual bool ContainsPoint(double x, double y) const;

    // Screen geometry.
    TDoubleRect ScreenRect();
    // Object and screen coordinates through the owner (drawing area, else window).
    TDoubleRect RectToScreen(TDoubleRect r);
    TDoubleRect RectToObject(TDoubleRect r);
    QPointF PointToScreen(QPointF p);
    QPointF PointToObject(QPointF p);
    // Top-left, top-right, bottom-left, bottom-right, top, left, bottom, right.
    std::array<QRectF, 8> Handles();

    // Grab at a screen point: a handle, the 4-pixel band along the frame, or
    // (once selected) the inside; true when a drag mode was chosen.
    virtual bool StartDrag(QPointF screen);
    // One drag step towards the pointer with the keys held.
    void DragStep(QPointF screen, Qt::KeyboardModifiers modifiers);
    // The button was released.
    virtual void EndDrag();
    // Ends the creation drag; with square the shorter side wins.
    virtual void SetFinished(bool finished, bool square);
    // A polygon's next corner (screen point); nothing for other kinds.
    virtual void AddVertex(QPointF /*screen*/) {}
    // A new corner on the polygon's edge under the point, grabbed for dragging;
    // false (nothing changes) for other kinds or away from every edge.
    virtual bool InsertVertex(QPointF /*point*/, bool /*screen*/ = true) { return false; }
    // Whether the creation left no area (the owner then destroys it).
    virtual bool IsEmptyRegion() const;

    // The inside counts only once selected: a whole-image region set by a
    // command stays replaceable by drawing inside it with a selection tool.
    bool Contains(QPoint point) override { return StartDrag(QPointF(point)); }
    // Owners that hand on raw events: a press selects, moves run drag steps.
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    void MouseUp(QMouseEvent* event, int tool) override;
    // The callback when one is set, else the overlay menu handler.
    bool ContextMenu(QContextMenuEvent* event) override;
    // Image pixels, kept inside the limit; the information window then shows
    // where the selection is.
    void Offset(int dx, int dy) override;
    void Draw(QPainter* painter) override;
    void GetDescription(char* text) override;
    virtual QString Description() const;
    // The description in the information window.
    void ReportInfo() override;
    virtual void RefreshInfoWindow();

protected:
    virtual void DragMove(QPointF p);
    virtual void DragCorner(QPointF p, Qt::KeyboardModifiers modifiers);
    virtual void DragEdge(QPointF p, Qt::KeyboardModifiers modifiers);
    virtual void ShapeChanged() {}
    void SetScreenRect(TDoubleRect s); // object rectangle follows
    // Shifts a screen rectangle into the limit keeping its size.
    TDoubleRect KeptInLimit(TDoubleRect s) const;
    void DrawHandleSquares(QPainter* painter, const std::vector<QPointF>& points);

    // Whole screen pixels the bottom side is shifted by (0 without skew).
    double ScreenShift(const TDoubleRect& screen) const;

    TDoubleRect fObjectRect;
    QPointF fAnchor;
    float fCellAngle = 90.0f;
    float fSkew = 0.0f;
    int fConstraint = 0;
    bool fFinished = true;
    bool fChanged = false;
    bool fDragging = false;
    bool fMoved = false;
};

class TOvalSelection : public TSelection {
public:
    static constexpr std::uint32_t kOvalKind = 'osel';
    // The oval inscribed in the rectangle.
    explicit TOvalSelection(const TDoubleRect& objectRect);
    TOvalSelection(QPointF startScreen, TObjectHost* host);

    double SemiAxisA() const { return fA; }
    double SemiAxisB() const { return fB; }
    double Rotation() const { return fRotation; } // degrees
    QPointF Center() const { return fCenter; }
    bool IsCircle() const { return fA == fB; }
    // Rotation in degrees, reduced by whole turns above 360 in magnitude.
    void SetRotation(double degrees);
    // The outline: 181 points (the first again at the end), image pixels.
    std::vector<QPointF> Outline() const;

    bool ContainsPoint(double x, double y) const override;
    bool StartDrag(QPointF screen) override;
    void SetFinished(bool finished, bool square) override;
    void Offset(int dx, int dy) override;
    void Draw(QPainter* painter) override;
    void UpdateRegion() override { AxesFromRect(); }

protected:
    void DragMove(QPointF p) override;
    void DragCorner(QPointF p, Qt::KeyboardModifiers modifiers) override;
    void DragEdge(QPointF p, Qt::KeyboardModifiers modifiers) override;
    void AxesFromRect();
    void RectFromAxes();
    std::array<QPointF, 8> HandlePoints();

    double fA = 0.0, fB = 0.0, fRotation = 0.0;
    QPointF fCenter;
};

class TPolygonSelection : public TSelection {
public:
    static constexpr std::uint32_t kPolygonKind = 'psel';
    // A closed polygon (image pixels); its bounding rectangle follows.
    explicit TPolygonSelection(const std::vector<QPointF>& vertices);
    // An open polygon started at a screen point; corners follow by AddVertex.
    TPolygonSelection(QPointF startScreen, TObjectHost* host);
    const std::vector<QPointF>& Vertices() const { return fVertices; }
    int GrabbedVertex() const { return fGrabbed; }
    // While an open polygon is dragged, a segment from its last corner to
    // the pointer (screen point) shows where the next corner would go.
    void SetRubberBand(QPointF screen);
    void ClearRubberBand() { fHasRubberBand = false; }

    bool ContainsPoint(double x, double y) const override;
    // Closes the polygon when the point is within sqrt(30) screen pixels of
    // the first corner; otherwise appends it.
    void AddVertex(QPointF screen) override;
    // On the first edge whose line passes within 4 screen pixels of the point
    // (inside the edge's box grown by 4): the corner goes in after the edge's
    // first vertex and is the one a following drag moves.
    bool InsertVertex(QPointF point, bool screen = true) override;
    // The index of the first edge near a screen point, or -1.
    int EdgeNear(QPointF screen);
    bool StartDrag(QPointF screen) override;
    void SetFinished(bool finished, bool square) override;
    bool IsEmptyRegion() const override;
    void Offset(int dx, int dy) override;
    void Draw(QPainter* painter) override;
    void UpdateRegion() override;

protected:
    void DragMove(QPointF p) override;
    void DragCorner(QPointF p, Qt::KeyboardModifiers modifiers) override;
    void DragEdge(QPointF, Qt::KeyboardModifiers) override {}
    void BoundsFromVertices();

    std::vector<QPointF> fVertices;
    int fGrabbed = -1;
    QPointF fRubberBand; // screen
    bool fHasRubberBand = false;
};
