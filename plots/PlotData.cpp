/*
 * Turns an image, x/y arrays or single points into the curves that a plot draws. The builders size
 * the block with Reset, set styles, fill the values, and then derive colours, extremes and shown
 * ranges in that order, because each step reads what an earlier one left. FillValues and
 * PlotDataFromXY set xFromData, which decides how ComputeExtremes finds the x range. Changing the
 * complex display mode goes through RecomputeCurves, which rewrites values in place while the size
 * still fits. Points added one by one bypass the block and keep only extremes and ranges here.
 */
#include "plots/PlotData.h"

#include "image/ComplexShownValue.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "plots/ColorToRGB.h"

#include <QColor>
#include <algorithm>
#include <cmath>

namespace {

QString CutUnit(const QString& text) { return text.left(31); }

// The match is exact, including case. LoadCurvesFromImage leaves the y unit text empty for these
// units and shows other texts cut to length.
bool IsPlainUnit(const QString& unit)
{
    static const char* const plain[] = {"Pixels", "1/Pixels", "A", "1/A", "nm", "1/nm"};
    for (const char* p : plain)
        if (unit == QLatin1String(p))
            return true;
    return false;
}

// A real Argand plot takes its rows in pairs, x row then y row: 6 rows give 3 curves, 5 rows give
// 2 with the last row unused, and a single row still gives 1. A complex row holds both parts, so
// it makes a curve by itself.
int CurveCountFor(int displayType, bool complex, int h)
{
    if (displayType == kArgandDisplay && !complex)
        return h > 1 ? h / 2 : 1;
    return h;
}

// Writes the values of every curve (step 3) into data, whose size is set.
void FillValues(const TImage& image, TPlotData& data, int displayType)
{
    const TArray& a = *image.GetArray();
    const int w = a.Width(), h = a.Height();
    const bool complex = a.IsComplex();
    const int mode = image.GetComplexDisplayMode();
    // Outside real space the x axis counts from the middle column: with width 8, c is 4 and x runs
    // from -4 to 3 times the scale.
    const int c = w / 2;
    const float scale = image.XScale();
    const float origin = image.XOrigin();
    // The shorter of the two widths bounds the loops, so neither the image row nor the curve's row
    // in the block is overrun.
    const int n = std::min(data.width, w);
    data.argand = displayType == kArgandDisplay;
    data.xFromData = false;
    for (int k = 0; k < data.curveCount; ++k) {
        float* x = data.X(k);
        float* y = data.Y(k);
        // This case comes first and skips the Argand branches, so outside real space even an
        // Argand type is drawn against the centred axis and xFromData stays false.
        if (!image.IsRealSpace()) {
            const int row = std::min(k, h - 1);
            for (int i = 0; i < n; ++i) {
                const float* p = a.AtWrapped(i - c, row);
                x[i] = float(i - c) * scale;
                y[i] = complex ? ComplexShownValue(p[0], p[1], mode) : p[0];
            }
            continue;
        }
        // Each point is one complex pixel: the real part becomes x, the imaginary part y. The x
        // values then follow no fixed step, hence xFromData.
        if (complex && (displayType == kArgandDisplay || displayType == kLinePlotDisplay)) {
            data.xFromData = true;
            for (int i = 0; i < n; ++i) {
                const float* p = a.At(i, k);
                x[i] = p[0];
                y[i] = p[1];
            }
        } else if (!complex && displayType == kArgandDisplay) {
            data.xFromData = true;
            // A single row has no partner row: its points lie on the x axis.
            const int rx = std::min(2 * k, h - 1);
            // Curve k uses rows 2k and 2k + 1, so curve 1 plots row 3 against row 2. With one row,
            // ry is 1, which is not below h, and y becomes 0.
            const int ry = 2 * k + 1;
            for (int i = 0; i < n; ++i) {
                x[i] = a.At(i, rx)[0];
                y[i] = ry < h ? a.At(i, ry)[0] : 0.0f;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const float* p = a.At(i, k);
                // The origin is added after scaling, so it is in x units: with scale 0.5 and
                // origin 10, point 4 lies at 12.
                x[i] = float(i) * scale + origin;
                y[i] = complex ? ComplexShownValue(p[0], p[1], mode) : p[0];
            }
        }
    }
}

// Picks one graph style for all curves, or none. On first loading the data decide: points for
// complex data, lines for several real rows, filled for a single one. In real space the display
// type then overrides that choice. On a recompute only those overrides can apply.
void ApplyPlotStyleOverrides(const TImage& image, TPlotData& data, int displayType, bool initial)
{
    const bool complex = image.GetArray()->IsComplex();
    const int h = image.GetArray()->Height();
    // -1 means that no rule applied, and the styles the curves already have stay.
    int style = -1;
    if (initial)
        style = complex ? kGraphPoints : (h != 1 ? kGraphLine : kGraphFilled);
    if (image.IsRealSpace()) {
        if (displayType == kArgandDisplay)
            style = kGraphPointsLine;
        else if (displayType == kLinePlotDisplay && complex)
            style = kGraphFilled;
    }
    if (style >= 0)
        SetAllGraphStyles(data, style);
}

// Negative types count like 0 and give way to the image's own type.
int EffectiveType(const TImage& image, int displayType)
{
    return displayType > 0 ? displayType : image.GetDisplayType();
}

} // namespace

