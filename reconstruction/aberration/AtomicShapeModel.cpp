/*
 * Fits an image as a constant background plus one radial profile per peak type, then rebuilds it
 * from that fit. The order is BuildDistanceMatrix, SolveShapeFunctions, BuildMotif, with each step
 * reading what the one before left in the members. The design depends on the peaks, the radius and
 * the image size but not on pixel values, so after SetModelImage the solve and the motif can be
 * rerun without a new build. Two free functions at the end prepare radial profiles and peak values
 * for plotting.
 */
#include "reconstruction/aberration/AtomicShapeModel.h"

#include "core/Alerts.h"
#include "core/Rounding.h"
#include "core/StopFlag.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TPeak.h"
#include "peaks/TPeakList.h"
#include "reconstruction/aberration/AberrationCoefficients.h"
#include "reconstruction/aberration/NormalEquations.h"

#include <QRect>
#include <algorithm>
#include <cmath>

namespace atomicshape {

// The kept peaks near a pixel box: those within reach of [x0, x1) x [y0, y1).
template <class Visit>
void ForEachPixelNear(const TShapePeak& p, int w, int h, int reach, Visit visit)
{
    // The box is a square with both ends included, clipped to the image, so visitors must test the
    // true distance themselves. With p.x = 10.4 and reach 3 it runs over x = 7 to 14. A peak too
    // far outside gives an end below the start, and nothing is visited.
    const int x0 = std::max(0, int(std::floor(p.x)) - reach), x1 = std::min(w - 1, int(std::ceil(p.x)) + reach);
    const int y0 = std::max(0, int(std::floor(p.y)) - reach), y1 = std::min(h - 1, int(std::ceil(p.y)) + reach);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            visit(x, y);
}

} // namespace atomicshape

TAtomicShapeModel::TAtomicShapeModel(const TImage& wave, const TPeakList* peaks, const TIntRect* region)
{
    if (!region || region->right <= region->left) {
        fModelImage = std::make_unique<TImage>(wave);
        fRegion = {0, 0, wave.Width(), wave.Height()};
    } else {
        fRegion = *region;
        const QRect r = AberrationRegionRect(*region);
        fModelImage = std::make_unique<TImage>(wave, &r);
    }
    if (peaks)
        fPeaks = std::make_unique<TPeakList>(*peaks);
}

TAtomicShapeModel::~TAtomicShapeModel() = default;

void TAtomicShapeModel::SetPeakList(const TPeakList* peaks)
{
    fPeaks = peaks ? std::make_unique<TPeakList>(*peaks) : nullptr;
}

void TAtomicShapeModel::SetModelImage(const TImage& image)
{
    // An image of another size is silently ignored: the design has one row per pixel of the
    // present size, and the solve walks pixels and rows together.
    if (image.Width() == fModelImage->Width() && image.Height() == fModelImage->Height())
        *fModelImage = image;
}

