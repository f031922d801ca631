// Back-projection of sinograms: a single projection spreads its value times
// pi; the analytic sinogram of a disc, ramp filtered and back-projected,
// gives the disc back at its level, and an off-centre one as a filter and a
// sum over every projection made in the test give it; an off-centre disc
// goes through radon, the ramp filter and the back-projection to its own
// place, and a sinogram file back-projects as its image does; the quadrant recursion agrees with the direct sum
// (exactly without decimation, closely with it on a smooth object), covers
// odd sizes and sizes larger than the projections reach.
#include "image/ParallelBands.h"
#include "image/TImage.h"
#include "tomography/HierarchicalBackProjection.h"
#include "tomography/Sinogram.h"
#include "tomography/SinogramFilter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace backprojection_test {

// Sinogram of P projections and L bins whose bin n of projection k holds
// value(t, theta) at t = n - (L - 1)/2 bins from the centre.
std::unique_ptr<TSinogram> AnalyticSinogram(int P, int L, const std::function<double(double, double)>& value)
{
    auto s = NewSinogram(P, L, 1.0f);
    for (int k = 0; k < P; ++k) {
        const double theta = k * M_PI / P + M_PI / 2;
        for (int n = 0; n < L; ++n)
            s->Row(k)[n] = float(value(n - (L - 1) / 2.0, theta));
    }
    return s;
}

// The sinogram image (column k = projection k).
std::unique_ptr<TImage> AsImage(const TSinogram& s)
{
    auto image = std::make_unique<TImage>(s.numProjections, s.numBins, kPixelFloat32);
    for (int k = 0; k < s.numProjections; ++k)
        for (int n = 0; n < s.numBins; ++n)
            image->GetArray()->At(k, n)[0] = s.Row(k)[n];
    return image;
}

// Projection of Gaussian blobs (sigma in pixels) at the given centres.
double BlobProjection(double t, double theta)
{
    const double blobs[3][4] = {{0, 0, 12, 1.0}, {60, -40, 8, 0.7}, {-90, 70, 10, -0.5}}; // x, y, sigma, height
    double sum = 0;
    for (const auto& b : blobs) {
        const double centre = b[0] * std::cos(theta) + b[1] * std::sin(theta);
        const double d = t - centre;
        sum += b[3] * std::sqrt(2 * M_PI) * b[2] * std::exp(-d * d / (2 * b[2] * b[2]));
    }
    return sum;
}

std::unique_ptr<TImage> BackProjectWith(const TSinogram& s, int N, int stop, int decimation)
{
    QString message;
    std::unique_ptr<TImage> image(BackProjectSinogram(s, N, stop, decimation, &message));
    EXPECT_TRUE(image) << message.toStdString();
    return image;
}

// max |a - b| / max |b|
double RelativeDifference(const TImage& a, const TImage& b)
{
    double worst = 0, scale = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            worst = std::max(worst, double(std::fabs(a.GetPixelValue(x, y) - b.GetPixelValue(x, y))));
            scale = std::max(scale, double(std::fabs(b.GetPixelValue(x, y))));
        }
    return worst / scale;
}

TEST(BackProjection, OneProjectionSpreadsPiTimesItsValue)
{
    // P = 1 at 90 degrees: bin position = y + (L - 1)/2, so rows 0 ... L - 1
    // of an image of L rows lie inside the projection.
    const auto s = AnalyticSinogram(1, 16, [](double, double) { return 2.0; });
    const auto image = BackProjectWith(*s, 16, 128, 256);
    for (int y = 0; y < 16; ++y)
        for (int x : {0, 7, 15})
            EXPECT_NEAR(image->GetPixelValue(x, y), M_PI * 2.0, 1e-5) << x << "," << y;
}

