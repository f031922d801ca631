// End to end: peaks found and refined on a synthetic distorted lattice with
// noise recover its positions, vectors and distortion; on the recorded
// SrTiO3 image the fitted lattice agrees with the lattice measured from the
// first-order spots of the image's power spectrum.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

#include "fileformats/open/ImageFromFileData.h"
#include "fileformats/ser/SERFile.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "peaks/LatticeFitting.h"
#include "peaks/PeakSearch.h"
#include "peaks/SinglePeakFits.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"
#include "support/TestSupport.h"

namespace lattice_acceptance {

// Lattice point (i, j): O + i U + j V plus a quadratic distortion.
struct DistortedLattice {
    double cx[6] = {23.3, 31.2, -1.7, 0.004, -0.003, 0.002};
    double cy[6] = {17.8, 2.1, 29.6, -0.002, 0.005, 0.001};
    double X(int i, int j) const { return cx[0] + cx[1] * i + cx[2] * j + cx[3] * i * i + cx[4] * j * j + cx[5] * i * j; }
    double Y(int i, int j) const { return cy[0] + cy[1] * i + cy[2] * j + cy[3] * i * i + cy[4] * j * j + cy[5] * i * j; }
};

double Degrees(double x, double y)
{
    return std::atan2(y, x) * 180.0 / M_PI;
}

double Gamma(const FPoint& u, const FPoint& v)
{
    return std::acos((u.x * v.x + u.y * v.y) / (std::hypot(u.x, u.y) * std::hypot(v.x, v.y))) * 180.0 / M_PI;
}

} // namespace lattice_acceptance

using namespace lattice_acceptance;

