#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <vector>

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
    TPlaneGroupAnalysisData data = Record(SquareSymmetric, kSquareA, kSquareB);
    // p1, p2, pm, p11m, p2mm, p4 and the three square mirror groups: nothing
    // forbidden, orbits the pattern obeys.
    for (int g : {1, 2, 3, 4, 9, 14, 15, 16, 17})
        EXPECT_NEAR(data.GetAmplitudeResidual(g, false), 0.0f, 1e-6f) << g;
    // Glides and centring forbid reflections the pattern has.
    for (int g : {5, 6, 7, 8, 10, 11, 12, 13})
        EXPECT_GT(data.GetAmplitudeResidual(g, false), 0.05f) << g;
    // The square cell has no hexagonal metric.
    for (int g = 18; g <= 22; ++g)
        EXPECT_EQ(data.GetAmplitudeResidual(g, false), -1.0f) << g;
}

// The reflections each rectangular or square group forbids in the residual's
// own table; the square glide groups forbid none.
bool ForbiddenByTable(int g, int h, int k)
{
    const bool hOdd = k == 0 && h % 2 != 0, kOdd = h == 0 && k % 2 != 0;
    switch (g) {
    case 5: case 11: return kOdd;
    case 6: case 10: return hOdd;
    case 7: case 8: case 13: return (h + k) % 2 != 0;
    case 12: return hOdd || kOdd;
    default: return false;
    }
}

TEST(PlaneGroupResiduals, EachGroupForbidsExactlyItsTableReflections)
{
    for (int g = 3; g <= 17; ++g) {
        // The square pattern without the reflections the group forbids fits it.
        auto allowed = [g](int h, int k) { return ForbiddenByTable(g, h, k) ? 0.0f : SquareSymmetric(h, k); };
        TPlaneGroupAnalysisData fitting = Record(allowed, kSquareA, kSquareB);
        EXPECT_NEAR(fitting.GetAmplitudeResidual(g, false), 0.0f, 1e-6f) << g;
        // Putting back one forbidden reflection with its Friedel mate is a deviation.
        for (const auto& spot : {std::pair{3, 0}, std::pair{0, 3}, std::pair{2, 1}}) {
            if (!ForbiddenByTable(g, spot.first, spot.second))
                continue;
            auto withSpot = [&](int h, int k) {
                const bool isSpot = (h == spot.first && k == spot.second) || (h == -spot.first && k == -spot.second);
                return isSpot ? 7.0f : allowed(h, k);
            };
            TPlaneGroupAnalysisData marked = Record(withSpot, kSquareA, kSquareB);
            EXPECT_GT(marked.GetAmplitudeResidual(g, false), 0.0f) << g << ": " << spot.first << "," << spot.second;
        }
    }
}

TEST(PlaneGroupResiduals, ThreeFoldPatternIsNotSixFold)
{
    // Equal on the orbits of the three-fold turn, different for (h, k) and (-h, -k);
    // recorded out to h^2 + k^2 + hk = 21, a region every orbit closes in.
    auto threeFold = [](int h, int k) {
        const int s = h * h + k * k + h * k;
        if (s > 21)
            return 0.0f;
        const int chirality = ((h - k) % 3 + 3) % 3;
        return 40.0f + 7.0f * float(s % 5) + 25.0f * float(chirality);
    };
    TPlaneGroupAnalysisData data = Record(threeFold, kHexA, kHexB);
    EXPECT_NEAR(data.GetAmplitudeResidual(18, false), 0.0f, 1e-6f);
    EXPECT_GT(data.GetAmplitudeResidual(21, false), 0.03f);
    EXPECT_GT(data.GetAmplitudeResidual(22, false), 0.03f);
    for (int g = 3; g <= 17; ++g)
        EXPECT_EQ(data.GetAmplitudeResidual(g, false), -1.0f) << g;
}

TEST(PlaneGroupResiduals, MatchesTheFormulaOnAPairAndRefusesAnObliqueCell)
{
    // p2 with (1, 0) = 4 and (-1, 0) = 2: mean 3, deviations 2, set total 6.
    TPlaneGroupAnalysisData pair = Record([](int h, int k) { return k == 0 && h == 1 ? 4.0f : (k == 0 && h == -1 ? 2.0f : 0.0f); },
                                                kSquareA, kSquareB);
    EXPECT_NEAR(pair.GetAmplitudeResidual(2, false), std::sqrt(2.0f / 36.0f), 1e-6f);
    // gamma* = 75 degrees: only p1 and p2 apply.
    const double c = std::cos(75.0 * M_PI / 180.0), s = std::sin(75.0 * M_PI / 180.0);
    TPlaneGroupAnalysisData oblique = Record(SquareSymmetric, kSquareA, {20 * c, 20 * s});
    EXPECT_NEAR(oblique.gammaStar, 75.0f, 1e-3f);
    EXPECT_EQ(oblique.GetAmplitudeResidual(1, false), 0.0f);
    EXPECT_GE(oblique.GetAmplitudeResidual(2, false), 0.0f);
    for (int g = 3; g <= 22; ++g)
        EXPECT_EQ(oblique.GetAmplitudeResidual(g, false), -1.0f) << g;
}

