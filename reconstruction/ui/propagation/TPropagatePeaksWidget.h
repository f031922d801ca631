#pragma once
// The trajectory plot of the propagation windows: each peak's values through
// focus in the complex plane (real part across, imaginary part up) with the
// fitted circles and centres, the circle through the centres, the largest
// steps, the common point, the start estimate and the lines to the points
// opposite the common point, drawn with the plot primitives (their frame,
// axes, tick labels, styled curves and circles). Both axes keep equal units
// per pixel from the view's lower-left corner. A pointer click within 5
// pixels of a sample picks that peak's trajectory, elsewhere none (peakPicked
// with the row or -1); with
// click-to-set armed the click gives a point instead (pointClicked). Drag
// pans, except in bands along the plot's edges, where it stretches that
// axis (the hand tool does the same everywhere); the zoom tool zooms to a
// dragged rectangle or, on a click, about the point (1.1, with Shift 2, with
// Alt 1/1.1, with both 0.5); the wheel zooms about the cursor, a double
// click shows all data. A pan starts only well inside the plot (16 pixels
// from its edges). Moving over the plot with no button held reports the
// point (mouseOver); the context menu opens the graph options on the
// curves' style. Resizing keeps the lower-left corner and the scale.
// Annotations placed on the plot (its display objects, in widget
// coordinates) are grabbed and dragged by the pointer, Alt-dragged as a
// copy; keys act on them only while one is selected, else they go to the
// window (Delete removes the selected peak there).
#include <QPointF>
#include <QPointer>
#include <vector>

#include "core/ui/TDrawingArea.h"

#include "plots/PlotStyle.h"
#include "plots/TGraphStyleBox.h"
#include "reconstruction/propagation/PropagationAnalysis.h"

class TPeakList;
class TSimpleGraphOptionsWindow;

struct TPropagationPlotOptions {
    bool showCircles = true;
    bool showCommonPoint = true;
    bool showCenterCircle = false;
    bool showCentersOnly = false;
    bool showDiagonals = true;
    bool showInitialEstimates = false;
    bool showOnlyFittedPeaks = false;
    bool useClickedEstimate = false;
};

class TPropagatePeaksWidget : public TDrawingArea {
    Q_OBJECT
public:
    explicit TPropagatePeaksWidget(QWidget* parent = nullptr);

    // The analysis drawn (not owned); null draws a frame only.
    void SetAnalysis(const TPropagationAnalysis* analysis) { fAnalysis = analysis; update(); }
    void SetOptions(const TPropagationPlotOptions& options) { fOptions = options; update(); }
    void SetClickedPoint(TPropagationPoint point) { fClicked = point; update(); }
    // The data window {xmin, xmax, ymin, ymax}, which ResetView shows; the
    // view shows all of it, or the view window given.
    void SetDataWindow(const float window[4], const float* view = nullptr);
    void ResetView() override;
    void SetHighlightedRow(int row) { fHighlighted = fColumns ? -1 : row; update(); }
    int HighlightedRow() const { return fHighlighted; }
    // The next press gives a point rather than a pick.
    void ArmClickToSet(bool armed) { fClickToSet = armed; }
    bool ClickToSetArmed() const { return fClickToSet; }
    // {xmin, xmax, ymin, ymax} of the visible plane: with equal units per pixel
    // in the peaks plot, stretched over the plot rectangle in the columns plot.
    void VisibleWindow(double window[4]) const;
    // The view window grown on one side to equal units per pixel on both axes
    // (the minimum corner stays).
    void EqualUnitsWindow(double window[4]) const;
    QRect PlotRect() const { return PlotRectOf(size()); }
    // The plot rectangle of a widget of the size.
    static QRect PlotRectOf(QSize size);
    QPointF DataToScreen(QPointF data) const;
    QPointF ScreenToData(QPointF screen) const;
    // The row whose sample lies within 5 pixels of the point, or -1.
    int PeakAt(QPointF screen) const;
    // Peak i's colour: hue i/m round the wheel from the base colour's hue,
    // with the base's saturation and value.
    static QColor PeakColor(int i, int m, const TRGBAColor& base);
    QColor PeakColor(int i, int m) const;
    // The column window's plot: one curve style for every peak, no peak
    // highlighted or picked, the pointer idle, circles drawn 2 wide and
    // left out while only the centres are shown, the centre circle and the
    // lines to the intersections black.
    void SetColumnsPlot(bool columns) { fColumns = columns; fHighlighted = -1; update(); }
    bool ColumnsPlot() const { return fColumns; }
    // The peak window's plot: one curve style per peak of the list (points,
    // in the peak colours), replacing the styles of the previous list.
    void SetPeakList(const TPeakList* list);
    const std::vector<TPlotStyle>& PeakStyles() const { return fPeakStyles; }
    // How the trajectories are drawn (line, points or both; marker shape,
    // size and filling); the graph options window edits it.
    TPlotStyle& CurveStyle() { return fStyle; }
    TSimpleGraphOptionsWindow* OptionsWindow() const { return fOptionsWindow; }
    // The zoom rectangle being dragged, empty without one.
    QRect ZoomRect() const { return fZoomRect; }

    // After an edit of the curve style (by any of its views): repaints and
    // tells the other views.
    void CurveStyleEdited();
    // After one field of the curve style was edited in the graph options:
    // that field alone goes to every peak's curve.
    void CurveFieldEdited(const TPlotStyleChange& change);

signals:
    void curveStyleChanged();
    void peakPicked(int row);
    void pointClicked(QPointF data);
    void mouseOver(QPointF data);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The highlighted row becomes the row under the point, or -1.
    void PickPeak(QPointF at);
    void StretchOrPan(QPointF now);
    void StartStretch(QPointF at);
    void ZoomAbout(QPointF data, double factor);
    bool HasPlot() const { return fAnalysis && fAnalysis->HasTable(); }
    const TPropagationAnalysis* fAnalysis = nullptr;
    TPropagationPlotOptions fOptions;
    TPropagationPoint fClicked;
    float fData[4] = {0.4f, 1.4f, -0.2f, 0.8f};
    double fView[4] = {0.4, 1.4, -0.2, 0.8};
    int fHighlighted = -1;
    bool fClickToSet = false;
    bool fDragging = false;
    bool fStretchX = false, fStretchY = false;
    bool fZooming = false;
    bool fDraggingObject = false; // a pointer press grabbed an annotation or the selection
    Qt::KeyboardModifiers fModifiers;
    QRect fZoomRect;
    QPointF fLast, fPressed;
    TPlotStyle fStyle;
    std::vector<TPlotStyle> fPeakStyles;
    bool fColumns = false;
    QPointer<TSimpleGraphOptionsWindow> fOptionsWindow;
};
