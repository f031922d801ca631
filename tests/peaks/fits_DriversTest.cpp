/*
 * Checks the peak fit drivers on data computed from the model functions themselves, so the right
 * parameters are known. Each fit starts from values somewhat off the truth and must come back to
 * it within a tolerance. The workspace tells a model where data point k lies, through a pixel
 * order, a coordinate list or a spiral; it has to be set before sampling and stay the same for the
 * fit, or the data and the model would refer to different points. Parameter arrays count from 1,
 * and entry 0 is a filler. The last test covers input that the drivers must refuse.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "image/TArray.h"
#include "image/TSpiral.h"
#include "peaks/FitPixelOrder.h"
#include "peaks/PeakFitDrivers.h"

namespace fitdrivertest {

// Data of a model at its own points, optionally with Gaussian noise.
template <class T>
std::vector<T> Sample(TPeakFitModel model, const std::vector<double>& a, int n, const TFitWorkspace& ws,
                      double noise = 0.0, unsigned seed = 7)
{
    // A fixed seed gives the same noise on every run, so a tolerance that holds once keeps
    // holding.
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<T> data(static_cast<std::size_t>(n));
    // Gives the model room for one output per parameter. Only y goes into the data.
    std::vector<double> d(a.size());
    for (int k = 0; k < n; ++k) {
        double y = 0.0;
        model(k, a.data(), &y, d.data(), ws);
        data[std::size_t(k)] = T(y + noise * gauss(rng));
    }
    return data;
}

} // namespace fitdrivertest

using namespace fitdrivertest;

TEST(PeakFitDrivers, BoxFitRecoversAGaussianExactlyAndUnderNoise)
{
    TFitPixelOrder order;
    // The order is built with the same pixel target that gives n below, so every data point has an
    // entry. A count beyond the entries is refused, as the last test shows.
    BuildFitPixelOrder(&order, 25, FitPixelTarget(25), kSpiralPixelOrder);
    TFitWorkspace ws;
    ws.pixelOrder = &order;
    const int n = FitPixelTarget(25);
    // 10 + 100 exp(-r^2 / 9) about (12.3, 11.8): width 3 (sigma 2.12).
    const std::vector<double> truth = {0, 12.3, 11.8, 3.0, 10.0, 100.0};
    for (double noise : {0.0, 2.0}) {
        SCOPED_TRACE(noise);
        const auto data = Sample<float>(GaussianModel, truth, n, ws, noise);
        // The start is off by 0.3 and 0.2 in the centre, by 2 in the width and by 10 in the
        // height; only the background of 10 is already right.
        double a[] = {0, 12.0, 12.0, 5.0, 10.0, 90.0};
        double chisq = -1.0;
        ASSERT_TRUE(FitPeakModel(ws, data.data(), n, &chisq, a, 30, kGaussianPeak));
        const double tol = noise == 0.0 ? 1e-4 : 0.05;
        EXPECT_NEAR(a[1], 12.3, tol);
        EXPECT_NEAR(a[2], 11.8, tol);
        // The width enters the model squared, so -3 describes the same peak as 3 and the fit may
        // end on either sign.
        EXPECT_NEAR(std::fabs(a[3]), 3.0, noise == 0.0 ? 1e-4 : 0.05);
        EXPECT_NEAR(a[5], 100.0, noise == 0.0 ? 1e-3 : 2.0);
        EXPECT_GE(chisq, 0.0);
    }
}

TEST(PeakFitDrivers, EveryBoxAndProfileModelFitsItsOwnShape)
{
    TFitPixelOrder box, line;
    // The box order is asked for 300 entries while the box cases use 250 points. The line order
    // serves the profile cases, which have one point for each of the 21 positions.
    BuildFitPixelOrder(&box, 21, 300, kSpiralPixelOrder);
    BuildFitPixelOrder(&line, 21, 0, kLinePixelOrder);
    TFitWorkspace ws;
    const struct {
        int family, code, n;
        std::vector<double> truth, start;
        int centreParameters;
    } cases[] = {
        {1, kExponentialPeak, 250, {0, 10.3, 9.8, 2.5, 5.0, 80.0}, {0, 10.0, 10.0, 2.0, 5.0, 70.0}, 2},
        {1, kParaboloidPeak, 250, {0, 10.3, 9.8, 2.0, -100.0, 1.0, 0.7}, {0, 10.0, 10.0, 1.5, -90.0, 1.0, 1.0}, 2},
        {1, kDonutPeak, 250, {0, 10.3, 9.8, -0.4, 60.0, -0.3, -30.0, 3.0}, {0, 10.0, 10.0, -0.3, 55.0, -0.3, -25.0, 3.5}, 2},
        {0, kGaussianProfile, 21, {0, 10.4, 3.0, 2.0, 40.0}, {0, 10.0, 4.0, 1.0, 35.0}, 1},
        {0, kParabolaProfile, 21, {0, 10.4, 0.5, -30.0}, {0, 10.0, 0.7, -25.0}, 1},
        {0, kCosineProfile, 21, {0, 10.2, -1.0, 4.0, 0.3}, {0, 10.0, -1.2, 3.5, 0.28}, 1},
    };
    for (const auto& c : cases) {
        // Box models show up as code + 10 and profiles as the plain code, which keeps equal codes
        // of the two families apart in a failure message.
        SCOPED_TRACE(c.code + 10 * c.family);
        // The order must change with the family, before sampling: a profile model needs positions
        // along a line, a box model positions in a square.
        ws.pixelOrder = c.family == 0 ? &line : &box;
        const TPeakFitModel model = c.family == 0 ? ProfileModelFunction(c.code) : PeakModelFunction(c.code);
        const auto data = Sample<float>(model, c.truth, c.n, ws);
        std::vector<double> a = c.start;
        double chisq = 0.0;
        const bool ok = c.family == 0 ? FitProfileModel(ws, data.data(), c.n, &chisq, a.data(), 50, c.code)
                                      : FitPeakModel(ws, data.data(), c.n, &chisq, a.data(), 50, c.code);
        ASSERT_TRUE(ok);
        // Only the centre is compared: two parameters for a box model, one for a profile.
        for (int j = 1; j <= c.centreParameters; ++j)
            EXPECT_NEAR(a[std::size_t(j)], c.truth[std::size_t(j)], 2e-3) << j;
    }
}

TEST(PeakFitDrivers, PairAndEllipticalModelsRecoverTheirParameters)
{
    // Two Gaussians 5 px apart, their pixels listed one peak after the other.
    TArray coords(2 * 81, 2, TArray::kReal);
    // Runs on over both peaks and ends at 2 x 81 = 162, the number of data points. The 9 x 9 boxes
    // cover x = 16..24 and 21..29, so the columns 21 to 24 are listed twice, once for each peak.
    int k = 0;
    for (int peak = 0; peak < 2; ++peak)
        for (int j = -4; j <= 4; ++j)
            for (int i = -4; i <= 4; ++i, ++k) {
                *coords.At(k, 0) = float(20 + 5 * peak + i);
                *coords.At(k, 1) = float(30 + j);
            }
    TFitWorkspace ws;
    ws.coordinates = &coords;
    const std::vector<double> pair = {0, 20.2, 30.3, 2.2, 4.0, 60.0, 25.3, 29.8, 2.6, 40.0};
    const auto pairData = Sample<float>(DoubleGaussianModel, pair, k, ws);
    double a[] = {0, 20, 30, 3, 4, 55, 25, 30, 3, 35};
    double chisq = 0.0;
    // 81 is the number of pixels listed for the first peak; k is the total for both.
    ASSERT_TRUE(FitDoubleGaussian(ws, pairData.data(), k, &chisq, a, 81, 50));
    for (int j : {1, 2, 6, 7})
        EXPECT_NEAR(a[j], pair[std::size_t(j)], 1e-3) << j;
    EXPECT_NEAR(std::fabs(a[3]), 2.2, 1e-3);
    EXPECT_NEAR(std::fabs(a[8]), 2.6, 1e-3);

    // One width serves both peaks here, so the list is one entry shorter: the second centre is
    // still at 6 and 7, but the last parameter moves from 9 to 8.
    const std::vector<double> equal = {0, 20.2, 30.3, 2.4, 4.0, 60.0, 25.3, 29.8, 40.0};
    const auto equalData = Sample<float>(DoubleGaussianEqualSigmaModel, equal, k, ws);
    double e[] = {0, 20, 30, 3, 4, 55, 25, 30, 35};
    ASSERT_TRUE(FitDoubleGaussianEqualSigma(ws, equalData.data(), k, &chisq, e, 81, 50));
    EXPECT_NEAR(e[1], 20.2, 1e-3);
    EXPECT_NEAR(e[7], 29.8, 1e-3);
    EXPECT_NEAR(std::fabs(e[3]), 2.4, 1e-3);

    // The elliptical models take their points from a spiral instead of the coordinate list, and
    // their data are double, so no rounding to float limits the fit.
    const TSpiral spiral(20);
    ws.spiral = &spiral;
    const std::vector<double> ell = {0, 0.4, -0.3, 80.0, 0.1, 0.03, 0.2, 5.0};
    const auto ellData = Sample<double>(EllipticalGaussianModel, ell, 300, ws);
    double b[] = {0, 0, 0, 70, 0.08, 0.0, 0.15, 4.0};
    ASSERT_TRUE(FitEllipticalGaussian(ws, ellData.data(), 300, &chisq, b, 50));
    // The tolerance is relative for large parameters and absolute for those below 1: 80 may be off
    // by 8e-3, 0.03 by 1e-4.
    for (int j = 1; j <= 7; ++j)
        EXPECT_NEAR(b[j], ell[std::size_t(j)], 1e-4 * std::max(1.0, std::fabs(ell[std::size_t(j)]))) << j;

    const std::vector<double> cx = {0, 0.4, -0.3, 8.0, 0.1, 0.03, 0.2, 1.0, 4.0, 0.12, -0.02, 0.15, 0.5};
    const auto cxData = Sample<double>(ComplexEllipticalGaussianModel, cx, 300, ws);
    // With twelve parameters the start is kept close to the truth, and only the first two are
    // compared.
    double c[] = {0, 0.2, -0.1, 7.5, 0.09, 0.02, 0.18, 1.1, 4.2, 0.11, -0.01, 0.14, 0.4};
    ASSERT_TRUE(FitComplexEllipticalGaussian(ws, cxData.data(), 300, &chisq, c, 80));
    EXPECT_NEAR(c[1], 0.4, 1e-3);
    EXPECT_NEAR(c[2], -0.3, 1e-3);
}

TEST(PeakFitDrivers, UnfittableDataAreRefusedNotFittedOnInfinities)
{
    TFitPixelOrder order;
    BuildFitPixelOrder(&order, 9, FitPixelTarget(9), kSpiralPixelOrder);
    TFitWorkspace ws;
    ws.pixelOrder = &order;
    const int n = FitPixelTarget(9);
    const std::vector<float> flat(std::size_t(n), 7.0f);
    double a[] = {0, 4.0, 4.0, 2.0, 7.0, 1.0};
    double chisq = 0.0;
    // Equal data: the weight step is 0 and chi-square infinite.
    EXPECT_FALSE(FitPeakModel(ws, flat.data(), n, &chisq, a, 10, kGaussianPeak));

    const auto data = Sample<float>(GaussianModel, {0, 4.2, 3.9, 2.0, 1.0, 30.0}, n, ws);
    // The squared distance is divided by the squared width, so a start width of 0 has no finite
    // model value.
    double zeroWidth[] = {0, 4.0, 4.0, 0.0, 1.0, 30.0};
    EXPECT_FALSE(FitPeakModel(ws, data.data(), n, &chisq, zeroWidth, 10, kGaussianPeak));
    // The calls below share this start and these data, and each refused one changes a single
    // argument. The successful fit at the end shows that the start was usable and that the
    // refusals left it so.
    double good[] = {0, 4.0, 4.0, 2.5, 1.0, 25.0};
    EXPECT_FALSE(FitPeakModel(ws, data.data(), order.Count() + 1, &chisq, good, 10, kGaussianPeak))
        << "more data than pixel-order entries";
    // The Gaussian has five parameters, which four data points cannot determine.
    EXPECT_FALSE(FitPeakModel(ws, data.data(), 4, &chisq, good, 10, kGaussianPeak)) << "fewer data than parameters";
    EXPECT_FALSE(FitPeakModel(ws, data.data(), n, &chisq, good, 10, 9)) << "unknown model";
    EXPECT_FALSE(FitPeakModel(ws, data.data(), n, &chisq, good, 0, kGaussianPeak)) << "no iteration";
    EXPECT_TRUE(FitPeakModel(ws, data.data(), n, &chisq, good, 10, kGaussianPeak));
    EXPECT_NEAR(good[1], 4.2, 1e-3);
}