// The count is held to width because the floats after a row belong to the next one. An unknown
// curve gives 0, so loops over its points do nothing. In the point-list mode width stays 0, and so
// does this count, although pointCounts holds 1.
int TPlotData::PointCount(int k) const
{
    if (k < 0 || k >= curveCount || size_t(k) >= pointCounts.size())
        return 0;
    return std::clamp(pointCounts[size_t(k)], 0, width);
}

// Negative sizes become 0. For 3 curves of 100 points the block has 600 floats: the x rows start
// at 0, 100 and 200, the y rows at 300, 400 and 500. Units, extremes, shown ranges and error bars
// are not touched, so a caller wanting a fresh plot must clear them itself.
void TPlotData::Reset(int curves, int points)
{
    curveCount = std::max(0, curves);
    width = std::max(0, points);
    values.assign(size_t(curveCount) * 2 * size_t(width), 0.0f);
    pointCounts.assign(size_t(curveCount), width);
    styles.assign(size_t(curveCount), DefaultPlotStyle());
    colors.assign(size_t(curveCount), TRGBAColor{});
    activeGraph = std::clamp(activeGraph, 0, std::max(0, curveCount - 1));
}

// The records count curves from 1, so curve 0 looks for number 1. The first match wins. The
// pointer leads into errorBars and must not be kept across a call that adds to that list.
const TGraphErrorBars* TPlotData::ErrorBarsOf(int k) const
{
    for (const TGraphErrorBars& e : errorBars)
        if (e.graphNumber == k + 1)
            return &e;
    return nullptr;
}

void LoadCurvesFromImage(const TImage& image, TPlotData& data, int displayType)
{
    // The chosen curve is the one thing that survives a reload; error bars, colours and ranges of
    // the old plot are dropped with the assignment below.
    const int activeGraph = data.activeGraph;
    data = TPlotData{};
    const TArray* a = image.GetArray();
    if (!image.HasPixels() || !a || a->Width() <= 0 || a->Height() <= 0) {
        // Without pixels the extremes are 0, which gives an empty plot with both axes from -0.05
        // to 0.05.
        FitShownRanges(data);
        return;
    }
    const int type = EffectiveType(image, displayType);
    const bool complex = a->IsComplex();
    data.Reset(CurveCountFor(type, complex, a->Height()), a->Width());
    // The height is above 0 here, so there is at least one curve and the upper bound cannot fall
    // below 0.
    data.activeGraph = std::clamp(activeGraph, 0, data.curveCount - 1);
    const bool plotType = type == kLinePlotDisplay || type == kArgandDisplay || type == kComplexLinePlotDisplay;
    data.xUnit = plotType ? QString() : CutUnit(image.XUnit());
    data.yUnit = IsPlainUnit(image.YUnit()) ? QString() : CutUnit(image.YUnit());
    ApplyPlotStyleOverrides(image, data, type, true);
    // Must run before ComputeExtremes, which needs both the values and the xFromData flag set
    // here.
    FillValues(image, data, type);
    AssignCurveColors(data);
    ComputeExtremes(data);
    // The scale matters only when all x are 0, as for a one-pixel row with origin 0: the window
    // then opens one pixel step to the right.
    FitShownRanges(data, image.XScale());
}

