// The figures of merit against the same formulas written out here as plain
// sums, their region rules, the cases where no figure can be formed, and the
// shift the Fourier coefficient reads from the phases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>

#include "analysis/comparison/ComparisonMeasures.h"
#include "analysis/comparison/ComparisonSettings.h"
#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/comparison/ImageComparison.h"
#include "analysis/comparison/SimulationComparison.h"
#include "core/numerics/MathConstants.h"
#include "image/TImage.h"

namespace comparison_measures_test {

using Pixel = std::function<double(int x, int y)>;

std::unique_ptr<TImage> Picture(int w, int h, const Pixel& f)
{
    auto image = std::make_unique<TImage>(w, h, kPixelFloat32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->SetPixel(x, y, float(f(x, y)));
    image->GetArray()->ResetCaches();
    return image;
}

// Reproducible noise: value (x, y) of a seeded stream.
Pixel Noise(unsigned seed, double mean, double spread)
{
    auto values = std::make_shared<std::vector<double>>();
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(mean, spread);
    for (int i = 0; i < 256 * 256; ++i)
        values->push_back(normal(random));
    return [values](int x, int y) { return (*values)[std::size_t(y * 256 + x)]; };
}

double At(const TImage& image, int x, int y) { return image.GetPixelValue(x, y); }

struct TBox {
    int x0, y0, x1, y1;
};

double Mean(const TImage& a, TBox b)
{
    double s = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            s += At(a, x, y);
    return s / double((b.x1 - b.x0) * (b.y1 - b.y0));
}

double Sigma(const TImage& a, TBox b)
{
    const double m = Mean(a, b);
    double s = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x)
            s += (At(a, x, y) - m) * (At(a, x, y) - m);
    return std::sqrt(s / double((b.x1 - b.x0) * (b.y1 - b.y0)));
}

double ExpectedXCF(const TImage& a, const TImage& b, TBox box)
{
    const double ma = Mean(a, box), mb = Mean(b, box);
    double ab = 0, aa = 0, bb = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const double da = At(a, x, y) - ma, db = At(b, x, y) - mb;
            ab += da * db;
            aa += da * da;
            bb += db * db;
        }
    return ab / std::sqrt(aa * bb);
}

// Chi-square of b matched to a (whole-image statistics), over the box.
double ExpectedChiSquare(const TImage& a, const TImage& b, const TImage* sigma, TBox box, double threshold, int dof)
{
    const TBox all{0, 0, a.Width(), a.Height()};
    const double s1 = Sigma(a, all), s2 = Sigma(b, all), m1 = Mean(a, all), m2 = Mean(b, all);
    const double scale = s1 / s2, offset = m1 - m2 * scale;
    double sum = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            double s = 0.1 * s1;
            if (sigma)
                s = At(*sigma, x, y) > threshold ? At(*sigma, x, y) : 1.0;
            const double r = (At(a, x, y) - scale * At(b, x, y) - offset) / s;
            sum += r * r;
        }
    const int n = (box.x1 - box.x0) * (box.y1 - box.y0);
    return sum / std::max(1, n - dof);
}

class ComparisonMeasures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // b correlates partly with a; both with a large mean, so that
        // cancellation in the sums would show.
        auto base = Noise(7, 0, 1), extra = Noise(11, 0, 1);
        a = Picture(W, H, [=](int x, int y) { return 1000.0 + 10.0 * base(x, y); });
        b = Picture(W, H, [=](int x, int y) { return 500.0 + 4.0 * base(x, y) + 3.0 * extra(x, y); });
        sigma = Picture(W, H, [](int x, int y) { return 0.5 + 0.01 * ((x * 7 + y * 3) % 11); });
    }
    static constexpr int W = 101, H = 64;
    std::unique_ptr<TImage> a, b, sigma;
};

