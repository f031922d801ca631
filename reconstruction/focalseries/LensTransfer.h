#pragma once
// The partially coherent transfer function of the objective lens for a
// focal series, assembled per focus from arrays computed once per run:
//   T(k, f) = A(k) Et(k) exp(f^2 S2 + f S1 + S0) exp(-i (f F + chi_s))
// with F = pi lambda k^2, chi_s = pi/2 Cs lambda^3 k^4 + pi/3 Cs5 lambda^5 k^6
// plus two-fold and three-fold astigmatism and coma, Et the temporal and
// exp(...) the spatial-coherence envelope exp(-pi^2 alpha^2 k^2 (f + Cs
// lambda^2 k^2)^2), A the objective aperture (inner to outer radius, limits
// included) times the phase plate when the microscope has one.
//
// Arrays are in Fourier-transform order (zero frequency first); pixel row m
// stands for ky = m / (h sampling) with m growing downwards in the displayed
// transform, and the azimuth is atan2(ky, kx).
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "image/ArrayMemory.h"
#include "image/ParallelBands.h"

class TArray;
struct TIERecord;

// Which widths the microscope's spread and divergence are: the
// Gerchberg-Saxton run reads them as full widths at half maximum
// (alpha / sqrt(ln 2), spread / sqrt(2 ln 2)), the Shiske filter as the
// Gaussian widths themselves.
enum class TLensWidths { Gaussian, HalfMaximum };

