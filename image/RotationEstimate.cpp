/*
 * Finds the angle between two images from the moduli of their spectra on a polar grid, where a
 * rotation becomes a cyclic shift along the direction axis. Each image is windowed, transformed,
 * centred and sampled into rings; the two polar maps are then correlated ring by ring in Fourier
 * space, and the peak position is turned into degrees. An empty vector from an earlier stage means
 * that there was nothing to measure, and it ends as an angle of 0.
 */
#include "image/RotationEstimate.h"

#include "image/FFTPlans.h"
#include "image/TImage.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace rotation_estimate {

constexpr int kRings = 64;
constexpr double kLowFrequency = 0.05, kHighFrequency = 0.35;

struct FFTWFree {
    void operator()(float* p) const { fftwf_free(p); }
};

// The windowed spectrum's modulus, centred: index (x + w/2) mod w.
std::vector<float> WindowedModulus(const TImage& image)
{
    const int w = image.Width(), h = image.Height();
    const std::size_t n = std::size_t(w) * h;
    // Memory from fftwf_malloc must go back through fftwf_free, hence the deleter. Two floats per
    // pixel hold the interleaved complex values for the transform in place.
    std::unique_ptr<float[], FFTWFree> buffer(static_cast<float*>(fftwf_malloc(sizeof(float) * 2 * n)));
    if (!buffer)
        return {};
    const float* d = image.GetData();
    const bool complex = image.IsComplex();
    std::vector<double> wx(w), wy(h);
    for (int x = 0; x < w; ++x)
        wx[x] = std::sin(std::numbers::pi * (x + 0.5) / w);
    for (int y = 0; y < h; ++y)
        wy[y] = std::sin(std::numbers::pi * (y + 0.5) / h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            const double f = wx[x] * wy[y];
            buffer[2 * i] = float(f * (complex ? d[2 * i] : d[i]));
            buffer[2 * i + 1] = complex ? float(f * d[2 * i + 1]) : 0.0f;
        }
    ForwardFFTOfBuffer(buffer.get(), w, h);
    std::vector<float> modulus(n);
    for (int y = 0; y < h; ++y) {
        // Brings the zero frequency from index 0 to the middle: with h = 8, row 0 goes to row 4
        // and row 4 to row 0.
        const int cy = (y + h / 2) % h;
        for (int x = 0; x < w; ++x) {
            const int cx = (x + w / 2) % w;
            const std::size_t i = std::size_t(y) * w + x;
            modulus[std::size_t(cy) * w + cx] = std::hypot(buffer[2 * i], buffer[2 * i + 1]);
        }
    }
    return modulus;
}

float Bilinear(const std::vector<float>& m, int w, int h, double x, double y)
{
    x = std::clamp(x, 0.0, double(w - 1));
    y = std::clamp(y, 0.0, double(h - 1));
    // The lower corner stops at w - 2 so that its neighbour is still a column of the image. At x =
    // w - 1 the fraction fx is then 1, and the last column gets the full weight.
    const int x0 = std::min(int(x), w - 2 < 0 ? 0 : w - 2), y0 = std::min(int(y), h - 2 < 0 ? 0 : h - 2);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int xx, int yy) { return double(m[std::size_t(yy) * w + xx]); };
    return float((1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x1, y0)) + fy * ((1 - fx) * at(x0, y1) + fx * at(x1, y1)));
}

// Polar map, ring by ring: kRotationDirections samples per ring, ring mean
// removed. Empty when the image has no pixels or is too small.
std::vector<float> PolarMap(const TImage& image)
{
    const int w = image.Width(), h = image.Height();
    if (!image.HasPixels() || w < 8 || h < 8)
        return {};
    const std::vector<float> m = WindowedModulus(image);
    if (m.empty())
        return {};
    std::vector<float> polar(std::size_t(kRings) * kRotationDirections);
    for (int r = 0; r < kRings; ++r) {
        const double f = kLowFrequency + (kHighFrequency - kLowFrequency) * r / (kRings - 1);
        float* ring = polar.data() + std::size_t(r) * kRotationDirections;
        double sum = 0.0;
        for (int k = 0; k < kRotationDirections; ++k) {
            const double theta = std::numbers::pi * k / kRotationDirections;
            // A frequency of f cycles per pixel lies f * w columns from the centre. With w = 100
            // and f = 0.35 the sample at theta = 0 is at column 85, still inside the map.
            ring[k] = Bilinear(m, w, h, w / 2 + f * w * std::cos(theta), h / 2 - f * h * std::sin(theta));
            sum += ring[k];
        }
        // Without this, the constant level of a ring would add the same amount to every shift, and
        // the positive-peak test at the end would tell nothing about structure.
        const float mean = float(sum / kRotationDirections);
        for (int k = 0; k < kRotationDirections; ++k)
            ring[k] -= mean;
    }
    return polar;
}

} // namespace rotation_estimate

float EstimateRotationBetweenImages(const TImage& a, const TImage& b)
{
    using namespace rotation_estimate;
    const std::vector<float> pa = PolarMap(a), pb = PolarMap(b);
    if (pa.empty() || pb.empty())
        return 0.0f;
    // Circular correlation over the directions, summed over the rings, by
    // one-dimensional transforms.
    const int n = kRotationDirections;
    std::vector<float> fa(2 * n), fb(2 * n);
    std::vector<std::complex<double>> sum(n);
    for (int r = 0; r < kRings; ++r) {
        for (int k = 0; k < n; ++k) {
            fa[2 * k] = pa[std::size_t(r) * n + k];
            fb[2 * k] = pb[std::size_t(r) * n + k];
            fa[2 * k + 1] = fb[2 * k + 1] = 0.0f;
        }
        ForwardFFTOfBuffer(fa.data(), n, 1);
        ForwardFFTOfBuffer(fb.data(), n, 1);
        // conj(A) * B is the transform of the circular correlation of the two rings. Since the
        // transform is linear, the products are summed first and one inverse transform serves all
        // rings.
        for (int k = 0; k < n; ++k)
            sum[k] += std::conj(std::complex<double>(fa[2 * k], fa[2 * k + 1]))
                      * std::complex<double>(fb[2 * k], fb[2 * k + 1]);
    }
    std::vector<float> c(2 * n);
    for (int k = 0; k < n; ++k) {
        c[2 * k] = float(sum[k].real());
        c[2 * k + 1] = float(sum[k].imag());
    }
    // Just the position and the sign of the peak are used, so the scale of the inverse transform
    // does not matter.
    InverseFFTOfBuffer(c.data(), n, 1);
    int best = 0;
    for (int k = 1; k < n; ++k)
        if (c[2 * k] > c[2 * best])
            best = k;
    // Written as a negated comparison so that a peak that is not a number also gives 0.
    if (!(c[2 * best] > 0.0f))
        return 0.0f;
    float angle = float(best) * 180.0f / float(n);
    // Shift 768 is 135 degrees and becomes 45, the same answer as shift 256, so swapping the
    // images does not change the angle.
    if (angle > 90.0f)
        angle = 180.0f - angle;
    return angle;
}
