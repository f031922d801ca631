#pragma once
// Annotations laid over an image (kind 'anot'): rectangles, ovals, circles,
// lines, arrows, double arrows and text. Geometry is kept in image pixels so
// an annotation stays on its feature when the view zooms; it is moved and
// resized with the pointer, moved with the arrow keys and recoloured, and
// stays inside its owner's drawing rectangle. Made by the Annotations
// menu through the window's annotation factory (window coordinates).
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/TObject.h"

class TAnnotation : public TObject {
public:
    static constexpr std::uint32_t kAnnotationKind = 'anot';
    enum Shape : int { kRect, kOval, kCircle, kLine, kArrow, kDoubleArrow, kText };

    // A shape over the image points a and b (corners, or the ends of a line;
    // text is anchored at a).
    TAnnotation(Shape shape, QPointF a, QPointF b);
    ~TAnnotation() override;
    // The class of the shape: the straight kinds are TAnnotationLine and its
    // arrows (TAnnotationLine.h), which draw and drag themselves; the others
    // TAnnotation.
    static TAnnotation* Make(Shape shape, QPointF a, QPointF b);
    // The factory's form: a shape over a rectangle in the coordinates of the
    // window it is about to join; converted when it joins.
    static TAnnotation* FromWindowRect(Shape shape, const QRectF& screen);
    // The shape of a menu command code ('anbx', 'anov', 'ancr', 'anln',
    // 'arw1', 'arw2', 'anTX'); false for other codes.
    static bool ShapeOfCode(std::uint32_t code, Shape* shape);

    Shape GetShape() const { return fShape; }
    QPointF PointA() const { return fA; }
    QPointF PointB() const { return fB; }
    QColor Color() const { return fColor; }
    virtual void SetColor(const QColor& c) { fColor = c.isValid() ? c : QColor(Qt::green); }
    float LineWidth() const { return fLineWidth; }
    void SetLineWidth(float w) { fLineWidth = w > 0.0f ? w : 1.0f; }
    const QString& Text() const { return fText; }
    void SetText(const QString& text) { fText = text; }
    int TextSize() const { return fTextSize; }
    // Point size at zoom 1; kept at 1 or more.
    void SetTextSize(int size) { fTextSize = size < 1 ? 1 : size; }
    // The point size drawn at a zoom: never below 1.
    int DrawnTextSize(double zoom) const;

    // Closed shapes (box, oval, circle) filled with their colour.
    bool IsFilled() const { return fFilled; }
    void SetFilled(bool filled) { fFilled = filled; }
    const QString& FontFamily() const { return fFontFamily; }
    // A family chosen here stays; otherwise a text takes the family of the
    // font it is painted with.
    void SetFontFamily(const QString& family)
    {
        fFontFamily = family.isEmpty() ? QStringLiteral("Times") : family.left(255);
        fFontChosen = true;
    }
    // The two defining points in image pixels.
    void SetPoints(QPointF a, QPointF b)
    {
        fA = a;
        fB = b;
    }

    // The screen box the text occupies (text annotations): its bounding
    // rectangle in its font at the drawn size, from the start of its base line.
    QRectF ScreenTextBox();
    // A text's bounding rectangle in a font, relative to the start of its
    // base line; empty without a running interface (fonts need one).
    static QRectF TextBounds(const QFont& font, const QString& text);
    // Called once from the destructor (an edit field closes).
    void SetDestroyedHandler(std::function<void()> handler) { fDestroyed = std::move(handler); }
    // Called when a text annotation made in window coordinates joins its
    // window, so the interface can put an edit field over it.
    using TTextJoinedHandler = void (*)(TAnnotation* text, TObjectHost* window);
    static void SetTextJoinedHandler(TTextJoinedHandler handler);

