#pragma once
// The curves a graph window draws for an image, computed without a widget:
// one curve per row (line plots) or the complex plane (Argand plots), with
// axis limits and tick positions.
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <vector>

class TImage;

// Curve styles: the first row only, every row, or imaginary against real.
enum GraphCurveStyle : int { kSingleRowCurve = 0, kRowCurves = 1, kArgandCurve = 4 };

struct TGraphCurve {
    int row = 0;
    std::vector<QPointF> points;
};

struct TGraphData {
    std::vector<TGraphCurve> curves;
    // x from left() to right(), y from top() (low) to bottom() (high).
    QRectF limits;
    QRectF dataBounds; // without the margin
    bool empty = true;
};

// The window kind that shows an image of a display type: 'iwnd' raster,
// 'srfc' surface, 'igrf' line, Argand and complex line plots, 'iTbl' table;
// 0 for RGB (3) and unknown codes, which open no window.
std::uint32_t WindowKindForDisplayType(int displayType);
// The curve style a new graph window takes: Argand 4; line plots 1, or 0
// for a one-row image; -1 when the type is not shown in a graph window.
int CurveStyleForDisplayType(int displayType, int imageHeight);

// Line styles: x is the column; y is the value (complex images by their
// complex display mode). Argand: x the real part, y the imaginary part
// (0 for a real image). Axis limits get a margin of a twentieth of the range.
TGraphData BuildGraphData(const TImage& image, int style);
// Limits around [low, high] with the margin; an empty range widens by 5 per
// cent of the value, or by 0.05 around 0.
void PadRange(double low, double high, double& outLow, double& outHigh);
// Round tick values (1, 2 or 5 times a power of ten) inside [low, high].
std::vector<double> AxisTicks(double low, double high, int approximateCount = 6);
