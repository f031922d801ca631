#include "analysis/comparison/ImageComparison.h"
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
    const int stride = a.IsComplex() ? 2 : 1;
    double s = 0, s2 = 0;
    for (int i = 0; i < a.Count(); ++i) {
        const double v = a.Data()[std::size_t(i) * stride + part];
        s += v;
        s2 += v * v;
    }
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
    if (!error && !(so > 0)) {
        *message = QStringLiteral("ChiSquare: the second image is flat (standard deviation 0)");
        return false;
    }
    const double l = so / si, m = mo - l * mi;
    const TArray& a = *image.GetArray();
    const TArray& b = *other.GetArray();
    const int sa = a.IsComplex() ? 2 : 1, sb = b.IsComplex() ? 2 : 1;
    double sum = 0;
    for (int i = 0; i < a.Count(); ++i) {
        double s = 0.1 * so;
        if (error) {
            const TArray& e = *error->GetArray();
            const float ev = e.Data()[std::size_t(i) * (e.IsComplex() ? 2 : 1)];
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
    for (int part = 0; part < (image.IsComplex() ? 2 : 1); ++part) {
        double value = 0;
        if (!ChiSquarePart(image, other, error, part, &value, message))
            return false;
        total += value;
    }
    *result = total;
    return true;
}

bool CrossEntropy(const TImage& p, const TImage& q, const TDoubleRect* region, double* result, QString* message)
{
    if (!p.HasPixels() || !q.HasPixels() || p.IsComplex() || q.IsComplex()) {
        *message = QStringLiteral("CrossEntropy: both images must be real images");
        return false;
    }
    if (!SameSize(p, q)) {
        *message = QStringLiteral("CrossEntropy: the images differ in size");
        return false;
    }
    const int w = p.Width(), h = p.Height();
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (region) {
        y0 = std::clamp(int(region->top * h), 0, h);
        x0 = std::clamp(int(region->left * w), 0, w);
        y1 = std::clamp(int(region->bottom * h), 0, h);
        x1 = std::clamp(int(region->right * w), 0, w);
    }
    double sp = 0, sq = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            sp += p.GetPixelValue(x, y);
            sq += q.GetPixelValue(x, y);
        }
    if (!(sp > 0) || !(sq > 0)) {
        *message = QStringLiteral("CrossEntropy: each image must have a positive sum over the region");
        return false;
    }
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const double qv = q.GetPixelValue(x, y) / sq;
            if (qv > 0)
                sum -= p.GetPixelValue(x, y) / sp * std::log(qv);
        }
    *result = sum;
    return true;
}
