#include "simulation/engine/ComplexKernels.h"
#include "core/platform/WideKernels.h"

// Hot element loops; scoped so that files sharing a unity batch keep their own flags.
#pragma GCC push_options
#pragma GCC optimize("O3")

QUOREL_WIDE_KERNEL
double WeightedIntensitySum(const float* __restrict w, const float* __restrict weight, std::size_t count)
{
    // Four running sums, so that the lanes are independent and the loop vectorises.
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        for (std::size_t j = 0; j < 4; ++j) {
            const double re = w[2 * (i + j)], im = w[2 * (i + j) + 1];
            s[j] += double(weight[i + j]) * (re * re + im * im);
        }
    for (; i < count; ++i) {
        const double re = w[2 * i], im = w[2 * i + 1];
        s[0] += double(weight[i]) * (re * re + im * im);
    }
    return (s[0] + s[1]) + (s[2] + s[3]);
}

QUOREL_WIDE_KERNEL
void ComplexMatrixVector(const double* __restrict X, int n, const double* __restrict x, double* __restrict y)
{
    for (int i = 0; i < 2 * n; ++i)
        y[i] = 0.0;
    // Column by column: y += x_j X(:, j), a straight loop down each column.
    for (int j = 0; j < n; ++j) {
        const double xr = x[2 * j], xi = x[2 * j + 1];
        const double* __restrict column = X + 2 * static_cast<std::size_t>(j) * n;
        for (int i = 0; i < n; ++i) {
            const double cr = column[2 * i], ci = column[2 * i + 1];
            y[2 * i] += cr * xr - ci * xi;
            y[2 * i + 1] += cr * xi + ci * xr;
        }
    }
}

#pragma GCC pop_options
