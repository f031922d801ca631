// Random snapshots of the specimen: one atom per site drawn by occupancy, the in-plane
// thermal shift, the uniform random shift of every atom, and putting the replaced atoms
// and site groups back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

#include "crystal/model/TCrystal.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "simulation/engine/variants/SiteConfiguration.h"
#include "SpecimenFixtures.h"

namespace site_configuration_test {

using specimen_fixtures::LoadCrystal;

// An orthogonal cell with one mixed site (Au 0.3 + Ag 0.5, sums to 0.8) and two full sites,
// one of them with B = 0.
QByteArray MixedSiteText()
{
    return QByteArray("Test cell\n1\n5.000000 6.000000 7.000000 90.000000 90.000000 90.000000\n2.0 0\n0 0 1\n"
                      "1 1 0 0 0\n4 4\n"
                      "1 Au 0.25 0.25 0.5 0.4 0.3\n"
                      "2 Ag 0.25 0.25 0.5 0.6 0.5\n"
                      "3 Cu 0.75 0.75 0.0 0.0 1.0\n"
                      "4 Ni 0.0 0.5 0.25 1.0 1.0\n"
                      "CM300 0.6 20 0.2\n300\n0 0\n100\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n");
}

struct TFixture {
    specimen_fixtures::TLoadedCrystal source;
    std::unique_ptr<TSpecimen> specimen;
};

std::unique_ptr<TFixture> Load(const QByteArray& text)
{
    auto f = std::make_unique<TFixture>();
    f->source = LoadCrystal(text);
    if (!f->source.crystal)
        return f;
    f->source.record->zoneAxis[0] = 0;
    f->source.record->zoneAxis[1] = 0;
    f->source.record->zoneAxis[2] = 1;
    f->specimen = std::make_unique<TSpecimen>(f->source.crystal.get(), *f->source.record);
    return f;
}

const TAtom* FindElement(const TSpecimen& s, int Z)
{
    for (int i = 0; i < s.atomCount; ++i)
        if (s.atoms[i].atomicNumber == Z)
            return &s.atoms[i];
    return nullptr;
}

// Fractional difference taken to the nearest image.
double Wrapped(double d) { return d - std::round(d); }

void ExpectSameAtom(const TAtom& p, const TAtom& q, const char* what)
{
    EXPECT_EQ(p.atomicNumber, q.atomicNumber) << what;
    EXPECT_EQ(p.x, q.x) << what;
    EXPECT_EQ(p.y, q.y) << what;
    EXPECT_EQ(p.z, q.z) << what;
    EXPECT_EQ(p.b, q.b) << what;
    EXPECT_EQ(p.occupancy, q.occupancy) << what;
    EXPECT_EQ(p.type, q.type) << what;
}

struct TSnapshot {
    std::vector<TAtom> atoms;
    std::vector<TSpecimenSiteGroup> groups;
    int unitCellAtomCount = 0;
    explicit TSnapshot(const TSpecimen& s)
        : atoms(s.atoms, s.atoms + s.atomCount), groups(s.siteGroups.begin(), s.siteGroups.end()),
          unitCellAtomCount(s.unitCellAtomCount)
    {
    }
    void ExpectEqual(const TSpecimen& s, const char* what) const
    {
        ASSERT_EQ(s.atomCount, int(atoms.size())) << what;
        EXPECT_EQ(s.unitCellAtomCount, unitCellAtomCount) << what;
        for (size_t i = 0; i < atoms.size(); ++i)
            ExpectSameAtom(s.atoms[i], atoms[i], what);
        ASSERT_EQ(s.siteGroups.size(), groups.size()) << what;
        EXPECT_EQ(s.numSiteGroups, int(groups.size())) << what;
        for (size_t g = 0; g < groups.size(); ++g) {
            EXPECT_EQ(s.siteGroups[g].x, groups[g].x) << what;
            EXPECT_EQ(s.siteGroups[g].y, groups[g].y) << what;
            EXPECT_EQ(s.siteGroups[g].z, groups[g].z) << what;
            ASSERT_EQ(s.siteGroups[g].atoms.size(), groups[g].atoms.size()) << what;
            for (size_t i = 0; i < groups[g].atoms.size(); ++i)
                ExpectSameAtom(s.siteGroups[g].atoms[i], groups[g].atoms[i], what);
        }
    }
};

} // namespace site_configuration_test

using namespace site_configuration_test;

TEST(SiteConfiguration, FixtureHasOneMixedSite)
{
    auto f = Load(MixedSiteText());
    ASSERT_TRUE(f->specimen);
    const TSpecimen& s = *f->specimen;
    ASSERT_EQ(s.atomCount, 4);
    ASSERT_EQ(s.numSiteGroups, 3);  // Au and Ag share a site
}