bool TAtomicShapeModel::BuildDistanceMatrix(const std::vector<TPeakGroup>& groups, QString* message)
{
    gStopCalculation = false;
    if (!fPeaks) {
        *message = QStringLiteral("There is no peak list associated with the image");
        return false;
    }
    // The radius is read once here and kept as fDesignRadius, so a later change of maxRadius
    // leaves the existing columns valid and takes effect at the next build.
    const int R = maxRadius;
    if (R < 2) {
        *message = QStringLiteral("The maximum distance must be at least 2 pixels");
        return false;
    }
    const int w = fModelImage->Width(), h = fModelImage->Height();
    fShapePeaks.clear();
    auto kept = std::make_unique<TPeakList>();
    // The list adds at its head: walk from the tail to keep the order.
    for (int i = fPeaks->GetCount() - 1; i >= 0; --i) {
        const TPeak* p = fPeaks->GetPeak(i);
        // Peaks up to R pixels outside the image stay, because their shapes can still reach into
        // it.
        if (!p || p->x < -R || p->y < -R || p->x > w + R || p->y > h + R)
            continue;
        int type = 0;
        if (!groups.empty()) {
            const TPeakGroup* g = nullptr;
            // Where ranges overlap, the first matching group wins. A peak that no group covers is
            // dropped, as is one whose group has a negative type.
            for (const TPeakGroup& c : groups)
                if (c.lower <= p->value && p->value <= c.upper) {
                    g = &c;
                    break;
                }
            if (!g || g->type < 0)
                continue;
            type = g->type;
        }
        fShapePeaks.push_back({float(p->x), float(p->y), p->value, type});
        kept->AddPeak(p);
    }
    // The model's own list shrinks to the kept peaks. A later build with other groups starts from
    // these survivors, so peaks dropped here return only through SetPeakList.
    fPeaks = std::move(kept);
    fTypeCount = groups.empty() ? 1 : int(groups.size());
    // Two types with R = 40 give 2 * 41 + 1 = 83 columns.
    fColumns = fTypeCount * (R + 1) + 1;
    fDesignRadius = R;
    // Each row's columns, sorted and once each.
    std::vector<std::vector<int>> rows(std::size_t(w) * std::size_t(h));
    // The constant applies to every pixel, so column 0 stands in each row and no row is empty.
    for (auto& r : rows)
        r.push_back(0);
    for (const TShapePeak& p : fShapePeaks) {
        const int type = std::clamp(p.type, 0, fTypeCount - 1);
        atomicshape::ForEachPixelNear(p, w, h, R, [&](int x, int y) {
            // The test uses the unrounded distance, so the rounded one can reach R, which is why a
            // type has R + 1 columns. For R = 40 and type 1, d = 39.7 rounds to 40 and gives
            // column 1 + 41 + 40 = 82, the last of 83.
            const float d = std::sqrt((float(x) - p.x) * (float(x) - p.x) + (float(y) - p.y) * (float(y) - p.y));
            if (d < float(R))
                rows[std::size_t(y) * w + x].push_back(1 + type * (R + 1) + RoundFloatToInt(d));
        });
    }
    fRowStart.assign(rows.size() + 1, 0);
    fRowColumns.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<int>& r = rows[i];
        // Two peaks of one type at the same rounded distance from a pixel would list a column
        // twice; it must count once. DesignEntry's binary search also relies on the sorted order.
        std::sort(r.begin(), r.end());
        r.erase(std::unique(r.begin(), r.end()), r.end());
        fRowColumns.insert(fRowColumns.end(), r.begin(), r.end());
        // Row i occupies fRowColumns from fRowStart[i] up to, but not including, fRowStart[i + 1].
        fRowStart[i + 1] = int(fRowColumns.size());
    }
    // Shapes of the former design no longer match the new columns and types.
    fShapes.clear();
    fShapeImages.clear();
    return true;
}

bool TAtomicShapeModel::DesignEntry(int row, int column) const
{
    if (row < 0 || row + 1 >= int(fRowStart.size()))
        return false;
    const auto begin = fRowColumns.begin() + fRowStart[std::size_t(row)];
    const auto end = fRowColumns.begin() + fRowStart[std::size_t(row) + 1];
    return std::binary_search(begin, end, column);
}

bool TAtomicShapeModel::SolveShapeFunctions(QString* message)
{
    gStopCalculation = false;
    if (fRowStart.empty()) {
        *message = QStringLiteral("There is no distance matrix to solve");
        return false;
    }
    fShapes.clear();
    fShapeImages.clear();
    const int w = fModelImage->Width(), h = fModelImage->Height();
    const int R = fDesignRadius;
    const bool complex = fModelImage->IsComplex();
    const float* data = fModelImage->GetData();
    TNormalEquations equations(fColumns);
    for (int p = 0; p < w * h; ++p) {
        const int begin = fRowStart[std::size_t(p)], end = fRowStart[std::size_t(p) + 1];
        // Complex pixels are stored as real and imaginary pairs, so the first solve takes the even
        // entries.
        equations.AddIndicatorRow(fRowColumns.data() + begin, end - begin, complex ? data[2 * p] : data[p]);
    }
    std::vector<double> re, im;
    const bool solved = equations.Solve(re);
    ProcessEvents();
    // The stop flag is tested before the solver's result, so a stopped run reports the abort and
    // not a failed solve.
    if (gStopCalculation) {
        *message = QStringLiteral("Calculation Aborted");
        return false;
    }
    if (!solved) {
        *message = QStringLiteral("Error returned from solving for the Linear Equations Ax = b");
        return false;
    }
    if (complex) {
        // The imaginary part has the same design, so the accumulated matrix is kept and just the
        // right-hand side is built anew.
        equations.ClearRightHandSide();
        for (int p = 0; p < w * h; ++p)
            for (int k = fRowStart[std::size_t(p)]; k < fRowStart[std::size_t(p) + 1]; ++k)
                equations.AddToRightHandSide(fRowColumns[std::size_t(k)], data[2 * p + 1]);
        const bool imaginary = equations.Solve(im);
        ProcessEvents();
        if (gStopCalculation) {
            *message = QStringLiteral("Calculation Aborted");
            return false;
        }
        if (!imaginary) {
            *message = QStringLiteral("Error returned from solving for the Linear Equations Ax = b");
            return false;
        }
    }
    fSolution = re;
    fBackgroundRe = float(re[0]);
    fBackgroundIm = complex ? float(im[0]) : 0.0f;
    for (int t = 0; t < fTypeCount; ++t) {
        auto shape = std::make_unique<TArray>(R, complex ? TArray::kComplex : TArray::kReal);
        float* s = shape->Data();
        // Radii 0 to R - 1 are copied; column R takes part in the fit but not in the shape.
        for (int k = 0; k < R; ++k) {
            const std::size_t c = std::size_t(1 + t * (R + 1) + k);
            if (complex) {
                s[2 * k] = float(re[c]);
                s[2 * k + 1] = float(im[c]);
            } else {
                s[k] = float(re[c]);
            }
        }
        fShapes.push_back(std::move(shape));
        std::unique_ptr<TImage> picture = MakeShapeImage(t);
        if (complex) {
            // MakeShapeImage reads fSolution, so the imaginary solution is swapped in for one
            // call. The real one must be restored before the next type and for later callers.
            fSolution = im;
            std::unique_ptr<TImage> imaginaryPicture = MakeShapeImage(t);
            fSolution = re;
            picture = std::make_unique<TImage>(*picture, *imaginaryPicture);
        }
        fShapeImages.push_back(std::move(picture));
    }
    return true;
}

