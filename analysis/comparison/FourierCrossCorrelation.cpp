// The Fourier-space cross-correlation coefficient and the shift estimate
// from the phases of strong reflections (amplitudes-only comparisons).
#include "analysis/comparison/ComparisonMeasures.h"

#include <cmath>
#include <complex>
#include <limits>

#include "core/Rounding.h"
#include "image/TImage.h"

namespace fourier_xcf {

using Complex = std::complex<double>;

struct TTransforms {
    const float* f1 = nullptr;
    const float* f2 = nullptr;
    int width = 0, height = 0;

    // Coefficient of frequency (kx, ky) (negative indices wrap).
    Complex First(int kx, int ky) const { return At(f1, kx, ky); }
    Complex Second(int kx, int ky) const { return At(f2, kx, ky); }
    Complex At(const float* f, int kx, int ky) const
    {
        const int x = ((kx % width) + width) % width, y = ((ky % height) + height) % height;
        const std::size_t i = 2 * (std::size_t(y) * width + x);
        return Complex(f[i], f[i + 1]);
    }
};

constexpr float kTwoPi = 6.28318530717958647692f;

// atan(im / re) in single precision, plus pi where re < 0.
float Phase(Complex c)
{
    float p = std::atan(float(c.imag()) / float(c.real()));
    if (c.real() < 0.0)
        p += 3.14159265358979323846f;
    return p;
}

// Phase of the first less that of the second, brought into (-pi, pi]: the
// two phases may sit on either side of the branch cut (a coefficient whose
// real part is a rounding error from 0), which would put the shift a whole
// image size off.
float PhaseDifference(Complex first, Complex second)
{
    float d = Phase(first) - Phase(second);
    while (d > 3.14159265358979323846f)
        d -= kTwoPi;
    while (d <= -3.14159265358979323846f)
        d += kTwoPi;
    return d;
}

struct TShiftAxis {
    bool found = false;  // some usable reflection on the axis
    int best = 0;        // the usable reflection with the largest |F1|^2
    bool needsCross = false;
};

// Shift estimate along one axis from its best reflection; `at(k)` gives the
// (first, second) coefficients of reflection k on that axis.
template <class At, class Usable>
TShiftAxis EstimateAxis(int size, At at, Usable usable, int* shift)
{
    TShiftAxis axis;
    double bestPower = -1.0;
    for (int k = 1; k < size / 2; ++k) {
        if (!usable(k))
            continue;
        const double power = std::norm(at(k).first);
        if (!axis.found || power > bestPower) {
            axis.found = true;
            axis.best = k;
            bestPower = power;
        }
    }
    if (!axis.found)
        return axis;
    auto delta = [&](int k) { return PhaseDifference(at(k).first, at(k).second); };
    const int k = axis.best;
    *shift = RoundToInt(delta(k) * float(size) / (float(k) * kTwoPi));
    if (k % 2 == 0) {
        if (k != 2 && usable(2))
            *shift = RoundToInt(delta(2) * float(size) / (2.0f * kTwoPi));
        if (usable(1)) {
            const int r = RoundToInt(delta(1) * float(size) / kTwoPi);
            if (std::abs(std::abs(r) - size / 2) < 3)
                *shift = size / 2;
        } else {
            axis.needsCross = true;
        }
    } else if (k != 1) {
        if (usable(1))
            *shift = RoundToInt(delta(1) * float(size) / kTwoPi);
        else
            axis.needsCross = true;
    }
    return axis;
}

void EstimateShift(const TTransforms& t, int count, int* sx, int* sy)
{
    const int W = t.width, H = t.height;
    const double threshold = double(count) * 0.0001;
    auto usable = [&](int kx, int ky) { return std::norm(t.Second(kx, ky)) > threshold; };
    auto delta = [&](int kx, int ky) { return PhaseDifference(t.First(kx, ky), t.Second(kx, ky)); };
    auto alongX = [&](int k) { return std::make_pair(t.First(k, 0), t.Second(k, 0)); };
    auto alongY = [&](int k) { return std::make_pair(t.First(0, k), t.Second(0, k)); };
    const TShiftAxis x = EstimateAxis(W, alongX, [&](int k) { return usable(k, 0); }, sx);
    const TShiftAxis y = EstimateAxis(H, alongY, [&](int k) { return usable(0, k); }, sy);
    auto wrap = [](int r, int size) {
        int m = r % size;
        return m < 0 ? m + size : m;
    };
    if (x.needsCross && usable(1, 2)) {
        float R = delta(1, 2);
        if (*sy != 0 && *sy != H / 2)
            R -= 2.0f * kTwoPi * float(*sy) / float(H);
        const int r = RoundToInt(float(W) * R / kTwoPi);
        if (std::abs(std::abs(r) - std::abs(*sx)) > 0.25 * W)
            *sx = wrap(r, W);
    }
    if (y.needsCross && usable(2, 1)) {
        float R = delta(2, 1);
        if (*sx != 0 && *sx != W / 2)
            R -= 2.0f * kTwoPi * float(*sx) / float(W);
        const int r = RoundToInt(float(H) * R / kTwoPi);
        if (std::abs(std::abs(r) - std::abs(*sy)) > 0.25 * H)
            *sy = wrap(r, H);
    }
}

} // namespace fourier_xcf

float FourierCrossCorrelation(const TImage& firstTransform, const TImage& secondTransform, int* shiftX, int* shiftY,
                              bool exact, bool estimateShift)
{
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Both transforms complex and of one size: anything else would read one
    // array by the other's size.
    if (!firstTransform.HasPixels() || !secondTransform.HasPixels() || !firstTransform.IsComplex()
        || !secondTransform.IsComplex() || firstTransform.Width() != secondTransform.Width()
        || firstTransform.Height() != secondTransform.Height())
        return kNaN;
    fourier_xcf::TTransforms t{firstTransform.GetData(), secondTransform.GetData(), firstTransform.Width(),
                               firstTransform.Height()};
    const std::int64_t n = std::int64_t(t.width) * t.height;
    // The unique half plane: storage elements 1 .. n/2 - 1 less the negative
    // frequencies of row 0.
    double cross = 0.0, power1 = 0.0, power2 = 0.0;
    for (std::int64_t j = 1; j <= n / 2 - 1; ++j) {
        if (j >= t.width / 2 && j <= t.width - 1)
            continue;
        const std::size_t i = std::size_t(2 * j);
        const double a = t.f1[i], b = t.f1[i + 1], c = t.f2[i], d = t.f2[i + 1];
        const double m1 = a * a + b * b, m2 = c * c + d * d;
        power1 += m1;
        power2 += m2;
        cross += exact ? a * c + b * d : std::sqrt(m1 * m2);
    }
    if (!exact && estimateShift && shiftX && shiftY) {
        fourier_xcf::EstimateShift(t, int(std::min<std::int64_t>(n, std::numeric_limits<int>::max())), shiftX, shiftY);
        *shiftX %= t.width;
        *shiftY %= t.height;
    }
    if (!(power1 > 0.0) || !(power2 > 0.0))
        return kNaN;
    return float(cross / std::sqrt(power1 * power2));
}
