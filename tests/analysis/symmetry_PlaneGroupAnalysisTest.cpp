#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "analysis/symmetry/PlaneGroupAnalysis.h"
#include "peaks/TLattice.h"
#include "peaks/TPeakArray.h"

namespace plane_group_analysis_test {

using TValueOf = std::function<float(int h, int k)>;

// Reflections |h|, |k| <= 5 but (0, 0), each with the value the function gives.
TPlaneGroupAnalysisData Record(const TValueOf& value, FPoint a, FPoint b, bool friedel = true)
{
    TPeakArray peaks(0);
    for (int k = -5; k <= 5; ++k)
        for (int h = -5; h <= 5; ++h) {
            const float v = (h == 0 && k == 0) ? 0.0f : value(h, k);
            if (v <= 0.0f)
                continue;
            const int i = peaks.GetCount();
            peaks.Resize(i + 1);
            peaks.h[i] = h;
            peaks.k[i] = k;
            peaks.value[i] = v;
        }
    return TPlaneGroupAnalysisData(peaks, TLattice({256, 256}, a, b), friedel);
}

const FPoint kSquareA{20, 0}, kSquareB{0, 20};
const FPoint kHexA{24, 0}, kHexB{12, 20.7846097};

// A pattern with p4mm symmetry: the value depends on h^2 + k^2 and on the
// unordered pair {|h|, |k|} only.
float SquareSymmetric(int h, int k)
{
    const int a = std::abs(h), b = std::abs(k);
    return 50.0f + 13.0f * float((a * a + b * b) % 11) + 3.0f * float(std::min(a, b));
}

TEST(PlaneGroupResiduals, SquarePatternFitsP4mmAndItsSubgroupsOnly)
{
    const TPlaneGroupAnalysisData data = Record(SquareSymmetric, kSquareA, kSquareB);
    // p1, p2, pm, p11m, p2mm, p4, p4mm: no glides, no centring.
    for (int g : {1, 2, 3, 4, 9, 14, 15})
        EXPECT_NEAR(AmplitudeResidual(data, g, false), 0.0f, 1e-6f) << g;
    // Glides and centring forbid reflections the pattern has.
    for (int g : {5, 6, 7, 8, 10, 11, 12, 13, 16, 17})
        EXPECT_GT(AmplitudeResidual(data, g, false), 0.05f) << g;
    // The square cell has no hexagonal metric.
    for (int g = 18; g <= 22; ++g)
        EXPECT_EQ(AmplitudeResidual(data, g, false), -1.0f) << g;
}

TEST(PlaneGroupResiduals, ThreeFoldPatternIsNotSixFold)
{
    // Equal on the orbits of the three-fold turn, different for (h, k) and (-h, -k).
    auto threeFold = [](int h, int k) {
        const int s = h * h + k * k + h * k;
        const int chirality = ((h - k) % 3 + 3) % 3;
        return 40.0f + 7.0f * float(s % 5) + 25.0f * float(chirality);
    };
    const TPlaneGroupAnalysisData data = Record(threeFold, kHexA, kHexB);
    EXPECT_NEAR(AmplitudeResidual(data, 18, false), 0.0f, 1e-6f);
    EXPECT_GT(AmplitudeResidual(data, 21, false), 0.05f);
    EXPECT_GT(AmplitudeResidual(data, 22, false), 0.03f);
    for (int g = 3; g <= 17; ++g)
        EXPECT_EQ(AmplitudeResidual(data, g, false), -1.0f) << g;
}

TEST(PlaneGroupResiduals, MatchesTheFormulaOnAPairAndRefusesAnObliqueCell)
{
    // p2 with (1, 0) = 4 and (-1, 0) = 2: mean 3, deviations 2, set total 6.
    const TPlaneGroupAnalysisData pair = Record([](int h, int k) { return k == 0 && h == 1 ? 4.0f : (k == 0 && h == -1 ? 2.0f : 0.0f); },
                                                kSquareA, kSquareB);
    EXPECT_NEAR(AmplitudeResidual(pair, 2, false), std::sqrt(2.0f / 36.0f), 1e-6f);
    // gamma* = 75 degrees: only p1 and p2 apply.
    const double c = std::cos(75.0 * M_PI / 180.0), s = std::sin(75.0 * M_PI / 180.0);
    const TPlaneGroupAnalysisData oblique = Record(SquareSymmetric, kSquareA, {20 * c, 20 * s});
    EXPECT_NEAR(oblique.gammaStar, 75.0f, 1e-3f);
    EXPECT_EQ(AmplitudeResidual(oblique, 1, false), 0.0f);
    EXPECT_GE(AmplitudeResidual(oblique, 2, false), 0.0f);
    for (int g = 3; g <= 22; ++g)
        EXPECT_EQ(AmplitudeResidual(oblique, g, false), -1.0f) << g;
}

TEST(PlaneGroupSymmetrization, EquivalentsBecomeTheirHandAverage)
{
    auto uneven = [](int h, int k) { return 10.0f + float((h * 7 + k * 13 + 100) % 17); };
    TPlaneGroupAnalysisData data = Record(uneven, {20, 0}, {0, 20.4});
    SymmetrizeReflectionArray(data, 15, false);
    // The eight members of {2 1} in p4mm.
    const int members[8][2] = {{2, 1}, {-1, 2}, {-2, -1}, {1, -2}, {-2, 1}, {2, -1}, {1, 2}, {-1, -2}};
    float mean = 0.0f;
    for (const auto& m : members)
        mean += uneven(m[0], m[1]) / 8.0f;
    for (const auto& m : members)
        EXPECT_NEAR(data.Value(m[0], m[1]), mean, 1e-4f);
    // The cell takes the square metric.
    EXPECT_FLOAT_EQ(data.aStar, 20.2f);
    EXPECT_FLOAT_EQ(data.bStar, 20.2f);
    EXPECT_FLOAT_EQ(data.gammaStar, 90.0f);

    // p2gg forbids (h, 0) with h odd; p1 without Friedel pairs changes nothing.
    TPlaneGroupAnalysisData glide = Record(uneven, kSquareA, kSquareB);
    SymmetrizeReflectionArray(glide, 12, false);
    EXPECT_EQ(glide.Value(3, 0), 0.0f);
    EXPECT_EQ(glide.Value(0, -1), 0.0f);
    EXPECT_NEAR(glide.Value(2, 0), 0.5f * (uneven(2, 0) + uneven(-2, 0)), 1e-4f);
    TPlaneGroupAnalysisData plain = Record(uneven, kSquareA, kSquareB);
    SymmetrizeReflectionArray(plain, 1, false);
    EXPECT_EQ(plain.Value(3, 2), uneven(3, 2));
}

TEST(PlaneGroupRecord, FriedelCompletionFillsOnlyMissingMates)
{
    auto halfPlane = [](int h, int k) { return (k > 0 || (k == 0 && h > 0)) ? float(10 + h + 2 * k) : (h == -1 && k == -1 ? 99.0f : 0.0f); };
    const TPlaneGroupAnalysisData data = Record(halfPlane, kSquareA, kSquareB, true);
    EXPECT_EQ(data.Value(-2, -3), halfPlane(2, 3));
    EXPECT_EQ(data.Value(-1, -1), 99.0f); // measured, kept
    EXPECT_GE(data.Side(), 128);
    const TPlaneGroupAnalysisData bare = Record(halfPlane, kSquareA, kSquareB, false);
    EXPECT_EQ(bare.Value(-2, -3), 0.0f);
}

} // namespace plane_group_analysis_test
