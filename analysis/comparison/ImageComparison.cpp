/*
 * Measures how far two images of equal size differ, as chi-square or as an entropy. Chi-square
 * first scales one image linearly to the mean and spread of the other, then averages the squared,
 * weighted residuals. The two entropies share a step that checks the images, finds the pixel
 * bounds and sums each image over them; dividing by those sums makes the pixels act as
 * probabilities. Each function returns false with a message on unusable input and writes the
 * result only on success.
 */
#include "analysis/comparison/ImageComparison.h"
#include "analysis/comparison/ComparisonSettings.h"
#include "core/ValueTypes.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include <algorithm>
#include <cmath>

namespace {

// Mean and population standard deviation of one part (0 real, 1 imaginary).
void PartStatistics(const TImage& image, int part, double* mean, double* sigma)
{
    const TArray& a = *image.GetArray();
    // Complex data interleaves real and imaginary values, so the stride is 2 and the part is the
    // offset.
    const int stride = a.IsComplex() ? 2 : 1;
    double s = 0, s2 = 0;
    for (int i = 0; i < a.Count(); ++i) {
        const double v = a.Data()[std::size_t(i) * stride + part];
        s += v;
        s2 += v * v;
    }
    // Rounding can push the variance of a nearly flat image slightly below zero, so it is held at
    // 0 before the root.
    const double n = a.Count();
    *mean = s / n;
    *sigma = std::sqrt(std::max(0.0, s2 / n - *mean * *mean));
}

bool ChiSquarePart(const TImage& image, const TImage& other, const TImage* error, int part, double* result,
                   QString* message)
{
    double mi, si, mo, so;
    PartStatistics(image, part, &mi, &si);
    PartStatistics(other, part, &mo, &so);
    if (!(si > 0)) {
        *message = QStringLiteral("ChiSquare: the first image is flat (standard deviation 0)");
        return false;
    }
    // The second spread is a divisor only when no error image supplies the weights, so a flat
    // second image is accepted with one.
    if (!error && !(so > 0)) {
        *message = QStringLiteral("ChiSquare: the second image is flat (standard deviation 0)");
        return false;
    }
    // The line l * v + m gives the first image the second one's mean and spread. With means 2 and
    // 10 and deviations 1 and 3, l is 3 and m is 4, so a pixel of 3 is expected at 13.
    const double l = so / si, m = mo - l * mi;
    const TArray& a = *image.GetArray();
    const TArray& b = *other.GetArray();
    const int sa = a.IsComplex() ? 2 : 1, sb = b.IsComplex() ? 2 : 1;
    double sum = 0;
    for (int i = 0; i < a.Count(); ++i) {
        // Without an error image each pixel is weighted by a tenth of the second image's
        // deviation: at a deviation of 3, a residual of 0.6 counts as 2 and adds 4 to the sum.
        double s = 0.1 * so;
        if (error) {
            const TArray& e = *error->GetArray();
            const float ev = e.Data()[std::size_t(i) * (e.IsComplex() ? 2 : 1)];
            // Errors of 0.01 or less, and NaN, are replaced by 1, which avoids dividing by almost
            // nothing. A complex error image gives its real value for both parts.
            s = ev > 0.01f ? double(ev) : 1.0;
        }
        const double d = (b.Data()[std::size_t(i) * sb + part] - l * a.Data()[std::size_t(i) * sa + part] - m) / s;
        sum += d * d;
    }
    *result = sum / a.Count();
    return true;
}

bool SameSize(const TImage& a, const TImage& b) { return a.Width() == b.Width() && a.Height() == b.Height(); }

} // namespace