TEST(SiteConfiguration, PickSiteAtomByIndexAndEdgeGroups)
{
    std::mt19937_64 rng(3);
    TSpecimenSiteGroup empty;
    EXPECT_EQ(PickSiteAtom(empty, -1, rng), nullptr);
    EXPECT_EQ(PickSiteAtom(empty, 0, rng), nullptr);

    TSpecimenSiteGroup group;
    group.atoms.resize(2);
    group.atoms[0].occupancy = 0.3;
    group.atoms[1].occupancy = 0.5;
    EXPECT_EQ(PickSiteAtom(group, 0, rng), &group.atoms[0]);
    EXPECT_EQ(PickSiteAtom(group, 1, rng), &group.atoms[1]);
    EXPECT_EQ(PickSiteAtom(group, 2, rng), nullptr);  // past the end: none, not a stray read

    // A single atom is always there, whatever its occupancy.
    TSpecimenSiteGroup single;
    single.atoms.resize(1);
    single.atoms[0].occupancy = 0.1;
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(PickSiteAtom(single, -1, rng), &single.atoms[0]);
}

// Occupancies 0.3 and 0.5: first atom 0.3, second 0.5, vacancy 0.2. With N draws each
// frequency has a standard error sqrt(p (1 - p) / N) <= 0.0012 at N = 200000; 5 of them allowed.
TEST(SiteConfiguration, PickSiteAtomDrawsByOccupancy)
{
    TSpecimenSiteGroup group;
    group.atoms.resize(2);
    group.atoms[0].occupancy = 0.3;
    group.atoms[1].occupancy = 0.5;
    std::mt19937_64 rng(11);
    const int n = 200000;
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const TAtom* atom = PickSiteAtom(group, -1, rng);
        ++counts[atom == &group.atoms[0] ? 0 : atom == &group.atoms[1] ? 1 : 2];
    }
    const double expected[3] = {0.3, 0.5, 0.2};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(counts[k] / double(n), expected[k], 5 * std::sqrt(expected[k] * (1 - expected[k]) / n)) << k;
}

// Through the specimen: each configuration holds Au, Ag or neither on the mixed site,
// always both full sites, every atom with occupancy 1; restoring gives the structure back.
TEST(SiteConfiguration, OnePerSiteDrawsTheMixedSiteByOccupancy)
{
    auto f = Load(MixedSiteText());
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    const TSnapshot before(s);
    std::mt19937_64 rng(5);
    const int n = 20000;  // standard error <= 0.0036, 5 of them allowed
    int au = 0, ag = 0, none = 0;
    for (int i = 0; i < n; ++i) {
        s.MakeSiteConfiguration(false, true, &rng);
        ASSERT_TRUE(s.HasSavedAtoms());
        const bool hasAu = FindElement(s, 79), hasAg = FindElement(s, 47);
        ASSERT_FALSE(hasAu && hasAg);
        ASSERT_TRUE(FindElement(s, 29) && FindElement(s, 28));
        ASSERT_EQ(s.atomCount, 2 + (hasAu || hasAg ? 1 : 0));
        ASSERT_EQ(s.unitCellAtomCount, s.atomCount);
        for (int k = 0; k < s.atomCount; ++k)
            ASSERT_EQ(s.atoms[k].occupancy, 1.0);
        au += hasAu;
        ag += hasAg;
        none += !hasAu && !hasAg;
        ASSERT_TRUE(s.RestoreSavedAtoms());
    }
    const double p[3] = {0.3, 0.5, 0.2}, got[3] = {au / double(n), ag / double(n), none / double(n)};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], p[k], 5 * std::sqrt(p[k] * (1 - p[k]) / n)) << k;
    before.ExpectEqual(s, "after the last restore");
}

TEST(SiteConfiguration, OnePerSiteWithFullOccupanciesKeepsEveryAtom)
{
    auto f = Load(specimen_fixtures::ReadEngineFixture("SrTiO3.at"));
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    ASSERT_GT(s.atomCount, 1);
    for (int i = 0; i < s.atomCount; ++i)
        ASSERT_EQ(s.atoms[i].occupancy, 1.0);
    ASSERT_EQ(s.numSiteGroups, s.atomCount);
    const TSnapshot before(s);
    std::mt19937_64 rng(1);
    s.MakeSiteConfiguration(false, true, &rng);
    ASSERT_EQ(s.atomCount, int(before.atoms.size()));
    // Groups list their newest atom first, so compare as sets of (Z, position).
    for (const TAtom& atom : before.atoms) {
        bool found = false;
        for (int i = 0; i < s.atomCount && !found; ++i)
            found = s.atoms[i].atomicNumber == atom.atomicNumber && s.atoms[i].x == atom.x &&
                    s.atoms[i].y == atom.y && s.atoms[i].z == atom.z;
        EXPECT_TRUE(found) << atom.atomicNumber << " at " << atom.x << " " << atom.y << " " << atom.z;
    }
    ASSERT_TRUE(s.RestoreSavedAtoms());
    before.ExpectEqual(s, "restored");
}

