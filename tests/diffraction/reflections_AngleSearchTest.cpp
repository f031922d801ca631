// The reflection-pair search by angle on SrTiO3 (cubic, a = 3.905 A) and on
// silicon, against angles and spacings of the cubic lattice worked out here.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

#include "crystal/model/TCrystal.h"
#include "diffraction/AngleSearch.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "tests/simulation/engine/SpecimenFixtures.h"

namespace angle_search_test {

struct TOpened {
    QTemporaryDir dir;
    std::unique_ptr<TSimulationDocument> doc;
    const TCrystal* crystal = nullptr;
    const TSpecimen* specimen = nullptr;
};

std::unique_ptr<TOpened> Open(const char* name)
{
    auto o = std::make_unique<TOpened>();
    QString error;
    o->doc = specimen_fixtures::OpenDocument(o->dir, name, specimen_fixtures::ReadEngineFixture(name), error);
    EXPECT_TRUE(o->doc) << error.toStdString();
    if (o->doc) {
        o->specimen = o->doc->Specimen();
        o->crystal = o->specimen->sourceCrystal ? o->specimen->sourceCrystal : o->doc->Crystal();
    }
    return o;
}

double CubicAngle(const THkl& p, const THkl& q)
{
    const double dot = p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    const double lp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const double lq = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
    return std::acos(std::clamp(dot / (lp * lq), -1.0, 1.0)) * 180.0 / M_PI;
}

double CubicSpacing(const THkl& v, double a) { return a / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(AngleSearch, EachMethodFindsPairsThatFitTheMeasurement)
{
    auto o = Open("SrTiO3.at");
    ASSERT_TRUE(o->doc);
    const double a = 3.905;
    TAngleSearchSettings s;
    s.angle = 90;
    s.angleToletanse = 1;
    std::vector<TAngleMatch> m = FindReflectionPairsByAngle(*o->crystal, *o->specimen, s);
    ASSERT_EQ(m.size(), 64u) << "the first 64 in loop order";
    for (const TAngleMatch& x : m) {
        EXPECT_NEAR(CubicAngle(x.r1, x.r2), 90.0, 1.0);
        EXPECT_NEAR(x.d1, CubicSpacing(x.r1, a), 1e-4);
        EXPECT_NEAR(x.ratio, x.d1 / x.d2, 1e-6);
        // The zone axis lies in neither reflection's direction: it is perpendicular to both.
        EXPECT_EQ(x.zone[0] * x.r1[0] + x.zone[1] * x.r1[1] + x.zone[2] * x.r1[2], 0.0);
        EXPECT_EQ(x.zone[0] * x.r2[0] + x.zone[1] * x.r2[1] + x.zone[2] * x.r2[2], 0.0);
    }
    // The shortest reflections come first: R2 runs through {1 0 0} first.
    EXPECT_NEAR(m.front().d2, a, 1e-4);

    // Angle and both spacings: {1 0 0} with {1 1 0} at 45 degrees, R1 the {1 0 0}.
    s.angle = 45;
    s.searchMethod = 2;
    s.spacing1 = a;
    s.spacing2 = a / std::sqrt(2.0);
    m = FindReflectionPairsByAngle(*o->crystal, *o->specimen, s);
    ASSERT_FALSE(m.empty());
    for (const TAngleMatch& x : m) {
        EXPECT_NEAR(x.d1, a, 0.02 * a);
        EXPECT_NEAR(x.d2, a / std::sqrt(2.0), 0.02 * a);
        EXPECT_NEAR(x.angle, 45.0, 1.0);
    }

    // Angle and ratio: d(1 0 0) / d(1 1 0) = sqrt(2).
    s.searchMethod = 1;
    s.ratio = std::sqrt(2.0);
    m = FindReflectionPairsByAngle(*o->crystal, *o->specimen, s);
    ASSERT_FALSE(m.empty());
    for (const TAngleMatch& x : m)
        EXPECT_NEAR(x.ratio, std::sqrt(2.0), 0.05 * std::sqrt(2.0));

    // A tolerance of 0 fails the strict test for every pair.
    s.searchMethod = 0;
    s.angle = 90;
    s.angleToletanse = 0;
    EXPECT_TRUE(FindReflectionPairsByAngle(*o->crystal, *o->specimen, s).empty());
}

TEST(AngleSearch, ForbiddenReflectionsAreLeftOutOnRequest)
{
    auto o = Open("Si.at");
    ASSERT_TRUE(o->doc);
    TAngleSearchSettings s;
    s.angle = 90;
    s.angleToletanse = 1;
    auto forbidden = [](const THkl& v) {
        // Diamond: mixed parity, or all even with h + k + l not a multiple of 4.
        const int h = int(v[0]), k = int(v[1]), l = int(v[2]);
        const bool allOdd = (h & 1) && (k & 1) && (l & 1);
        const bool allEven = !(h & 1) && !(k & 1) && !(l & 1);
        return !allOdd && !(allEven && (h + k + l) % 4 == 0);
    };
    for (const TAngleMatch& x : FindReflectionPairsByAngle(*o->crystal, *o->specimen, s)) {
        EXPECT_FALSE(forbidden(x.r1)) << x.r1[0] << x.r1[1] << x.r1[2];
        EXPECT_FALSE(forbidden(x.r2));
    }
    s.excludeForbidden = false;
    bool anyForbidden = false;
    for (const TAngleMatch& x : FindReflectionPairsByAngle(*o->crystal, *o->specimen, s))
        anyForbidden = anyForbidden || forbidden(x.r1) || forbidden(x.r2);
    EXPECT_TRUE(anyForbidden) << "(1 0 0) and the like take part when allowed";
}

} // namespace angle_search_test

namespace angle_search_test {

// The candidates are the shortest reflections whatever their shell order: in a cubic
// cell every triple shorter than the longest one listed is listed too, and equivalent
// reflections stand together (no (0 0 5) without (5 0 0)).
TEST(AngleSearch, CandidatesAreTheShortestReflections)
{
    auto o = Open("SrTiO3.at");
    ASSERT_TRUE(o->doc);
    for (int count : {64, 1000}) {
        const std::vector<TListedReflection> list = ShortestReflections(*o->crystal, count, {});
        ASSERT_EQ(int(list.size()), count);
        auto norm = [](const THkl& v) { return int(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
        const int longest = norm(list.back().hkl);
        int shorter = 0;
        for (int h = -9; h <= 9; ++h)
            for (int k = -9; k <= 9; ++k)
                for (int l = -9; l <= 9; ++l) {
                    const int n = h * h + k * k + l * l;
                    shorter += n > 0 && n < longest;
                }
        int listedShorter = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            listedShorter += norm(list[i].hkl) < longest;
            if (i > 0)
                EXPECT_LE(list[i - 1].g, list[i].g);
        }
        EXPECT_EQ(listedShorter, shorter) << count << " reflections up to h^2 + k^2 + l^2 = " << longest;
    }
}

} // namespace angle_search_test