// While the size fits, only values, extremes and, on request, the shown ranges change; colours,
// units, error bars and the active curve stay.
bool RecomputeCurves(const TImage& image, TPlotData& data, bool resetRanges, int displayType)
{
    const TArray* a = image.GetArray();
    if (!image.HasPixels() || !a)
        return false;
    const int type = EffectiveType(image, displayType);
    // A replaced image of another size cannot be written into the old block.
    if (a->Width() != data.width || CurveCountFor(type, a->IsComplex(), a->Height()) != data.curveCount) {
        // Loading fits the ranges anew, so a zoomed view has to be saved first and put back
        // afterwards.
        const float x0 = data.xMin, x1 = data.xMax, y0 = data.yMin, y1 = data.yMax;
        LoadCurvesFromImage(image, data, displayType);
        if (!resetRanges) {
            data.xMin = x0, data.xMax = x1, data.yMin = y0, data.yMax = y1;
        }
        return true;
    }
    // Only these display types impose a graph style again. For the others the call is left out and
    // the current styles stay.
    if ((image.IsRealSpace() && type == kArgandDisplay) || (type == kLinePlotDisplay && a->IsComplex()))
        ApplyPlotStyleOverrides(image, data, type, false);
    FillValues(image, data, type);
    ComputeExtremes(data);
    if (resetRanges)
        FitShownRanges(data);
    return false;
}

void ComputeExtremes(TPlotData& data)
{
    // Low starts above high, so the first finite value normally replaces both. If none is found
    // they stay inverted, which the tests after the loops recognise and turn into 0.
    float yLow = 1e20f, yHigh = -1e20f;
    float xLow = 1e20f, xHigh = -1e20f;
    for (int k = 0; k < data.curveCount; ++k) {
        const int n = data.PointCount(k);
        const float* x = data.X(k);
        const float* y = data.Y(k);
        for (int i = 0; i < n; ++i) {
            if (std::isfinite(y[i])) {
                yLow = std::min(yLow, y[i]);
                yHigh = std::max(yHigh, y[i]);
            }
            if (data.xFromData && std::isfinite(x[i])) {
                xLow = std::min(xLow, x[i]);
                xHigh = std::max(xHigh, x[i]);
            }
        }
    }
    // Computed x values rise or fall by one step and are the same for each curve, so the two ends
    // of curve 0 are enough.
    if (!data.xFromData && data.curveCount > 0 && data.PointCount(0) > 0) {
        const float first = data.X(0)[0];
        const float last = data.X(0)[data.PointCount(0) - 1];
        // A negative x step would otherwise give an inverted range.
        xLow = std::min(first, last);
        xHigh = std::max(first, last);
    }
    if (!(yHigh >= yLow))
        yLow = yHigh = 0.0f;
    // The end points taken above were not filtered, so the finite test is needed here as well as
    // the order test.
    if (!(xHigh >= xLow) || !std::isfinite(xLow) || !std::isfinite(xHigh))
        xLow = xHigh = 0.0f;
    data.dataYMin = yLow;
    data.dataYMax = yHigh;
    data.dataXMin = xLow;
    data.dataXMax = xHigh;
}

bool SetShownRanges(TPlotData& data, float xMin, float xMax, float yMin, float yMax)
{
    // The comparisons are negated so that NaN fails them too. Testing the differences also refuses
    // a width that overflows, such as -3e38 to 3e38. Both axes are checked before anything is
    // written.
    if (!(xMax > xMin) || !(yMax > yMin) || !std::isfinite(xMax - xMin) || !std::isfinite(yMax - yMin))
        return false;
    data.xMin = xMin, data.xMax = xMax, data.yMin = yMin, data.yMax = yMax;
    return true;
}

void ShowDataRanges(TPlotData& data)
{
    data.xMin = data.dataXMin, data.xMax = data.dataXMax;
    data.yMin = data.dataYMin, data.yMax = data.dataYMax;
    // One empty axis is enough to have both fitted, but an x axis with an extent comes out the
    // same, since FitShownRanges gives it no margin.
    if (!(data.xMax > data.xMin) || !(data.yMax > data.yMin))
        FitShownRanges(data);
}

