/*
 * Averages copies of a patch or of a lattice cell taken around the peaks of an image.
 * AverageMotifs checks the input and hands a sampler over the raw pixels to one of two routines,
 * which first collect the start corners of the copies that fit the image, then sum, take the mean
 * and, if asked, make a second pass for the spread. The corners must be filtered before sampling
 * because the sampler checks no bounds. The number of copies used is kept per thread and read
 * afterwards through LastMotifAverageCount.
 */
#include "peaks/MotifAveraging.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "image/PixelDataType.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace motif_averaging {

using Value = std::complex<double>;

// Set back to 0 at the start of AverageMotifs, so a call that fails its checks leaves 0 rather
// than the count of an earlier one.
thread_local int gLastCount = 0;

// Bilinear reads of the raw pixel array; callers keep floor(x) + 1 < w and
// floor(y) + 1 < h, x, y >= 0.
struct TSampler {
    // Borrowed from the image being averaged, which must outlive the sampler.
    const float* data = nullptr;
    int width = 0;
    bool complex = false;

    Value At(int x, int y) const
    {
        // Complex pixels are stored as pairs of floats, real part first, so pixel i starts at
        // float 2 i.
        const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
        return complex ? Value(data[2 * i], data[2 * i + 1]) : Value(data[i], 0.0);
    }
    Value Sample(double x, double y) const
    {
        // All four neighbours are read even when a fraction is 0, which is why a whole-numbered
        // position on the last column or row is not allowed either. At x = 2.25 column 2 weighs
        // 0.75 and column 3 weighs 0.25.
        const int ix = int(std::floor(x)), iy = int(std::floor(y));
        const double fx = x - ix, fy = y - iy;
        return (1.0 - fy) * ((1.0 - fx) * At(ix, iy) + fx * At(ix + 1, iy))
               + fy * ((1.0 - fx) * At(ix, iy + 1) + fx * At(ix + 1, iy + 1));
    }
};

struct TCellVectors {
    double ox = 0.0, oy = 0.0, ax = 0.0, ay = 0.0, bx = 0.0, by = 0.0;
    double lengthA = 0.0, lengthB = 0.0;
    double area = 0.0; // |a| |b| sin(angle), positive

    // Peak at a lattice point within the tolerance on both indices.
    bool AtLatticePoint(double x, double y) const
    {
        // Solves for the lattice indices of the point. Dividing by the positive area may flip the
        // sign of both, which does not alter their distance to the nearest integer. With a = (10,
        // 0), b = (0, 20) and the origin at 0, x = 30.4 gives fa = 3.04 and passes, while x = 30.6
        // gives 3.06 and fails.
        const double fa = ((x - ox) * by - (y - oy) * bx) / area;
        const double fb = ((y - oy) * ax - (x - ox) * ay) / area;
        return std::fabs(fa - std::round(fa)) <= kMotifLatticeTolerance
               && std::fabs(fb - std::round(fb)) <= kMotifLatticeTolerance;
    }
};

bool ReadLattice(const TLattice* lattice, TCellVectors& v, QString& error)
{
    if (!lattice) {
        error = QStringLiteral("The image has no lattice");
        return false;
    }
    v.ox = lattice->origin.x;
    v.oy = lattice->origin.y;
    v.ax = lattice->u.x;
    v.ay = lattice->u.y;
    v.bx = lattice->v.x;
    v.by = lattice->v.y;
    v.lengthA = std::hypot(v.ax, v.ay);
    v.lengthB = std::hypot(v.bx, v.by);
    v.area = std::fabs(v.ax * v.by - v.ay * v.bx);
    // The area is compared with the product of the lengths, so the test depends on the angle and
    // not on the cell size: a sine of 1e-6 or less counts as parallel. Written as negated
    // comparisons, it also turns away NaN.
    if (!(v.lengthA > 0.0) || !(v.lengthB > 0.0) || !(v.area > 1e-6 * v.lengthA * v.lengthB)) {
        error = QStringLiteral("The lattice vectors must have a length and must not be parallel");
        return false;
    }
    return true;
}

