/*
 * Supplies the merge with its matrix arithmetic, Fourier transforms, convolution, windows and
 * filters, along with the two numerical helpers of line positioning. FitLinearMap2D gives
 * SmoothLineOrigins its straight trend, and BilinearAbsDifferenceSum scores each trial position in
 * RefineScanLines. Results are returned by value and the functions keep no state of their own
 * between calls; Median is the one that reorders its argument. Convolutions are split over blocks
 * of rows, and each block writes only its own output rows.
 */
#include "analysis/scanmerge/ScanMergeMatrices.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numerics/MathConstants.h"
#include "image/FFTPlansDouble.h"
#include "microscope/ParallelRows.h"

namespace {

// Shape and loop limits come from a, so b may be larger and its surplus is ignored, but a smaller
// b would be read past its end.
template <class Op>
RealMatrix ScanElementwise(const RealMatrix& a, const RealMatrix& b, Op op)
{
    RealMatrix out = RealMatrix::Uninitialised(a.Rows(), a.Columns());
    for (int r = 0; r < a.Rows(); ++r) {
        const double* x = a[r];
        const double* y = b[r];
        double* o = out[r];
        for (int c = 0; c < a.Columns(); ++c)
            o[c] = op(x[c], y[c]);
    }
    return out;
}

// Rows [begin, end) of a matrix-sized job on all cores.
void ScanRowBands(int rows, int columns, const std::function<void(int, int)>& work)
{
    // The third argument shrinks as the work per row grows: 32 for 1024 columns, and 1 from 32768
    // upwards. The inner max avoids a division by zero for an empty matrix.
    RunRowBlocks(rows, work, std::max(1, (1 << 15) / std::max(1, columns)));
}

} // namespace

RealMatrix AddMatrices(const RealMatrix& a, const RealMatrix& b)
{
    return ScanElementwise(a, b, [](double x, double y) { return x + y; });
}

RealMatrix SubtractMatrices(const RealMatrix& a, const RealMatrix& b)
{
    return ScanElementwise(a, b, [](double x, double y) { return x - y; });
}

RealMatrix MultiplyMatricesElementwise(const RealMatrix& a, const RealMatrix& b)
{
    return ScanElementwise(a, b, [](double x, double y) { return x * y; });
}

RealMatrix ScaleMatrix(const RealMatrix& a, double x)
{
    RealMatrix out = RealMatrix::Uninitialised(a.Rows(), a.Columns());
    for (std::size_t i = 0; i < a.Size(); ++i)
        out.Data()[i] = x * a.Data()[i];
    return out;
}

RealMatrix FilledMatrix(int rows, int columns, double value) { return RealMatrix(rows, columns, value); }

ComplexMatrix ForwardFFT2D(const ComplexMatrix& m)
{
    ComplexMatrix out = m;
    // A complex<double> is laid out as two adjacent doubles, real part first, which is what makes
    // the cast valid. The transform overwrites the copy, not the caller's matrix.
    if (!out.Empty())
        ForwardFFTOfDoubleBuffer(reinterpret_cast<double*>(out.Data()), out.Columns(), out.Rows());
    return out;
}

ComplexMatrix ForwardFFT2D(const RealMatrix& m)
{
    ComplexMatrix out = ComplexMatrix::Uninitialised(m.Rows(), m.Columns());
    // Assigning a real value also sets the imaginary part to zero, so the uninitialised buffer is
    // completely written before the transform reads it.
    for (std::size_t i = 0; i < m.Size(); ++i)
        out.Data()[i] = m.Data()[i];
    if (!out.Empty())
        ForwardFFTOfDoubleBuffer(reinterpret_cast<double*>(out.Data()), out.Columns(), out.Rows());
    return out;
}

