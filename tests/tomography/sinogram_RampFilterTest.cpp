// The ramp filter of sinogram columns against a filter computed here with a
// plain discrete Fourier transform in double precision: padding to a power
// of two with the column centred, |nu| times the sinc or cosine window, the
// band limit, and the zero frequency of the discrete ramp kernel (the sum of
// its values over the padded line).
#include "image/TImage.h"
#include "tomography/SinogramFilter.h"

#include <gtest/gtest.h>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace sinogram_ramp_test {

// The discrete ramp kernel (1/4 at 0, -1/(pi n)^2 at odd n, 0 at even n)
// summed over a line of c: its transform at zero frequency.
double RampKernelSum(int c)
{
    double sum = 0;
    for (int n = -c / 2; n < c / 2; ++n)
        sum += n == 0 ? 0.25 : n % 2 != 0 ? -1.0 / (M_PI * M_PI * n * n) : 0.0;
    return sum;
}

// Column x of the sinogram filtered by the definition (O(c^2) DFT).
std::vector<double> ReferenceColumn(const TImage& s, int x, int filter)
{
    const int h = s.Height();
    int c = 1;
    while (c < h)
        c *= 2;
    // The project's power of two rounds log2 h; this is the same for h = 2^k,
    // 181 and 300 used below.
    const int o = (c - h) / 2, W = h / 2;
    std::vector<std::complex<double>> line(static_cast<std::size_t>(c)), spectrum(static_cast<std::size_t>(c));
    for (int y = 0; y < h; ++y)
        line[std::size_t(o + y)] = s.GetPixelValue(x, y);
    for (int k = 0; k < c; ++k)
        for (int n = 0; n < c; ++n)
            spectrum[std::size_t(k)] += line[std::size_t(n)] * std::polar(1.0, -2 * M_PI * k * n / c);
    const double d = M_PI / W;
    for (int k = 0; k < c; ++k) {
        const int j = k < c / 2 ? k : k - c;
        const double nu = double(j) / c;
        double gain = j == 0 ? RampKernelSum(c) : 0.0;
        if (j != 0 && std::abs(j) <= W)
            gain = std::fabs(nu) * (filter == 0 ? std::sin(nu * d) / (nu * d) : std::cos(nu * d / 2));
        spectrum[std::size_t(k)] *= gain;
    }
    std::vector<double> out(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        std::complex<double> v;
        for (int k = 0; k < c; ++k)
            v += spectrum[std::size_t(k)] * std::polar(1.0, 2 * M_PI * k * (o + y) / c);
        out[std::size_t(y)] = v.real() / c;
    }
    return out;
}

std::unique_ptr<TImage> SinogramImage(int P, int h, bool complex)
{
    auto s = std::make_unique<TImage>(P, h, complex ? kPixelComplex32 : kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < P; ++x) {
            float* p = s->GetArray()->At(x, y);
            const double t = y - h / 2.0 + 3 * x;
            p[0] = float(std::exp(-t * t / 50.0) + (y == h / 3 ? 2.0 : 0.0) + 0.1 * std::cos(0.3 * y));
            if (complex)
                p[1] = 5.0f; // ignored: the filter reads real parts
        }
    return s;
}

TEST(SinogramRampFilter, ColumnsMatchTheDefinition)
{
    struct Case {
        int height, filter;
        bool complex;
    };
    const Case cases[] = {{256, 0, false}, {300, 0, false}, {300, 1, false}, {181, 1, true}, {181, 0, false}};
    for (const Case& c : cases) {
        const auto s = SinogramImage(3, c.height, c.complex);
        QString message;
        std::unique_ptr<TImage> f(FilterSinogram(*s, c.filter, &message));
        ASSERT_TRUE(f) << message.toStdString();
        ASSERT_EQ(f->Width(), 3);
        ASSERT_EQ(f->Height(), c.height);
        EXPECT_FALSE(f->IsComplex());
        double worst = 0, scale = 0;
        for (int x = 0; x < 3; ++x) {
            const std::vector<double> ref = ReferenceColumn(*s, x, c.filter);
            for (int y = 0; y < c.height; ++y) {
                worst = std::max(worst, std::fabs(f->GetPixelValue(x, y) - ref[std::size_t(y)]));
                scale = std::max(scale, std::fabs(ref[std::size_t(y)]));
            }
        }
        EXPECT_LT(worst, 1e-4 * scale) << "height " << c.height << " filter " << c.filter;
    }
}

TEST(SinogramRampFilter, ConstantColumnsKeepOnlyTheRampKernelsSum)
{
    // h a power of two: a constant column a has only the zero frequency, so
    // every sample is a times the kernel's sum, whatever the number of
    // projections.
    const double sum = RampKernelSum(256);
    EXPECT_NEAR(sum, 2 / (M_PI * M_PI * 256), 1e-3 / 256); // the kernel's tails beyond half the line
    TImage s(4, 256, kPixelFloat32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 4; ++x)
            s.GetArray()->At(x, y)[0] = float(x + 1);
    std::unique_ptr<TImage> f(FilterSinogram(s, 0));
    ASSERT_TRUE(f);
    for (int x = 0; x < 4; ++x)
        for (int y : {0, 100, 255})
            EXPECT_NEAR(f->GetPixelValue(x, y), (x + 1) * sum, 1e-5 * (x + 1) * sum) << x;
    // Filters 2 and -1 choose the cosine window as 1 does.
    std::unique_ptr<TImage> one(FilterSinogram(*SinogramImage(2, 64, false), 1));
    for (int filter : {2, -1}) {
        std::unique_ptr<TImage> other(FilterSinogram(*SinogramImage(2, 64, false), filter));
        for (int y = 0; y < 64; ++y)
            EXPECT_EQ(other->GetPixelValue(1, y), one->GetPixelValue(1, y)) << filter;
    }
}

TEST(SinogramRampFilter, OneBinOrNoPixelsIsRefused)
{
    QString message;
    TImage flat(5, 1, kPixelFloat32);
    EXPECT_FALSE(FilterSinogram(flat, 0, &message));
    EXPECT_TRUE(message.contains(QLatin1String("one bin"))) << message.toStdString();
    EXPECT_FALSE(FilterSinogram(TImage(QStringLiteral("/nonexistent/x.tif")), 0, &message));
    EXPECT_TRUE(message.contains(QLatin1String("no pixels")));
}

} // namespace sinogram_ramp_test