// Sums of the copies, then their mean; the squared deviations of a second
// pass give the standard deviation (real: sqrt of the variance; complex:
// modulus of the summed complex squares over n - 1).
struct TAccumulator {
    // The order of use is fixed: set n and fill sum, call Finish, add the squared deviations from
    // that mean to squares, then call Sigma.
    std::vector<Value> sum, squares;
    int n = 0;

    explicit TAccumulator(std::size_t size) : sum(size), squares(size) {}
    void Finish()
    {
        // Without copies the sums stay zero instead of becoming 0 / 0.
        if (n > 0)
            for (Value& s : sum)
                s /= double(n);
    }
    std::vector<Value> Sigma(bool complex) const
    {
        std::vector<Value> out(squares.size());
        if (n < 2)
            return out; // one copy has no spread
        // Two real copies of 3 and 5 have mean 4 and squares 1 + 1 = 2, so the result is sqrt(2 /
        // 1), about 1.41.
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = complex ? Value(std::abs(squares[i]) / double(n - 1), 0.0)
                             : Value(std::sqrt(std::max(0.0, squares[i].real()) / double(n - 1)), 0.0);
        return out;
    }
};

std::unique_ptr<TImage> MakeImage(int width, int height, const std::vector<Value>& values, bool complex,
                                  float cellAngle, const QString& title)
{
    // A complex image needs two floats per pixel; for a real one the imaginary parts are dropped.
    std::vector<float> data(std::size_t(width) * height * (complex ? 2 : 1));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (complex) {
            data[2 * i] = float(values[i].real());
            data[2 * i + 1] = float(values[i].imag());
        } else {
            data[i] = float(values[i].real());
        }
    }
    auto image = std::make_unique<TImage>(width, height, complex ? kPixelComplex32 : kPixelFloat32, data.data(),
                                          cellAngle);
    image->SetName(title);
    return image;
}

// Bilinear lookup in a periodic cell of na x nb samples.
Value CellSample(const std::vector<Value>& cell, int na, int nb, double u, double t)
{
    // The clamp matters when rounding brings u up to exactly na: c0 is then na - 1 and fx is 1, so
    // the value comes entirely from column 0, as the period demands.
    const int c0 = std::clamp(int(std::floor(u)), 0, na - 1), r0 = std::clamp(int(std::floor(t)), 0, nb - 1);
    // The neighbour of the last column or row is the first one. With na = 4 and u = 3.5, columns 3
    // and 0 weigh one half each.
    const int c1 = c0 + 1 == na ? 0 : c0 + 1, r1 = r0 + 1 == nb ? 0 : r0 + 1;
    const double fx = u - c0, fy = t - r0;
    auto at = [&](int c, int r) { return cell[std::size_t(r) * na + c]; };
    return (1.0 - fy) * ((1.0 - fx) * at(c0, r0) + fx * at(c1, r0)) + fy * ((1.0 - fx) * at(c0, r1) + fx * at(c1, r1));
}