TEST(BackProjection, FilteredDiscSinogramGivesTheDisc)
{
    const double R = 40;
    const int P = 180, L = 181, N = 128;
    const auto s = AnalyticSinogram(P, L, [R](double t, double) { return std::fabs(t) < R ? 2 * std::sqrt(R * R - t * t) : 0.0; });
    std::unique_ptr<TImage> filtered(FilterSinogram(*AsImage(*s), kSinogramSincFilter));
    ASSERT_TRUE(filtered);
    QString message;
    // The script's defaults (stop 128, decimation 256), and deeper splits.
    for (const auto& [stop, decimation] : {std::pair{128, 256}, std::pair{128, 32}, std::pair{16, 32}}) {
        std::unique_ptr<TImage> disc(BackProject(*filtered, N, stop, decimation, &message));
        ASSERT_TRUE(disc) << message.toStdString();
        // The radius where the value crosses half the plateau, along four directions.
        double plateau = 0;
        int count = 0;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                if (std::hypot(x + 0.5 - N / 2.0, y + 0.5 - N / 2.0) < R - 8) {
                    plateau += disc->GetPixelValue(x, y);
                    ++count;
                }
        plateau /= count;
        double outside = 0;
        count = 0;
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x)
                if (std::hypot(x + 0.5 - N / 2.0, y + 0.5 - N / 2.0) > R + 8) {
                    outside += disc->GetPixelValue(x, y);
                    ++count;
                }
        outside /= count;
        // The disc's own level, and nothing around it.
        EXPECT_NEAR(outside, 0.0, 0.02) << stop;
        EXPECT_NEAR(plateau, 1.0, 0.02) << stop;
        const double half = 0.5 * (plateau + outside);
        const int c = N / 2;
        for (int dir = 0; dir < 4; ++dir) {
            const int dx = dir == 0 ? 1 : dir == 1 ? -1 : 0, dy = dir == 2 ? 1 : dir == 3 ? -1 : 0;
            int edge = -1;
            for (int r = 0; r < c - 1; ++r)
                if (disc->GetPixelValue(c + dx * r, c + dy * r) < half) {
                    edge = r;
                    break;
                }
            EXPECT_NEAR(edge, R, 2.0) << "direction " << dir << " stop " << stop;
        }
    }
}

// The part of the pixel centred (x, y) pixels from a disc's centre that the
// disc of radius r covers (16 x 16 samples).
double DiscCover(double x, double y, double r)
{
    int inside = 0;
    for (int v = 0; v < 16; ++v)
        for (int u = 0; u < 16; ++u)
            inside += std::hypot(x + (u + 0.5) / 16 - 0.5, y + (v + 0.5) / 16 - 0.5) < r;
    return inside / 256.0;
}

// The sinc-windowed ramp filter of a sinogram image of h bins, made here as
// a circular convolution on the line padded to c (the power of two not
// below h), in double precision: the kernel is the inverse transform of the
// gains |nu| sinc(pi nu / W), nu = j/c, for |j| <= W = h/2 and 0 beyond,
// with the discrete ramp's value (1/4 at 0, -1/(pi n)^2 at odd n, summed
// over the line) at the zero frequency. Column k is projection k.
std::vector<double> RampFilteredHere(const TImage& sinogram)
{
    const int P = sinogram.Width(), h = sinogram.Height();
    int c = 1;
    while (c < h)
        c *= 2;
    const int W = h / 2;
    std::vector<double> gain(std::size_t(c), 0.0);
    for (int j = -W; j <= W && j < c / 2; ++j)
        if (j != 0) {
            const double nu = double(j) / c, a = nu * M_PI / W;
            gain[std::size_t((j + c) % c)] = std::fabs(nu) * std::sin(a) / a;
        }
    for (int n = -c / 2; n < c / 2; ++n)
        gain[0] += n == 0 ? 0.25 : n % 2 != 0 ? -1.0 / (M_PI * M_PI * double(n) * double(n)) : 0.0;
    std::vector<double> kernel(std::size_t(c), 0.0);
    for (int m = 0; m < c; ++m) {
        for (int j = 0; j < c; ++j)
            kernel[std::size_t(m)] += gain[std::size_t(j)] * std::cos(2 * M_PI * double(j) * m / c);
        kernel[std::size_t(m)] /= c;
    }
    std::vector<double> out(std::size_t(P) * h, 0.0);
    for (int k = 0; k < P; ++k)
        for (int y = 0; y < h; ++y)
            for (int n = 0; n < h; ++n)
                out[std::size_t(y) * P + k] += sinogram.GetPixelValue(k, n) * kernel[std::size_t((y - n + c) % c)];
    return out;
}