// The in-plane shift: x and y each Gaussian with <u^2> = (2/3) B / (8 pi^2) (B = 0 as 0.5:
// 0.0650 A), so the mean of cos(2 pi g u) over the shifts is exp(-(2/3) B g^2 / 4) with
// g = 2 s, the temperature factor of the static scattering factors. With N shifts the r.m.s. has a relative standard
// error of sqrt(1 / (2 N)) (0.5 % at N = 20000); 3 % allowed. z never moves.
TEST(SiteConfiguration, DisplacementFollowsTheThermalWidth)
{
    const double pi2 = std::numbers::pi * std::numbers::pi;
    auto f = Load(MixedSiteText());
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    const TSnapshot before(s);
    std::mt19937_64 rng(17);
    const int n = 20000;
    std::vector<double> sx(before.atoms.size()), sy(before.atoms.size());
    for (int i = 0; i < n; ++i) {
        s.MakeSiteConfiguration(true, false, &rng);
        ASSERT_EQ(s.atomCount, int(before.atoms.size()));
        for (size_t k = 0; k < before.atoms.size(); ++k) {
            const TAtom& p = s.atoms[k];
            const TAtom& q = before.atoms[k];
            ASSERT_EQ(p.z, q.z);
            ASSERT_EQ(p.occupancy, q.occupancy);  // without onePerSite occupancies stay
            ASSERT_TRUE(p.x >= 0 && p.x < 1 && p.y >= 0 && p.y < 1);
            const double dx = Wrapped(p.x - q.x) * s.a, dy = Wrapped(p.y - q.y) * s.b;
            sx[k] += dx * dx;
            sy[k] += dy * dy;
        }
    }
    for (size_t k = 0; k < before.atoms.size(); ++k) {
        const double B = before.atoms[k].b > 0 ? before.atoms[k].b : 0.5;
        const double perAxis = std::sqrt((2.0 / 3.0) * B / (8 * pi2));
        EXPECT_NEAR(std::sqrt(sx[k] / n), perAxis, 0.03 * perAxis) << "atom " << k << " x";
        EXPECT_NEAR(std::sqrt(sy[k] / n), perAxis, 0.03 * perAxis) << "atom " << k << " y";
    }
    // The B = 0 copper atom moves with the width of B = 0.5.
    const size_t cu = size_t(FindElement(s, 29) - s.atoms);
    ASSERT_EQ(before.atoms[cu].b, 0.0);
    EXPECT_NEAR(std::sqrt(sx[cu] / n), 0.0650, 0.03 * 0.0650);
    // A NaN or negative B moves with the same width, never by NaN.
    std::mt19937_64 g(3);
    double dx = 0, dy = 0;
    SiteThermalShift(std::numeric_limits<double>::quiet_NaN(), g, dx, dy);
    EXPECT_TRUE(std::isfinite(dx) && std::isfinite(dy));
    SiteThermalShift(-1.0, g, dx, dy);
    EXPECT_TRUE(std::isfinite(dx) && std::isfinite(dy));
}

TEST(SiteConfiguration, RestorePutsBackTheExactAtomsAndGroups)
{
    auto f = Load(MixedSiteText());
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    const TSnapshot before(s);

    // Nothing kept: false, nothing changed.
    EXPECT_FALSE(s.RestoreSavedAtoms());
    before.ExpectEqual(s, "no configuration");

    // Two configurations in a row: the second is drawn from the structure, not from the
    // first, and one restore gives the structure back.
    std::mt19937_64 rng(23);
    s.MakeSiteConfiguration(true, true, &rng);
    s.MakeSiteConfiguration(true, true, &rng);
    for (int i = 0; i < s.atomCount; ++i)
        EXPECT_EQ(s.atoms[i].occupancy, 1.0);
    EXPECT_TRUE(s.RestoreSavedAtoms());
    before.ExpectEqual(s, "after two configurations");
    EXPECT_FALSE(s.HasSavedAtoms());
    EXPECT_FALSE(s.RestoreSavedAtoms());
    before.ExpectEqual(s, "second restore");
}