// Worked by hand from the relation table: a missing mate (amplitude 0) is a
// deviation from its orbit's mean, never left out of the orbit.
TEST(PlaneGroupResiduals, MissingMatesCountAgainstTheGroup)
{
    struct Case {
        const char* what;
        std::map<std::pair<int, int>, float> table;
        int group;
        float residual;
    } cases[] = {
        // (1, 1) and its Friedel mate, mirror mates 0: mean 3 of two, D = 2 * 9, S = 36.
        {"p2mm, mirror mates missing", {{{1, 1}, 3.0f}, {{-1, -1}, 3.0f}}, 9, std::sqrt(18.0f / 36.0f)},
        // The same pair is complete under p2.
        {"p2, Friedel pair", {{{1, 1}, 3.0f}, {{-1, -1}, 3.0f}}, 2, 0.0f},
        // (1, 0) and (-1, 0) reached from the primary (0, 1): sum 2v of six
        // members, mean v, four of them 0 (the primary twice): D = 4 v^2, S = 4 v^2.
        {"p4mm, (0, 1) missing", {{{1, 0}, 5.0f}, {{-1, 0}, 5.0f}}, 15, 1.0f},
        // A reflection p1g1 forbids: the primary (0, 3) and its orbit (0, -3),
        // (0, 3), (0, -3) add 4 * 16 to D; the agreeing orbit of (-1, 1) adds 16^2 to S.
        {"p1g1, forbidden (0, 3)", {{{0, 3}, 4.0f}, {{0, -3}, 4.0f}, {{1, 1}, 4.0f}, {{-1, -1}, 4.0f},
                                    {{-1, 1}, 4.0f}, {{1, -1}, 4.0f}}, 5, 0.5f},
    };
    for (const Case& c : cases) {
        TPlaneGroupAnalysisData data = Record(
            [&c](int h, int k) {
                const auto it = c.table.find({h, k});
                return it == c.table.end() ? 0.0f : it->second;
            },
            kSquareA, kSquareB, false);
        EXPECT_NEAR(data.GetAmplitudeResidual(c.group, false), c.residual, 1e-6f) << c.what;
    }
}

// Measured in two quadrants only (with their Friedel mates), a p2 pattern must
// not look mirror-symmetric: the missing mirror mates make p2mm, pm and p4mm
// worse than p2, which stays perfect.
TEST(PlaneGroupResiduals, HalfMeasuredPatternRanksP2First)
{
    auto quadrants = [](int h, int k) {
        if (h * k < 0 || (h == 0 && k == 0))
            return 0.0f;
        const int a = std::abs(h), b = std::abs(k);
        return 30.0f + float((7 * a + 3 * b) % 13);
    };
    TPlaneGroupAnalysisData data = Record(quadrants, kSquareA, kSquareB);
    EXPECT_NEAR(data.GetAmplitudeResidual(2, false), 0.0f, 1e-6f);
    for (int g : {3, 4, 9, 14, 15})
        EXPECT_GT(data.GetAmplitudeResidual(g, false), 0.3f) << g;
}

TEST(PlaneGroupResiduals, SquareAndHexagonalGroupsLeaveAnEqualSidedCell)
{
    TPlaneGroupAnalysisData data = Record(SquareSymmetric, {20, 0}, {0, 20.4});
    const float aStar = data.aStar, bStar = data.bStar, a = data.a, b = data.b;
    ASSERT_NE(aStar, bStar);
    data.GetAmplitudeResidual(9, false); // rectangular: the cell stays
    EXPECT_EQ(data.aStar, aStar);
    EXPECT_GE(data.GetAmplitudeResidual(15, false), 0.0f);
    EXPECT_FLOAT_EQ(data.aStar, 0.5f * (aStar + bStar));
    EXPECT_FLOAT_EQ(data.bStar, data.aStar);
    EXPECT_FLOAT_EQ(data.a, 0.5f * (a + b));
    EXPECT_FLOAT_EQ(data.b, data.a);
    // A cell that is not square is refused before it is touched.
    TPlaneGroupAnalysisData oblong = Record(SquareSymmetric, {20, 0}, {0, 26});
    const float before = oblong.aStar;
    EXPECT_EQ(oblong.GetAmplitudeResidual(15, false), -1.0f);
    EXPECT_EQ(oblong.aStar, before);
}

TEST(PlaneGroupSymmetrization, EquivalentsBecomeTheirHandAverage)
{
    auto uneven = [](int h, int k) { return 10.0f + float((h * 7 + k * 13 + 100) % 17); };
    TPlaneGroupAnalysisData data = Record(uneven, {20, 0}, {0, 20.4});
    data.SymmetrizeAmplitudes(15, false);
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
    glide.SymmetrizeAmplitudes(12, false);
    EXPECT_EQ(glide.Value(3, 0), 0.0f);
    EXPECT_EQ(glide.Value(0, -1), 0.0f);
    EXPECT_NEAR(glide.Value(2, 0), 0.5f * (uneven(2, 0) + uneven(-2, 0)), 1e-4f);
    TPlaneGroupAnalysisData plain = Record(uneven, kSquareA, kSquareB);
    plain.SymmetrizeAmplitudes(1, false);
    EXPECT_EQ(plain.Value(3, 2), uneven(3, 2));
}