void TemplateAverages(const TSampler& s, int w, int h, const TPeakArray& peaks, const TCellVectors* test,
                      const TMotifAveragingSettings& set, std::vector<std::unique_ptr<TImage>>& results)
{
    const int W = set.templateWidth, H = set.templateHeight;
    std::vector<FPoint> corners;
    for (int p = 0; p < peaks.GetCount(); ++p) {
        // The halves are integer divisions, so a width of 5 starts 2 pixels left of the peak.
        // Fractions of the peak position are kept and resolved by the interpolation.
        const double x0 = double(peaks.x[p]) - W / 2, y0 = double(peaks.y[p]) - H / 2;
        // The last sample lies at x0 + W - 1 and also reads the pixel to its right, floor(x0) + W,
        // which must still be inside the image.
        if (x0 < 0.0 || y0 < 0.0 || int(std::floor(x0)) + W >= w || int(std::floor(y0)) + H >= h)
            continue;
        if (test && !test->AtLatticePoint(peaks.x[p], peaks.y[p]))
            continue;
        corners.push_back({x0, y0});
    }
    TAccumulator acc(std::size_t(W) * H);
    acc.n = int(corners.size());
    for (const FPoint& c : corners)
        for (int k = 0; k < H; ++k)
            for (int l = 0; l < W; ++l)
                acc.sum[std::size_t(k) * W + l] += s.Sample(c.x + l, c.y + k);
    acc.Finish();
    // The deviations need the finished mean, hence a second pass over the same corners; acc.sum
    // holds means by now.
    if (set.sigma)
        for (const FPoint& c : corners)
            for (int k = 0; k < H; ++k)
                for (int l = 0; l < W; ++l) {
                    const std::size_t i = std::size_t(k) * W + l;
                    const Value d = s.Sample(c.x + l, c.y + k) - acc.sum[i];
                    acc.squares[i] += d * d;
                }
    gLastCount = acc.n;
    results.push_back(MakeImage(W, H, acc.sum, s.complex, 90.0f, QStringLiteral("Average Template")));
    if (set.sigma)
        results.push_back(
            MakeImage(W, H, acc.Sigma(s.complex), s.complex, 90.0f, QStringLiteral("Standard Deviation of Template")));
}

