#pragma once
// Waves for the aberration tests, made without the code under test: Gaussian
// phase atoms, a plain separable DFT and the microscope's phase chi written
// out (azimuth from +x towards +y, rows growing downwards).
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/CalibrationUnit.h"
#include "image/TImage.h"

namespace aberrationtestwaves {

using Cd = std::complex<double>;
constexpr double kPiT = 3.14159265358979323846;

// One axis of a plain DFT (sign -1 forward), applied along rows or columns.
inline void Dft1(std::vector<Cd>& data, int w, int h, bool alongRows, int sign)
{
    const int n = alongRows ? w : h, lines = alongRows ? h : w;
    std::vector<Cd> twiddle(static_cast<std::size_t>(n)), tmp(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        twiddle[std::size_t(k)] = std::polar(1.0, sign * 2.0 * kPiT * k / n);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> Cd& {
            return alongRows ? data[std::size_t(l) * w + i] : data[std::size_t(i) * w + l];
        };
        for (int k = 0; k < n; ++k) {
            Cd s = 0;
            for (int i = 0; i < n; ++i)
                s += at(i) * twiddle[std::size_t((std::int64_t(k) * i) % n)];
            tmp[std::size_t(k)] = s;
        }
        for (int k = 0; k < n; ++k)
            at(k) = sign > 0 ? tmp[std::size_t(k)] / double(n) : tmp[std::size_t(k)];
    }
}

struct Aberrations {
    double focus = 0, a2 = 0, a2Angle = 0, a3 = 0, a3Angle = 0, coma = 0, comaAngle = 0;
};

// chi of the microscope for the listed aberrations, azimuth from +x
// towards +y with rows growing downwards.
inline double Chi(const Aberrations& a, double lambda, double kx, double ky)
{
    const double k2 = kx * kx + ky * ky, k = std::sqrt(k2), phi = std::atan2(ky, kx), r = kPiT / 180;
    return a.focus * kPiT * lambda * k2 + a.a2 * kPiT * lambda / 2 * k2 * std::cos(2 * (phi - a.a2Angle * r)) +
           a.a3 * 2 * kPiT * lambda * lambda / 3 * k2 * k * std::cos(3 * (phi - a.a3Angle * r)) +
           a.coma * kPiT * lambda * lambda * k2 * k * std::cos(phi - a.comaAngle * r);
}

// psi(x) -> IFFT(FFT(psi) exp(sign i chi)).
inline std::vector<Cd> Aberrate(std::vector<Cd> psi, int w, int h, double sampling, double lambda, const Aberrations& a,
                         int sign)
{
    Dft1(psi, w, h, true, -1);
    Dft1(psi, w, h, false, -1);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            const double kx = (j <= w / 2 ? j : j - w) / (w * sampling);
            const double ky = (i <= h / 2 ? i : i - h) / (h * sampling);
            psi[std::size_t(i) * w + j] *= std::polar(1.0, sign * Chi(a, lambda, kx, ky));
        }
    Dft1(psi, w, h, true, 1);
    Dft1(psi, w, h, false, 1);
    return psi;
}

// Gaussian phase atoms at pseudo-random places (broad spectrum).
inline std::vector<Cd> AtomWave(int w, int h, double sampling, int atoms)
{
    std::vector<double> phase(std::size_t(w) * h, 0.0);
    unsigned state = 12345u;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / double(1u << 24);
    };
    const double sigma = 0.45 / sampling; // pixels
    for (int t = 0; t < atoms; ++t) {
        const double cx = next() * w, cy = next() * h, strength = 0.3 + 0.4 * next();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double dx = std::abs(x - cx), dy = std::abs(y - cy);
                dx = std::min(dx, w - dx);
                dy = std::min(dy, h - dy);
                phase[std::size_t(y) * w + x] += strength * std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            }
    }
    std::vector<Cd> psi(phase.size());
    for (std::size_t p = 0; p < psi.size(); ++p)
        psi[p] = std::polar(1.0, phase[p]);
    return psi;
}

inline std::unique_ptr<TImage> ToImage(const std::vector<Cd>& psi, int w, int h, float sampling)
{
    auto image = std::make_unique<TImage>(w, h, kPixelComplex32);
    auto* z = reinterpret_cast<std::complex<float>*>(image->GetData());
    for (std::size_t p = 0; p < psi.size(); ++p)
        z[p] = std::complex<float>(psi[p]);
    image->SetScale(sampling, sampling);
    image->SetCalibrationUnit(kUnitAngstrom);
    image->UpdateUnitStrings();
    return image;
}

// Round Gaussian phase atoms (0.8 rad, 1.5 px) on a square lattice of 8 px.
inline std::vector<Cd> LatticeWave(int n)
{
    std::vector<Cd> psi(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double phase = 0;
            for (int cy = 4; cy < n; cy += 8)
                for (int cx = 4; cx < n; cx += 8)
                    phase += 0.8 * std::exp(-((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (2 * 1.5 * 1.5));
            psi[std::size_t(y) * n + x] = std::polar(1.0, phase);
        }
    return psi;
}

} // namespace aberrationtestwaves