TEST(SiteConfiguration, KeptAtomsBelongToTheirSpecimen)
{
    auto f = Load(MixedSiteText());
    auto g = Load(specimen_fixtures::ReadEngineFixture("SrTiO3.at"));
    ASSERT_TRUE(f->specimen && g->specimen);
    TSpecimen& s = *f->specimen;
    TSpecimen& t = *g->specimen;
    const TSnapshot beforeS(s), beforeT(t);
    std::mt19937_64 rng(29);
    s.MakeSiteConfiguration(true, true, &rng);
    t.MakeSiteConfiguration(true, true, &rng);

    // A copy made mid-configuration has nothing to restore.
    TSpecimen copy(s);
    EXPECT_FALSE(copy.HasSavedAtoms());
    EXPECT_FALSE(copy.RestoreSavedAtoms());

    // Restored in either order, each gets its own atoms back.
    EXPECT_TRUE(s.RestoreSavedAtoms());
    EXPECT_TRUE(t.RestoreSavedAtoms());
    beforeS.ExpectEqual(s, "first specimen");
    beforeT.ExpectEqual(t, "second specimen");
}

// Configurations are never repeated by reseeding: two in a row differ even within one
// second; the same seed repeats one, another seed does not.
TEST(SiteConfiguration, SeededOncePerRunAndRepeatableWithASeed)
{
    auto f = Load(MixedSiteText());
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    auto positions = [&s] {
        std::vector<double> v;
        for (int i = 0; i < s.atomCount; ++i) {
            v.push_back(s.atoms[i].atomicNumber);
            v.push_back(s.atoms[i].x);
            v.push_back(s.atoms[i].y);
        }
        return v;
    };
    s.MakeSiteConfiguration(true, true);
    const auto first = positions();
    s.MakeSiteConfiguration(true, true);
    const auto second = positions();
    EXPECT_NE(first, second);
    ASSERT_TRUE(s.RestoreSavedAtoms());

    std::mt19937_64 a(99), b(99), c(100);
    s.MakeSiteConfiguration(true, true, &a);
    const auto fromA = positions();
    s.MakeSiteConfiguration(true, true, &b);
    EXPECT_EQ(positions(), fromA);
    s.MakeSiteConfiguration(true, true, &c);
    EXPECT_NE(positions(), fromA);
    ASSERT_TRUE(s.RestoreSavedAtoms());
}

// Uniform random shift in a hexagonal cell: each atom moves by less than the range (in A,
// through the cell's own edge vectors), the longest moves come close to it, and every
// coordinate is wrapped into [0, 1) (Ga sits at z = 0, so half its moves wrap).
TEST(SiteConfiguration, RandomizeMovesWithinTheRangeAndWraps)
{
    auto f = Load(specimen_fixtures::ReadEngineFixture("GaN.at"));
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    ASSERT_NEAR(s.gamma, 2 * std::numbers::pi / 3, 1e-6);
    double rows[3][3];
    CrystalLatticeRows(s, rows);
    const TSnapshot before(s);
    const float range = 0.3f;
    std::mt19937_64 rng(31);
    double longest = 0.0;
    bool wrapped = false;
    QString error;
    for (int rep = 0; rep < 2000; ++rep) {
        for (int i = 0; i < s.atomCount; ++i)
            s.atoms[i] = before.atoms[size_t(i)];
        ASSERT_TRUE(s.RandomizeAtomPositions(range, error, &rng)) << error.toStdString();
        for (int i = 0; i < s.atomCount; ++i) {
            const TAtom& p = s.atoms[i];
            const TAtom& q = before.atoms[size_t(i)];
            const double d[3] = {Wrapped(p.x - q.x), Wrapped(p.y - q.y), Wrapped(p.z - q.z)};
            double r[3] = {0, 0, 0};
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    r[k] += d[j] * rows[j][k];
            const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            ASSERT_LE(length, range * (1 + 1e-5));
            longest = std::max(longest, length);
            for (double v : {p.x, p.y, p.z})
                ASSERT_TRUE(v >= 0 && v < 1) << v;
            wrapped = wrapped || (q.z == 0.0 && p.z > 0.5);
        }
    }
    EXPECT_GT(longest, 0.95 * range);
    EXPECT_TRUE(wrapped);
}

TEST(SiteConfiguration, RandomizeRejectsABadRange)
{
    auto f = Load(MixedSiteText());
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    const TSnapshot before(s);
    for (float bad : {-0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        QString error;
        EXPECT_FALSE(s.RandomizeAtomPositions(bad, error)) << bad;
        EXPECT_TRUE(error.contains(QStringLiteral("range"))) << error.toStdString();
        before.ExpectEqual(s, "bad range");
    }
    QString error;
    EXPECT_TRUE(s.RandomizeAtomPositions(0.0f, error));  // no range: nobody moves
    before.ExpectEqual(s, "range 0");
}