bool ChiSquare(const TImage& image, const TImage& other, const TImage* error, double* result, QString* message)
{
    if (!image.HasPixels() || !other.HasPixels() || (error && !error->HasPixels())) {
        *message = QStringLiteral("ChiSquare: an image holds no pixels");
        return false;
    }
    if (!SameSize(image, other) || (error && !SameSize(image, *error))) {
        *message = QStringLiteral("ChiSquare: the images differ in size");
        return false;
    }
    if (image.IsComplex() != other.IsComplex()) {
        *message = QStringLiteral("ChiSquare: one image is complex and the other real");
        return false;
    }
    double total = 0;
    // Complex images add the chi-square of the real and imaginary parts, each with its own linear
    // fit; a flat part fails the whole comparison.
    for (int part = 0; part < (image.IsComplex() ? 2 : 1); ++part) {
        double value = 0;
        if (!ChiSquarePart(image, other, error, part, &value, message))
            return false;
        total += value;
    }
    *result = total;
    return true;
}

namespace {

// The pixel rectangle of a region given as fractions (null: whole image) and
// each image's sum over it; both images real, of one size, with positive sums.
struct TUnitSumRegion {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double sumP = 0, sumQ = 0;
};

bool UnitSumRegion(const TImage& p, const TImage& q, const TDoubleRect* region, const char* name, TUnitSumRegion* r,
                   QString* message)
{
    if (!p.HasPixels() || !q.HasPixels() || p.IsComplex() || q.IsComplex()) {
        *message = QStringLiteral("%1: both images must be real images").arg(QLatin1String(name));
        return false;
    }
    if (!SameSize(p, q)) {
        *message = QStringLiteral("%1: the images differ in size").arg(QLatin1String(name));
        return false;
    }
    // Bounds rounded half away from zero (the real-space measures truncate).
    const TIntRect bounds = RegionPixelsRounded(region, p.Width(), p.Height());
    r->x0 = bounds.left;
    r->y0 = bounds.top;
    r->x1 = bounds.right;
    r->y1 = bounds.bottom;
    // The sums are added to what the record holds, so it must arrive freshly initialised.
    for (int y = r->y0; y < r->y1; ++y)
        for (int x = r->x0; x < r->x1; ++x) {
            r->sumP += p.GetPixelValue(x, y);
            r->sumQ += q.GetPixelValue(x, y);
        }
    // An empty region leaves both sums at 0 and is refused here; the negated test also catches
    // NaN.
    if (!(r->sumP > 0) || !(r->sumQ > 0)) {
        *message = QStringLiteral("%1: each image must have a positive sum over the region").arg(QLatin1String(name));
        return false;
    }
    return true;
}

// ln v, or 0 where v is not above 0 (such a pixel adds nothing of its own).
double LogOrZero(double v) { return v > 0 ? std::log(v) : 0.0; }

} // namespace

bool CrossEntropy(const TImage& p, const TImage& q, const TDoubleRect* region, double* result, QString* message)
{
    TUnitSumRegion r;
    if (!UnitSumRegion(p, q, region, "CrossEntropy", &r, message))
        return false;
    double sum = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const double qv = q.GetPixelValue(x, y) / r.sumQ;
            // Pixels where q is not positive are skipped, since their logarithm is undefined. For
            // p = (1, 1) and q = (1, 3) the shares are (0.5, 0.5) and (0.25, 0.75), which gives
            // about 0.837.
            if (qv > 0)
                sum -= p.GetPixelValue(x, y) / r.sumP * std::log(qv);
        }
    *result = sum;
    return true;
}

bool RelativeEntropy(const TImage& p, const TImage& q, const TDoubleRect* region, double* result, QString* message)
{
    TUnitSumRegion r;
    if (!UnitSumRegion(p, q, region, "RelativeEntropy", &r, message))
        return false;
    double sum = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x) {
            const double pv = p.GetPixelValue(x, y) / r.sumP;
            // Each missing logarithm counts as 0, so where q is not positive the term is just pv
            // ln pv. The pixels (1, 1) and (1, 3) give about 0.144; swapping the images generally
            // changes the result.
            sum += pv * (LogOrZero(pv) - LogOrZero(q.GetPixelValue(x, y) / r.sumQ));
        }
    *result = sum;
    return true;
}