TEST_F(ComparisonMeasures, RealSpaceFiguresEqualTheSumsWrittenOut)
{
    const TDoubleRect whole = WholeImageRegion();
    // Left 0.5 of 101 columns truncates to column 50; 0.25 of 64 rows to 16.
    const TDoubleRect part{0.25, 0.5, 0.9, 0.95};
    const TBox all{0, 0, W, H}, box{50, 16, 95, 57};
    const TImage before(*a);

    EXPECT_NEAR(StatisticalCrossCorrelation(*a, *b, &whole, 0), ExpectedXCF(*a, *b, all), 1e-6);
    EXPECT_NEAR(StatisticalCrossCorrelation(*a, *b, nullptr, 0), ExpectedXCF(*a, *b, all), 1e-6);
    EXPECT_NEAR(StatisticalCrossCorrelation(*a, *b, &part, 0), ExpectedXCF(*a, *b, box), 1e-6);
    EXPECT_NEAR(StatisticalCrossCorrelation(*a, *a, nullptr, 0), 1.0, 1e-6);

    const struct {
        const TDoubleRect* region;
        TBox box;
        bool withSigma;
        double threshold;
        int dof;
    } chi[] = {
        {&whole, all, false, 0, 0},   {&part, box, false, 0, 0},   {&whole, all, true, 0.01, 0},
        {&part, box, true, 0.001, 3}, {&part, box, false, 0, 5000}, // dof beyond n: divided by 1
    };
    for (const auto& c : chi) {
        const double expected = ExpectedChiSquare(*a, *b, c.withSigma ? sigma.get() : nullptr, c.box, c.threshold, c.dof);
        EXPECT_NEAR(ChiSquareInRect(*a, *b, c.withSigma ? sigma.get() : nullptr, c.region, c.dof, 0), expected,
                    2e-5 * expected)
            << c.withSigma << " " << c.dof;
    }
    // The pixel-rectangle form is the same chi-square over fractions.
    const TIntRect pixels{50, 16, 95, 57};
    const TDoubleRect fractions = RegionFractions(&pixels, W, H);
    EXPECT_FLOAT_EQ(float(CompareImagesInRect(*a, *b, &pixels, 0)), ChiSquareInRect(*a, *b, nullptr, &fractions, 0, 0));

    // Unmatched chi-square of the difference, 0.1 sigma(b) as the scale.
    double sum = 0;
    const double s = 0.1 * Sigma(*b, all);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            sum += std::pow((At(*a, x, y) - At(*b, x, y)) / s, 2);
    EXPECT_NEAR(ChiSquareOfDifference(*a, *b, nullptr, 1), sum / (W * H - 1), 1e-6 * sum / (W * H));

    // Raw RMSD and FMAD: plain differences over the region.
    double squares = 0, absolute = 0, reference = 0;
    for (int y = box.y0; y < box.y1; ++y)
        for (int x = box.x0; x < box.x1; ++x) {
            const double d = At(*a, x, y) - At(*b, x, y);
            squares += d * d;
            absolute += std::fabs(d);
            reference += std::fabs(At(*a, x, y));
        }
    const int n = (box.x1 - box.x0) * (box.y1 - box.y0);
    EXPECT_NEAR(RootMeanSquareDifference(*a, *b, part, true), std::sqrt(squares / n), 1e-4);
    EXPECT_NEAR(FractionalMeanAbsoluteDifference(*a, *b, part, true), absolute / reference, 1e-6);

    // No measure changes its inputs (the whole-image coefficient once took
    // the means out of the caller's images).
    for (int y = 0; y < H; y += 5)
        for (int x = 0; x < W; x += 5)
            ASSERT_EQ(At(before, x, y), At(*a, x, y));
}

