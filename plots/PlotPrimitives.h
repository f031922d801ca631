#pragma once
#include <QColor>
// The immediate-mode plotting layer other subsystems draw their small plots
// with: one process-wide axis state (data window, viewport, device size,
// data -> normalised transform, pen position) set up at the start of every
// paint, and free functions that draw axes, ticks, labels, curves, markers
// and text into the painter they are given. Ticks and labels come from
// PlotTicks and styled curves from PlotPainter's curve painter, so these
// plots look like the plot windows. Interface thread only.
#include "core/ValueTypes.h"
#include "plots/PlotStyle.h"
#include <QPoint>
#include <QPointF>
#include <QString>
#include <cstdint>

class QPainter;

struct PlotAxisState {
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    float viewportLeft = 0, viewportRight = 0, viewportBottom = 0, viewportTop = 0;
    float penX = 0, penY = 0; // pixels, y downwards
    float scaleX = 0, offsetX = 0, scaleY = 0, offsetY = 0;
    std::int16_t deviceWidth = 0, deviceHeight = 0;
};

// The one state every plot of the program shares.
PlotAxisState& CurrentPlotAxisState();

// A background of luminance 0.3 r + 0.59 g + 0.11 b below 0.4 is dark:
// lines on it are drawn white.
bool IsDarkBackground(const QColor& background);
void SetPlotDeviceSize(int width, int height);
void SetPlotViewportOrigin(float left, float bottom);
void SetPlotViewportSize(float width, float height);
// Stores the data window and its transform, then draws the axes. An axis
// with equal (or non-finite) limits keeps a zero scale and gets no ticks.
void SetPlotRangeAndDrawAxes(QPainter* painter, float xMin, float xMax, float yMin, float yMax, bool xGrid,
                             bool yGrid, const TRGBAColor* color);

void DrawPlotAxes(QPainter* painter, bool xGrid, bool yGrid, const TRGBAColor* color);
void DrawXAxisTicks(QPainter* painter, float low, float high, bool grid, const TRGBAColor* color);
void DrawYAxisTicks(QPainter* painter, float low, float high, bool grid, const TRGBAColor* color);
// axis 1 = x, 2 = y.
void DrawTickLabel(QPainter* painter, float u, float v, float value, int axis);
void DrawPlotFrame(QPainter* painter, const TRGBAColor* color);

int PlotXToPixel(float x);
int PlotYToPixel(float y);
// Normalised -> pixel of the current device.
QPoint NormalisedToPlotPixel(float u, float v);

void PlotLine(QPainter* painter, float x1, float y1, float x2, float y2);
// kind as the graph style (0 filled … 4 points and line), in the current pen
// width: a filled curve is n - 1 steps, each sample's value reaching to the
// next sample's x; markers are 4-pixel squares. Dark blue without a colour.
void PlotCurve(QPainter* painter, const float* x, const float* y, int n, int labelInterval, int kind,
               const TRGBAColor* color);
void PlotStyledCurve(QPainter* painter, const float* x, const float* y, int n, const TPlotStyle& style);
void PlotCircle(QPainter* painter, float x, float y, float radius, const TPlotStyle& style);
// alignment 0 starts, 1 centres, 2 ends the text at the point.
void PlotText(QPainter* painter, float x, float y, const QString& text, int alignment);
void FramePlotRect(QPainter* painter, float x1, float y1, float x2, float y2, const TRGBAColor& color);
void FillPlotRect(QPainter* painter, float x1, float y1, float x2, float y2, const TRGBAColor& color);

void DrawNormalisedLine(QPainter* painter, QPointF start, QPointF end);
void DrawPixelLine(QPainter* painter, QPoint start, QPoint end);
void MovePlotPen(float x, float y);
void LineFromPlotPen(QPainter* painter, float x, float y);
void DrawTextAtPen(QPainter* painter, const QString& text);
void PlotLegendSquare(QPainter* painter, float u, float v, float size, const TRGBAColor& color, float penWidth);
// Legend texts of at most 15 characters (longer ones are cut), up to a "$".
void PlotLabel(QPainter* painter, float u, float v, float size, float angle, const QString& text,
               const TRGBAColor* color);
void DrawPlotText(QPainter* painter, float u, float v, float size, float angle, const QString& text);
void DrawXAxisTitle(QPainter* painter, const QString& text, float scale, const TRGBAColor* color);

void SetPenWidth(QPainter* painter, int width);
void SetPenWidth1(QPainter* painter);
void SetPenWidth2(QPainter* painter);
void SetPenWidth3(QPainter* painter);
void SetDashedPen(QPainter* painter);
void SetSolidPen(QPainter* painter);
void SetBlackPen(QPainter* painter);