// An x range with an extent is shown exactly; y gets a twentieth of its extent on each side, so 0
// to 100 becomes -5 to 105. A single value needs a made-up window, because an empty range cannot
// be drawn.
void FitShownRanges(TPlotData& data, float xScaleTerm)
{
    data.xMin = data.dataXMin;
    data.xMax = data.dataXMax;
    if (data.dataXMin == data.dataXMax) {
        const float v = data.dataXMin;
        if (v != 0.0f) {
            data.xMax = v + 0.05f * std::fabs(v);
            // The lower margin is taken from the upper limit just set, so the two differ slightly:
            // v = 10 gives 10.5 and 9.475.
            data.xMin = v - 0.05f * std::fabs(data.xMax);
        } else {
            data.xMin = -0.05f;
            // With an x scale of 2 the window runs from -0.05 to 2.05.
            data.xMax = 0.05f + (std::isfinite(xScaleTerm) ? std::fabs(xScaleTerm) : 0.0f);
        }
    }
    if (data.dataYMin != data.dataYMax) {
        const float d = (data.dataYMax - data.dataYMin) / 20.0f;
        data.yMin = data.dataYMin - d;
        data.yMax = data.dataYMax + d;
    } else if (data.dataYMin != 0.0f) {
        const float v = data.dataYMin;
        data.yMax = v + 0.05f * std::fabs(v);
        data.yMin = v - 0.05f * std::fabs(data.yMax);
    } else {
        data.yMin = -0.05f;
        data.yMax = 0.05f;
    }
    // Extremes so large that the margins overflow keep a finite window.
    if (!std::isfinite(data.xMin) || !std::isfinite(data.xMax) || !(data.xMax > data.xMin)) {
        data.xMin = -0.05f;
        data.xMax = 0.05f;
    }
    if (!std::isfinite(data.yMin) || !std::isfinite(data.yMax) || !(data.yMax > data.yMin)) {
        data.yMin = -0.05f;
        data.yMax = 0.05f;
    }
}

TRGBAColor SteppedCurveColor(const TRGBAColor& base, int k, int n)
{
    // Curve 0 gets the base unchanged, including its alpha; stepped colours are opaque.
    if (k <= 0 || n <= 0)
        return base;
    const QColor c = QColor::fromRgbF(base.red, base.green, base.blue);
    float h = 0.0f, s = 0.0f, v = 0.0f;
    ColorToHSV(c, &h, &s, &v);
    // A negative hue is Qt's mark for a grey; stepping starts from 0 then.
    if (h < 0.0f)
        h = 0.0f;
    float hue = h + float(k) / float(n);
    // Hue is a circle: a base of 0.8 stepped by 1 of 4 gives 1.05, which wraps to 0.05.
    while (hue > 1.0f)
        hue -= 1.0f;
    const QColor stepped = QColor::fromHsvF(std::clamp(hue, 0.0f, 1.0f), s, v);
    TRGBAColor out;
    ColorToRGB(stepped, &out.red, &out.green, &out.blue);
    out.alpha = 1.0f;
    return out;
}

void AssignCurveColors(TPlotData& data)
{
    const int n = data.curveCount;
    data.colors.resize(size_t(std::max(0, n)));
    if (n <= 0 || data.styles.empty())
        return;
    // Styles must therefore be set up first. Each colour is written to both colors and the style,
    // which keeps the two equal.
    const TRGBAColor base = data.styles[0].color;
    for (int k = 0; k < n; ++k) {
        const TRGBAColor c = SteppedCurveColor(base, k, n);
        data.colors[size_t(k)] = c;
        if (size_t(k) < data.styles.size())
            data.styles[size_t(k)].color = c;
    }
}

int SetCurveColorsFromRows(TPlotData& data, const TArray& colours)
{
    int used = 0;
    if (colours.Width() < 3)
        return 0;
    // Surplus rows are ignored, and curves without a row keep their colour. Alpha is left as it
    // was. The colors list must already hold curveCount entries, as Reset provides.
    for (int r = 0; r < colours.Height() && r < data.curveCount; ++r) {
        TRGBAColor& c = data.colors[size_t(r)];
        c.red = colours.At(0, r)[0];
        c.green = colours.At(1, r)[0];
        c.blue = colours.At(2, r)[0];
        ++used;
    }
    return used;
}

void AddErrorBars(TPlotData& data, const TArray& errors, int graphNumber)
{
    auto rowOf = [&](int r) {
        TGraphErrorBars e;
        e.errors.assign(size_t(std::max(0, data.width)), 0.0f);
        const int n = std::min(errors.Width(), data.width);
        for (int i = 0; i < n; ++i)
            e.errors[size_t(i)] = errors.At(i, r)[0];
        return e;
    };
    if (errors.Height() <= 0 || errors.Width() <= 0)
        return;
    if (errors.Height() == 1) {
        TGraphErrorBars e = rowOf(0);
        e.graphNumber = graphNumber != 0 ? graphNumber : data.curveCount;
        data.errorBars.push_back(std::move(e));
        return;
    }
    // Here graphNumber is not used: 4 rows for 3 curves give records 1, 2 and 3.
    for (int k = 0; k < data.curveCount && k < errors.Height(); ++k) {
        TGraphErrorBars e = rowOf(k);
        e.graphNumber = k + 1;
        data.errorBars.push_back(std::move(e));
    }
}

