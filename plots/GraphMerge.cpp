/*
 * Joins a plot from the scrap to an existing plot by stacking image rows, since each row is a
 * curve. PasteIntoPlot decides whether a paste may happen and passes the scrap's image to the
 * host's merge function. MergedGraphImage builds the taller image, and KeepCurveLooks runs after
 * that image is loaded, because it writes into the new plot's per-curve entries.
 */
#include "plots/GraphMerge.h"

#include "app/window/Scrap.h"
#include "core/Alerts.h"
#include "image/TImage.h"
#include "plots/PlotData.h"
#include "plots/PlotStyle.h"

#include <algorithm>

bool IsPlotImage(const TObject* object)
{
    // The cast gives null for a null object as well as for other types, so callers needn't check
    // first.
    auto* image = dynamic_cast<const TImage*>(object);
    if (!image)
        return false;
    const int t = image->GetDisplayType();
    return t == kLinePlotDisplay || t == kArgandDisplay || t == kComplexLinePlotDisplay;
}

bool CanMergeGraph(const TImage* original, const TObject* pasted)
{
    // IsPlotImage has to come first: it proves the type that the unchecked cast after it relies
    // on.
    return original && IsPlotImage(pasted) &&
           static_cast<const TImage*>(pasted)->IsRealSpace() == original->IsRealSpace();
}

std::unique_ptr<TImage> MergedGraphImage(const TImage& original, const TImage& pasted, QString& error)
{
    if (!original.GetArray() || !pasted.GetArray() || !pasted.HasPixels()) {
        error = QStringLiteral("There is no graph to paste into");
        return nullptr;
    }
    const TArray& o = *original.GetArray();
    const TArray& p = *pasted.GetArray();
    if (o.IsComplex() != p.IsComplex()) {
        error = QStringLiteral("Cannot merge a complex graph with a real one");
        return nullptr;
    }
    const int m = o.Height(), ph = p.Height();
    const int W = std::max(o.Width(), p.Width());
    const int n = m + ph;
    // The product is taken in 64 bits because it could overflow an int before the comparison with
    // 2^28 pixels.
    if (qint64(W) * qint64(n) > (qint64(1) << 28)) {
        error = QStringLiteral("The merged graph would be too large");
        return nullptr;
    }
    auto merged = std::make_unique<TImage>(W, n, o.IsComplex() ? kPixelComplex32 : kPixelFloat32);
    TArray& d = *merged->GetArray();
    // A complex pixel takes two floats, so the row copies below count values and not pixels.
    const int values = o.IsComplex() ? 2 : 1;
    for (int r = 0; r < m; ++r)
        std::copy(o.At(0, r), o.At(0, r) + size_t(o.Width()) * values, d.At(0, r));
    // Pasted rows follow the original ones: 3 rows of 100 and 2 rows of 150 give a 150 by 5 image
    // with the pasted curves in rows 3 and 4.
    for (int r = 0; r < ph; ++r)
        std::copy(p.At(0, r), p.At(0, r) + size_t(p.Width()) * values, d.At(0, m + r));
    merged->SetScale(original.XScale(), original.XScale());
    merged->SetDisplayType(original.GetDisplayType());
    merged->SetRealSpace(original.IsRealSpace());
    merged->SetComplexDisplayMode(original.GetComplexDisplayMode());
    return merged;
}

void PasteIntoPlot(bool lineTrace, bool canPaste, const std::function<bool(const TImage&, QString&)>& merge)
{
    // The curve of a line trace is the trace's profile: nothing merges into it.
    if (lineTrace && IsPlotImage(FirstScrapObject())) {
        AppendLineToLog("Cannot Paste Graph into an active line trace");
        return;
    }
    if (!canPaste)
        return;
    QString error;
    // The cast isn't checked, so canPaste may be true only while the first scrap object is a
    // TImage.
    if (!merge(*static_cast<const TImage*>(FirstScrapObject()), error))
        ShowAlert(error);
}

void KeepCurveLooks(TPlotData& plot, const TPlotData& before, int pastedWidth)
{
    for (int k = 0; k < plot.curveCount; ++k) {
        const size_t i = size_t(k);
        if (k < before.curveCount) {
            plot.styles[i] = before.styles[i];
            plot.colors[i] = before.colors[i];
            // The old length is kept because the merged image may be wider; a curve of 100 points
            // must not run on into the columns added for a longer one.
            plot.pointCounts[i] = before.PointCount(k);
        } else {
            const TRGBAColor base = before.styles.empty() ? DefaultPlotStyle().color : before.styles[0].color;
            // The hue step depends on the enlarged total, so the new colours are worked out from k
            // and the full curve count.
            plot.colors[i] = SteppedCurveColor(base, k, plot.curveCount);
            plot.styles[i] = before.styles.empty() ? DefaultPlotStyle() : before.styles[0];
            plot.styles[i].color = plot.colors[i];
            plot.pointCounts[i] = pastedWidth;
        }
        plot.styles[i].graphStyle = plot.irregularX ? kGraphPoints : (plot.argand ? kGraphPointsLine : kGraphLine);
    }
    // This has to precede the loop below, which only widens dataXMin and dataXMax, and
    // FitShownRanges comes last so that it sees the final extremes.
    ComputeExtremes(plot);
    if (!plot.xFromData) {
        // The x range covers every curve, the longer pasted ones included.
        for (int k = 0; k < plot.curveCount; ++k) {
            // Only the end samples are compared, which is enough as long as x runs in one
            // direction along the curve; an empty curve has no ends to read.
            const int c = plot.PointCount(k);
            if (c > 0) {
                plot.dataXMin = std::min({plot.dataXMin, plot.X(k)[0], plot.X(k)[c - 1]});
                plot.dataXMax = std::max({plot.dataXMax, plot.X(k)[0], plot.X(k)[c - 1]});
            }
        }
    }
    FitShownRanges(plot);
}
