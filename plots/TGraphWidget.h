#pragma once
// The plot as an embeddable widget: analysis windows and dialogs place it in
// their layouts to show a profile, a running figure of merit or a live
// curve. Same data and painting as the plot window; fed by SetImage, by
// AddPoint one point at a time (point-list mode) or by SetYValues.
#include "plots/PlotData.h"
#include "plots/PlotPainter.h"
#include "plots/TGraphOptionsWindow.h"
#include "plots/TSimpleGraphOptionsWindow.h"
#include <QPointer>
#include <QWidget>
#include <memory>

class TArray;
class TGraphCursor;
class TImage;

class TGraphWidget : public QWidget {
    Q_OBJECT
public:
    explicit TGraphWidget(QWidget* parent = nullptr);
    ~TGraphWidget() override;

    // Back to the empty state (display settings at their defaults).
    void ClearGraph();
    // Takes the image over and shows its curves; null shows nothing.
    void SetImage(TImage* image);
    TImage* Image() const { return fImage.get(); }
    void AddPoint(double x, double y);
    // New y values of curve 0; false when the array holds fewer values than
    // the curve has points (nothing changes then).
    bool SetYValues(const float* values, int count);
    void UpdateGraphData(bool resetRanges);
    void SetActiveGraph(int index);
    void ResetView();

    const TPlotData& Plot() const { return fPlot; }
    const std::vector<QPointF>& PointList() const { return fPoints; }
    bool PointListMode() const { return fPointListMode; }
    TPlotPaintOptions& Options() { return fOptions; }
    TPlotView CurrentView() const;
    const TGraphCursor* Cursor() const { return fCursor.get(); }
    TGraphOptionsWindow* OptionsWindow() const { return fOptionsWindow; }
    // The simple options dialog over all curves and an extra style record
    // of the opener (made on the first request, then shown again).
    TSimpleGraphOptionsWindow* OpenSimpleOptionsWindow(TPlotStyle* record);
    TSimpleGraphOptionsWindow* SimpleOptionsWindow() const { return fSimpleOptionsWindow; }
    // Applies a change to every curve's style and repaints.
    template <class Change> void ChangeAllCurveStyles(Change change)
    {
        for (TPlotStyle& style : fPlot.styles)
            change(style);
        update();
    }

    // The zoom rectangle and the wheel work only when enabled (hosts that
    // embed the widget turn them on).
    void SetZoomEnabled(bool on) { fZoomEnabled = on; }
    void SetMouseToolsEnabled(bool on) { fToolsEnabled = on; }

    // Text of the data: the point list, or the curves without empty lines.
    QByteArray DataText() const;
    bool WriteGraphData(const QString& path, QString& error) const;
    QImage RenderPlot(QSize size) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TPlotData fPlot;
    std::unique_ptr<TImage> fImage;
    std::vector<QPointF> fPoints;
    bool fPointListMode = false;
    TPlotPaintOptions fOptions;
    std::unique_ptr<TGraphCursor> fCursor;
    QPointer<TGraphOptionsWindow> fOptionsWindow;
    QPointer<TSimpleGraphOptionsWindow> fSimpleOptionsWindow;
    bool fZoomEnabled = false, fToolsEnabled = true;
    bool fDown = false;
    QRect fZoomRect;
    bool fZoomRectActive = false;

    void DataChanged();
    void ReleaseCursor();
    const std::vector<QPointF>* CursorPoints() const { return fPointListMode ? &fPoints : nullptr; }
};
