#include "analysis/comparison/ImageComparison.h"
#include "image/TArray.h"
#include "image/TImage.h"

#include <cmath>
#include <vector>

namespace {

bool SameSize(const TImage& a, const TImage& b, QString* message)
{
    if (a.Width() != b.Width()) {
        if (message)
            *message = QStringLiteral("Images have different width");
        return false;
    }
    if (a.Height() != b.Height()) {
        if (message)
            *message = QStringLiteral("Images have different height");
        return false;
    }
    return true;
}

// Pixel part (0 real, 1 imaginary) of an image as doubles.
std::vector<double> Part(const TImage& image, int part)
{
    const TArray& a = *image.GetArray();
    const int n = a.Width() * a.Height();
    const int stride = a.IsComplex() ? 2 : 1;
    std::vector<double> out(std::size_t(n), 0.0);
    if (part == 1 && stride == 1)
        return out;
    for (int i = 0; i < n; ++i)
        out[std::size_t(i)] = a.Data()[std::size_t(i) * stride + part];
    return out;
}

void MeanAndSigma(const std::vector<double>& v, double* mean, double* sigma)
{
    double s = 0.0;
    for (double x : v)
        s += x;
    *mean = s / double(v.size());
    double q = 0.0;
    for (double x : v)
        q += (x - *mean) * (x - *mean);
    *sigma = std::sqrt(q / double(v.size()));
}

double PartChiSquare(const std::vector<double>& a, const std::vector<double>& b, const std::vector<double>* e)
{
    double ma, sa, mb, sb;
    MeanAndSigma(a, &ma, &sa);
    MeanAndSigma(b, &mb, &sb);
    const double l = sa > 0.0 ? sb / sa : 0.0;
    const double m = mb - l * ma;
    const double plain = sb > 0.0 ? 0.1 * sb : 1.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double s = e ? ((*e)[i] > 0.01 ? (*e)[i] : 1.0) : plain;
        const double r = (b[i] - l * a[i] - m) / s;
        sum += r * r;
    }
    return sum / double(a.size());
}

} // namespace

bool ChiSquare(const TImage& first, const TImage& second, const TImage* errors, double* value, QString* message)
{
    if (!first.GetArray() || !second.GetArray() || !SameSize(first, second, message))
        return false;
    if (errors && (!errors->GetArray() || !SameSize(first, *errors, message)))
        return false;
    const int parts = first.IsComplex() || second.IsComplex() ? 2 : 1;
    double total = 0.0;
    for (int p = 0; p < parts; ++p) {
        const std::vector<double> e = errors ? Part(*errors, p) : std::vector<double>();
        total += PartChiSquare(Part(first, p), Part(second, p), errors ? &e : nullptr);
    }
    *value = total;
    return true;
}

bool CrossEntropy(const TImage& first, const TImage& second, double* value, QString* message)
{
    if (!first.GetArray() || !second.GetArray() || !SameSize(first, second, message))
        return false;
    const std::vector<double> p = Part(first, 0), q = Part(second, 0);
    double sp = 0.0, sq = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        sp += p[i];
        sq += q[i];
    }
    if (!(sp > 0.0) || !(sq > 0.0)) {
        if (message)
            *message = QStringLiteral("The pixels of an image must add up to more than 0");
        return false;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (q[i] > 0.0)
            sum -= p[i] / sp * std::log(q[i] / sq);
    *value = sum;
    return true;
}