ComplexMatrix InverseFFT2D(const ComplexMatrix& m)
{
    ComplexMatrix out = m;
    if (out.Empty())
        return out;
    InverseFFTOfDoubleBuffer(reinterpret_cast<double*>(out.Data()), out.Columns(), out.Rows());
    // The sizes are converted before multiplying so that a large grid cannot overflow int. With
    // this factor a forward transform followed by the inverse gives back the input.
    const double scale = 1.0 / (double(out.Rows()) * double(out.Columns()));
    for (std::size_t i = 0; i < out.Size(); ++i)
        out.Data()[i] *= scale;
    return out;
}

RealMatrix InverseFFT2DReal(const ComplexMatrix& m)
{
    // The imaginary part is dropped, so nothing is lost only when the spectrum is that of a real
    // image.
    ComplexMatrix t = m;
    RealMatrix out = RealMatrix::Uninitialised(m.Rows(), m.Columns());
    if (t.Empty())
        return out;
    InverseFFTOfDoubleBuffer(reinterpret_cast<double*>(t.Data()), t.Columns(), t.Rows());
    const double scale = 1.0 / (double(t.Rows()) * double(t.Columns()));
    for (std::size_t i = 0; i < t.Size(); ++i)
        out.Data()[i] = t.Data()[i].real() * scale;
    return out;
}

// Tests whether the kernel splits into a column and a row, and if so needs about kr + kc products
// per cell instead of kr * kc: 50 rather than 625 for a 25 x 25 kernel. The mode argument is
// ignored.
RealMatrix Convolve2D(const RealMatrix& image, const RealMatrix& kernel, const std::string&)
{
    const int nr = image.Rows(), nc = image.Columns(), kr = kernel.Rows(), kc = kernel.Columns();
    RealMatrix out(nr, nc);
    if (image.Empty() || kernel.Empty())
        return out;
    const int hr = kr / 2, hc = kc / 2;
    // out[i][j] = sum kernel[k][l] image[i + k - hr][j + l - hc], zero outside.
    const double centre = kernel[hr][hc];
    // The test and the column pass both divide by the centre, so a kernel with a zero centre takes
    // the general route.
    bool separable = centre != 0.0;
    for (int k = 0; k < kr && separable; ++k)
        for (int l = 0; l < kc && separable; ++l) {
            // In an outer product each element equals its middle-column entry times its middle-row
            // entry over the centre, because the centre's own factors are contained in both.
            const double product = kernel[k][hc] * kernel[hr][l] / centre;
            separable = std::fabs(product - kernel[k][l]) <= 1e-12 * (std::fabs(kernel[k][l]) + 1e-300);
        }
    if (separable) {
        // Rows with the kernel's middle row, then columns with its middle column.
        RealMatrix along = RealMatrix::Uninitialised(nr, nc);
        ScanRowBands(nr, nc * kc, [&](int r0, int r1) {
            for (int i = r0; i < r1; ++i)
                for (int j = 0; j < nc; ++j) {
                    double s = 0.0;
                    // Limits l so that j + l - hc stays inside the row, which amounts to zeros
                    // outside the image. With 10 columns and a kernel of 5, column 0 uses l = 2 to
                    // 4 and column 9 uses l = 0 to 2.
                    const int l0 = std::max(0, hc - j), l1 = std::min(kc, nc + hc - j);
                    for (int l = l0; l < l1; ++l)
                        s += kernel[hr][l] * image[i][j + l - hc];
                    along[i][j] = s;
                }
        });
        // Has to follow the complete row pass, because a block here reads rows of the intermediate
        // result up to half a kernel away, which another block may have written.
        ScanRowBands(nr, nc * kr, [&](int r0, int r1) {
            for (int i = r0; i < r1; ++i) {
                double* o = out[i];
                const int k0 = std::max(0, hr - i), k1 = std::min(kr, nr + hr - i);
                for (int k = k0; k < k1; ++k) {
                    // The row pass has already applied the centre value once, so it is divided out
                    // here.
                    const double f = kernel[k][hc] / centre;
                    const double* a = along[i + k - hr];
                    for (int j = 0; j < nc; ++j)
                        o[j] += f * a[j];
                }
            }
        });
        return out;
    }
    ScanRowBands(nr, nc * kr * kc, [&](int r0, int r1) {
        for (int i = r0; i < r1; ++i)
            for (int j = 0; j < nc; ++j) {
                double s = 0.0;
                for (int k = std::max(0, hr - i); k < std::min(kr, nr + hr - i); ++k)
                    for (int l = std::max(0, hc - j); l < std::min(kc, nc + hc - j); ++l)
                        s += kernel[k][l] * image[i + k - hr][j + l - hc];
                out[i][j] = s;
            }
    });
    return out;
}