std::unique_ptr<TImage> TAtomicShapeModel::MakeShapeImage(int type) const
{
    // Before a design exists the picture takes its size from maxRadius and is all zero, since
    // there is no solution to read.
    const int R = fDesignRadius > 0 ? fDesignRadius : maxRadius;
    auto image = std::make_unique<TImage>(2 * R, 2 * R, kPixelFloat32, nullptr, 90.0f);
    float* d = image->GetData();
    for (int i = 0; i < 2 * R; ++i)
        for (int j = 0; j < 2 * R; ++j) {
            const double r = std::sqrt(double(j - R) * (j - R) + double(i - R) * (i - R));
            const int k = RoundToInt(r);
            const std::size_t c = std::size_t(1 + type * (R + 1) + k);
            // The centre is pixel (R, R). Radii from R - 1 outwards, corners included, are set to
            // 0, matching the cut-off in BuildMotif.
            d[std::size_t(i) * 2 * R + j] = (k < R - 1 && c < fSolution.size()) ? float(fSolution[c]) : 0.0f;
        }
    return image;
}

const TArray* TAtomicShapeModel::ShapeArray(int type) const
{
    return type >= 0 && type < int(fShapes.size()) ? fShapes[std::size_t(type)].get() : nullptr;
}

std::unique_ptr<TImage> TAtomicShapeModel::CopyShapeImage(int type) const
{
    if (type < 0 || type >= int(fShapeImages.size()) || !fShapeImages[std::size_t(type)])
        return nullptr;
    return std::make_unique<TImage>(*fShapeImages[std::size_t(type)]);
}

bool TAtomicShapeModel::BuildMotif()
{
    const int w = fModelImage->Width(), h = fModelImage->Height();
    const bool complex = fModelImage->IsComplex();
    fMotif = std::make_unique<TImage>(w, h, complex ? kPixelComplex32 : kPixelFloat32, nullptr, 90.0f);
    const int R = fDesignRadius;
    float* d = fMotif->GetData();
    // Without shapes the motif holds just the background.
    if (!fShapes.empty())
        for (const TShapePeak& p : fShapePeaks) {
            const TArray* shape = ShapeArray(std::clamp(p.type, 0, fTypeCount - 1));
            if (!shape)
                continue;
            const float* s = shape->Data();
            atomicshape::ForEachPixelNear(p, w, h, R, [&](int x, int y) {
                const float r = std::sqrt((float(x) - p.x) * (float(x) - p.x) + (float(y) - p.y) * (float(y) - p.y));
                const int k = int(r);
                // The interpolation below reads s[k + 1], so k must stay at or below R - 2. For R
                // = 40 the largest k is 38, which reads s[39], the last value.
                if (k >= R - 1)
                    return;
                // Linear interpolation between whole radii: r = 3.25 gives 0.75 s[3] + 0.25 s[4].
                // Contributions of overlapping peaks add up.
                const float f = r - float(k);
                const std::size_t i = std::size_t(y) * w + x;
                if (complex) {
                    d[2 * i] += (1 - f) * s[2 * k] + f * s[2 * k + 2];
                    d[2 * i + 1] += (1 - f) * s[2 * k + 1] + f * s[2 * k + 3];
                } else {
                    d[i] += (1 - f) * s[k] + f * s[k + 1];
                }
            });
        }
    // The background: a real image becomes complex with imaginary part
    // backgroundIm (0 for a real model).
    *fMotif->GetArray() += std::complex<float>(fBackgroundRe, fBackgroundIm);
    fMotif->SyncWithArray();
    fMotif->GetArray()->ResetCaches();
    return true;
}

