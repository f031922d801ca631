#pragma once
// The embeddable view of a refinement crystal for dialogs: paints it, passes
// clicks to it by the current tool (zoom, ruler, question, angle), turns and
// pans it by dragging and zooms it by the wheel when the dialog allows.
// Marking atoms for a refinement (tools 6 and 15) needs a refinement engine,
// which none of the embedding dialogs has yet: those tools say so and leave
// the crystal alone.
#include "core/ui/TDrawingArea.h"

class CCrystal;

class CCrystalWidget : public TDrawingArea {
    Q_OBJECT
public:
    explicit CCrystalWidget(QWidget* parent = nullptr);
    ~CCrystalWidget() override;

    // Not owned; null shows nothing.
    void SetCrystal(CCrystal* crystal);
    CCrystal* Crystal() const { return fCrystal; }
    void SetViewDirection(double u, double v, double w, double t = 0);
    // Screen bounds of the projected first cell, its corners in order whatever
    // way the view turned them.
    TIntRect CellRect() const;
    // An area selection over the projected cell (with a repaint; the Init form
    // without, while a dialog is being built). Nothing without a crystal.
    void SelectWholeCell();
    void InitCellSelection();

    static constexpr const char* kNoRefinementText =
        "Atoms are marked for a refinement only in the structure refinement";

public slots:
    void selectPointerTool();
    void selectHandTool();
    void selectRotateTool();
    void selectZoomTool();
    void selectMeasureTool();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CCrystal* fCrystal = nullptr;
    QPoint fPressPoint;
};