TEST_F(ComparisonMeasures, MatchedDifferencesUseTheStoredExperimentalStatistics)
{
    // b = 3 a + 7 is matched onto a exactly: RMSD and FMAD vanish.
    auto scaled = Picture(W, H, [&](int x, int y) { return 3.0 * At(*a, x, y) + 7.0; });
    StoreExperimentalStatistics(*a);
    const TDoubleRect whole = WholeImageRegion();
    EXPECT_NEAR(RootMeanSquareDifference(*a, *scaled, whole, false), 0.0, 1e-3);
    EXPECT_NEAR(FractionalMeanAbsoluteDifference(*a, *scaled, whole, false), 0.0, 1e-6);
    // Raw: RMSD(a, 2a) is the root-mean-square of a; RMSD(a, a) is 0.
    auto twice = Picture(W, H, [&](int x, int y) { return 2.0 * At(*a, x, y); });
    double rms = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            rms += At(*a, x, y) * At(*a, x, y);
    EXPECT_NEAR(RootMeanSquareDifference(*a, *twice, whole, true), std::sqrt(rms / (W * H)), 1e-2);
    EXPECT_EQ(RootMeanSquareDifference(*a, *a, whole, true), 0.0f);

    // Matched RMSD of a noisy b against the sums written out: b's whole-image
    // statistics set the matching, the residuals run over the region (the
    // whole image takes b's statistics from the same pass as the residuals).
    const TBox all{0, 0, W, H}, box{7, 3, 98, 61};
    const TDoubleRect part{3.5 / H, 7.5 / W, 61.5 / H, 98.5 / W}; // truncated to box
    const double sbAll = Sigma(*b, all), mbAll = Mean(*b, all);
    const double ds = double(ExperimentalImages().standardDeviation), dm = double(ExperimentalImages().mean);
    for (const TBox& in : {all, box}) {
        double squares = 0;
        for (int y = in.y0; y < in.y1; ++y)
            for (int x = in.x0; x < in.x1; ++x) {
                const double r = At(*a, x, y) - ds / sbAll * At(*b, x, y) - (dm - mbAll * ds / sbAll);
                squares += r * r;
            }
        const double expected = std::sqrt(squares / double((in.x1 - in.x0) * (in.y1 - in.y0)));
        EXPECT_NEAR(RootMeanSquareDifference(*a, *b, in.x0 == 0 ? whole : part, false), expected, 1e-5 * expected)
            << in.x0;
    }

    // The residual image: (a - scale b - offset) / s with the stored values.
    const TExperimentalImages& stored = ExperimentalImages();
    TImage out(W, H, kPixelFloat32);
    const float chi = NormalizedResidualImage(*a, *b, nullptr, whole, out, 0);
    const double sb = Sigma(*b, {0, 0, W, H}), mb = Mean(*b, {0, 0, W, H});
    const double scale = stored.standardDeviation / sb, offset = stored.mean - mb * scale;
    for (int y = 0; y < H; y += 7)
        for (int x = 0; x < W; x += 7)
            EXPECT_NEAR(At(out, x, y), (At(*a, x, y) - scale * At(*b, x, y) - offset) / (0.1 * stored.standardDeviation),
                        1e-3);
    EXPECT_FLOAT_EQ(chi, ChiSquareInRect(*a, *b, nullptr, &whole, 0, 0));
    StoreExperimentalStatistics(TImage(1, 1, kPixelFloat32));
}

TEST_F(ComparisonMeasures, SigmaThresholdsDependOnTheRegion)
{
    // Every sigma pixel 0.005: counted as itself in a region, as 1 over the
    // whole image; 0.0005 counts as 1 in both.
    const TDoubleRect whole = WholeImageRegion(), part{0.0, 0.0, 1.0, 0.999};
    const TBox all{0, 0, W, H}, box{0, 0, 100, H};
    for (double value : {0.005, 0.0005}) {
        auto s = Picture(W, H, [=](int, int) { return value; });
        EXPECT_NEAR(ChiSquareInRect(*a, *b, s.get(), &whole, 0, 0), ExpectedChiSquare(*a, *b, s.get(), all, 0.01, 0),
                    1e-4 * ExpectedChiSquare(*a, *b, s.get(), all, 0.01, 0));
        const double inBox = ExpectedChiSquare(*a, *b, s.get(), box, 0.001, 0);
        EXPECT_NEAR(ChiSquareInRect(*a, *b, s.get(), &part, 0, 0), inBox, 1e-4 * inBox);
    }
}