std::unique_ptr<TImage> RadialProfileImage(const TImage& profile, int factor)
{
    const int n = profile.Width();
    factor = std::max(1, factor);
    auto mirrored = std::make_unique<TImage>(2 * n, 1, kPixelFloat32, nullptr, 90.0f);
    const float* s = profile.GetData();
    float* m = mirrored->GetData();
    if (n > 0) {
        // The mirrored left half ends at index 1, so index 0 repeats the outermost value. For n =
        // 4 the row is s3 s3 s2 s1 s0 s1 s2 s3, with the centre at index n.
        m[0] = s[n - 1];
        for (int d = 0; d < n; ++d) {
            if (n - d >= 0)
                m[n - d] = s[d];
            if (n + d < 2 * n)
                m[n + d] = s[d];
        }
    }
    // Oversampling the mirrored row gives the centre neighbours on both sides instead of an edge
    // at radius 0.
    mirrored->Oversample(factor);
    auto out = std::make_unique<TImage>(n * factor, 1, kPixelFloat32, nullptr, 90.0f);
    const float* o = mirrored->GetData();
    const int total = mirrored->Width();
    // The centre now lies at n * factor, where the copy starts; the second condition keeps it
    // inside the oversampled row.
    for (int k = 0; k < n * factor && n * factor + k < total; ++k)
        out->GetData()[k] = o[n * factor + k];
    out->SetScale(mirrored->XScale(), mirrored->XScale());
    return out;
}

TPeakHistogramData PeakValueHistogram(const std::vector<float>& values)
{
    TPeakHistogramData h;
    const int n = int(values.size());
    // Without values the default result is returned, with binCount 0 and valid false.
    if (n == 0)
        return h;
    h.minValue = *std::min_element(values.begin(), values.end());
    h.maxValue = *std::max_element(values.begin(), values.end());
    h.lo = h.minValue;
    h.hi = h.maxValue;
    // Nearly equal values would make the bin width vanish. Values all equal to 5 get the range 4.5
    // to 5.5.
    if (h.hi - h.lo < 0.0001f) {
        h.lo = h.lo - 0.1f * h.lo;
        h.hi = h.hi + 0.1f * h.hi;
        if (h.hi - h.lo < 0.0001f) { // all zero
            h.lo -= 0.5f;
            h.hi += 0.5f;
        }
    }
    // Fewer than ten values still get two bins, so the entries describe them.
    h.binCount = std::max(2, n / 5);
    h.valid = n >= 10;
    // Twenty values from 0 to 3 give 4 bins of width 3 / 3 = 1 and five entries, x = -0.5, 0.5,
    // 1.5, 2.5 and 3.5.
    h.binWidth = (h.hi - h.lo) / float(h.binCount - 1);
    h.counts.assign(std::size_t(h.binCount) + 1, 0.0f);
    h.x.resize(std::size_t(h.binCount) + 1);
    for (int j = 0; j <= h.binCount; ++j)
        h.x[std::size_t(j)] = h.lo - h.binWidth / 2 + float(j) * h.binWidth;
    for (const float v : values) {
        // Written as a negated test so that NaN is skipped too.
        if (!(v >= h.lo && v <= h.hi))
            continue;
        // The largest value lands in entry binCount - 1, so the extra last entry stays 0.
        const int e = int(std::floor((double(v) - h.lo) * (h.binCount - 1) / (double(h.hi) - h.lo)));
        if (e >= 0 && e <= h.binCount)
            h.counts[std::size_t(e)] += 1;
    }
    const float M = *std::max_element(h.counts.begin(), h.counts.end());
    const float m = *std::min_element(h.counts.begin(), h.counts.end());
    if (M != m) {
        // Leaves a tenth of the count range below and a fifth above: counts from 0 to 10 give a
        // window from -1 to 12.
        h.yMin = m - (M - m) / 10.0;
        h.yMax = M + (M - m) / 5.0;
    } else {
        h.yMax = M + 0.05 * std::abs(M);
        h.yMin = m - 0.05 * std::abs(h.yMax);
    }
    return h;
}
