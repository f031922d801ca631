#pragma once
// The embeddable view of a refinement crystal for dialogs: paints it, passes
// clicks to it by the current tool (zoom, ruler, question, angle), turns and
// pans it by dragging and zooms it by the wheel when the dialog allows.
// It holds at most one region marker over the crystal: an area (tool 2), a
// line (tool 25) or a point (tool 3). When the user lets go of the mouse, also
// after turning or panning the view, the marker is confined to the projected
// first cell and announced to the listeners:
// 'SRct' (and 'RfAc') with the area, 'SLin' with the line, 'SPnt' with the
// point. Markers live in screen pixels; the Model forms below give them in
// the crystal's own frame (angstroms, x right, y up) for the dialogs.
// Marking atoms for a refinement (tools 6 add, 15 exclude) needs a crystal
// with a refinement engine; without one those tools say so and leave the
// crystal alone.
#include "core/ui/TDrawingArea.h"
#include "crystal/model/ProjectedCell.h"

#include <functional>

class CCrystal;
class TLine;
class TSelection;
class TSelectionPoint;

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
    // A line from (0, 0.5, 0) to (1, 0.5, 0) and a point at (0.5, 0.5, 0) of the cell.
    void SetLineAcrossCell();
    void SetPointAtCellCentre();
    // The angle the area selection is skewed by: 180 - gamma (degrees).
    double SelectionAngle() const;
    TProjectedCell ProjectedCell() const;

    TSelection* AreaSelection() const;
    TLine* Line() const { return fLine; }
    TSelectionPoint* PointMarker() const { return fPointMarker; }
    // The markers in the crystal's frame; false when the marker or the crystal is missing.
    // The area as its top-left and bottom-right corners (top, left, bottom, right).
    bool AreaInModel(TDoubleRect& area) const;
    bool LineInModel(FPoint& start, FPoint& end) const;
    bool PointInModel(FPoint& point) const;
    FPoint ScreenToModelPoint(QPointF screen) const;

    static constexpr TCommandCode kAreaMessage = 'SRct';
    static constexpr TCommandCode kLineMessage = 'SLin';
    static constexpr TCommandCode kPointMessage = 'SPnt';
    static constexpr TCommandCode kRefinementAreaMessage = 'RfAc';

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
    // Runs a change of the view (size, zoom, pan) with the markers kept on the
    // same places of the crystal.
    void KeepMarkersOnModel(const std::function<void()>& change);
    void DeleteMarkers();
    void ReleaseArea(TSelection* area);
    void ReleaseLine();
    void ReleasePoint();
    void PlaceSelectionPoint(TSelectionPoint* marker, QPoint at);
    TObject* FirstMarker() const;

    TLine* fLine = nullptr;                // owned
    TSelectionPoint* fPointMarker = nullptr; // owned
    CCrystal* fCrystal = nullptr;
    QPoint fPressPoint;
    TIntRect fCellRect;
};
