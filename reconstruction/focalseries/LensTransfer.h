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
#include <complex>
#include <vector>

struct TIERecord;

// Which widths the microscope's spread and divergence are: the
// Gerchberg-Saxton run reads them as full widths at half maximum
// (alpha / sqrt(ln 2), spread / sqrt(2 ln 2)), the Shiske filter as the
// Gaussian widths themselves.
enum class TLensWidths { Gaussian, HalfMaximum };

struct TLensArrays {
    int width = 0, height = 0;
    std::vector<float> k2;          // 1/A^2
    std::vector<float> defocus;     // F
    std::vector<float> aberration;  // chi_s
    std::vector<float> temporal;    // Et
    std::vector<float> spatial2, spatial1, spatial0; // S2, S1, S0
    std::vector<std::complex<float>> aperture;
};

// The arrays for w x h images of the record's sampling and microscope
// (record units: Cs in mm, divergence in mrad).
TLensArrays MakeLensArrays(const TIERecord& record, int width, int height, TLensWidths widths);

// T for one focus (Angstrom) into out (width x height, transform order).
void ComputeLensTransferFunction(const TLensArrays& lens, float focus, std::complex<float>* out);
