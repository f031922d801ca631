#pragma once
// The curve cursor of the pointer tool: a red vertical line at a sample of
// the active curve with its x value at the foot and its y value near the
// top. Held by a plot host; placed, moved and refreshed through the host's
// conversions. No widgets here.
#include "plots/PlotView.h"
#include <QPoint>
#include <QString>

class QPainter;

class TGraphCursor {
public:
    // Placed at a press point: reads the nearest sample of the active curve.
    TGraphCursor(const TPlotData& data, const TPlotView& view, QPoint press,
                 const std::vector<QPointF>* pointList = nullptr);

    double X() const { return fX; }
    double Y() const { return fY; }
    bool WholeNumbers() const { return fWholeNumbers; }
    QRect Strip() const { return fStrip; }
    // Edges included.
    bool StripContains(QPoint p) const;

    // Moves along the curve to the pointer's column (kept inside the plot).
    void MoveTo(const TPlotData& data, const TPlotView& view, QPoint p,
                const std::vector<QPointF>* pointList = nullptr);
    // After the data changed: the same pixel column reads the new data.
    void Refresh(const TPlotData& data, const TPlotView& view, const std::vector<QPointF>* pointList = nullptr);

    // "%d%s" for whole sample numbers, else "%.2f%s", with the x unit.
    QString XLabel() const;
    // "%.4f%s" with the y value divided by the y scale and the y unit.
    QString YLabel() const;
    void Draw(QPainter& painter, const TPlotData& data, const TPlotView& view);

    void SetYScale(float scale) { fYScale = scale; }

private:
    QRect fStrip;
    TPlotFrame fFrame;
    double fX = 0.0, fY = 0.0;
    double fPixelX = 0.0, fPixelY = 0.0;
    bool fWholeNumbers = false;
    float fYScale = 1.0f;
    QString fXUnit, fYUnit;

    void SetStripAt(int px);
};
