#pragma once
// Randomized extended Kaczmarz least squares (TMatrix::SolveLeastSquares) and
// the pieces it is built from: Walker alias tables and level-1 vector kernels.
#include "core/numerics/Matrix.h"
#include <cstdint>
#include <vector>

// Walker's alias method. Outcomes are 1..n in the tables; entries 0 and n + 1
// are end markers used while building.
struct AliasTable {
    std::uint32_t n = 0;
    std::vector<std::uint32_t> alias;
    std::vector<std::uint32_t> order;
    std::vector<double> probability;
};

// Weights are non-negative; when they sum to 0 (or are not finite) every
// outcome gets the same probability.
AliasTable BuildAliasTable(const double* weights, std::uint32_t n);
// count 0-based outcomes, each from two UniformRandom(1) draws.
void SampleAliasTable(std::uint32_t* out, std::int64_t count, const AliasTable& table);
void FreeAliasTable(AliasTable& table);

// BLAS-like: negative strides start at element -(n - 1) * stride.
void AddScaledVector(std::int64_t n, double alpha, const double* x, std::int64_t incx, double* y, std::int64_t incy);
double DotProduct(std::int64_t n, const double* x, std::int64_t incx, const double* y, std::int64_t incy);
double EuclideanNorm(std::int64_t n, const double* x, std::int64_t incx);

// Column-major, elements rand() / (RAND_MAX + 1) * 100, filled row by row.
TMatrix RandomMatrix(int rows, int cols);
// Solves a random 5000 x 500 system and logs the result.
void TestREKDense();

namespace kaczmarz {
constexpr int kBlockSize = 1000;
constexpr std::int64_t kMaxIterations = 10000000;
constexpr double kTolerance = 1e-7;
}
