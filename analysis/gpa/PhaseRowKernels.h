#pragma once
// The per-pixel row loops of the geometric phase passes as vector code, with
// a copy for AVX2 processors chosen at load time. Each gives exactly the
// values of the plain loop (the same operations in the same order, no fused
// multiply-add).
#include <complex>

// out[x] = PhaseStepSine(to[x] - from[x]) for x < n; from and to may overlap.
void PhaseStepSineRow(const float* from, const float* to, int n, float* out);

// out[x] = PhaseAngle(Im z, Re z), z = v[x] (f[x] e); v holds n interleaved
// complex values.
void ReferencedPhaseRow(const float* v, const std::complex<float>* f, std::complex<float> e, int n, float* out);

// One row of the strain maps from the phase-step sines of P1 and P2 (radians
// per pixel): the deformation matrix D, in double precision,
//   Dxx = 1 + f (g2y p1x - g1y p2x),        Dxy = f (g2y p1y - g1y p2y) / ratio,
//   Dyx = -f (g2x p1x - g1x p2x) ratio,     Dyy = 1 - f (g2x p1y - g1x p2y),
// with the steps in cycles, and the maps made from it (see
// GeometricPhaseStrain.h). Null outputs are not made; e1 and e2 go together.
struct TStrainRowTerms {
    double f = 0.0, g1x = 0.0, g1y = 0.0, g2x = 0.0, g2y = 0.0, ratio = 1.0;
};
struct TStrainRowOutputs {
    float *dxx = nullptr, *dxy = nullptr, *dyx = nullptr, *dyy = nullptr;
    float *exx = nullptr, *exy = nullptr, *eyy = nullptr, *omega = nullptr;
    float *theta = nullptr, *e1 = nullptr, *e2 = nullptr;
};
// `d` holds 4 n doubles of scratch.
void StrainRow(const float* p1x, const float* p1y, const float* p2x, const float* p2y, int n,
               const TStrainRowTerms& terms, double* d, const TStrainRowOutputs& out);