void SetAllGraphStyles(TPlotData& data, int graphStyle)
{
    for (TPlotStyle& s : data.styles)
        s.graphStyle = graphStyle;
}

// Compares the first step with the mean step: for 0, 1, 2, 4 these are 1 and 1.333, a deviation of
// 0.333, so the spacing is irregular. Fewer than three points have no second step to compare.
bool HasIrregularSpacing(const float* x, int p)
{
    if (!x || p < 3)
        return false;
    const double first = double(x[1]) - double(x[0]);
    // Coincident first points: no step to compare with.
    if (first == 0.0)
        return true;
    const double mean = (double(x[p - 1]) - double(x[0])) / double(p - 1);
    return std::fabs(mean - first) / std::fabs(first) > 1e-5;
}

TPlotData PlotDataFromXY(const float* x, int xRows, const float* y, int yRows, int p, bool* rowMismatch)
{
    TPlotData data;
    if (rowMismatch)
        *rowMismatch = false;
    if (!x || !y || p <= 0 || xRows <= 0 || yRows <= 0) {
        FitShownRanges(data);
        return data;
    }
    if (xRows != yRows && xRows > 1 && rowMismatch)
        *rowMismatch = true;
    data.Reset(yRows, p);
    // Only x row 0 is tested, even when each curve has its own x row.
    data.irregularX = HasIrregularSpacing(x, p);
    for (int k = 0; k < yRows; ++k) {
        const float* xs = x + size_t(xRows == yRows ? k : 0) * size_t(p);
        std::copy(xs, xs + p, data.X(k));
        std::copy(y + size_t(k) * size_t(p), y + size_t(k + 1) * size_t(p), data.Y(k));
    }
    SetAllGraphStyles(data, data.irregularX ? kGraphPoints : (yRows > 1 ? kGraphLine : kGraphFilled));
    // Set after Reset and before ComputeExtremes, so that all x values are searched; they need not
    // be sorted or shared.
    data.xFromData = true;
    AssignCurveColors(data);
    ComputeExtremes(data);
    FitShownRanges(data);
    return data;
}

void AddPointToPlot(TPlotData& data, std::vector<QPointF>& points, double x, double y)
{
    const float fx = float(x), fy = float(y);
    // An empty list starts a new plot and discards everything data held. The caller therefore
    // restarts by clearing points.
    if (points.empty()) {
        data = TPlotData{};
        data.curveCount = 1;
        data.styles.assign(1, DefaultPlotStyle());
        data.colors.assign(1, data.styles[0].color);
        data.pointCounts.assign(1, 1);
        data.dataXMin = data.dataXMax = fx;
        data.dataYMin = data.dataYMax = fy;
        data.xMin = fx;
        data.xMax = fx + 4.0f;
        // The y extremes are stretched to include 0. A first point (2, 5) gives y extremes 0 and
        // 5, shown as 0 to 6, and x shown from 2 to 10.
        if (fy > 0.0f)
            data.dataYMin = 0.0f;
        else
            data.dataYMax = 0.0f;
        data.yMin = data.dataYMin;
        data.yMax = data.dataYMax;
        if (data.dataYMin != data.dataYMax) {
            data.xMax = fx + 8.0f;
            data.yMax = 1.2f * data.dataYMax;
        } else {
            // Only a first y of 0 comes here; x then keeps the 4 units of room set above.
            data.yMin = -0.05f;
            data.yMax = 0.05f;
        }
    } else {
        if (std::isfinite(fx)) {
            data.dataXMin = std::min(data.dataXMin, fx);
            data.dataXMax = std::max(data.dataXMax, fx);
        }
        if (std::isfinite(fy)) {
            data.dataYMin = std::min(data.dataYMin, fy);
            data.dataYMax = std::max(data.dataYMax, fy);
        }
        // Going 4 past the new point leaves room for the next ones, so the axis does not move with
        // each point.
        if (fx > data.xMax)
            data.xMax = fx + 4.0f;
        // Uses the extremes just updated: with data from 0 to 5, a point at -1 makes the extent 6
        // and the lower limit -2.2.
        if (fy < data.yMin)
            data.yMin = data.dataYMin - 0.2f * (data.dataYMax - data.dataYMin);
    }
    points.emplace_back(x, y);
}