// Every projection of a sinogram (P columns of L bins, row-major) summed
// into every pixel of an N x N image (row-major) with linear interpolation
// between bins and the weight pi/P, in double precision. Pixel (j, i) lies
// at x = j - (N - 1)/2, y = i - (N - 1)/2 and meets projection k at bin
// x cos(theta_k) + y sin(theta_k) + (L - 1)/2; bins beyond the row are 0.
std::vector<double> SummedOverEveryProjection(const std::vector<double>& sinogram, int P, int L, int N)
{
    std::vector<double> image(std::size_t(N) * N, 0.0);
    const auto bin = [&](int k, int n) { return n >= 0 && n < L ? sinogram[std::size_t(n) * P + k] : 0.0; };
    for (int k = 0; k < P; ++k) {
        const double theta = k * M_PI / P + M_PI / 2;
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j) {
                const double v = (j - (N - 1) / 2.0) * std::cos(theta) + (i - (N - 1) / 2.0) * std::sin(theta)
                    + (L - 1) / 2.0;
                const int n = int(std::floor(v));
                const double u = v - n;
                image[std::size_t(i) * N + j] += M_PI / P * ((1 - u) * bin(k, n) + u * bin(k, n + 1));
            }
    }
    return image;
}

// Root mean square of a - b over the pixels of an N x N image inside the
// circle the image's width spans, outside it, and within 10 pixels of the
// edge of the disc of radius R at (x0, y0) from the centre (or inside it).
struct TDiscErrors {
    double central = 0, corners = 0, nearDisc = 0;
};
TDiscErrors DiscErrors(const std::function<double(int, int)>& a, const std::function<double(int, int)>& b, int N,
                       double x0, double y0, double R)
{
    double sums[3] = {0, 0, 0};
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            const double e = a(j, i) - b(j, i), x = j - (N - 1) / 2.0, y = i - (N - 1) / 2.0;
            const int region = std::hypot(x, y) < N / 2.0 ? 0 : 1;
            sums[region] += e * e;
            ++counts[region];
            if (std::hypot(x - x0, y - y0) < R + 10) {
                sums[2] += e * e;
                ++counts[2];
            }
        }
    return {std::sqrt(sums[0] / counts[0]), std::sqrt(sums[1] / counts[1]), std::sqrt(sums[2] / counts[2])};
}

TEST(BackProjection, AgreesWithADirectFilteredBackProjectionOfAnOffCentreDisc)
{
    // The chords of a disc of value 1 off the centre, 180 projections of 363
    // bins (a 256 x 256 image's), into 257 x 257 pixels (the script's size
    // for such a sinogram) and 256 x 256. The filter and a plain sum over every projection
    // are made here; the program's quadrants, at its defaults and deeper,
    // stay close to that sum, which stays close to the disc.
    const int P = 180, L = 363;
    const double x0 = 41.3, y0 = -23.6, R = 30;
    const auto s = AnalyticSinogram(P, L, [&](double t, double theta) {
        const double d = t - (x0 * std::cos(theta) + y0 * std::sin(theta));
        return std::fabs(d) < R ? 2 * std::sqrt(R * R - d * d) : 0.0;
    });
    const auto sinogram = AsImage(*s);
    std::unique_ptr<TImage> filtered(FilterSinogram(*sinogram, kSinogramSincFilter));
    ASSERT_TRUE(filtered);
    const std::vector<double> here = RampFilteredHere(*sinogram);
    double worst = 0, largest = 0;
    for (int n = 0; n < L; ++n)
        for (int k = 0; k < P; ++k) {
            const double v = here[std::size_t(n) * P + k];
            worst = std::max(worst, std::fabs(filtered->GetPixelValue(k, n) - v));
            largest = std::max(largest, std::fabs(v));
        }
    EXPECT_LT(worst, 1e-5 * largest);

    struct TCase {
        int stop, decimation;
        double central, corners, nearDisc; // largest RMS against the direct sum
    };
    // Measured at 257: windows only the direct sum to 1e-6; 128/256 (one
    // decimation, to 90 projections for the quadrants of 129 pixels) 0.0027,
    // 0.0022 and 0.0054; 16/32 0.0025, 0.0020, 0.0048; 16/256 (four) 0.0046,
    // 0.0033, 0.011. At 256, where 128/256 decimates the whole image into
    // quadrants of 128: 0.0062, 0.011, 0.012.
    const std::pair<int, std::vector<TCase>> sizes[] = {
        {257,
         {{257, 0, 1e-5, 1e-5, 1e-5}, {16, 0, 1e-5, 1e-5, 1e-5}, {128, 256, 0.004, 0.004, 0.008},
          {16, 32, 0.004, 0.004, 0.007}, {16, 256, 0.007, 0.006, 0.015}}},
        {256, {{128, 256, 0.009, 0.015, 0.017}}}};
    for (const auto& [N, cases] : sizes) {
        const std::vector<double> direct = SummedOverEveryProjection(here, P, L, N);
        const auto directAt = [&](int x, int y) { return direct[std::size_t(y) * N + x]; };
        const auto disc = [&](int x, int y) { return DiscCover(x - (N - 1) / 2.0 - x0, y - (N - 1) / 2.0 - y0, R); };
        // The filter passes 181/512 of a cycle per bin: the disc's edge rings
        // (0.037 near it; 0.021 with the band to half a cycle). Half a bin or
        // a pixel off would give twice that.
        const TDiscErrors reference = DiscErrors(directAt, disc, N, x0, y0, R);
        EXPECT_LT(reference.nearDisc, 0.04) << N;
        EXPECT_LT(reference.central, 0.014) << N;
        for (const TCase& c : cases) {
            QString message;
            std::unique_ptr<TImage> image(BackProject(*filtered, N, c.stop, c.decimation, &message));
            ASSERT_TRUE(image) << message.toStdString();
            const auto at = [&](int x, int y) { return double(image->GetPixelValue(x, y)); };
            const TDiscErrors against = DiscErrors(at, directAt, N, x0, y0, R);
            EXPECT_LT(against.central, c.central) << N << ": " << c.stop << "/" << c.decimation;
            EXPECT_LT(against.corners, c.corners) << N << ": " << c.stop << "/" << c.decimation;
            EXPECT_LT(against.nearDisc, c.nearDisc) << N << ": " << c.stop << "/" << c.decimation;
        }
    }
}