// Leaves new elements default-initialised (floats unset): a table every
// element of which the parallel fill writes, and whose pages that fill
// touches first, on its own threads, instead of one thread zeroing them.
// The memory comes from the pixel arrays' reusable buffers: a run's tables
// take the pages the last run gave back instead of faulting in new ones.
template <class T>
struct TLensAllocator : std::allocator<T> {
    static std::size_t Floats(std::size_t n) { return (n * sizeof(T) + sizeof(float) - 1) / sizeof(float); }
    T* allocate(std::size_t n) { return reinterpret_cast<T*>(AllocateFloats(Floats(n))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeFloats(reinterpret_cast<float*>(p), Floats(n)); }
    template <class U>
    struct rebind {
        using other = TLensAllocator<U>;
    };
    TLensAllocator() = default;
    template <class U>
    TLensAllocator(const TLensAllocator<U>&) noexcept
    {
    }
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <class T>
using TLensVector = std::vector<T, TLensAllocator<T>>;

struct TLensArrays {
    int width = 0, height = 0;
    TLensVector<float> k2;          // 1/A^2
    TLensVector<float> defocus;     // F
    TLensVector<float> aberration;  // chi_s
    TLensVector<float> temporal;    // Et
    TLensVector<float> spatial2, spatial1, spatial0; // S2, S1, S0
    TLensVector<std::complex<float>> aperture;
    // No astigmatism, coma or phase plate: every array is the same at
    // frequencies (t, m), (-t, m), (t, -m) and (-t, -m), so a quarter of the
    // pixels is computed and mirrored.
    bool mirrorSymmetric = false;
};

// The lens quantities of one pixel: what the arrays hold at it.
struct TLensPixel {
    float k2 = 0, defocus = 0, aberration = 0, temporal = 0, spatial2 = 0, spatial1 = 0, spatial0 = 0;
    float temporalExponent = 0; // Et = exp(temporalExponent)
    std::complex<float> aperture;
};

// The constants of the arrays for w x h images of the record's sampling and
// microscope (record units: Cs in mm, divergence in mrad), from which
// LensPixelAt gives any pixel's quantities without the arrays.
struct TLensConstants {
    int width = 0, height = 0;
    bool mirrorSymmetric = false;
    bool phasePlate = false; // the aperture then needs the plate's image (MakeLensArrays)
    float dqx = 0, dqy = 0;
    float cF = 0, cCs = 0, cCs5 = 0, cA2 = 0, cA3 = 0, cB = 0, cEt = 0, cS2 = 0, cS1 = 0, cS0 = 0;
    float inner2 = 0, outer2 = 0;
    double a2 = 0, a3 = 0, coma = 0, phi2 = 0, phi3 = 0, phiB = 0;
};
TLensConstants LensConstants(const TIERecord& record, int width, int height, TLensWidths widths);
// The microscope's phase plate in transform order (complex), or null without
// one: the aperture of a pixel is multiplied by its value.
std::unique_ptr<TArray> LensPhasePlate(const TIERecord& record, const TLensConstants& constants);

// The quantities at pixel (x, y) of the transform, the aperture without a
// phase plate; with `temporal` false Et is left unset and only its exponent
// given (for loops that take the exponentials of a row at once).
template <bool temporal = true>
inline TLensPixel LensPixelAt(const TLensConstants& c, int x, int y)
{
    const int w = c.width, h = c.height;
    const int my = y < (h + 1) / 2 ? y : y - h;
    const float qy = float(my) * c.dqy;
    const int tx = x < (w + 1) / 2 ? x : x - w;
    const float qx = float(tx) * c.dqx;
    const float q2 = qx * qx + qy * qy, q4 = q2 * q2;
    float chi = (c.cCs5 * q2 + c.cCs) * q4;
    if (!c.mirrorSymmetric) {
        const float q = std::sqrt(q2), phi = std::atan2(qy, qx);
        if (c.a2 != 0.0)
            chi += c.cA2 * q2 * std::cos(2.0f * (phi - float(c.phi2)));
        if (c.a3 != 0.0)
            chi += c.cA3 * q2 * q * std::cos(3.0f * (phi - float(c.phi3)));
        if (c.coma != 0.0)
            chi += c.cB * q2 * q * std::cos(phi - float(c.phiB));
    }
    TLensPixel p;
    p.k2 = q2;
    p.defocus = c.cF * q2;
    p.aberration = chi;
    p.temporalExponent = c.cEt * q4;
    if constexpr (temporal)
        p.temporal = std::exp(p.temporalExponent);
    p.spatial2 = c.cS2 * q2;
    p.spatial1 = c.cS1 * q4;
    p.spatial0 = c.cS0 * q4 * q2;
    p.aperture = c.inner2 <= q2 && q2 <= c.outer2 ? 1.0f : 0.0f;
    return p;
}

// The arrays for w x h images of the record's sampling and microscope
// (record units: Cs in mm, divergence in mrad). Rows are computed on all
// the process's threads.
TLensArrays MakeLensArrays(const TIERecord& record, int width, int height, TLensWidths widths);

// T for one focus (Angstrom) into out (width x height, transform order), on
// all the process's threads.
void ComputeLensTransferFunction(const TLensArrays& lens, float focus, std::complex<float>* out);

// T of a pixel's quantities for focus f (f2 = f * f).
inline std::complex<float> LensTransferOf(const TLensPixel& p, float f, float f2)
{
    const float chi = f * p.defocus + p.aberration;
    const float envelope = p.temporal * std::exp(f2 * p.spatial2 + f * p.spatial1 + p.spatial0);
    return p.aperture * (envelope * std::complex<float>(std::cos(chi), -std::sin(chi)));
}

// -Im T of a pixel's quantities for focus f (f2 = f * f), the weight of the
// linear filters: with a real aperture only the sine is needed, and the
// value is the one the complex product gives.
inline float LensPhaseContrastOf(const TLensPixel& p, float f, float f2)
{
    if (p.aperture.imag() != 0.0f)
        return -LensTransferOf(p, f, f2).imag();
    const float chi = f * p.defocus + p.aberration;
    const float envelope = p.temporal * std::exp(f2 * p.spatial2 + f * p.spatial1 + p.spatial0);
    return p.aperture.real() * (envelope * std::sin(chi));
}

// T at pixel i of the tables for focus f (f2 = f * f).
inline std::complex<float> LensTransferAt(const TLensArrays& lens, std::size_t i, float f, float f2)
{
    TLensPixel p;
    p.defocus = lens.defocus[i];
    p.aberration = lens.aberration[i];
    p.temporal = lens.temporal[i];
    p.spatial2 = lens.spatial2[i];
    p.spatial1 = lens.spatial1[i];
    p.spatial0 = lens.spatial0[i];
    p.aperture = lens.aperture[i];
    return LensTransferOf(p, f, f2);
}

// pixel(i, x, y, copies, count) for every pixel (x, y), i = y w + x, whose
// value must be computed, on all the process's threads: with mirror
// symmetry the pixels copies[0 .. count) (its mirror images) take the same
// value. workPerPixel sizes the bands.
template <class Pixel>
void ForEachMirroredPixel(int w, int h, bool mirror, std::int64_t workPerPixel, const Pixel& pixel)
{
    const int rows = mirror ? h / 2 + 1 : h, columns = mirror ? w / 2 + 1 : w;
    RunInBands(rows, ParallelBandCount(rows, std::int64_t(columns) * workPerPixel, 1 << 16),
               [&](int, int begin, int end) {
                   std::size_t copies[3];
                   for (int y = begin; y < end; ++y) {
                       const int yMirror = (h - y) % h;
                       for (int x = 0; x < columns; ++x) {
                           const std::size_t i = std::size_t(y) * w + x;
                           int count = 0;
                           if (mirror) {
                               const int xMirror = (w - x) % w;
                               copies[0] = std::size_t(y) * w + xMirror;
                               copies[1] = std::size_t(yMirror) * w + x;
                               copies[2] = std::size_t(yMirror) * w + xMirror;
                               count = 3;
                           }
                           pixel(i, x, y, copies, count);
                       }
                   }
               });
}

// pixel(i, copies, count) for every pixel of the tables whose value must be
// computed (ForEachMirroredPixel).
template <class Pixel>
void ForEachLensPixel(const TLensArrays& lens, std::int64_t workPerPixel, const Pixel& pixel)
{
    ForEachMirroredPixel(lens.width, lens.height, lens.mirrorSymmetric, workPerPixel,
                         [&](std::size_t i, int, int, const std::size_t* copies, int count) {
                             pixel(i, copies, count);
                         });
}
