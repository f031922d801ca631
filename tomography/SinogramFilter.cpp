#include "tomography/SinogramFilter.h"
#include "core/numerics/MathConstants.h"
#include "core/numerics/NumericHelpers.h"
#include "image/ArrayMemory.h"
#include "image/FFTPlans.h"
#include "image/FiniteValues.h"
#include "image/ParallelBands.h"
#include "image/TImage.h"

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Gains H(j) for the storage position of every frequency of a line of c.
std::vector<float> RampGains(int c, int h, int filter)
{
    const int W = h / 2;
    const float f = 1.0f / float(c);
    const double d = kPi / W, lambda = d / 2.0;
    std::vector<float> gain(std::size_t(c), 0.0f);
    for (int j = -c / 2; j < c / 2; ++j) {
        if (j < -W || j > W || j == 0)
            continue;
        const float nu = float(j) * f;
        const double w = filter == kSinogramSincFilter ? std::sin(nu * d) / (nu * d) : std::cos(nu * lambda);
        gain[std::size_t((j % c + c) % c)] = float(std::fabs(double(nu)) * w);
    }
    // The zero frequency takes the value of the discrete ramp, the kernel
    // 1/4 at 0, -1/(pi n)^2 at odd n, 0 at even n, over the padded line: the
    // ramp's own 0 there would take the part of the kernel's tails that
    // falls outside the line from every projection, and lower the level of
    // the reconstruction by a constant.
    double zero = 0.25;
    for (int n = -c / 2; n < c / 2; ++n)
        if (n % 2 != 0)
            zero -= 1.0 / (kPi * kPi * double(n) * double(n));
    gain[0] = float(zero);
    return gain;
}

} // namespace

TImage* FilterSinogram(const TImage& sinogram, int filter, QString* message)
{
    QString ignored;
    QString& error = message ? *message : ignored;
    const float* in = sinogram.GetData();
    if (!in || !sinogram.HasPixels()) {
        error = QStringLiteral("The sinogram has no pixels");
        return nullptr;
    }
    // One value that is not a number would spread through its whole column.
    if (!ImageValuesFinite(sinogram, &error))
        return nullptr;
    const int P = sinogram.Width(), h = sinogram.Height();
    if (h < 2) {
        error = QStringLiteral("A sinogram of one bin per projection cannot be ramp filtered");
        return nullptr;
    }
    const int b = NearestPowerOfTwo(h);
    const int c = h <= b ? b : 2 * b;
    const int o = (c - h) / 2;
    auto result = std::make_unique<TImage>(P, h, kPixelFloat32, nullptr, 90.0f);
    if (!result->HasPixels()) {
        error = QStringLiteral("Not enough memory for the filtered sinogram");
        return nullptr;
    }
    const std::vector<float> gain = RampGains(c, h, filter);
    const int stride = sinogram.IsComplex() ? 2 : 1;
    float* out = result->GetData();
    const int bands = ParallelBandCount(P, std::int64_t(c) * 20, 1 << 16);
    RunInBands(P, bands, [&](int, int begin, int end) {
        float* line = AllocateFloats(2 * std::size_t(c));
        for (int x = begin; x < end; ++x) {
            std::fill(line, line + 2 * std::size_t(c), 0.0f);
            for (int y = 0; y < h; ++y)
                line[2 * std::size_t(o + y)] = in[stride * (std::size_t(y) * P + x)];
            ForwardFFTOfBuffer(line, c, 1);
            for (int k = 0; k < c; ++k) {
                line[2 * k] *= gain[std::size_t(k)];
                line[2 * k + 1] *= gain[std::size_t(k)];
            }
            InverseFFTOfBuffer(line, c, 1);
            const float norm = 1.0f / float(c);
            for (int y = 0; y < h; ++y)
                out[std::size_t(y) * P + x] = line[2 * std::size_t(o + y)] * norm;
        }
        FreeFloats(line, 2 * std::size_t(c));
    });
    result->SyncWithArray();
    return result.release();
}
