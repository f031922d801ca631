// Cyclic convolution of real images as row and column passes against the
// same convolution computed here in double precision with direct Fourier
// sums: a complex transfer and a real one, chained through the pass that
// brings one convolution back and starts the next, on sizes whose half
// spectra end in a narrow block of columns or have no whole block at all;
// the deconvolution's prediction through a blur's complex or real transfer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "analysis/maxent/MaxEntDeconvolution.h"
#include "analysis/maxent/RowColumnConvolution.h"

namespace maxent_rowcolumn_test {

using ComplexD = std::complex<double>;
constexpr double kTwoPi = 6.28318530717958647692;

// Unscaled 2D discrete Fourier transform by direct sums, rows then columns
// (sign -1 forward, +1 inverse).
std::vector<ComplexD> DirectTransform(const std::vector<ComplexD>& v, int w, int h, int sign)
{
    std::vector<ComplexD> rows(v.size()), out(v.size());
    for (int y = 0; y < h; ++y)
        for (int kx = 0; kx < w; ++kx) {
            ComplexD sum = 0.0;
            for (int x = 0; x < w; ++x)
                sum += v[std::size_t(y) * w + x] * std::polar(1.0, sign * kTwoPi * double((kx * x) % w) / w);
            rows[std::size_t(y) * w + kx] = sum;
        }
    for (int x = 0; x < w; ++x)
        for (int ky = 0; ky < h; ++ky) {
            ComplexD sum = 0.0;
            for (int y = 0; y < h; ++y)
                sum += rows[std::size_t(y) * w + x] * std::polar(1.0, sign * kTwoPi * double((ky * y) % h) / h);
            out[std::size_t(ky) * w + x] = sum;
        }
    return out;
}

// Re F^-1[F(v) H] / P with H the whole transfer.
std::vector<double> DirectConvolution(const std::vector<double>& v, const std::vector<std::complex<float>>& transfer,
                                      int w, int h)
{
    std::vector<ComplexD> c(v.begin(), v.end());
    c = DirectTransform(c, w, h, -1);
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] *= ComplexD(transfer[i]);
    c = DirectTransform(c, w, h, +1);
    std::vector<double> out(v.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = c[i].real() / double(v.size());
    return out;
}

double LargestDifference(const std::vector<float>& got, const std::vector<double>& expected)
{
    double largest = 0.0, scale = 0.0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        largest = std::max(largest, std::abs(double(got[i]) - expected[i]));
        scale = std::max(scale, std::abs(expected[i]));
    }
    return largest / scale;
}

} // namespace maxent_rowcolumn_test

TEST(MaxEntRowColumnConvolution, ChainedConvolutionsFollowDirectFourierSums)
{
    using namespace maxent_rowcolumn_test;
    struct TSize {
        int w, h;
    };
    // Half spectra of 4 columns (no whole block), 17 (two blocks and one
    // column), 23 (two blocks and seven columns); a single row.
    for (const TSize size : {TSize{7, 5}, TSize{32, 6}, TSize{45, 17}, TSize{20, 1}}) {
        const int w = size.w, h = size.h;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const std::size_t n = std::size_t(w) * std::size_t(h);
        std::mt19937 random(unsigned(w * 100 + h));
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<float> image(n);
        std::vector<std::complex<float>> complexTransfer(n), realTransfer(n);
        for (std::size_t i = 0; i < n; ++i) {
            image[i] = u(random);
            complexTransfer[i] = {u(random), u(random)};
            realTransfer[i] = {u(random), 0.0f};
        }
        std::vector<float> realParts;
        for (const std::complex<float> v : ColumnBlockTransfer(realTransfer, w, h))
            realParts.push_back(v.real());

        TRowColumnConvolution convolution;
        ASSERT_TRUE(convolution.Prepare(w, h));
        std::vector<float> first(n), second(n);
        convolution.ForwardRows([&](int y, float* row) {
            std::copy(image.begin() + std::ptrdiff_t(y) * w, image.begin() + std::ptrdiff_t(y + 1) * w, row);
        });
        convolution.Columns(ColumnBlockTransfer(complexTransfer, w, h).data(), 1.0f / float(n));
        // The first result leaves the pass as the second's input, doubled.
        convolution.InverseThenForwardRows([&](int y, float* row) {
            for (int x = 0; x < w; ++x) {
                first[std::size_t(y) * w + x] = row[x];
                row[x] *= 2.0f;
            }
        });
        convolution.Columns(realParts.data(), 1.0f / float(n));
        convolution.InverseRows(
            [&](int y, float* row) { std::copy(row, row + w, second.begin() + std::ptrdiff_t(y) * w); });

        const std::vector<double> expectedFirst =
            DirectConvolution(std::vector<double>(image.begin(), image.end()), complexTransfer, w, h);
        std::vector<double> doubled(expectedFirst);
        for (double& v : doubled)
            v *= 2.0;
        const std::vector<double> expectedSecond = DirectConvolution(doubled, realTransfer, w, h);
        EXPECT_LT(LargestDifference(first, expectedFirst), 2e-6);
        EXPECT_LT(LargestDifference(second, expectedSecond), 2e-6);
    }
}

// A blur not symmetric about pixel (0, 0) keeps its whole complex transfer,
// a symmetric one its real part alone: either way the prediction of an
// image is its cyclic convolution with the blur at unit sum, summed
// directly in double precision here.
TEST(MaxEntRowColumnConvolution, PredictionIsTheBlursDirectConvolution)
{
    const int w = 13, h = 9;
    const std::size_t n = std::size_t(w) * std::size_t(h);
    for (const bool symmetric : {false, true}) {
        SCOPED_TRACE(symmetric ? "symmetric blur" : "unsymmetric blur");
        std::mt19937 random(symmetric ? 5u : 6u);
        std::uniform_real_distribution<float> u(0.5f, 1.5f);
        std::vector<float> data(n), image(n);
        for (std::size_t i = 0; i < n; ++i) {
            data[i] = u(random);
            image[i] = u(random);
        }
        std::vector<float> blur = GaussianBlurFunction(w, h, 1.5f);
        if (!symmetric)
            blur[std::size_t(w) + 2] += 0.7f; // (2, 1) without (-2, -1)
        TMaxEntState s;
        QString error;
        ASSERT_TRUE(PrepareMaxEnt(s, data, blur, w, h, TMaxEntSettings{}, error)) << error.toStdString();
        EXPECT_EQ(s.realTransfer, symmetric);
        s.image = image;
        s.imageScale = 1.25f;
        ComputePredictedData(s);

        double blurSum = 0.0;
        for (float v : blur)
            blurSum += v;
        std::vector<double> expected(n, 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0.0;
                for (int v = 0; v < h; ++v)
                    for (int k = 0; k < w; ++k)
                        sum += double(image[std::size_t(v) * w + k])
                               * blur[std::size_t((y - v + h) % h) * w + std::size_t((x - k + w) % w)];
                expected[std::size_t(y) * w + x] = 1.25 * sum / blurSum;
            }
        EXPECT_LT(maxent_rowcolumn_test::LargestDifference(s.predicted, expected), 2e-6);
    }
}
