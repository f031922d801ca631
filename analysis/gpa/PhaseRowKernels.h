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