TEST(BackProjection, RadonFilteredAndBackProjectedGivesAnOffCentreDiscBack)
{
    // A disc of value 1 off the centre of a 256 x 256 image (y down), taken
    // through the script's road at its defaults: radon (180 projections),
    // filtersinogram (sinc), backproject (size L / sqrt 2, 128, 256).
    const int n = 256;
    const double x0 = 41.3, y0 = -23.6, R = 30;
    TImage phantom(n, n, kPixelFloat32);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            phantom.GetArray()->At(x, y)[0] = float(DiscCover(x - (n - 1) / 2.0 - x0, y - (n - 1) / 2.0 - y0, R));
    phantom.SyncWithArray();
    std::unique_ptr<TImage> sinogram(phantom.RadonTransform(180, true));
    ASSERT_TRUE(sinogram);
    std::unique_ptr<TImage> filtered(FilterSinogram(*sinogram, kSinogramSincFilter));
    ASSERT_TRUE(filtered);
    const int N = int(std::lround(sinogram->Height() / std::sqrt(2.0)));
    QString message;
    std::unique_ptr<TImage> image(BackProject(*filtered, N, 128, 256, &message));
    ASSERT_TRUE(image) << message.toStdString();
    // Against the disc on the reconstruction's own grid (centred alike).
    double squares = 0, plateau = 0, weight = 0, mx = 0, my = 0;
    int count = 0, inner = 0;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const double dx = x - (N - 1) / 2.0 - x0, dy = y - (N - 1) / 2.0 - y0;
            const double v = image->GetPixelValue(x, y), d = std::hypot(dx, dy);
            if (d < R + 10) {
                squares += (v - DiscCover(dx, dy, R)) * (v - DiscCover(dx, dy, R));
                ++count;
                weight += v;
                mx += v * dx;
                my += v * dy;
            }
            if (d < R - 4) {
                plateau += v;
                ++inner;
            }
        }
    EXPECT_NEAR(plateau / inner, 1.0, 0.02);
    EXPECT_NEAR(mx / weight, 0.0, 0.05);
    EXPECT_NEAR(my / weight, 0.0, 0.05);
    // 0.053: the floor of the road, not of the quadrants. A plain sum over
    // every projection of the same filtered sinogram comes to 0.054 (radon
    // puts every quarter pixel into its nearest bin: at 45 degrees its
    // projection is off the disc's chords by 4 % of the longest, RMS), and
    // the quadrants stay within 0.01 of that sum.
    EXPECT_LT(std::sqrt(squares / count), 0.056);
    const int P = filtered->Width(), L = filtered->Height();
    std::vector<double> bins(std::size_t(P) * L);
    for (int b = 0; b < L; ++b)
        for (int k = 0; k < P; ++k)
            bins[std::size_t(b) * P + k] = filtered->GetPixelValue(k, b);
    const std::vector<double> direct = SummedOverEveryProjection(bins, P, L, N);
    const TDiscErrors against = DiscErrors([&](int x, int y) { return double(image->GetPixelValue(x, y)); },
                                           [&](int x, int y) { return direct[std::size_t(y) * N + x]; }, N, x0, y0, R);
    EXPECT_LT(against.nearDisc, 0.012);
    EXPECT_LT(against.central, 0.007);
}