void CellAverages(const TSampler& s, int w, int h, const TPeakArray& peaks, const TCellVectors& lattice,
                  const TMotifAveragingSettings& set, std::vector<std::unique_ptr<TImage>>& results)
{
    const double la = lattice.lengthA, lb = lattice.lengthB;
    // Rounding up keeps the sample step at one pixel or less: a length of 35.5 is covered by 36
    // samples.
    const int na = std::max(1, int(std::ceil(la))), nb = std::max(1, int(std::ceil(lb)));
    // The vectors point right and down; the lattice-point test keeps them as they were.
    double ax = lattice.ax, ay = lattice.ay, bx = lattice.bx, by = lattice.by;
    // Negating a vector leaves the lattice itself unchanged but fixes which corner the cell starts
    // from. Both components must change sign together.
    if (ax < 0.0) {
        ax = -ax;
        ay = -ay;
    }
    if (by < 0.0) {
        bx = -bx;
        by = -by;
    }
    std::vector<FPoint> corners;
    for (int p = 0; p < peaks.GetCount(); ++p) {
        if (set.latticePeaksOnly && !lattice.AtLatticePoint(peaks.x[p], peaks.y[p]))
            continue;
        // Half of each vector back from the peak, so that the peak sits in the middle of the cell.
        const double sx = peaks.x[p] - ax / 2 - bx / 2, sy = peaks.y[p] - ay / 2 - by / 2;
        const double xs[4] = {sx, sx + ax, sx + ax + bx, sx + bx}, ys[4] = {sy, sy + ay, sy + ay + by, sy + by};
        // A parallelogram reaches its extremes at its corners, so testing these four covers every
        // sample inside. The upper limits leave room for the right and lower neighbours of the
        // interpolation.
        const auto [minX, maxX] = std::minmax_element(xs, xs + 4);
        const auto [minY, maxY] = std::minmax_element(ys, ys + 4);
        if (*minX < 0.0 || *minY < 0.0 || std::floor(*maxX) >= w - 1 || std::floor(*maxY) >= h - 1)
            continue;
        corners.push_back({sx, sy});
    }
    TAccumulator acc(std::size_t(na) * nb);
    acc.n = int(corners.size());
    auto sampleAt = [&](const FPoint& c, int l, int k) {
        // The fractions stop short of 1, since the far edge of the cell repeats the near edge in
        // the next period.
        const double fa = double(l) / na, fb = double(k) / nb;
        return s.Sample(c.x + fa * ax + fb * bx, c.y + fa * ay + fb * by);
    };
    for (const FPoint& c : corners)
        for (int k = 0; k < nb; ++k)
            for (int l = 0; l < na; ++l)
                acc.sum[std::size_t(k) * na + l] += sampleAt(c, l, k);
    acc.Finish();
    if (set.sigma)
        for (const FPoint& c : corners)
            for (int k = 0; k < nb; ++k)
                for (int l = 0; l < na; ++l) {
                    const std::size_t i = std::size_t(k) * na + l;
                    const Value d = sampleAt(c, l, k) - acc.sum[i];
                    acc.squares[i] += d * d;
                }
    gLastCount = acc.n;
    // The average comes first and the deviation second; the title arrays below are indexed in that
    // order.
    std::vector<std::vector<Value>> cells{acc.sum};
    if (set.sigma)
        cells.push_back(acc.Sigma(s.complex));

    if (set.resampleCell) {
        const int wm = set.motifWidth, hm = set.motifHeight;
        // The pixel axes of this image stand for a and b, so it carries the angle between them.
        // The clamp keeps a cosine that rounding pushed past 1 from giving NaN.
        const float angle =
            float(std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0)) * 180.0 / M_PI);
        const char* titles[2] = {"Resampled Average Unit Cell", "Resampled Sigma Unit Cell"};
        for (std::size_t c = 0; c < cells.size(); ++c) {
            std::vector<Value> out(std::size_t(wm) * hm);
            for (int i = 0; i < hm; ++i)
                for (int j = 0; j < wm; ++j)
                    out[std::size_t(i) * wm + j] =
                        CellSample(cells[c], na, nb, double(j) * na / wm, double(i) * nb / hm);
            results.push_back(MakeImage(wm, hm, out, s.complex, angle, QLatin1String(titles[c])));
        }
        return;
    }
    const int nx = set.cellsX, ny = set.cellsY;
    // The four corners of the block of nx by ny cells, laid out about 0; their bounding box gives
    // the size of the output image.
    const double x0 = std::trunc(-(nx * ax) / 2 - (ny * bx) / 2), y0 = std::trunc(-(nx * ay) / 2 - (ny * by) / 2);
    const double x1 = std::trunc(x0 + nx * ax), y1 = std::trunc(y0 + nx * ay);
    const double x2 = x1 + ny * bx, y2 = y1 + ny * by;
    const double x3 = x2 - nx * ax, y3 = y2 - nx * ay;
    const double minX = std::min({x0, x1, x2, x3}), maxX = std::max({x0, x1, x2, x3});
    const double minY = std::min({y0, y1, y2, y3}), maxY = std::max({y0, y1, y2, y3});
    const int width = std::max(1, int(maxX - minX + 0.5)), height = std::max(1, int(maxY - minY + 0.5));
    // The sign is kept here, unlike in TCellVectors::area, because the indices below must run in
    // the right direction along a and b.
    const double det = ax * by - bx * ay;
    // Brings an index into one period: 1.3 becomes 0.3 and -0.3 becomes 0.7. A tiny negative value
    // can round to exactly 1, which CellSample accepts.
    auto wrap = [](double f) {
        f -= std::trunc(f);
        return f < 0.0 ? f + 1.0 : f;
    };
    const char* titles[2] = {"%1 by %2 Average Unit Cells", "%1 by %2 Sigma Unit Cells"};
    for (std::size_t c = 0; c < cells.size(); ++c) {
        std::vector<Value> out(std::size_t(width) * height);
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j) {
                // Position relative to the first corner of the block. With a = (10, 0), b = (0,
                // 20), nx = 2 and ny = 1, pixel j = 13, i = 5 gives indices 1.3 and 0.25, so it
                // reads cell sample (3, 5). For an oblique lattice the corners of the rectangle
                // outside the block are filled by the same repetition.
                const double px = j - (x0 - minX), py = i - (y0 - minY);
                const double u = wrap((by * px - bx * py) / det), v = wrap((ax * py - ay * px) / det);
                // Cell sample coordinates: na samples span one period along a.
                out[std::size_t(i) * width + j] = CellSample(cells[c], na, nb, u * na, v * nb);
            }
        results.push_back(MakeImage(width, height, out, s.complex, 90.0f,
                                    QString::fromLatin1(titles[c]).arg(nx).arg(ny)));
    }
}

} // namespace motif_averaging

