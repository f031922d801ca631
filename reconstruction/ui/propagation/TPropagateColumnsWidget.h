#pragma once
// The central view of the column propagation window: an image view of the
// window's wave that shows the trajectory plot over itself whenever the
// window has a peak-wave table (plot mode), and the wave otherwise — while
// a propagation runs, the wave at the focus reached (image mode). In image
// mode the view answers the mouse and the tool palette as every image view
// does (zoom tool, hand, selections); in plot mode the plot takes them (its
// zoom tool zooms to a dragged rectangle or about a click).
#include "imagewindow/TImageWidget.h"

class TPropagatePeaksWidget;

class TPropagateColumnsWidget : public TImageWidget {
    Q_OBJECT
public:
    // The plot becomes the view's child, laid over it.
    TPropagateColumnsWidget(TPropagatePeaksWidget* plot, QWidget* parent = nullptr);

    void SetPlotMode(bool on);
    bool PlotMode() const { return fPlotMode; }
    TPropagatePeaksWidget* Plot() const { return fPlot; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TPropagatePeaksWidget* fPlot;
    bool fPlotMode = false;
};
