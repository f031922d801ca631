#pragma once
// Element loops over interleaved complex floats (re, im pairs) that the
// STEM and Bloch-wave steps run, built so that they vectorise (with AVX2
// where the processor has it). Thread-safe; the arrays must not overlap.
// The complex product is ComplexMultiplyArrays (image/ArrayKernels.h).
#include <cstddef>

// The sum of weight[i] |w[i]|^2 over count complex values w (real weights),
// accumulated in double.
double WeightedIntensitySum(const float* w, const float* weight, std::size_t count);

// y = X x for a complex n x n matrix X (column-major, interleaved doubles) and
// complex vectors x and y of n values (interleaved doubles); y must not
// overlap X or x.
void ComplexMatrixVector(const double* X, int n, const double* x, double* y);
