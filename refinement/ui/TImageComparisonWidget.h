#pragma once
// The experimental image of the refinement's atom dialog with its comparison
// area: a thick frame, yellow while it is what the dialog adopted, blue while
// it is selected, dragged, or changed by the mouse and not yet adopted. A
// press on the frame (within 4 pixels) selects it; once selected, a press
// inside moves it and its eight handles move a corner or an edge (the fixed
// side stays, so dragging through it turns the rectangle round). The area
// stays inside the image. Releasing the mouse on it tells the dialog. The
// arrow keys move a selected area.
#include <functional>

#include "core/ValueTypes.h"
#include "imagewindow/TImageWidget.h"

class TImageComparisonWidget : public TImageWidget {
public:
    explicit TImageComparisonWidget(QWidget* parent = nullptr);

    // Creates or moves the area to the pixel rectangle, clamped to the image
    // (changed in place); it is drawn in its normal colour, not selected.
    void SetComparisonRect(TIntRect& rect);
    bool HasComparisonArea() const { return fHasArea; }
    // The area in image pixels.
    TDoubleRect ComparisonRect() const { return fArea; }
    // Adopted by the dialog: the normal colour again, not selected.
    void AdoptArea();
    bool IsHighlighted() const { return fHighlight; }
    bool IsSelected() const { return fSelected; }
    // Called when the mouse is released on the area.
    std::function<void()> fOnAreaReleased;

    // The frame's handle under a view point: 0 none, 1 inside (move), 2 top-left,
    // 3 top, 4 top-right, 5 right, 6 bottom-right, 7 bottom, 8 bottom-left, 9 left.
    int HitTest(QPointF screen) const;
    QRectF ScreenArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent*) override {}
    // The arrow keys nudge a selected area by a view pixel (at least one image pixel).
    void keyPressEvent(QKeyEvent* event) override;

private:
    int ImageWidth() const;
    int ImageHeight() const;

    TDoubleRect fArea{};
    bool fHasArea = false;
    bool fSelected = false;
    bool fHighlight = false;
    int fDragMode = 0;
    QPointF fAnchor;  // image pixels: the fixed corner (or the last point of a move)
};