bool AverageMotifs(TImage& data, const TPeakArray& peaks, const TLattice* lattice,
                   const TMotifAveragingSettings& set, bool complexValues,
                   std::vector<std::unique_ptr<TImage>>& results, QString& error)
{
    using namespace motif_averaging;
    // Cleared before any check, so a failing call does not hand back images of an earlier one.
    results.clear();
    gLastCount = 0;
    TArray* array = data.GetArray();
    // Interpolation needs a right and a lower neighbour, hence at least 2 pixels each way.
    if (!array || !array->HasData() || data.Width() < 2 || data.Height() < 2) {
        error = QStringLiteral("The image has no pixels to average");
        return false;
    }
    if (array->IsComplex() && !complexValues) {
        error = QStringLiteral("A complex image is averaged as complex values or in a real form");
        return false;
    }
    // Only the sizes the chosen mode and output form will use are checked; the others may hold
    // anything.
    const bool sizesOk = set.mode == 0 ? set.templateWidth >= 1 && set.templateHeight >= 1
                                       : (set.resampleCell ? set.motifWidth >= 1 && set.motifHeight >= 1
                                                           : set.cellsX >= 1 && set.cellsY >= 1);
    if (!sizesOk) {
        error = QStringLiteral("Every size must be at least 1");
        return false;
    }
    TCellVectors cell;
    // Cell mode cannot work without the vectors. Template mode uses them just to filter peaks, and
    // without a lattice it takes every peak whose patch fits.
    const bool needLattice = set.mode == 1 || (set.latticePeaksOnly && lattice);
    if (needLattice && !ReadLattice(lattice, cell, error))
        return false;
    TSampler s{array->Data(), data.Width(), array->IsComplex()};
    if (set.mode == 0)
        TemplateAverages(s, data.Width(), data.Height(), peaks, needLattice ? &cell : nullptr, set, results);
    else
        CellAverages(s, data.Width(), data.Height(), peaks, cell, set, results);
    return true;
}

int LastMotifAverageCount() { return motif_averaging::gLastCount; }

TImage* AverageMotifIntoTemplate(TImage& data, const TPeakArray& peaks, const TLattice* lattice,
                                 const TImage& motifTemplate, bool complexValues, QString& error)
{
    // The deviation stays switched off by default, so the average is the single result.
    TMotifAveragingSettings s;
    s.mode = 0;
    s.templateWidth = motifTemplate.Width();
    s.templateHeight = motifTemplate.Height();
    s.latticePeaksOnly = lattice != nullptr;
    std::vector<std::unique_ptr<TImage>> results;
    if (!AverageMotifs(data, peaks, lattice, s, complexValues, results, error) || results.empty())
        return nullptr;
    // Starting from a copy of the template carries over everything but the pixels, which are
    // replaced below.
    auto out = std::make_unique<TImage>(motifTemplate);
    const TArray* average = results.front()->GetArray();
    if (average->IsComplex() && !out->IsComplex())
        out->MakeComplex();
    // Fetched after the conversion, so that the pointer and the type check refer to the array as
    // it now is. A complex template with a real average does not match and is refused.
    TArray* target = out->GetArray();
    if (!target || !average || target->IsComplex() != average->IsComplex()) {
        error = QStringLiteral("The average could not be put into the template");
        return nullptr;
    }
    std::copy(average->Data(), average->Data() + std::size_t(out->Width()) * out->Height() * (average->IsComplex() ? 2 : 1),
              target->Data());
    // The pixels were written directly into the array, so values derived from the template's old
    // ones are dropped before the display is rebuilt.
    target->ResetCaches();
    out->SetName(QStringLiteral("Average Template"));
    out->RebuildDisplay(true);
    return out.release();
}
