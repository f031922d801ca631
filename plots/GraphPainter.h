#pragma once
// Paints graph data with axes, ticks and one colour per curve.
#include <QRect>
#include <QString>

class QPainter;
struct TGraphData;

// The plotting frame inside area (room left for tick labels).
QRect GraphPlotFrame(const QRect& area);
// Data point to frame pixel for the data's limits.
QPointF GraphToPixel(const TGraphData& data, const QRect& frame, const QPointF& point);
void DrawGraph(QPainter& painter, const QRect& area, const TGraphData& data, int style, const QString& xLabel,
               const QString& yLabel);