    // A press at a screen point: whether it takes the annotation and what a
    // drag that follows does (the drag mode): 1 moves it; a box's corner
    // handles 2 (top-left), 4 (top-right), 8 (bottom-left), 6 (bottom-right)
    // and an oval's or circle's edge handles 3 (top), 9 (left), 7 (bottom),
    // 5 (right) resize it from the opposite corner or edge. An unselected box
    // is hit only near its outline, a circle or oval near its ring; once
    // selected they are hit anywhere inside. The owner's drawing rectangle
    // becomes the limit of the drag.
    virtual bool HitTest(QPointF screen);
    bool Contains(QPoint p) override { return HitTest(QPointF(p)); }
    // A handle under the point sets its drag mode and anchor.
    bool HitTestHandle(QPoint* point) override;
    // One drag step to the pointer. Moves keep the shape inside the limit
    // rectangle with its size; a box corner follows the pointer (within the
    // limit), a circle stays round and keeps its opposite edge, an oval edge
    // follows the pointer, with Ctrl or Alt both opposite edges move.
    virtual void DragTo(QPointF screen, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The callback when one is set, else the overlay menu handler.
    bool ContextMenu(QContextMenuEvent* event) override;
    // Image pixels; the shape stops at the border of its owner's drawing
    // rectangle with its size kept.
    void Offset(int dx, int dy) override;
    void Draw(QPainter* painter) override;
    // Both store the owner's drawing rectangle as the limit of drags (no
    // owner: no practical limit).
    void SetWindow(TObjectHost* window) override;
    void SetDrawingArea(TObjectHost* area) override;
    // A copy of the same class, unselected, without owner or description,
    // numbered ten times this one's number (its user data, by which scripts
    // find it).
    TObject* Clone() override;
    // The number a copy of an annotation numbered `id` gets: ten times it,
    // kept within 32 bits.
    static void* CopiedId(void* id);

    // The four handle squares on screen, in hit-test order (a box's corners
    // top-left, top-right, bottom-left, bottom-right; a circle's or oval's
    // edges top, left, bottom, right); none for text, lines and shapes of
    // no width or height.
    std::vector<TIntRect> Handles();

protected:
    // Gives a copy this annotation's look, text and number (Clone).
    void CopyInto(TAnnotation* copy) const;
    // The screen size of one image pixel (1 without an owner).
    double Zoom();
    QPointF ToScreen(QPointF p);
    QPointF ToObject(QPointF p);
    // A handle under the point: its drag mode, and the anchor the drag keeps.
    virtual bool HitHandle(QPointF p);
    // The colour of outlines: inverted while selected.
    QColor DrawingColor() const;
    // The limit of drags; an empty one (an owner not laid out yet) limits nothing.
    TDoubleRect DragLimits() const;
    static bool Inside(const TDoubleRect& limit, QPointF p);
    QPointF Anchor() const { return fAnchor; }
    void SetAnchor(QPointF p) { fAnchor = p; }
    // Whether a selected shape shows its handles (a labelled box does not).
    bool fShowHandles = true;

private:
    // The shape's rectangle on screen (normalised) and its setter.
    QRectF ScreenBox();
    void SetScreenBox(const QRectF& box);
    // The middles of the handles, in the order of Handles().
    std::vector<QPointF> HandlePoints();
    bool HitShape(QPointF p);
    void ResizeCorner(QPointF p);
    void ResizeCircle(QPointF p);
    void ResizeOvalEdge(QPointF p, Qt::KeyboardModifiers modifiers);
    // Moves a text by a screen step, its box kept inside the limit rectangle
    // with its size and the base line's place in it.
    void MoveText(QPointF step);

    Shape fShape;
    QPointF fA, fB;
    QColor fColor = Qt::green;
    float fLineWidth = 2.0f;
    QString fText = QStringLiteral("Text");
    int fTextSize = 12;
    bool fFilled = false;
    QString fFontFamily = QStringLiteral("Times");
    bool fFontChosen = false;
    QPointF fAnchor;
    bool fPendingScreen = false; // fA, fB are still window coordinates
    std::function<void()> fDestroyed;
};