TEST(ComparisonMeasureRefusals, NoFigureReadsAsAMatch)
{
    auto ramp = Picture(8, 8, [](int x, int y) { return x + 0.5 * y; });
    auto flat = Picture(8, 8, [](int, int) { return 3.0; });
    auto small = Picture(7, 8, [](int x, int) { return x; });
    TImage complex(*ramp);
    complex.MakeComplex();
    const TDoubleRect whole = WholeImageRegion(), empty{0.5, 0.5, 0.5, 0.5};
    EXPECT_TRUE(std::isnan(StatisticalCrossCorrelation(*ramp, *flat, nullptr, 0)));
    EXPECT_TRUE(std::isnan(StatisticalCrossCorrelation(*ramp, *small, nullptr, 0)));
    EXPECT_TRUE(std::isnan(StatisticalCrossCorrelation(*ramp, complex, nullptr, 0)));
    EXPECT_TRUE(std::isnan(ChiSquareInRect(*ramp, *ramp, nullptr, &empty, 0, 0)));
    EXPECT_TRUE(std::isnan(ChiSquareInRect(*flat, *ramp, nullptr, &whole, 0, 0))); // no reference scale
    EXPECT_TRUE(std::isnan(ChiSquareOfDifference(*ramp, *flat, nullptr, 0)));
    auto zeros = Picture(8, 8, [](int, int) { return 0.0; });
    EXPECT_TRUE(std::isnan(FractionalMeanAbsoluteDifference(*zeros, *ramp, whole, true)));
    EXPECT_TRUE(std::isnan(RootMeanSquareDifference(*ramp, *small, whole, true)));
    // A flat second image is matched by its mean: a finite, poor figure.
    const float chi = ChiSquareInRect(*ramp, *flat, nullptr, &whole, 0, 0);
    EXPECT_TRUE(std::isfinite(chi));
    EXPECT_NEAR(chi, 100.0, 1e-3); // every residual is the pixel less the mean: (1 / 0.1)^2
    // Transforms of unequal size or kind.
    TImage fa(*ramp), fb(*small);
    fa.FFT();
    fb.FFT();
    int sx = 0, sy = 0;
    EXPECT_TRUE(std::isnan(FourierCrossCorrelation(fa, fb, &sx, &sy)));
    EXPECT_TRUE(std::isnan(FourierCrossCorrelation(fa, *ramp, &sx, &sy)));
}

