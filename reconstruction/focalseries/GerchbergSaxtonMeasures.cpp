// The run's chi-square and the fading of images to their mean at the edges.
#include "reconstruction/focalseries/GerchbergSaxtonRun.h"

#include <algorithm>
#include <cmath>

#include "image/TImage.h"

// Turns accumulated sums into one misfit figure between two images, and separately prepares image
// borders by blending them into the mean. The misfit needs no pixels: the fitted scale and offset
// come from one set of sums, the squared residual from the r-prefixed set. The fading works in
// place, rows first and then columns, so corners receive both weights. The two functions share no
// state.
double GSChiSquareFromSums(const TGSChiSums& s)
{
    if (!(s.n > 0))
        return 0.0;
    const double ma = s.a / s.n, mb = s.b / s.n;
    const double va = std::max(0.0, s.aa / s.n - ma * ma), vb = std::max(0.0, s.bb / s.n - mb * mb);
    const double sa = std::sqrt(va), sb = std::sqrt(vb);
    // The second image matched to the first by scale and offset; a flat
    // second image cannot be scaled and is matched by its offset only.
    const double scale = sb > 0.0 ? sa / sb : 0.0;
    const double offset = ma - mb * scale;
    // Expanded sum of (a - scale * b - offset) squared; rounding can push it just below zero,
    // hence the clamp.
    double sum = s.raa - 2.0 * scale * s.rab - 2.0 * offset * s.ra + scale * scale * s.rbb +
                 2.0 * scale * offset * s.rb + s.rn * offset * offset;
    sum = std::max(0.0, sum);
    // The residual is measured in tenths of the first image's deviation: an rms misfit of 0.1 * sa
    // gives 1.
    const double unit = 0.1 * sa;
    const double q = 1.0 / std::max(1.0, s.rn);
    if (!(unit > 0.0))
        return sum > 1e-12 * std::max(1.0, s.raa) ? 1e30 : 0.0; // a flat reference
    return q * sum / (unit * unit);
}

void FadeToMeanInRect(TImage& image, const TIntRect& rect, int n)
{
    if (!image.HasPixels() || n < 1)
        return;
    const int w = image.Width(), h = image.Height();
    const TDoubleRect fractions{double(rect.top) / h, double(rect.left) / w, double(rect.bottom) / h,
                                double(rect.right) / w};
    double mean = image.GetArray()->GetMean(&fractions);
    if (!std::isfinite(mean))
        mean = image.GetArray()->GetMean();
    const float m = float(mean);
    std::vector<float> up(static_cast<std::size_t>(n)), down(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // For n = 4, up is 0, 0.15, 0.5, 0.85 and down is 1, 0.85, 0.5, 0.15.
        up[std::size_t(i)] = float((1.0 - std::cos(M_PI * i / n)) / 2.0);
        down[std::size_t(i)] = float((1.0 + std::cos(M_PI * i / n)) / 2.0);
    }
    const int per = image.IsComplex() ? 2 : 1;
    float* d = image.GetData();
    auto at = [&](int x, int y) -> float& { return d[(std::size_t(y) * w + x) * per]; };
    auto fadeLine = [&](int length, int lo, int hi, auto get) {
        // Kept part [lo, hi), ramps inside it, the mean outside.
        for (int x = 0; x < length; ++x) {
            float& v = get(x);
            if (x < lo || x >= hi || hi <= lo)
                v = m;
            else if (x < lo + n && x - lo < n)
                v = (v - m) * up[std::size_t(x - lo)] + m;
            // Not an else: in a kept part narrower than 2n the ramps overlap and both weights
            // apply.
            if (x >= hi - n && x < hi && hi > lo && x - (hi - n) >= 0)
                v = (v - m) * down[std::size_t(x - (hi - n))] + m;
        }
    };
    // At least n pixels along each border become pure mean, even if rect reaches the edge.
    const int x0 = std::max(rect.left, n), x1 = std::min(rect.right, w - n);
    for (int y = 0; y < h; ++y)
        fadeLine(w, x0, x1, [&](int x) -> float& { return at(x, y); });
    const int y0 = std::max(rect.top, n), y1 = std::min(rect.bottom, h - n);
    for (int x = 0; x < w; ++x)
        fadeLine(h, y0, y1, [&](int y) -> float& { return at(x, y); });
    image.GetArray()->ResetCaches();
}
