/*
 * Checks what a peak fit is built on: the order in which pixels are gathered around a centre, and
 * the model functions with their derivatives. BuildFitPixelOrder fills an order, which reaches a
 * model through the TFitWorkspace, where a point index k picks the data point. The model reads its
 * parameters from element 1 on and writes one value and its derivatives. The derivative test
 * drives its models through that one signature, so a model of an existing family can be added as
 * one row of the case table.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "image/TArray.h"
#include "image/TSpiral.h"
#include "peaks/FitPixelOrder.h"
#include "peaks/PeakFitModels.h"

TEST(FitPixelOrder, LineOrderRunsOutwardsAndBeyondTheBox)
{
    TFitPixelOrder order;
    // A target of 0 gives box * box entries, here 25. Inside the box the positions step outwards
    // from 2 in pairs (1 and 3, 0 and 4). The next pairs, 0 and 5, then -1 and 6, lie about 2.5,
    // so 0 comes twice: a line order may repeat a position.
    BuildFitPixelOrder(&order, 5, 0, kLinePixelOrder);
    ASSERT_EQ(order.Count(), 25);
    EXPECT_TRUE(order.second.empty());
    const std::vector<int> want = {2, 1, 3, 0, 4, 0, 5, -1, 6};
    for (std::size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(order.first[k], want[k]) << k;
    // The target of 1000 is met in full although the box has just 676 cells.
    BuildFitPixelOrder(&order, 26, 1000, kLinePixelOrder);
    EXPECT_EQ(order.Count(), 1000);
    EXPECT_EQ(std::vector<int>(order.first.begin(), order.first.begin() + 5), (std::vector<int>{13, 12, 14, 11, 15}));
}

TEST(FitPixelOrder, SpiralStartsAtTheCentreAndVisitsEachInnerCellOnce)
{
    for (int box : {4, 9, 10, 25, 26}) {
        TFitPixelOrder order;
        BuildFitPixelOrder(&order, box, FitPixelTarget(box), kSpiralPixelOrder);
        ASSERT_GT(order.Count(), 0);
        EXPECT_EQ(order.first[0], int(box * 0.5));
        EXPECT_EQ(order.second[0], int(box * 0.5));
        // Row and column 0 stay unvisited, which leaves (box - 1)^2 cells: 9 for a box of 4, of
        // which 8 are used.
        EXPECT_LE(order.Count(), (box - 1) * (box - 1));
        std::set<std::pair<int, int>> seen;
        for (int k = 0; k < order.Count(); ++k) {
            EXPECT_GE(order.first[k], 1);
            EXPECT_GE(order.second[k], 1);
            EXPECT_LE(order.first[k], box - 1);
            EXPECT_LE(order.second[k], box - 1);
            EXPECT_TRUE(seen.insert({order.first[k], order.second[k]}).second) << box << " " << k;
        }
        // Enough cells for a fit's pixel target, but for the smallest box
        // (8 cells for a target of 9): gathering is bounded by Count().
        if (box > 4)
            EXPECT_GE(order.Count(), FitPixelTarget(box)) << box;
        else
            EXPECT_EQ(order.Count(), FitPixelTarget(box) - 1);
    }
    EXPECT_EQ(FitPixelTarget(25), 368);
    EXPECT_EQ(FitPixelTarget(10), 59);
    // An empty box gives an empty order even when 10 pixels are asked for. The builder answers a
    // pointer to the order, so its count can be read in the same expression.
    TFitPixelOrder none;
    EXPECT_EQ(BuildFitPixelOrder(&none, 0, 10, kSpiralPixelOrder)->Count(), 0);
}

namespace {

// One model with the parameters at which it is tested. The vector holds ma + 1 numbers, and the
// family decides the pixel order and how many points are tried.
struct TModelCase {
    const char* name;
    TPeakFitModel model;
    int ma;
    std::vector<double> a; // 1-based parameters (element 0 unused)
    int family;            // 0 profile, 1 box, 2 pair, 3 spiral
};

} // namespace

// Each model's analytic derivatives against central differences of its own
// value, at several data points of its family.
TEST(PeakFitModels, DerivativesMatchFiniteDifferences)
{
    TFitPixelOrder line, box;
    BuildFitPixelOrder(&line, 21, 0, kLinePixelOrder);
    BuildFitPixelOrder(&box, 21, 300, kSpiralPixelOrder);
    // One column per point, x in row 0 and y in row 1. The 40 points span x from 30 to 35.4 and y
    // from 40 to 45.5, around both centres of the pair cases.
    TArray coords(40, 2, TArray::kReal);
    for (int k = 0; k < 40; ++k) {
        *coords.At(k, 0) = 30.0f + float(k % 7) * 0.9f;
        *coords.At(k, 1) = 40.0f + float(k / 7) * 1.1f;
    }
    const TSpiral spiral(8);
    TFitWorkspace ws;
    // The centres are fractional, which keeps the sampled points off the apex of a cone, where a
    // finite difference would not match any derivative.
    const std::vector<TModelCase> cases = {
        {"GaussianProfile", GaussianProfileModel, 4, {0, 10.3, 3.1, 2.0, 50.0}, 0},
        {"ParabolaProfile", ParabolaProfileModel, 3, {0, 10.3, 2.5, -4.0}, 0},
        {"ConeProfile", ConeProfileModel, 3, {0, 10.4, -2.0, 8.0}, 0},
        {"CosineProfile", CosineProfileModel, 4, {0, 10.1, 1.5, 3.0, 0.3}, 0},
        {"Gaussian", GaussianModel, 5, {0, 10.3, 9.7, 3.2, 5.0, 80.0}, 1},
        {"Exponential", ExponentialModel, 5, {0, 10.3, 9.7, 2.2, 5.0, 80.0}, 1},
        {"Paraboloid", ParaboloidModel, 6, {0, 10.3, 9.7, 2.0, -3.0, 1.2, 0.8}, 1},
        {"Cone", ConeModel, 6, {0, 10.1, 10.1, 1.3, 0.9, -20.0, 100.0}, 1},
        {"Cosine", CosineModel, 6, {0, 10.1, 10.1, 1.0, 4.0, 0.2, 0.25}, 1},
        {"Donut", DonutModel, 7, {0, 10.3, 9.7, -0.3, 40.0, -0.2, -20.0, 3.5}, 1},
        {"DoubleGaussian", DoubleGaussianModel, 9, {0, 32.0, 42.0, 2.5, 3.0, 50.0, 35.0, 43.0, 3.5, 30.0}, 2},
        {"DoubleGaussianEqualSigma", DoubleGaussianEqualSigmaModel, 8, {0, 32.0, 42.0, 2.5, 3.0, 50.0, 35.0, 43.0, 30.0},
         2},
        {"EllipticalGaussian", EllipticalGaussianModel, 7, {0, 0.3, -0.2, 60.0, 0.1, 0.03, 0.2, 4.0}, 3},
        {"ComplexEllipticalGaussian",
         ComplexEllipticalGaussianModel,
         12,
         {0, 0.3, -0.2, 6.0, 0.1, 0.03, 0.2, 1.0, 3.0, 0.15, -0.02, 0.1, 0.5},
         3},
    };
    for (const TModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        ws.pixelOrder = c.family == 0 ? &line : &box;
        ws.coordinates = &coords;
        ws.spiral = &spiral;
        // The bound keeps k within the data of the family: the 40 columns of coords, the cells of
        // the spiral, or 30 entries of the pixel order.
        const int points = c.family == 2 ? 40 : c.family == 3 ? spiral.Count() : 30;
        for (int k = 1; k < points; k += 3) {
            // The marker value shows whether element 0 was touched. The shifted calls below write
            // their derivatives to scratch, so those in dyda stay the ones taken at the unshifted
            // parameters.
            std::vector<double> a = c.a, dyda(std::size_t(c.ma) + 1, -12345.0), scratch(dyda.size());
            double y = 0.0;
            c.model(k, a.data(), &y, dyda.data(), ws);
            EXPECT_EQ(dyda[0], -12345.0) << "element 0 is never written";
            for (int j = 1; j <= c.ma; ++j) {
                // The step grows with the parameter but not below 1e-6: 8e-5 for an amplitude of
                // 80, 1e-6 for a coefficient of 0.03.
                const double h = 1e-6 * std::max(1.0, std::fabs(a[std::size_t(j)]));
                double up = 0.0, down = 0.0;
                a[std::size_t(j)] += h;
                c.model(k, a.data(), &up, scratch.data(), ws);
                a[std::size_t(j)] -= 2 * h;
                c.model(k, a.data(), &down, scratch.data(), ws);
                // Puts the parameter back, so that the next one is varied about the same point.
                a[std::size_t(j)] += h;
                const double numeric = (up - down) / (2 * h);
                // Relative above 1, absolute below: a slope of 50 may be off by 5e-4, one of 0.01
                // by 1e-5.
                EXPECT_NEAR(dyda[std::size_t(j)], numeric, 1e-5 * std::max(1.0, std::fabs(numeric)))
                    << "point " << k << " parameter " << j;
            }
        }
    }
}

TEST(PeakFitModels, ValuesFollowTheirFormulasAndApexesStayDefined)
{
    TFitPixelOrder box;
    // Two points suffice: k = 0 is (5, 5), the centre used in each case below, and k = 1 is (7,
    // 5), 2 pixels away.
    box.first = {5, 7};
    box.second = {5, 5};
    TFitWorkspace ws;
    ws.pixelOrder = &box;
    double y = 0.0, d[8] = {};
    // Exactly at its centre the exponential is a5 + a4 with derivatives 0,0,0,1,1.
    const double e[] = {0, 5.0, 5.0, 2.0, 3.0, 10.0};
    ExponentialModel(0, e, &y, d, ws);
    EXPECT_EQ(y, 13.0);
    EXPECT_EQ(std::vector<double>(d + 1, d + 6), (std::vector<double>{0, 0, 0, 1, 1}));
    // Two pixels from the centre: 10 exp(-1) + 3.
    ExponentialModel(1, e, &y, d, ws);
    EXPECT_NEAR(y, 10.0 * std::exp(-1.0) + 3.0, 1e-12);
    // The cone's apex has no derivative: 0 instead of 0/0.
    const double cone[] = {0, 5.0, 5.0, 1.0, 1.0, -20.0, 100.0};
    ConeModel(0, cone, &y, d, ws);
    EXPECT_EQ(y, 100.0);
    for (int j = 1; j <= 4; ++j)
        EXPECT_TRUE(std::isfinite(d[j]));
    // Gaussian width is sqrt(2) sigma: at r = w the value drops to 1/e.
    const double g[] = {0, 5.0, 5.0, 2.0, 1.0, 10.0};
    GaussianModel(1, g, &y, d, ws);
    EXPECT_NEAR(y, 10.0 * std::exp(-1.0) + 1.0, 1e-12);
}