// size must be odd: the loops write 2h + 1 entries along each axis, so size 5 gives h = 2 and
// indices 0 to 4. Dividing by the sum lets a convolution keep the level of a flat image away from
// its borders.
RealMatrix MakeKernel2D(const std::string& name, int size, double sigma)
{
    if (name != "gaussian" || size <= 0)
        return RealMatrix();
    RealMatrix k(size, size);
    const int h = size / 2;
    double sum = 0.0;
    for (int i = -h; i <= h; ++i)
        for (int j = -h; j <= h; ++j) {
            const double v = std::exp(-(i * i + j * j) / (2.0 * sigma * sigma));
            k[h + i][h + j] = v;
            sum += v;
        }
    for (std::size_t i = 0; i < k.Size(); ++i)
        k.Data()[i] /= sum;
    return k;
}

// Dividing by n + 1 and starting at k + 1 keeps the end weights above zero: n = 3 gives 0.5, 1,
// 0.5.
std::vector<double> SineSquaredWindow(int n)
{
    std::vector<double> w(static_cast<std::size_t>(std::max(0, n)));
    for (int k = 0; k < n; ++k) {
        const double s = std::sin((k + 1) * kPi / (n + 1));
        w[std::size_t(k)] = s * s;
    }
    return w;
}

// When the difference in size is odd the extra row or column goes after the data: 4 rows in 7
// leave one before and two after. A target smaller than m crops it: 6 rows into 4 keep rows 1 to
// 4.
RealMatrix PadCentered(const RealMatrix& m, int rows, int columns)
{
    RealMatrix out(rows, columns);
    const int r0 = (rows - m.Rows()) / 2, c0 = (columns - m.Columns()) / 2;
    for (int r = 0; r < m.Rows(); ++r)
        for (int c = 0; c < m.Columns(); ++c)
            if (r + r0 >= 0 && r + r0 < rows && c + c0 >= 0 && c + c0 < columns)
                out[r + r0][c + c0] = m[r][c];
    return out;
}

double Median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Solves the normal equations by determinants; both target columns share one determinant. Sources
// (1, 0), (1, 1) with first targets 3, 5 give sums 2, 1, 1, 8, 5, a determinant of 1 and the row
// (3, 2), that is intercept 3 and slope 2. Surplus rows of the longer matrix are ignored.
RealMatrix FitLinearMap2D(const RealMatrix& targets, const RealMatrix& sources)
{
    double saa = 0, sab = 0, sbb = 0, sau = 0, sbu = 0, sav = 0, sbv = 0;
    for (int k = 0; k < targets.Rows() && k < sources.Rows(); ++k) {
        const double u = targets[k][0], v = targets[k][1], a = sources[k][0], b = sources[k][1];
        saa += a * a, sab += a * b, sbb += b * b;
        sau += a * u, sbu += b * u, sav += a * v, sbv += b * v;
    }
    RealMatrix m(2, 2);
    const double det = saa * sbb - sab * sab;
    if (std::fabs(det) <= 1e-8)
        return m;
    m[0][0] = (sbb * sau - sab * sbu) / det;
    m[0][1] = (saa * sbu - sab * sau) / det;
    m[1][0] = (sbb * sav - sab * sbv) / det;
    m[1][1] = (saa * sbv - sab * sav) / det;
    return m;
}

