#pragma once
// The data of a line or Argand plot, shared by the plot window, the plot
// widget, painting and export: all curves in one float block (x rows of
// every curve, then their y rows), a style and colour per curve, the data
// extremes and the shown ranges. Built from a one-dimensional image, x/y
// arrays or a point list; no widgets here.
#include "core/ValueTypes.h"
#include "plots/PlotStyle.h"
#include <QPointF>
#include <QString>
#include <vector>

class TArray;
class TImage;

struct TGraphErrorBars {
    std::vector<float> errors; // one +/- error per point
    int graphNumber = 0;       // 1-based curve number
};

struct TPlotData {
    bool irregularX = false;
    int curveCount = 0;
    int width = 0;             // points per curve (row length)
    std::vector<float> values; // 2 * curveCount rows of width values
    std::vector<int> pointCounts;
    std::vector<TPlotStyle> styles;
    std::vector<TRGBAColor> colors;
    float dataXMin = 0.0f, dataXMax = 0.0f, dataYMin = 0.0f, dataYMax = 0.0f;
    float xMin = -0.05f, xMax = 0.05f, yMin = -0.05f, yMax = 0.05f;
    QString xUnit, yUnit; // at most 31 characters
    int activeGraph = 0;
    std::vector<TGraphErrorBars> errorBars;
    // How the curves were built: display type 6 plots y against x from the
    // data (Argand), so no curve cursor and distance to segments.
    bool argand = false;
    // x values come from the data (Argand, complex line type 4): extremes
    // over all x; otherwise the first and last x of curve 0.
    bool xFromData = false;

    bool IsEmpty() const { return curveCount <= 0 || width <= 0; }
    float* X(int k) { return values.data() + size_t(k) * size_t(width); }
    float* Y(int k) { return values.data() + size_t(curveCount + k) * size_t(width); }
    const float* X(int k) const { return values.data() + size_t(k) * size_t(width); }
    const float* Y(int k) const { return values.data() + size_t(curveCount + k) * size_t(width); }
    // Valid points of curve k, never more than the row holds.
    int PointCount(int k) const;
    // Zero-filled block of curves x points; counts = points, default styles.
    void Reset(int curves, int points);
    // Error values of curve k (0-based), or null.
    const TGraphErrorBars* ErrorBarsOf(int k) const;
};

// Builds the curves, styles, colours, extremes, ranges and unit texts from
// a source image. displayType 0 takes the image's own display type.
void LoadCurvesFromImage(const TImage& image, TPlotData& data, int displayType = 0);
// Recomputes the values in place for the image's current complex display
// mode; a source image of another size is loaded anew (true then). With
// resetRanges the shown ranges are fitted (without the x-scale term).
bool RecomputeCurves(const TImage& image, TPlotData& data, bool resetRanges, int displayType = 0);
// Extremes from the values; non-finite values are skipped, and no finite
// value at all gives 0.
void ComputeExtremes(TPlotData& data);
// Shown ranges from the extremes with margins; a degenerate x range at 0
// gets xScaleTerm added on the right.
void FitShownRanges(TPlotData& data, float xScaleTerm = 0.0f);
// Shown ranges = the data extremes (fitted instead when a range is empty,
// which would leave nothing to show).
void ShowDataRanges(TPlotData& data);
// Shown ranges as given; false (ranges unchanged) unless both are finite and
// not empty.
bool SetShownRanges(TPlotData& data, float xMin, float xMax, float yMin, float yMax);
// Curve 0 keeps its style colour; curve k gets the hue stepped by k/n.
void AssignCurveColors(TPlotData& data);
// Colour k of n curves starting from base (hue stepped by k/n).
TRGBAColor SteppedCurveColor(const TRGBAColor& base, int k, int n);
// Curve colours from the first three values of each row (real parts);
// rows shorter than three values are skipped. Returns the rows used.
int SetCurveColorsFromRows(TPlotData& data, const TArray& colours);
// Error bars: one row for graphNumber (0: the last curve), or one record
// per row for the first curves. Rows are cut or padded with 0 to the
// curve length.
void AddErrorBars(TPlotData& data, const TArray& errors, int graphNumber);
// Sets every curve's graph style.
void SetAllGraphStyles(TPlotData& data, int graphStyle);

// From x rows and y rows (p points each; xRows 1 or n). When the heights
// differ and the x data have several rows, *rowMismatch is set and x row 0
// serves every curve.
TPlotData PlotDataFromXY(const float* x, int xRows, const float* y, int yRows, int p, bool* rowMismatch);
// True when the spacing of x is not even (relative deviation above 1e-5).
bool HasIrregularSpacing(const float* x, int p);

// The point-list mode of the plot widget: the first point sets up one curve
// and the ranges; later points widen them.
void AddPointToPlot(TPlotData& data, std::vector<QPointF>& points, double x, double y);
