/*
 * Blurs a real image in place with a Gaussian source by transforming it, multiplying by the
 * Gaussian's transform and transforming back. The frequencies are converted from the image's own
 * axes to right-angled ones first, so the blur is round in the specimen even on an oblique grid.
 */
#include "simulation/stemcbed/STEMSourceSize.h"

#include <cmath>

#include <fftw3.h>

#include "image/FFTPlans.h"

void ApplySTEMSourceSize(TArray& image, double px, double py, double gammaDegrees, double fwhm)
{
    const int W = image.Width(), H = image.Height();
    if (!(fwhm > 0.0) || !(px > 0.0) || W < 1 || H < 1 || image.IsComplex())
        return;
    constexpr double kPi = 3.14159265358979323846;
    // The Gaussian falls to half at r = w sqrt(ln 2), which is fwhm / 2: a width of 1 A gives w =
    // 0.60 A.
    const double w = fwhm / (2.0 * std::sqrt(std::log(2.0)));
    const double g = gammaDegrees * kPi / 180.0;
    const double cg = std::abs(gammaDegrees - 90.0) < 0.01 ? 0.0 : std::cos(g);
    const double sg = std::abs(gammaDegrees - 90.0) < 0.01 ? 1.0 : std::sin(g);
    const size_t n = size_t(W) * H;
    auto* buffer = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
    if (!buffer)
        return;
    for (size_t i = 0; i < n; ++i) {
        buffer[i][0] = image.Data()[i];
        buffer[i][1] = 0.0f;
    }
    const bool aligned = fftwf_alignment_of(reinterpret_cast<float*>(buffer)) == 0;
    fftwf_execute_dft(CachedFFTPlan(W, H, -1, aligned), buffer, buffer);
    const double dkx = 1.0 / (W * px), dky = H > 1 ? 1.0 / (H * py) : 0.0;
    for (int y = 0; y < H; ++y) {
        // Indices past the middle are negative frequencies: with H = 8, y = 5 stands for -3.
        const int v = y <= H / 2 ? y : y - H;
        for (int x = 0; x < W; ++x) {
            const int u = x <= W / 2 ? x : x - W;
            // The image's y axis is (cg, sg), so v * dky = kx * cg + ky * sg, solved here for ky.
            // A single row has no second frequency, and its ky is left out of the exponent below.
            // FFTW does not normalise, so the division by n undoes the factor gained over both
            // transforms.
            const double kx = u * dkx, ky = (v * dky - u * dkx * cg) / sg;
            // The transform of exp(-r^2/w^2), 1 at k = 0 so that the mean stays.
            const double f = std::exp(-kPi * kPi * w * w * (kx * kx + (H > 1 ? ky * ky : 0.0))) / double(n);
            fftwf_complex& c = buffer[size_t(y) * W + x];
            c[0] = float(c[0] * f);
            c[1] = float(c[1] * f);
        }
    }
    fftwf_execute_dft(CachedFFTPlan(W, H, +1, aligned), buffer, buffer);
    for (size_t i = 0; i < n; ++i)
        image.Data()[i] = buffer[i][0];
    fftwf_free(buffer);
    image.ResetCaches();
}