TEST(BackProjection, ASinogramFilesImageBackProjectsAsTheFile)
{
    // The analytic sinogram of a disc off the centre, written as a text file:
    // the file back-projected, and its image (the script's sinogram) back-
    // projected, are one image, peaking on the disc's centre pixel (84, 48).
    const int P = 90, L = 181, N = 128;
    const double x0 = 20.5, y0 = -15.5, R = 12;
    const auto s = AnalyticSinogram(P, L, [&](double t, double theta) {
        const double d = t - (x0 * std::cos(theta) + y0 * std::sin(theta));
        return std::fabs(d) < R ? 2 * std::sqrt(R * R - d * d) : 0.0;
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("disc.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream out(&file);
    out << P << " " << L << " 1.0\n";
    for (int n = 0; n < L; ++n) {
        for (int k = 0; k < P; ++k)
            out << QString::number(double(s->Row(k)[n]), 'g', 9) << " ";
        out << "\n";
    }
    out.flush();
    file.close();
    QString message;
    std::unique_ptr<TImage> fromFile(BackProjectSinogramFile(path, N, 128, 256, &message));
    ASSERT_TRUE(fromFile) << message.toStdString();
    std::unique_ptr<TImage> sinogramImage(ReadSinogramImage(path, &message));
    ASSERT_TRUE(sinogramImage) << message.toStdString();
    std::unique_ptr<TImage> fromImage(BackProject(*sinogramImage, N, 128, 256, &message));
    ASSERT_TRUE(fromImage) << message.toStdString();
    EXPECT_LT(RelativeDifference(*fromImage, *fromFile), 1e-6);
    int px = -1, py = -1;
    fromImage->GetArray()->FindMaximum(&px, &py);
    EXPECT_EQ(px, 84);
    EXPECT_EQ(py, 48);
}

TEST(BackProjection, APointsFilteredSinogramPeaksAtThePoint)
{
    // A point off the centre, at the centre of pixel (84, 48) of a 128 x 128
    // image: x = 84 - 64 + 0.5, y = 48 - 64 + 0.5 bins.
    const double x0 = 20.5, y0 = -15.5;
    const auto s = AnalyticSinogram(180, 181, [&](double t, double theta) {
        const double d = t - (x0 * std::cos(theta) + y0 * std::sin(theta));
        return std::exp(-d * d / 2);
    });
    std::unique_ptr<TImage> filtered(FilterSinogram(*AsImage(*s), kSinogramSincFilter));
    ASSERT_TRUE(filtered);
    QString message;
    for (const auto& [stop, decimation] : {std::pair{128, 0}, std::pair{16, 32}}) {
        std::unique_ptr<TImage> image(BackProject(*filtered, 128, stop, decimation, &message));
        ASSERT_TRUE(image) << message.toStdString();
        int bx = -1, by = -1;
        double best = -1e30, away = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                const double v = image->GetPixelValue(x, y);
                if (v > best) {
                    best = v;
                    bx = x;
                    by = y;
                }
                if (std::hypot(x - 84, y - 48) > 4)
                    away = std::max(away, std::fabs(v));
            }
        EXPECT_EQ(bx, 84) << stop;
        EXPECT_EQ(by, 48) << stop;
        // A sharp peak: the ramp filter's ringing stays well below it.
        EXPECT_GT(best, 5 * away) << stop;
    }
}

TEST(BackProjection, QuadrantsAgreeWithTheDirectSum)
{
    const auto s = AnalyticSinogram(180, 363, BlobProjection);
    const auto direct = BackProjectWith(*s, 256, 256, 0);
    // Windows only: the same sums, regrouped.
    EXPECT_LT(RelativeDifference(*BackProjectWith(*s, 256, 16, 0), *direct), 1e-5);
    // With half the projections per level below 128: a smooth object loses little.
    EXPECT_LT(RelativeDifference(*BackProjectWith(*s, 256, 16, 128), *direct), 5e-3);
    // A single decimation into quadrants back-projected directly (the script's
    // defaults for such a sinogram) is made finely: within 1e-4.
    EXPECT_LT(RelativeDifference(*BackProjectWith(*s, 256, 128, 256), *direct), 1e-4);

    // Odd sizes reach every pixel: the last row and column match the direct sum.
    const auto odd = BackProjectWith(*s, 101, 101, 0);
    const auto split = BackProjectWith(*s, 101, 7, 0);
    EXPECT_LT(RelativeDifference(*split, *odd), 1e-5);
    EXPECT_NEAR(split->GetPixelValue(100, 50), odd->GetPixelValue(100, 50), 1e-4 * std::fabs(odd->GetPixelValue(50, 50)));
    EXPECT_NEAR(split->GetPixelValue(50, 100), odd->GetPixelValue(50, 100), 1e-4 * std::fabs(odd->GetPixelValue(50, 50)));

    // An image larger than the projections reach: bins beyond a row are 0.
    const auto narrow = AnalyticSinogram(60, 41, BlobProjection);
    EXPECT_LT(RelativeDifference(*BackProjectWith(*narrow, 96, 8, 0), *BackProjectWith(*narrow, 96, 96, 0)), 1e-5);
}

TEST(BackProjection, WindowsShiftWholeBinsAndDecimationAverages)
{
    auto s = NewSinogram(3, 10, 1.0f);
    for (int k = 0; k < 3; ++k)
        for (int n = 0; n < 10; ++n)
            s->Row(k)[n] = float(100 * k + n);
    const float c[3] = {1.4f, -2.6f, 2.5f}; // rounded: 1, -3, 2 (ties to even)
    const auto t = TruncateSinogram(*s, 6, -2, c);
    ASSERT_EQ(t->numProjections, 3);
    ASSERT_EQ(t->numBins, 6);
    // sub[t] = parent[t - r - f]
    const int r[3] = {1, -3, 2};
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 6; ++b) {
            const int n = b - r[k] + 2;
            EXPECT_FLOAT_EQ(t->Row(k)[b], n >= 0 && n < 10 ? float(100 * k + n) : 0.0f) << k << "," << b;
        }
    // Decimation hands on every projection's angle whole: an even one to its
    // own sub-projection, an odd one half to each neighbour. With three
    // projections the first and last sub-projections stand for 1.5 of them.
    const float flat[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const auto d = DecimateSinogram(*s, 6, -2, flat);
    ASSERT_EQ(d->numProjections, 2);
    EXPECT_FLOAT_EQ(d->sinTable[1], s->sinTable[2]);
    EXPECT_NEAR(d->Row(0)[3], (5 + 0.5f * 105) / 1.5f, 1e-4);
    EXPECT_NEAR(d->Row(1)[3], (0.5f * 105 + 205) / 1.5f, 1e-4);
    EXPECT_NEAR(d->weights[0] + d->weights[1], M_PI, 1e-6);
    // With four the angles go round: before projection 0 comes projection 3
    // half a turn back, its row reversed.
    auto even = NewSinogram(4, 10, 1.0f);
    for (int k = 0; k < 4; ++k)
        for (int n = 0; n < 10; ++n)
            even->Row(k)[n] = float(100 * k + n);
    const auto de = DecimateSinogram(*even, 6, -2, flat);
    ASSERT_EQ(de->numProjections, 2);
    EXPECT_NEAR(de->Row(0)[3], (0.5f * 304 + 5 + 0.5f * 105) / 2, 1e-4);
    EXPECT_NEAR(de->Row(1)[3], (0.5f * 105 + 205 + 0.5f * 305) / 2, 1e-4);
    EXPECT_NEAR(de->weights[0], M_PI / 2, 1e-6);
    EXPECT_NEAR(de->weights[1], M_PI / 2, 1e-6);
}

TEST(BackProjection, BadSizesAreRefused)
{
    const auto s = AnalyticSinogram(4, 8, [](double, double) { return 1.0; });
    struct Case {
        int N, stop, decimation;
        const char* message;
    };
    const Case cases[] = {{0, 128, 256, "between 1 and"}, {-5, 128, 256, "between 1 and"}, {100000, 128, 256, "between 1 and"},
                          {16, -1, 256, "must not be negative"}, {16, 128, -2, "must not be negative"}};
    for (const Case& c : cases) {
        QString message;
        EXPECT_FALSE(BackProjectSinogram(*s, c.N, c.stop, c.decimation, &message)) << c.N;
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
    }
    // A bin width so small that one pixel spans more than a projection is
    // refused rather than back-projected through ever wider windows.
    auto tiny = AnalyticSinogram(4, 8, [](double, double) { return 1.0; });
    tiny->binWidth = 1.5e-5f;
    QString refusal;
    EXPECT_FALSE(BackProjectSinogram(*tiny, 16, 128, 256, &refusal));
    EXPECT_TRUE(refusal.contains(QLatin1String("bin width"))) << refusal.toStdString();
    // A stop size of 0 still ends: single pixels are back-projected directly.
    EXPECT_TRUE(BackProjectWith(*s, 16, 0, 0));
}

// Gaussian blobs spread over a 512 x 512 slice, one of them narrow and far
// from the centre, where dropping projections shows first.
double WideBlobProjection(double t, double theta)
{
    const double blobs[4][4] = {{0, 0, 30, 1.0}, {120, -80, 16, 0.7}, {-180, 140, 20, -0.5}, {60, 200, 8, 0.4}};
    double sum = 0;
    for (const auto& b : blobs) {
        const double d = t - (b[0] * std::cos(theta) + b[1] * std::sin(theta));
        sum += b[3] * std::sqrt(2 * M_PI) * b[2] * std::exp(-d * d / (2 * b[2] * b[2]));
    }
    return sum;
}

TEST(BackProjection, EveryLevelDecimatingStaysWithinATenthOfAPercent)
{
    // 512^2 from 180 projections, every level from 256 down to the 16-pixel
    // quadrants halving the projections (five halvings of an even count
    // once the first has resampled 180 to 96 angles): the direct sum within
    // 1e-3 of its largest value.
    const auto s = AnalyticSinogram(180, 725, WideBlobProjection);
    const auto direct = BackProjectWith(*s, 512, 512, 0);
    EXPECT_EQ(FirstDecimationCount(180, 512, 16, 512), 96);
    EXPECT_LT(RelativeDifference(*BackProjectWith(*s, 512, 16, 512), *direct), 1e-3);
    EXPECT_LT(RelativeDifference(*BackProjectWith(*s, 512, 16, 256), *direct), 1e-3);

    // Odd counts all the way (45 -> 23 -> 12 when the first count is kept
    // odd by the size): the angles still go round the whole turn.
    const auto odd = AnalyticSinogram(45, 363, BlobProjection);
    const auto oddDirect = BackProjectWith(*odd, 256, 256, 0);
    EXPECT_LT(RelativeDifference(*BackProjectWith(*odd, 256, 64, 256), *oddDirect), 1e-2);
}

TEST(BackProjection, ThreadsChangeNoPixel)
{
    // The first levels are split in row ranges over the cores; a run nested
    // in a band runs on its thread alone. Every row's sums are the same
    // either way, so the images must match exactly: resampled first level,
    // coarse decimations, windows only, odd sizes and odd counts.
    const auto s = AnalyticSinogram(180, 363, BlobProjection);
    const auto odd = AnalyticSinogram(45, 201, BlobProjection);
    struct TCase {
        const TSinogram* sinogram;
        int N, stop, decimation;
    } const cases[] = {{s.get(), 256, 16, 256}, {s.get(), 256, 8, 64}, {s.get(), 256, 16, 0},
                       {s.get(), 256, 128, 256}, {odd.get(), 141, 8, 141}, {odd.get(), 141, 5, 0}};
    for (const TCase& c : cases) {
        const auto parallel = BackProjectWith(*c.sinogram, c.N, c.stop, c.decimation);
        std::unique_ptr<TImage> alone;
        RunInBands(2, 2, [&](int band, int, int) {
            if (band == 0)
                alone = BackProjectWith(*c.sinogram, c.N, c.stop, c.decimation);
        });
        ASSERT_TRUE(parallel && alone);
        int differing = 0;
        for (int y = 0; y < c.N; ++y)
            for (int x = 0; x < c.N; ++x)
                differing += parallel->GetPixelValue(x, y) != alone->GetPixelValue(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << c.N << " " << c.stop << "/" << c.decimation;
    }
}

TEST(BackProjection, EveryRunUsesItsOwnAngleWeights)
{
    // The same counts with every projection's weight doubled, run after
    // run: the image doubles (the first decimation's resampling follows the
    // weights, whatever an earlier run made of the same counts).
    auto s = AnalyticSinogram(180, 363, BlobProjection);
    const auto once = BackProjectWith(*s, 256, 16, 256);
    for (float& w : s->weights)
        w *= 2.0f;
    const auto twice = BackProjectWith(*s, 256, 16, 256);
    ASSERT_TRUE(once && twice);
    auto doubled = std::make_unique<TImage>(256, 256, kPixelFloat32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            doubled->GetArray()->At(x, y)[0] = 2.0f * once->GetPixelValue(x, y);
    EXPECT_LT(RelativeDifference(*twice, *doubled), 1e-6);
}

TEST(BackProjection, LeafSumsMatchThePlainSumsToTheBit)
{
    // The leaves' vectorised sums pick each pixel's two bins out of a few
    // loaded at once; a wrong pick, a lane past a row's end or a slip at
    // the first or last pixel a projection reaches changes the sum. Random
    // bins (no smooth profile to hide a neighbour), angles at and next to
    // 0, 90 and 180 degrees (positions falling, flat or rising along a row),
    // odd sizes, offsets that push pixels off both ends of the rows, pixels
    // up to twice a bin wide; run alone and many at once.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f), offset(-15.0f, 15.0f);
    const double angles[] = {0.0, 1e-3, M_PI / 2 - 1e-3, M_PI / 2, M_PI / 2 + 1e-3, M_PI - 1e-3, M_PI, 2.3, 0.7};
    const int P = int(std::size(angles)), L = 40;
    auto s = NewSinogram(P, L, 1.0f);
    for (int k = 0; k < P; ++k) {
        s->sinTable[std::size_t(k)] = float(std::sin(angles[k]));
        s->cosTable[std::size_t(k)] = float(std::cos(angles[k]));
        for (int n = 0; n < L; ++n)
            s->Row(k)[n] = value(random);
    }
    std::vector<float> offsets(static_cast<std::size_t>(P));
    for (float& o : offsets)
        o = offset(random);
    const int sizes[][2] = {{1, 1}, {7, 5}, {9, 9}, {17, 13}, {33, 31}, {40, 3}, {8, 16}};
    const float inverseBinWidths[] = {1.0f, 0.7f, 1.45f, 2.0f};
    struct TCase {
        int w, h;
        float inverseBinWidth;
        std::vector<float> plain, leaf;
    };
    std::vector<TCase> cases;
    for (const auto& size : sizes)
        for (float inv : inverseBinWidths)
            cases.push_back({size[0], size[1], inv, {}, {}});
    const auto sums = [&](TCase& c, bool leaf) {
        TBackProjectionSettings settings;
        settings.binWidth = 1.0f / c.inverseBinWidth;
        settings.inverseBinWidth = c.inverseBinWidth;
        settings.projections = P;
        std::vector<float> pixels(std::size_t(c.w) * std::size_t(c.h), -7.0f);
        const TImageRowView view{pixels.data(), c.w, c.w, c.h};
        if (leaf)
            LeafBackProject(*s, offsets.data(), view, settings);
        else
            DirectBackProject(*s, offsets.data(), view, settings);
        return pixels;
    };
    for (TCase& c : cases) {
        c.plain = sums(c, false);
        c.leaf = sums(c, true);
    }
    std::vector<std::vector<float>> together(cases.size());
    RunInBands(int(cases.size()), int(cases.size()), [&](int, int begin, int end) {
        for (int i = begin; i < end; ++i)
            together[std::size_t(i)] = sums(cases[std::size_t(i)], true);
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        int differing = 0, reached = 0;
        for (std::size_t p = 0; p < c.plain.size(); ++p) {
            differing += c.leaf[p] != c.plain[p] || together[i][p] != c.plain[p] ? 1 : 0;
            reached += c.plain[p] != 0.0f ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << c.w << "x" << c.h << " at " << c.inverseBinWidth << " pixels a bin";
        EXPECT_GT(reached, 0) << c.w << "x" << c.h;
    }
}

} // namespace backprojection_test