TEST(LatticeAcceptance, SyntheticDistortedLatticeWithNoiseAtSNR20)
{
    // Gaussians of sigma 2 px and height 100 on a background of 20, with
    // noise of sigma 5: height over noise 20.
    const DistortedLattice truth;
    const int w = 640, h = 660, ni = 20, nj = 21;
    TImage image(w, h, kPixelFloat32);
    float* d = image.GetData();
    std::mt19937 rng(2024);
    std::normal_distribution<double> noise(0.0, 5.0);
    for (int k = 0; k < w * h; ++k)
        d[k] = float(20.0 + noise(rng));
    for (int j = 0; j < nj; ++j)
        for (int i = 0; i < ni; ++i) {
            const double px = truth.X(i, j), py = truth.Y(i, j);
            for (int y = int(py) - 9; y <= int(py) + 9; ++y)
                for (int x = int(px) - 9; x <= int(px) + 9; ++x)
                    if (x >= 0 && x < w && y >= 0 && y < h)
                        d[y * w + x] += float(100.0 * std::exp(-((x - px) * (x - px) + (y - py) * (y - py)) / 8.0));
        }

    // Search, then refine each peak with a Gaussian fit.
    TPeakFindParameters p;
    p.lowerThreshold = 70.0f;
    p.upperThreshold = 1000.0f;
    p.cmRadius = 3;
    p.minDistance = 10;
    p.edgeDistance = 8;
    std::vector<TPeak> found;
    ASSERT_TRUE(FindPeaksInArray(*image.GetArray(), p, nullptr, found));
    TPeakArray peaks(0);
    for (TPeak peak : found)
        if (FitGaussianToPeak(&peak, &image, 1000.0f, 11, 60, 30)) {
            peaks.Resize(peaks.count + 1);
            peaks.x[peaks.count - 1] = float(peak.x);
            peaks.y[peaks.count - 1] = float(peak.y);
            peaks.value[peaks.count - 1] = peak.value;
        }
    ASSERT_GE(peaks.count, ni * nj - 40); // all but those at the edge band

    // Each refined peak against its true position: no bias beyond 0.02 px
    // (the single-peak noise limit at this SNR is about 0.04 px).
    double bx = 0, by = 0, rms = 0;
    int matched = 0;
    for (int n = 0; n < peaks.count; ++n) {
        double best = 1e9, ex = 0, ey = 0;
        for (int j = 0; j < nj; ++j)
            for (int i = 0; i < ni; ++i) {
                const double dx = peaks.x[n] - truth.X(i, j), dy = peaks.y[n] - truth.Y(i, j);
                if (dx * dx + dy * dy < best) {
                    best = dx * dx + dy * dy;
                    ex = dx;
                    ey = dy;
                }
            }
        if (best < 4.0) {
            bx += ex;
            by += ey;
            rms += best;
            ++matched;
        }
    }
    ASSERT_EQ(matched, peaks.count);
    EXPECT_LT(std::abs(bx / matched), 0.02);
    EXPECT_LT(std::abs(by / matched), 0.02);
    EXPECT_LT(std::sqrt(rms / matched), 0.08);

    // A plain fit from a start 1 % off, then the quadratic distortion.
    TLattice lattice({truth.cx[0] + 1.0, truth.cy[0] - 0.8}, {truth.cx[1] * 1.01, truth.cy[1]},
                     {truth.cx[2], truth.cy[2] * 0.99});
    QString error;
    FitLatticeToPeaks(&lattice, &peaks, 0.3f, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    float fx[6], fy[6];
    ASSERT_TRUE(FitLatticeDistortionQuadratic(&lattice, &peaks, 4.0f, fx, fy, &error)) << error.toStdString();
    for (int k = 3; k < 6; ++k) {
        EXPECT_NEAR(fx[k], truth.cx[k], 2e-4) << k;
        EXPECT_NEAR(fy[k], truth.cy[k], 2e-4) << k;
    }
    const double lu = std::hypot(truth.cx[1], truth.cy[1]), lv = std::hypot(truth.cx[2], truth.cy[2]);
    EXPECT_NEAR(std::hypot(lattice.u.x, lattice.u.y), lu, 1e-3 * lu);
    EXPECT_NEAR(std::hypot(lattice.v.x, lattice.v.y), lv, 1e-3 * lv);
    EXPECT_NEAR(lattice.u.x, truth.cx[1], 1e-3 * lu);
    EXPECT_NEAR(lattice.v.y, truth.cy[2], 1e-3 * lv);
    // The model's lattice points against the truth: within 0.02 px.
    double modelRms = 0;
    for (int j = 0; j < nj; ++j)
        for (int i = 0; i < ni; ++i) {
            const double dx = EvaluateQuadraticDistortion(i, j, fx) - truth.X(i, j);
            const double dy = EvaluateQuadraticDistortion(i, j, fy) - truth.Y(i, j);
            modelRms += dx * dx + dy * dy;
        }
    EXPECT_LT(std::sqrt(modelRms / (ni * nj)), 0.02);
}

TEST(LatticeAcceptance, SrTiO3ImageAgreesWithItsPowerSpectrum)
{
    TImageFileData data;
    QString error;
    ASSERT_TRUE(ReadSERFile(testsupport::RealDataPath("tia/16_STOimage_1.ser"), data, error)) << error.toStdString();
    std::unique_ptr<TImage> image(ImageFromFileData(data, error));
    ASSERT_TRUE(image);
    TArray& a = *image->GetArray();
    const int n = a.Width();
    ASSERT_EQ(n, 1024);
    ASSERT_EQ(a.Height(), 1024);

    // The lattice from the power spectrum: the two first-order spots near
    // 1024 / 40 = 25.6 px from the centre of the Hann-windowed transform,
    // located on a 0.05 px grid of the discrete-time transform about the
    // strongest pixel, then by a parabola through the grid's log power.
    const double mean = a.GetMean();
    std::vector<double> f(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            f[std::size_t(y) * n + x] = (a.Data()[std::size_t(y) * n + x] - mean) * 0.25
                                      * (1 - std::cos(2 * M_PI * x / n)) * (1 - std::cos(2 * M_PI * y / n));
    TArray spectrum(n, n, TArray::kComplex);
    for (int i = 0; i < n * n; ++i) {
        spectrum.Data()[2 * i] = float(f[std::size_t(i)]);
        spectrum.Data()[2 * i + 1] = 0.0f;
    }
    spectrum.FFT();
    auto power = [&](int kx, int ky) {
        const float* v = spectrum.AtWrapped(kx, ky);
        return double(v[0]) * v[0] + double(v[1]) * v[1];
    };
    double spots[2][2];
    const int expected[2][2] = {{25, 0}, {0, 25}};
    for (int s = 0; s < 2; ++s) {
        int bx = 0, by = 0;
        double best = -1;
        for (int ky = expected[s][1] - 4; ky <= expected[s][1] + 4; ++ky)
            for (int kx = expected[s][0] - 4; kx <= expected[s][0] + 4; ++kx)
                if (power(kx, ky) > best) {
                    best = power(kx, ky);
                    bx = kx;
                    by = ky;
                }
        constexpr int kGrid = 41;
        constexpr double kStep = 0.05;
        std::vector<std::complex<double>> rows(std::size_t(n) * kGrid);
        for (int y = 0; y < n; ++y)
            for (int m = 0; m < kGrid; ++m) {
                const double kx = bx + (m - kGrid / 2) * kStep;
                const std::complex<double> step = std::polar(1.0, -2 * M_PI * kx / n);
                std::complex<double> sum = 0, phase = 1;
                for (int x = 0; x < n; ++x, phase *= step)
                    sum += f[std::size_t(y) * n + x] * phase;
                rows[std::size_t(y) * kGrid + m] = sum;
            }
        std::vector<double> grid(kGrid * kGrid);
        for (int mm = 0; mm < kGrid; ++mm) {
            const double ky = by + (mm - kGrid / 2) * kStep;
            const std::complex<double> step = std::polar(1.0, -2 * M_PI * ky / n);
            for (int m = 0; m < kGrid; ++m) {
                std::complex<double> sum = 0, phase = 1;
                for (int y = 0; y < n; ++y, phase *= step)
                    sum += rows[std::size_t(y) * kGrid + m] * phase;
                grid[std::size_t(mm) * kGrid + m] = std::log(std::norm(sum));
            }
        }
        int gm = 0, gmm = 0;
        for (int k = 0; k < kGrid * kGrid; ++k)
            if (grid[std::size_t(k)] > grid[std::size_t(gmm * kGrid + gm)]) {
                gm = k % kGrid;
                gmm = k / kGrid;
            }
        ASSERT_TRUE(gm > 0 && gm < kGrid - 1 && gmm > 0 && gmm < kGrid - 1);
        auto g = [&](int m, int mm) { return grid[std::size_t(mm) * kGrid + m]; };
        const double ox = 0.5 * (g(gm - 1, gmm) - g(gm + 1, gmm)) / (g(gm - 1, gmm) - 2 * g(gm, gmm) + g(gm + 1, gmm));
        const double oy = 0.5 * (g(gm, gmm - 1) - g(gm, gmm + 1)) / (g(gm, gmm - 1) - 2 * g(gm, gmm) + g(gm, gmm + 1));
        spots[s][0] = bx + (gm - kGrid / 2 + ox) * kStep;
        spots[s][1] = by + (gmm - kGrid / 2 + oy) * kStep;
    }
    // Real-space vectors: a_i . k_j = N delta_ij.
    const double det = spots[0][0] * spots[1][1] - spots[0][1] * spots[1][0];
    const FPoint su{n * spots[1][1] / det, -n * spots[1][0] / det};
    const FPoint sv{-n * spots[0][1] / det, n * spots[0][0] / det};

    // The peaks of the image smoothed by a Gaussian of 3 px (in Fourier
    // space), searched with the lattice's scale in mind; the fit starts from
    // a square 40 px lattice at the peak nearest the centre.
    TArray smooth(a);
    smooth.ToComplex();
    smooth.FFT();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int kx = x < n / 2 ? x : x - n, ky = y < n / 2 ? y : y - n;
            const double s = 3.0 * 2 * M_PI / n;
            const float g = float(std::exp(-0.5 * (kx * kx + ky * ky) * s * s));
            smooth.At(x, y)[0] *= g;
            smooth.At(x, y)[1] *= g;
        }
    smooth.IFFT(false, true);
    TPeakFindParameters p;
    p.lowerThreshold = smooth.GetMinimum();
    p.upperThreshold = smooth.GetMaximum() + 1.0f;
    p.cmRadius = 5;
    p.minDistance = 12;
    p.edgeDistance = 10;
    std::vector<TPeak> found;
    ASSERT_TRUE(FindPeaksInArray(smooth, p, nullptr, found, &error)) << error.toStdString();
    ASSERT_GT(found.size(), 600u);
    TPeakArray peaks(int(found.size()));
    std::size_t centre = 0;
    for (std::size_t k = 0; k < found.size(); ++k) {
        peaks.x[k] = float(found[k].x);
        peaks.y[k] = float(found[k].y);
        peaks.value[k] = found[k].value - smooth.GetMinimum();
        if (std::hypot(found[k].x - n / 2, found[k].y - n / 2)
            < std::hypot(found[centre].x - n / 2, found[centre].y - n / 2))
            centre = k;
    }
    TLattice lattice({found[centre].x, found[centre].y}, {40, 0}, {0, 40});
    // Repeated until the residual settles, at most 50 passes.
    float residual = 0;
    for (int pass = 0; pass < 50; ++pass) {
        const float next = FitLatticeToPeaks(&lattice, &peaks, 0.2f, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        if (std::abs(next - residual) <= 0.001f)
            break;
        residual = next;
    }
    const double fu = std::hypot(lattice.u.x, lattice.u.y), fv = std::hypot(lattice.v.x, lattice.v.y);
    const double mu = std::hypot(su.x, su.y), mv = std::hypot(sv.x, sv.y);
    EXPECT_NEAR(fu, mu, 0.005 * mu);
    EXPECT_NEAR(fv, mv, 0.005 * mv);
    EXPECT_NEAR(Gamma(lattice.u, lattice.v), Gamma(su, sv), 0.2);
    EXPECT_NEAR(Degrees(lattice.u.x, lattice.u.y), Degrees(su.x, su.y), 0.2);
    // About 40.2 x 40.6 px with gamma near 89 degrees.
    EXPECT_NEAR(fu, 40.2, 0.3);
    EXPECT_NEAR(fv, 40.6, 0.3);

    // With the file's pixel size (0.10013 A) the cell comes out 3-4 % above
    // the 3.905 A of SrTiO3: the file's scale is off. Calibrated on the
    // spectrum's mean spacing, the fitted cell is 3.905 A within 0.5 %.
    const double fileScale = 0.10013;
    EXPECT_NEAR(image->XScale() * 10.0, fileScale, 1e-5); // stored in nm
    EXPECT_GT(0.5 * (fu + fv) * fileScale / 3.905, 1.02);
    EXPECT_LT(0.5 * (fu + fv) * fileScale / 3.905, 1.05);
    const double calibrated = 3.905 / (0.5 * (mu + mv));
    EXPECT_NEAR(0.5 * (fu + fv) * calibrated, 3.905, 0.005 * 3.905);
}