double BilinearAbsDifferenceSum(const RealMatrix& image, const std::vector<int>& rowIndex,
                                const std::vector<int>& columnIndex, const std::vector<double>& rowFraction,
                                const std::vector<double>& columnFraction, const std::vector<double>& reference)
{
    const int nr = image.Rows(), nc = image.Columns();
    double sum = 0.0;
    for (std::size_t k = 0; k < rowIndex.size(); ++k) {
        // Keeps r + 1 a valid row, and the test below lifts negative indices to 0. The image
        // therefore needs at least two rows, and likewise two columns.
        int r = std::min(rowIndex[k], nr - 2);
        if (r < 1)
            r = 0;
        int c = std::min(columnIndex[k], nc - 2);
        if (c < 1)
            c = 0;
        const double fr = rowFraction[k], fc = columnFraction[k];
        const double v = (1 - fr) * (1 - fc) * image[r][c] + fr * (1 - fc) * image[r + 1][c]
                         + (1 - fr) * fc * image[r][c + 1] + fr * fc * image[r + 1][c + 1];
        sum += std::fabs(v - reference[k]);
    }
    return sum;
}

// Two sweeps suffice for city-block distance: the first carries distances down and to the right,
// the second up and to the left. For one row with bits 0 0 1 0, the first leaves max, max, 0, 1
// and the second 2, 1, 0, 1.
RealMatrix DistanceMap(const BitMatrix& bits)
{
    const int nr = bits.Rows(), nc = bits.Columns();
    RealMatrix d = RealMatrix::Uninitialised(nr, nc);
    // Adding 1 to the largest double leaves it unchanged, so cells not yet reached neither
    // overflow nor look closer than they are.
    for (std::size_t i = 0; i < bits.Size(); ++i)
        d.Data()[i] = bits.Data()[i] ? 0.0 : std::numeric_limits<double>::max();
    for (int r = 0; r < nr; ++r)
        for (int c = 0; c < nc; ++c) {
            double& v = d[r][c];
            if (v == 0.0)
                continue;
            if (r > 0)
                v = std::min(v, d[r - 1][c] + 1);
            if (c > 0)
                v = std::min(v, d[r][c - 1] + 1);
        }
    for (int r = nr - 1; r >= 0; --r)
        for (int c = nc - 1; c >= 0; --c) {
            double& v = d[r][c];
            if (v == 0.0)
                continue;
            if (r + 1 < nr)
                v = std::min(v, d[r + 1][c] + 1);
            if (c + 1 < nc)
                v = std::min(v, d[r][c + 1] + 1);
        }
    return d;
}

RealMatrix GaussianFrequencyFilter(const std::vector<double>& rowFrequencies,
                                   const std::vector<double>& columnFrequencies, double sigma)
{
    RealMatrix out = RealMatrix::Uninitialised(int(rowFrequencies.size()), int(columnFrequencies.size()));
    for (int i = 0; i < out.Rows(); ++i) {
        const double fr = rowFrequencies[std::size_t(i)];
        // The row factor is the same along the whole row, so it is computed once. sigma is in the
        // units of the frequencies.
        const double a = std::exp(-fr * fr / (2 * sigma * sigma));
        for (int j = 0; j < out.Columns(); ++j) {
            const double fc = columnFrequencies[std::size_t(j)];
            out[i][j] = a * std::exp(-fc * fc / (2 * sigma * sigma));
        }
    }
    return out;
}

std::vector<double> FFTFrequencies(int n, double spacing)
{
    std::vector<double> f(static_cast<std::size_t>(std::max(0, n)));
    // Rounding n + 1 down puts the half-way frequency of an even n on the negative side. At
    // spacing 1, n = 4 gives 0, 0.25, -0.5, -0.25 and n = 5 gives 0, 0.2, 0.4, -0.4, -0.2.
    for (int i = 0; i < n; ++i)
        f[std::size_t(i)] = (i < (n + 1) / 2 ? i : i - n) / (n * spacing);
    return f;
}
