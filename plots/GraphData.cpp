/*
 * Turns an image into curves, axis limits and tick values without touching a widget. The two
 * display type functions choose the window kind and the curve style; BuildGraphData then takes
 * that style, collects the finite points and their bounds in one pass over the pixels, and widens
 * the bounds with PadRange. AxisTicks works separately on whatever limits it is given.
 */
#include "plots/GraphData.h"
#include "image/ComplexShownValue.h"

#include "image/TImage.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::uint32_t WindowKindForDisplayType(int displayType)
{
    switch (displayType) {
    case kRasterDisplay: return 'iwnd';
    case kSurfaceDisplay: return 'srfc';
    case kLinePlotDisplay:
    case kArgandDisplay:
    case kComplexLinePlotDisplay: return 'igrf';
    case kTableDisplay: return 'iTbl';
    default: return 0;
    }
}

int CurveStyleForDisplayType(int displayType, int imageHeight)
{
    switch (displayType) {
    case kArgandDisplay: return kArgandCurve;
    case kLinePlotDisplay:
    case kComplexLinePlotDisplay: return imageHeight == 1 ? kSingleRowCurve : kRowCurves;
    default: return -1;
    }
}

void PadRange(double low, double high, double& outLow, double& outHigh)
{
    const double range = high - low;
    double margin = range / 20.0;
    // Written as a negated test so that a NaN range also takes this branch. 0 to 20 becomes -1 to
    // 21, while 4 to 4 becomes 3.8 to 4.2, so equal finite ends don't leave an axis of zero
    // length.
    if (!(range > 0.0))
        margin = low != 0.0 ? std::abs(low) * 0.05 : 0.05;
    outLow = low - margin;
    outHigh = high + margin;
}

std::vector<double> AxisTicks(double low, double high, int approximateCount)
{
    std::vector<double> ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || !(high > low) || approximateCount < 1)
        return ticks;
    // For 0 to 10 with a count of 6, raw is about 1.67 and power is 1, so the step becomes 2 and
    // the ticks run 0, 2, 4, 6, 8, 10.
    const double raw = (high - low) / approximateCount;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        step = f * power;
        if (step >= raw)
            break;
    }
    const double first = std::ceil(low / step) * step;
    for (int i = 0; i < 1000; ++i) {
        // Each tick is computed from the first one, so rounding errors don't add up; the small
        // tolerance keeps a last tick that lands a hair above high.
        const double t = first + i * step;
        if (t > high + step * 1e-9)
            break;
        // Rounding residue near zero is stored as exactly 0, so that it isn't labelled as a tiny
        // number.
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
    }
    return ticks;
}

TGraphData BuildGraphData(const TImage& image, int style)
{
    TGraphData data;
    const TArray* array = image.GetArray();
    if (!image.HasPixels() || !array || image.Width() <= 0 || image.Height() <= 0)
        return data;
    const int w = image.Width();
    const int rows = style == kSingleRowCurve ? 1 : image.Height();
    const bool complex = array->IsComplex();
    const int mode = image.GetComplexDisplayMode();
    // The bounds start inverted, so the first finite point sets all four.
    double xMin = std::numeric_limits<double>::infinity(), xMax = -xMin;
    double yMin = xMin, yMax = -xMin;
    data.curves.reserve(size_t(rows));
    for (int y = 0; y < rows; ++y) {
        TGraphCurve curve;
        curve.row = y;
        curve.points.reserve(size_t(w));
        for (int x = 0; x < w; ++x) {
            const float* p = array->At(x, y);
            QPointF point;
            if (style == kArgandCurve)
                point = QPointF(p[0], complex ? p[1] : 0.0f);
            else
                point = QPointF(x, complex ? ComplexShownValue(p[0], p[1], mode) : p[0]);
            // Non-finite values leave a gap rather than spoiling the axes.
            if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
                continue;
            xMin = std::min(xMin, point.x());
            xMax = std::max(xMax, point.x());
            yMin = std::min(yMin, point.y());
            yMax = std::max(yMax, point.y());
            curve.points.push_back(point);
        }
        data.curves.push_back(std::move(curve));
    }
    // Still inverted means no finite point was found: the curves are returned without points and
    // empty stays true.
    if (!(xMax >= xMin))
        return data;
    data.empty = false;
    data.dataBounds = QRectF(QPointF(xMin, yMin), QPointF(xMax, yMax));
    double x0, x1, y0, y1;
    PadRange(xMin, xMax, x0, x1);
    PadRange(yMin, yMax, y0, y1);
    data.limits = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    return data;
}