// A measured pattern whose Friedel mates differ (dynamical scattering): the
// sets averaged are the group's relation lists, which always hold the
// Friedel mates, also with "Use Friedel Symmetry" off.
TEST(PlaneGroupSymmetrization, AmplitudeSetsHoldTheFriedelMates)
{
    auto uneven = [](int h, int k) { return 10.0f + float((h * 7 + k * 13 + 100) % 17); };
    struct Case {
        int group;
        std::vector<std::pair<int, int>> set; // the reflections related to the first
    } cases[] = {
        {3, {{2, 1}, {-2, -1}, {-2, 1}, {2, -1}}},   // pm
        {5, {{2, 1}, {-2, -1}, {2, -1}, {-2, 1}}},   // p1g1
        {1, {{2, 1}, {-2, -1}}},                     // p1, with requireMate
    };
    for (const Case& c : cases) {
        TPlaneGroupAnalysisData data = Record(uneven, kSquareA, kSquareB, false);
        data.SymmetrizeAmplitudes(c.group, c.group == 1);
        float mean = 0.0f;
        for (const auto& m : c.set)
            mean += uneven(m.first, m.second) / float(c.set.size());
        for (const auto& m : c.set)
            EXPECT_NEAR(data.Value(m.first, m.second), mean, 1e-4f) << c.group << ": " << m.first << "," << m.second;
    }
    // A set with a single observed member: cleared when a mate is required,
    // kept otherwise; (0, 0) is a set of its own.
    auto lonely = [](int h, int k) { return (h == 3 && k == 2) ? 7.0f : (h == 1 && k == 0 ? 5.0f : 0.0f); };
    for (bool requireMate : {true, false}) {
        TPlaneGroupAnalysisData data = Record(lonely, kSquareA, kSquareB, false);
        data.SetValue(0, 0, 9.0f);
        data.SymmetrizeAmplitudes(2, requireMate);
        EXPECT_EQ(data.Value(3, 2), requireMate ? 0.0f : 7.0f);
        EXPECT_EQ(data.Value(-3, -2), requireMate ? 0.0f : 7.0f);
        EXPECT_EQ(data.Value(0, 0), requireMate ? 0.0f : 9.0f);
        EXPECT_EQ(data.maxH, data.Side() / 2 - 1);
    }
}

// A hexagonal diffraction record indexed out to 40 whose spots stop at a
// detector edge (|h|, |k| <= 40): the mates of (-40, -40) lie at index 80 and
// the table must hold them, so that its primary (-40, 80) is reached and the
// spot counts. Expected residual of p3 by hand: the closed orbits of (1, 0)
// and (0, 1) (value 1) add 18 to S and nothing to D; (40, 40) and (-40, -40)
// (value 1 each, their rotation mates unmeasured) add 1 to S and 2 to D each.
TEST(PlaneGroupRecord, DiffractionTableHoldsTheHexagonalMatesOfItsOuterSpots)
{
    auto spots = [](int h, int k) {
        const bool first = (h * h + k * k + h * k) == 1;
        return (first || (h == 40 && k == 40) || (h == -40 && k == -40)) ? 1.0f : 0.0f;
    };
    TPeakArray peaks(0);
    for (int k = -40; k <= 40; ++k)
        for (int h = -40; h <= 40; ++h)
            if (spots(h, k) > 0.0f) {
                const int i = peaks.GetCount();
                peaks.Resize(i + 1);
                peaks.h[i] = h;
                peaks.k[i] = k;
                peaks.value[i] = spots(h, k);
            }
    TPlaneGroupAnalysisData data(peaks, TLattice({1024, 1024}, kHexA, kHexB), false);
    EXPECT_EQ(data.maxH, 40);
    EXPECT_EQ(data.maxK, 40);
    EXPECT_GE(data.Side() / 2 - 1, 80);
    EXPECT_NEAR(data.GetAmplitudeResidual(18, false), std::sqrt(4.0f / 20.0f), 1e-6f);
}

TEST(PlaneGroupRecord, FriedelCompletionFillsOnlyMissingMates)
{
    auto halfPlane = [](int h, int k) { return (k > 0 || (k == 0 && h > 0)) ? float(10 + h + 2 * k) : (h == -1 && k == -1 ? 99.0f : 0.0f); };
    const TPlaneGroupAnalysisData data = Record(halfPlane, kSquareA, kSquareB, true);
    EXPECT_EQ(data.Value(-2, -3), halfPlane(2, 3));
    EXPECT_EQ(data.Value(-1, -1), 99.0f); // measured, kept
    EXPECT_EQ(data.Value(1, 1), 13.0f);   // measured, not replaced by its mate's 99
    EXPECT_GE(data.Side(), 128);
    const TPlaneGroupAnalysisData bare = Record(halfPlane, kSquareA, kSquareB, false);
    EXPECT_EQ(bare.Value(-2, -3), 0.0f);
}

} // namespace plane_group_analysis_test
