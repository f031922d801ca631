/*
 * Checks the Fourier side of TArray: forward and inverse transforms, the two storage orders,
 * autocorrelation, wrapped and interpolated reads, caller-made plans, saved wisdom and parallel
 * use. A forward transform turns an array complex and sets its storage flag to 1, which puts the
 * zero frequency at pixel (0, 0); the inverse sets the flag back to 0. Results are compared with a
 * slow direct sum in double precision, with closed formulas, or with the input after a round trip.
 * Later calls depend on that flag, so the order of transforms and conversions within a test
 * matters.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>
#include <complex>
#include <limits>

#include "ArrayTestHelpers.h"
#include "image/FFTPlans.h"
#include "support/TestSupport.h"

using namespace arraytest;
using cf = std::complex<float>;
using cd = std::complex<double>;

namespace {

// Direct transform in double precision; sign -1 forward.
std::vector<cd> DirectDFT(const TArray& a, int sign)
{
    const int w = a.Width(), h = a.Height();
    std::vector<cd> out(std::size_t(w) * h);
    const double pi = std::acos(-1.0);
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            // Each output pixel sums over the whole input, so the cost grows with the square of
            // the pixel count: 64 x 48 already needs about 9.4 million terms. Keep the sizes
            // passed here small.
            cd sum = 0.0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const double phase = sign * 2.0 * pi * (double(u) * x / w + double(v) * y / h);
                    sum += cd(Pixel(a, x, y)) * cd(std::cos(phase), std::sin(phase));
                }
            out[std::size_t(v) * w + u] = sum;
        }
    return out;
}

double MaxAbs(const std::vector<cd>& v)
{
    double m = 0.0;
    for (const cd& z : v)
        m = std::max(m, std::abs(z));
    return m;
}

// The error is measured against the largest coefficient, so tiny coefficients are not held to a
// relative precision that float cannot give. The comparison is strict, so an all-zero input would
// fail even with a perfect result. A failed ASSERT leaves this helper but not the calling test.
void ExpectMatchesDFT(const TArray& input, const TArray& transformed, double rel)
{
    const std::vector<cd> want = DirectDFT(input, -1);
    const double scale = MaxAbs(want);
    for (int v = 0; v < input.Height(); ++v)
        for (int u = 0; u < input.Width(); ++u)
            ASSERT_LT(std::abs(cd(Pixel(transformed, u, v)) - want[std::size_t(v) * input.Width() + u]), rel * scale)
                << u << "," << v;
}

} // namespace

TEST(ArrayFourier, OnesTransformToTheirSum)
{
    TArray a = RealArray(4, 4, [](int, int) { return 1.0f; });
    a.FFT();
    EXPECT_TRUE(a.IsComplex());
    EXPECT_EQ(a.Storage(), 1);
    // The sum of sixteen ones lands at the origin and the other frequencies cancel. These small
    // whole numbers are expected exactly, without a tolerance.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Pixel(a, x, y), x == 0 && y == 0 ? cf(16.0f, 0.0f) : cf(0.0f, 0.0f));
    // The first argument tells whether the result stays complex, the second whether it is divided
    // by the pixel count. Without that division the ones would come back as 16.
    a.IFFT(false, true);
    EXPECT_FALSE(a.IsComplex());
    EXPECT_EQ(a.Storage(), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(a.Data()[i], 1.0f);
}

TEST(ArrayFourier, MatchesDirectTransformInDoublePrecision)
{
    const TArray input = RandomArray(64, 48, true, 7);
    TArray a(input);
    a.FFT();
    ExpectMatchesDFT(input, a, 1e-5);

    // one row: one-dimensional transform; one column: the 8 x 1 plan
    for (auto [w, h] : {std::pair{8, 1}, std::pair{1, 8}, std::pair{7, 5}}) {
        const TArray in = RandomArray(w, h, false, unsigned(w * 10 + h));
        TArray b(in);
        b.FFT();
        ExpectMatchesDFT(in, b, 1e-5);
    }
}

TEST(ArrayFourier, RoundTripRestoresOddAndEvenSizes)
{
    for (auto [w, h] : {std::pair{5, 7}, std::pair{8, 6}, std::pair{1, 9}, std::pair{9, 1}, std::pair{15, 16}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const TArray in = RandomArray(w, h, true, unsigned(w + h));
        TArray a(in);
        a.FFT();
        a.IFFT(true, true);
        EXPECT_TRUE(a.IsComplex());
        for (int i = 0; i < a.FloatCount(); ++i)
            EXPECT_NEAR(a.Data()[i], in.Data()[i], 1e-6f);
        // At this point a holds the restored input again, so InverseFFT and IFFT start from nearly
        // the same values and must agree. The tolerance is wider because the sums are not divided
        // and a already carries the rounding of one round trip.
        a.InverseFFT(true, false); // unnormalised: scaled by the pixel count
        TArray b(in);
        b.IFFT(true, false);
        for (int i = 0; i < a.FloatCount(); ++i)
            EXPECT_NEAR(a.Data()[i], b.Data()[i], 1e-4f);
    }
}

TEST(ArrayFourier, ParsevalHolds)
{
    const TArray in = RandomArray(32, 20, false, 3);
    TArray a(in);
    a.FFT();
    // The forward transform is not normalised, so the squared norm of the spectrum is larger by
    // the pixel count, 32 * 20 = 640, and is divided by it before the comparison.
    const double spatial = double(in.GetNorm()) * in.GetNorm();
    const double spectral = double(a.GetNorm()) * a.GetNorm() / (32.0 * 20.0);
    EXPECT_NEAR(spectral, spatial, 1e-5 * spatial);
}

TEST(ArrayFourier, GaussianTransformsToGaussian)
{
    // exp(-r^2 / (2 s^2)) centred on the origin of a periodic 64 x 64 grid
    // transforms to 2 pi s^2 exp(-2 pi^2 s^2 k^2 / N^2).
    const int n = 64;
    const double s = 3.0, pi = std::acos(-1.0);
    // Turns an index into a signed distance from the origin on the periodic grid: 60 becomes -4,
    // so the frequency (60, 5) has k2 = 16 + 25 = 41.
    auto d = [n](int i) { return i < n / 2 ? i : i - n; };
    TArray a = RealArray(n, n, [&](int x, int y) {
        const double r2 = double(d(x) * d(x) + d(y) * d(y));
        return float(std::exp(-r2 / (2 * s * s)));
    });
    a.FFT();
    for (auto [u, v] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{3, 2}, std::pair{60, 5}, std::pair{8, 8}}) {
        const double k2 = double(d(u) * d(u) + d(v) * d(v));
        const double want = 2 * pi * s * s * std::exp(-2 * pi * pi * s * s * k2 / (n * n));
        // The tolerance is a fixed fraction of the peak, 2 pi * 9 or about 56.5, because the
        // values fall off quickly away from the origin. The imaginary part must vanish since the
        // image is symmetric about the origin.
        EXPECT_NEAR(Pixel(a, u, v).real(), want, 1e-4 * 2 * pi * s * s) << u << "," << v;
        EXPECT_NEAR(Pixel(a, u, v).imag(), 0.0, 1e-4);
    }
}

TEST(ArrayFourier, StorageOrderMovesTheCentreToTheOrigin)
{
    // An odd and an even size are needed because the centre n / 2 is 2 for both, while pixel (0,
    // 0) moves to n - n / 2, which is 3 for 5 and 2 for 4.
    for (int n : {5, 4}) {
        TArray a = RealArray(n, n, [n](int x, int y) { return float(y * n + x); });
        a.ConvertToReciprocalSpaceStorage();
        EXPECT_EQ(a.Storage(), 1);
        EXPECT_EQ(*a.At(0, 0), float(2 * n + 2)); // pixel (2, 2)
        const int o = n == 5 ? 3 : 2;
        EXPECT_EQ(*a.At(o, o), 0.0f); // pixel (0, 0)
        // The flag already says 1, so a second conversion must leave the values alone instead of
        // shifting them again.
        TArray again(a);
        again.ConvertToReciprocalSpaceStorage();
        for (int i = 0; i < n * n; ++i)
            EXPECT_EQ(again.Data()[i], a.Data()[i]);
    }
}

TEST(ArrayFourier, RealSpaceOrderIsTheExactInverse)
{
    // With an odd length the way back is not the same shift repeated: for 5, two shifts by 2 make
    // 4 and not a full period. The sizes therefore mix odd and even lengths and include single
    // rows and columns.
    for (auto [w, h] : {std::pair{5, 7}, std::pair{4, 6}, std::pair{1, 3}, std::pair{6, 1}, std::pair{9, 8}}) {
        for (bool complex : {false, true}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << (complex ? " complex" : " real"));
            const TArray in = RandomArray(w, h, complex, unsigned(w * h));
            TArray a(in);
            const std::int64_t before = ArrayMemory();
            a.ConvertToReciprocalSpaceStorage();
            a.ConvertToRealSpaceStorage();
            EXPECT_EQ(a.Storage(), 0);
            // Any scratch memory used while reordering must have been given back by now. The
            // values are only moved, so they are compared exactly.
            EXPECT_EQ(ArrayMemory(), before);
            for (int i = 0; i < a.FloatCount(); ++i)
                ASSERT_EQ(a.Data()[i], in.Data()[i]);
        }
    }
    // A spectrum brought to real-space order has its zero frequency at the centre.
    TArray ones = RealArray(5, 4, [](int, int) { return 1.0f; });
    ones.FFT();
    ones.ConvertToRealSpaceStorage();
    EXPECT_FLOAT_EQ(Pixel(ones, 2, 2).real(), 20.0f);
}

TEST(ArrayFourier, MirroredStorageOrder)
{
    TArray a = RealArray(4, 4, [](int x, int y) { return float(10 * y + x); });
    const TArray orig(a);
    // This order also reverses the rows. Stored row 0 comes from row 2 and stored row 3 from row
    // (2 - 3) mod 4 = 3, hence 32 at (0, 3); a plain shift would give 12.
    a.ConvertStorage(1);
    EXPECT_EQ(a.Storage(), 1);
    EXPECT_EQ(*a.At(0, 0), 22.0f);
    EXPECT_EQ(*a.At(0, 3), 32.0f);
    a.ConvertStorage(0);
    EXPECT_EQ(a.Storage(), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(a.Data()[i], orig.Data()[i]);

    TArray odd = RandomArray(5, 3, false, 4);
    const TArray oddOrig(odd);
    odd.ConvertStorage(1);
    odd.ConvertStorage(0);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(odd.Data()[i], oddOrig.Data()[i]);
    // A flag other than 0 or 1 is accepted and recorded as given.
    odd.ConvertStorage(7);
    EXPECT_EQ(odd.Storage(), 7);
}

TEST(ArrayFourier, AutoCorrelationIsOneAtZeroShift)
{
    TArray a = RandomArray(12, 10, false, 11);
    EXPECT_TRUE(a.AutoCorrelation());
    EXPECT_FALSE(a.IsComplex());
    EXPECT_EQ(a.Storage(), 0);
    // The zero shift lies in the first column of the last row, not at the origin or the centre.
    // The search below shows that no other shift exceeds this peak.
    EXPECT_NEAR(*a.At(0, 9), 1.0f, 1e-5f);
    float mx = -1e9f;
    for (int i = 0; i < a.Count(); ++i)
        mx = std::max(mx, a.Data()[i]);
    EXPECT_NEAR(mx, 1.0f, 1e-5f);

    // Zeros correlate to zeros; a value that is not finite is refused.
    TArray zeros(6, 4, TArray::kComplex);
    // With no peak to divide by, the zeros must come out as zeros rather than NaN, and the call
    // still reports success.
    EXPECT_TRUE(zeros.AutoCorrelation());
    EXPECT_FALSE(zeros.IsComplex());
    for (int i = 0; i < zeros.Count(); ++i)
        EXPECT_EQ(zeros.Data()[i], 0.0f);
    TArray infinite(6, 4, TArray::kReal);
    infinite.Data()[5] = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(infinite.AutoCorrelation());
}

TEST(ArrayFourier, AtWrappedWrapsAnyCoordinate)
{
    TArray a = ComplexArray(4, 3, [](int x, int y) { return cf(float(10 * y + x), float(-(10 * y + x))); });
    // Each entry pairs a coordinate with the stored pixel it must reach. For (22, -10) on a 4 x 3
    // array that is 22 mod 4 = 2 and -10 + 12 = 2. A plain % would leave the negative coordinates
    // negative.
    const std::pair<int, int> coords[][2] = {
        {{-1, -1}, {3, 2}}, {{4, 3}, {0, 0}}, {{22, -10}, {2, 2}}, {{-1000001, 7}, {3, 1}}};
    for (const auto& c : coords) {
        // The pointers are compared, so this proves the same element is reached and not merely an
        // equal value.
        EXPECT_EQ(a.AtWrapped(c[0].first, c[0].second), a.At(c[1].first, c[1].second));
        EXPECT_EQ(*a.ImaginaryAtWrapped(c[0].first, c[0].second), -float(10 * c[1].second + c[1].first));
    }
}

TEST(ArrayFourier, ReadingAtFractionalAndDisplayPositions)
{
    TArray row = RealArray(3, 1, [](int x, int) { return float(2 * x); });
    EXPECT_FLOAT_EQ(row.InterpolatedReal(1.5f, 0.0f), 3.0f);
    // A position this close to a pixel snaps to it: plain interpolation would give 1.99, which
    // this comparison rejects.
    EXPECT_FLOAT_EQ(row.InterpolatedReal(0.995f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(row.InterpolatedReal(2.0f, 0.0f), 4.0f);
    // Positions past the last pixel and NaN read as 0, while the last pixel itself, at 2.0, is
    // still readable.
    EXPECT_EQ(row.InterpolatedReal(2.5f, 0.0f), 0.0f);
    EXPECT_EQ(row.InterpolatedReal(std::nanf(""), 0.0f), 0.0f);
    EXPECT_EQ(row.InterpolatedImaginary(1.0f, 0.0f), 0.0f);

    TArray r = RealArray(4, 4, [](int x, int y) { return float(10 * y + x); });
    r.SetStorage(1);
    // With the flag at 1, display positions are shifted by half the size before reading, so (2, 2)
    // shows the stored origin.
    EXPECT_EQ(r.ValueAt(2.0f, 2.0f), 0.0f);      // stored (0, 0)
    EXPECT_EQ(r.ValueAt(3.0f, 2.0f), 1.0f);      // stored (1, 0)
    EXPECT_FLOAT_EQ(r.ValueAt(2.5f, 2.0f), 0.5f); // between display pixels
    EXPECT_EQ(r.PhaseAt(1.0f, 1.0f), 0.0f);

    // complex arrays follow their storage flag too
    TArray z = ComplexArray(4, 4, [](int x, int y) { return cf(float(x), float(y)); });
    EXPECT_FLOAT_EQ(z.ValueAt(3.0f, 4.0f - 1.0f), std::abs(cf(3.0f, 3.0f)));
    EXPECT_FLOAT_EQ(z.PhaseAt(0.0f, 2.0f), std::atan2(2.0f, 0.0f));
    z.SetStorage(1);
    EXPECT_FLOAT_EQ(z.ValueAt(3.0f, 3.0f), std::abs(cf(1.0f, 1.0f)));
    EXPECT_EQ(z.ValueAt(-0.5f, 1.0f), 0.0f);
}

TEST(ArrayFourier, CallerPlansAndBareBuffersGiveTheSameTransform)
{
    const TArray in = RandomArray(16, 12, true, 5);
    TArray ref(in);
    ref.FFT();

    // The plans belong to the caller: they must fit the 16 x 12 size, outlive the transforms that
    // use them and be destroyed afterwards.
    fftwf_plan forward = CreateFFTPlan(16, 12, FFTW_FORWARD);
    fftwf_plan inverse = CreateFFTPlan(16, 12, FFTW_BACKWARD);
    TArray a(in);
    a.FFTWithPlan(forward);
    EXPECT_EQ(a.Storage(), 1);
    for (int i = 0; i < a.FloatCount(); ++i)
        EXPECT_NEAR(a.Data()[i], ref.Data()[i], 1e-4f);
    a.IFFTWithPlan(inverse, true, true);
    for (int i = 0; i < a.FloatCount(); ++i)
        EXPECT_NEAR(a.Data()[i], in.Data()[i], 1e-5f);
    DestroyFFTPlan(forward);
    DestroyFFTPlan(inverse);

    // a buffer off the library's alignment still transforms correctly
    std::vector<float> buf(std::size_t(in.FloatCount()) + 1);
    std::copy(in.Data(), in.Data() + in.FloatCount(), buf.begin() + 1);
    // The buffer is transformed in place, so it holds the spectrum when TransformBuffer runs. Sign
    // 1 goes back without normalising, which is why the values are divided by 16 * 12 = 192.
    ForwardFFTOfBuffer(buf.data() + 1, 16, 12);
    for (int i = 0; i < in.FloatCount(); ++i)
        EXPECT_NEAR(buf[std::size_t(i) + 1], ref.Data()[i], 1e-4f);
    EXPECT_TRUE(TransformBuffer(buf.data() + 1, 16, 12, 1));
    for (int i = 0; i < in.FloatCount(); ++i)
        EXPECT_NEAR(buf[std::size_t(i) + 1] / 192.0f, in.Data()[i], 1e-5f);
}

TEST(ArrayFourier, WisdomRoundTrip)
{
    const QString path = QDir::temp().filePath("quorel-array-wisdom-test.txt");
    TArray a = RandomArray(8, 8, true, 1);
    a.FFT();
    EXPECT_TRUE(SaveFFTWisdom(path));
    EXPECT_TRUE(LoadFFTWisdom(path));
    EXPECT_FALSE(LoadFFTWisdom(path + ".missing"));
    QFile::remove(path);
}

// Workers create, transform and destroy arrays at once; no counter update
// may be lost and plans for new sizes are made safely in between.
TEST(ArrayFourier, ParallelCyclesReturnTheCounterToItsStart)
{
    const std::int64_t before = ArrayMemory();
    QThreadPool pool;
    pool.setMaxThreadCount(8);
    QList<int> items;
    for (int i = 0; i < 64; ++i)
        items << i;
    // The workers run at the same time, so mismatches are counted atomically and checked once
    // after blockingMap has returned.
    std::atomic<int> failures{0};
    QtConcurrent::blockingMap(&pool, items, [&](int i) {
        for (int k = 0; k < 12; ++k) {
            const int w = 16 + (i + k) % 9, h = 8 + k % 5; // several sizes, some new to the plan cache
            TArray a = RandomArray(w, h, false, unsigned(i * 100 + k));
            const TArray orig(a);
            a.FFT();
            // Scaling this copy of the spectrum must not reach a, or the inverse transform of a
            // would return half the input.
            TArray b(a);
            b *= 0.5f;
            a.IFFT(false, true);
            for (int j = 0; j < a.Count(); ++j)
                if (std::abs(a.Data()[j] - orig.Data()[j]) > 1e-5f)
                    ++failures;
        }
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(ArrayMemory(), before);
}
