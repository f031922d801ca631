#pragma once
// A thin amorphous film imaged by an undamped lens at 300 kV, for focus and
// Thon-ring checks: a weak random phase object exp(i phase), Fourier
// transformed, multiplied by exp(-i chi), transformed back and recorded as
// intensity (mean about 1). Pixel size, focus and Cs in A.

#include <cmath>
#include <cstddef>
#include <memory>
#include <random>
#include <vector>

#include "image/CalibrationUnit.h"
#include "image/FFTPlans.h"
#include "image/TImage.h"

inline std::unique_ptr<TImage> AmorphousFilmImage(int N, float pixel, double focus, unsigned seed,
                                                  double cs = 6e6)
{
    const double pi = std::acos(-1.0), wavelength = 0.019687;
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 0.08f);
    std::vector<float> w(2 * std::size_t(N) * N);
    for (std::size_t p = 0; p < std::size_t(N) * N; ++p) {
        const float phase = noise(rng);
        w[2 * p] = std::cos(phase);
        w[2 * p + 1] = std::sin(phase);
    }
    ForwardFFTOfBuffer(w.data(), N, N);
    const double dk = 1.0 / (N * pixel);
    for (int row = 0; row < N; ++row)
        for (int c = 0; c < N; ++c) {
            const double kx = (c <= N / 2 ? c : c - N) * dk, ky = (row <= N / 2 ? row : row - N) * dk;
            const double k2 = kx * kx + ky * ky;
            const double chi = pi * wavelength * k2 * (focus + 0.5 * cs * wavelength * wavelength * k2);
            const std::size_t p = std::size_t(row) * N + c;
            const double re = w[2 * p], im = w[2 * p + 1];
            w[2 * p] = float(re * std::cos(chi) + im * std::sin(chi));
            w[2 * p + 1] = float(im * std::cos(chi) - re * std::sin(chi));
        }
    InverseFFTOfBuffer(w.data(), N, N);
    // The unnormalised transform pair scales amplitudes by N^2.
    std::vector<float> intensity(std::size_t(N) * N);
    const float n4 = float(N) * float(N) * float(N) * float(N);
    for (std::size_t p = 0; p < intensity.size(); ++p)
        intensity[p] = (w[2 * p] * w[2 * p] + w[2 * p + 1] * w[2 * p + 1]) / n4;
    auto image = std::make_unique<TImage>(N, N, kPixelFloat32, intensity.data(), 90.0f);
    image->SetCalibrationUnit(kUnitAngstrom);
    image->UpdateUnitStrings();
    image->SetScale(pixel, pixel);
    return image;
}