TEST(ComparisonComplexPairs, SplitIntoTwoRealPairs)
{
    auto re1 = Picture(16, 12, [](int x, int y) { return std::sin(0.4 * x) + 0.2 * y; });
    auto im1 = Picture(16, 12, [](int x, int y) { return std::cos(0.3 * y) - 0.1 * x; });
    auto re2 = Picture(16, 12, [](int x, int y) { return std::sin(0.4 * x + 0.3) + 0.25 * y; });
    auto im2 = Picture(16, 12, [](int x, int y) { return std::cos(0.35 * y) - 0.1 * x + 0.05 * x * y / 10; });
    const TImage c1(*re1, *im1), c2(*re2, *im2);
    const TBox all{0, 0, 16, 12};
    EXPECT_NEAR(StatisticalCrossCorrelation(c1, c2, nullptr, kSplitRealImaginary),
                0.5 * (ExpectedXCF(*re1, *re2, all) + ExpectedXCF(*im1, *im2, all)), 1e-6);
    const double chi = ChiSquareOfDifference(*re1, *re2, nullptr, 0) + ChiSquareOfDifference(*im1, *im2, nullptr, 0);
    EXPECT_NEAR(ChiSquareInRect(c1, c2, nullptr, nullptr, 0, kSplitRealImaginary), chi, 1e-5 * chi);

    // The part images over a rectangle, and moduli and phases.
    const TIntRect r{2, 3, 10, 9};
    std::unique_ptr<TImage> phase = PhaseImage(c1, &r), modulus = ModulusImage(c1, &r), im = ImaginaryPartImage(c1, &r);
    ASSERT_TRUE(phase && modulus && im);
    EXPECT_EQ(phase->Width(), 8);
    EXPECT_EQ(phase->Height(), 6);
    EXPECT_FALSE(phase->IsComplex());
    EXPECT_NEAR(At(*phase, 1, 2), std::atan2(At(*im1, 3, 5), At(*re1, 3, 5)), 1e-5);
    EXPECT_NEAR(At(*modulus, 1, 2), std::hypot(At(*im1, 3, 5), At(*re1, 3, 5)), 1e-5);
    EXPECT_NEAR(At(*im, 4, 4), At(*im1, 6, 7), 1e-6);
}

// A picture whose strongest reflections are (1, 0) and (0, 1), its content
// displaced by (dx, dy) pixels.
std::unique_ptr<TImage> Waves(int w, int h, int dx, int dy)
{
    return Picture(w, h, [=](int x, int y) {
        const double u = x - dx, v = y - dy;
        return 5.0 + 3.0 * std::cos(2 * kPi * u / w) + 2.0 * std::sin(2 * kPi * v / h) +
               0.5 * std::cos(2 * kPi * (3 * u / w + 2 * v / h));
    });
}

std::unique_ptr<TImage> MeanFreeTransform(const TImage& image)
{
    auto t = std::make_unique<TImage>(image);
    *t->GetArray() -= float(t->GetArray()->GetMean());
    t->GetArray()->ResetCaches();
    t->FFT();
    return t;
}

TEST(FourierCrossCorrelation, CoefficientAndShiftOfAKnownDisplacement)
{
    auto a = Waves(64, 48, 0, 0), b = Waves(64, 48, 5, 3);
    auto ta = MeanFreeTransform(*a), tb = MeanFreeTransform(*b);
    int sx = 11, sy = 13;
    EXPECT_NEAR(FourierCrossCorrelation(*ta, *ta, &sx, &sy, true, false), 1.0, 1e-6);
    EXPECT_EQ(sx, 11) << "the exact coefficient leaves the shift alone";
    // Moving the content leaves the amplitudes: 1 amplitudes only, less exactly.
    EXPECT_NEAR(FourierCrossCorrelation(*ta, *tb, &sx, &sy, false, false), 1.0, 1e-5);
    EXPECT_LT(FourierCrossCorrelation(*ta, *tb, &sx, &sy, true, false), 0.9f);
    EXPECT_EQ(sy, 13);
    // The shift from the phases: the second image's content lies at +5, +3.
    sx = sy = 0;
    FourierCrossCorrelation(*ta, *tb, &sx, &sy, false, true);
    EXPECT_EQ(sx, 5);
    EXPECT_EQ(sy, 3);
    // The coefficient against the plain sums over the unique half plane.
    double cross = 0, p1 = 0, p2 = 0;
    const float* f1 = ta->GetData();
    const float* f2 = tb->GetData();
    for (int j = 1; j <= 64 * 48 / 2 - 1; ++j) {
        if (j >= 32 && j <= 63)
            continue;
        cross += f1[2 * j] * f2[2 * j] + f1[2 * j + 1] * f2[2 * j + 1];
        p1 += f1[2 * j] * f1[2 * j] + f1[2 * j + 1] * f1[2 * j + 1];
        p2 += f2[2 * j] * f2[2 * j] + f2[2 * j + 1] * f2[2 * j + 1];
    }
    EXPECT_NEAR(FourierCrossCorrelation(*ta, *tb, &sx, &sy, true, false), cross / std::sqrt(p1 * p2), 1e-5);

    // The two-image comparison reports the negated shift beside the figure.
    TComparisonSettings settings;
    settings.method = kCompareFourierXCF;
    settings.exact = false;
    settings.estimateShift = true;
    std::unique_ptr<TImage> cell = CompareTwoImages(*a, *b, WholeImageRegion(), settings, nullptr, nullptr);
    ASSERT_TRUE(cell);
    ASSERT_EQ(cell->Width(), 3);
    EXPECT_NEAR(At(*cell, 0, 0), 1.0, 1e-5);
    EXPECT_EQ(At(*cell, 1, 0), -5.0);
    EXPECT_EQ(At(*cell, 2, 0), -3.0);
}

TEST(ComparisonEntropies, SelfEntropiesAndRoundedRegions)
{
    auto p = Picture(101, 8, [](int x, int y) { return 1.0 + 0.3 * std::sin(0.2 * x) + 0.01 * y; });
    double h = 0, sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 101; ++x)
            sum += At(*p, x, y);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 101; ++x)
            h -= At(*p, x, y) / sum * std::log(At(*p, x, y) / sum);
    double value = -1;
    QString message;
    ASSERT_TRUE(CrossEntropy(*p, *p, nullptr, &value, &message));
    EXPECT_NEAR(value, h, 1e-9);
    ASSERT_TRUE(RelativeEntropy(*p, *p, nullptr, &value, &message));
    EXPECT_NEAR(value, 0.0, 1e-12);
    // Left 0.5 of 101 columns is column 51 here (50.5 rounds up): a q that
    // differs only in column 50 gives the self entropy of the rest.
    auto q = Picture(101, 8, [&](int x, int y) { return x == 50 ? 7.0 : At(*p, x, y); });
    const TDoubleRect right{0.0, 0.5, 1.0, 1.0};
    double pq = 0, pp = 0;
    ASSERT_TRUE(RelativeEntropy(*p, *q, &right, &pq, &message));
    EXPECT_NEAR(pq, 0.0, 1e-12);
    ASSERT_TRUE(CrossEntropy(*p, *p, &right, &pp, &message));
    ASSERT_TRUE(CrossEntropy(*p, *q, &right, &value, &message));
    EXPECT_NEAR(value, pp, 1e-12);
}

TEST(ComparisonRegions, BoundsTruncateOrRoundAndStayInside)
{
    const TDoubleRect r{0.25, 0.5, 1.2, 0.75};
    const TIntRect t = RegionPixelsTruncated(&r, 101, 10);
    EXPECT_EQ(t.left, 50);
    EXPECT_EQ(t.right, 75);
    EXPECT_EQ(t.top, 2);
    EXPECT_EQ(t.bottom, 10); // 12 held at the image
    const TIntRect n = RegionPixelsRounded(&r, 101, 10);
    EXPECT_EQ(n.left, 51);
    EXPECT_EQ(n.right, 76);
    EXPECT_EQ(n.top, 3);
    // A selection from pixel 10 to 60 across 100 pixels: left 0.1, right 0.6.
    const TIntRect s{10, 0, 60, 20};
    const TDoubleRect f = RegionFractions(&s, 100, 20);
    EXPECT_DOUBLE_EQ(f.left, double(0.1f));
    EXPECT_DOUBLE_EQ(f.right, double(0.6f));
    EXPECT_TRUE(IsWholeImageRegion(RegionFractions(nullptr, 100, 20)));
    EXPECT_EQ(ComparisonTitle(kCompareFourierXCF, false), QStringLiteral("FTXCF-Amplitudes"));
    EXPECT_EQ(MeritLimits(kCompareDifferenceImage).worst, 4.0f);
}

} // namespace comparison_measures_test
