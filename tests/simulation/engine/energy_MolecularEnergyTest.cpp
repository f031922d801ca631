// Chemical energies, forces and relaxation, against values computed here from the
// potentials' closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>

#include "image/ParallelBands.h"
#include "simulation/engine/energy/MolecularEnergy.h"
#include "simulation/engine/energy/PotentialTerms.h"
#include "simulation/engine/energy/StructureOptimiser.h"

namespace {

constexpr int kC = 6, kSi = 14;

TMolecularModel Pair(double r, int z1 = kC, int z2 = kC, double radius = 0.77)
{
    TMolecularModel m;
    m.AddAtom(z1, 0, 0, 0, radius);
    m.AddAtom(z2, r, 0, 0, radius);
    return m;
}

// Two bare carbons: repulsion minus attraction, no third atom to weaken the bond.
double TersoffDimer(double r)
{
    using namespace tersoff_carbon;
    return kA * std::exp(-kLambda1 * r) - kB * std::exp(-kLambda2 * r);
}

double LJPair(double r, double optimum)
{
    const double x = std::pow(optimum / std::pow(2.0, 1.0 / 6.0) / r, 6.0);
    return 1.38 * x * (x - 1.0);
}

// A distorted carbon flake: hexagonal rings with every atom moved a little, so that
// bonds, angles and cut-off tails all take part.
TMolecularModel Flake(unsigned seed, int rings = 3)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.12, 0.12);
    TMolecularModel m;
    const double a = 1.42;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < rings; ++j)
            for (int s = 0; s < 2; ++s) {
                const double x = a * std::sqrt(3.0) * (i + 0.5 * j) + jitter(rng);
                const double y = a * 1.5 * j + s * a + jitter(rng);
                m.AddAtom(kC, x, y, jitter(rng), 0.77);
            }
    return m;
}

double TersoffOf(const TMolecularModel& m, std::vector<double>* forces = nullptr)
{
    TNeighbourLists lists;
    BuildNeighbourLists(lists, m.xyz.data(), m.Count(), tersoff_carbon::kCutoff);
    std::vector<double> f(m.xyz.size());
    const double e = TersoffForces(m.xyz.data(), m.Count(), lists, f.data());
    if (forces)
        *forces = f;
    return e;
}

double PairOf(const TMolecularModel& m, std::vector<double>* forces = nullptr)
{
    TNeighbourLists lists;
    BuildNeighbourLists(lists, m.xyz.data(), m.Count(), kLennardJonesListCutoff);
    std::vector<double> f(m.xyz.size());
    const double e = PairPotentialForces(m, m.xyz.data(), lists, f.data());
    if (forces)
        *forces = f;
    return e;
}

} // namespace

TEST(MolecularEnergy, LennardJonesSitsAtTheOptimumDistance)
{
    EXPECT_NEAR(LennardJonesEnergy(Pair(1.54)), -0.345, 1e-9);  // radii 0.77 + 0.77
    EXPECT_GT(LennardJonesEnergy(Pair(1.2)), 0.0);

    TMolecularModel m = Pair(1.42);
    m.SetBondLength("C", "C", 1.42);
    EXPECT_NEAR(LennardJonesEnergy(m), -0.345, 1e-9);
    m.SetBondLength("C", "C", 1.50);  // replaces, does not add
    EXPECT_EQ(m.bondLengths.size(), 1u);

    TMolecularModel mixed = Pair(2.0, kSi, kC);
    mixed.SetBondLength("C", "Si", 2.0);  // given as (C, Si), serves (Si, C)
    EXPECT_NEAR(LennardJonesEnergy(mixed), -0.345, 1e-9);
}

// A chemical table that names the pairs that interact: its epsilon, its
// distance across the beam for an in-plane entry, nothing for other pairs;
// the forces are minus the gradient of that energy (none along the beam).
TEST(MolecularEnergy, PairTermsOfAChemicalTable)
{
    TMolecularModel m;
    m.AddAtom(kC, 0, 0, 0, 0.77);
    m.AddAtom(8, 2.8, 0, 1.0, 0.73);   // oxygen, 1 A deeper
    m.AddAtom(kSi, 0, 2.0, 0, 1.11);   // no entry with either
    m.listedPairsOnly = true;
    TBondLengthEntry entry;
    entry.element1 = "C";
    entry.element2 = "O";
    entry.distance = 3.0;
    entry.epsilon = 0.7;
    entry.inPlane = true;
    m.bondLengths = {entry};
    const double u = std::pow(3.0 / 2.8, 6.0), expected = 0.7 * (u * u - 2.0 * u);
    EXPECT_NEAR(LennardJonesEnergy(m), expected, 1e-12);
    std::vector<double> f;
    EXPECT_NEAR(PairOf(m, &f), expected, 1e-12);
    const double h = 1e-6;
    for (int c = 0; c < 3; ++c) {
        TMolecularModel moved = m;
        moved.xyz[3 + size_t(c)] += h;
        const double minusGradient = -(LennardJonesEnergy(moved) - expected) / h;
        EXPECT_NEAR(f[3 + size_t(c)], minusGradient, 1e-4) << "component " << c;
    }
    EXPECT_EQ(f[5], 0.0);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(f[6 + size_t(c)], 0.0) << "silicon has no pair";
    m.listedPairsOnly = false;  // unnamed pairs then sit at their radii
    EXPECT_LT(LennardJonesEnergy(m), expected);
}

TEST(MolecularEnergy, LennardJonesAroundOneAtomCountsTheRightPairs)
{
    TMolecularModel two = Pair(1.7);
    EXPECT_NEAR(LennardJonesEnergyOfAtom(two, 0), LennardJonesEnergy(two), 1e-12);
    EXPECT_NEAR(LennardJonesEnergyOfAtom(two, 1), LennardJonesEnergy(two), 1e-12);

    // Four atoms 3 A apart: the 8 A lists reach two spacings.
    TMolecularModel line;
    for (int i = 0; i < 4; ++i)
        line.AddAtom(kC, 3.0 * i, 0, 0, 0.77);
    const double p1 = LJPair(3.0, 1.54), p2 = LJPair(6.0, 1.54);
    EXPECT_NEAR(LennardJonesEnergyOfAtom(line, 0), p1 + p2 + p1 + p2 + p1, 1e-12);  // (0,1)(0,2)(1,2)(1,3)(2,3)
    EXPECT_NEAR(LennardJonesEnergyOfAtom(line, 3), p1 + p2 + p1, 1e-12);            // (1,2)(1,3)(2,3)
}

TEST(MolecularEnergy, TersoffDimerAndCutoff)
{
    EXPECT_EQ(TersoffEnergy(Pair(2.2)), 0.0);  // beyond 2.1 A: no neighbours
    EXPECT_NEAR(TersoffEnergy(Pair(1.42)), TersoffDimer(1.42), 1e-9);
    TMolecularModel lone;
    lone.AddAtom(kC, 0, 0, 0, 0.77);
    EXPECT_EQ(TersoffEnergyOfAtom(lone, 0), 0.0);
    // Inside the cut-off's tail the pair is weighted by 1/2 (1 - sin(pi/2 (r - R)/D)).
    EXPECT_NEAR(TersoffEnergy(Pair(1.95)), 0.5 * TersoffDimer(1.95), 1e-9);
}

TEST(NeighbourLists, CellSearchEqualsEveryPairTested)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> pos(0.0, 20.0);
    const int n = 400;
    std::vector<double> xyz(3 * n);
    std::vector<QByteArray> labels(n);
    for (int i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c)
            xyz[3 * i + c] = pos(rng) - (c == 2 ? 10.0 : 0.0);
        labels[i] = QByteArray::number(i % 3);
    }
    xyz[3] = xyz[0] + 2.5;  // atom 1 exactly at the cut-off from atom 0: not listed
    xyz[4] = xyz[1];
    xyz[5] = xyz[2];
    const double cutoff = 2.5;
    TNeighbourTags tags;
    tags.labels = &labels;
    for (bool useTags : {false, true}) {
        TNeighbourLists lists;
        BuildNeighbourLists(lists, xyz.data(), n, cutoff, useTags ? tags : TNeighbourTags{});
        for (int i = 0; i < n; ++i) {
            std::vector<int> expected;
            for (int j = 0; j < n; ++j) {
                const double dx = xyz[3 * j] - xyz[3 * i], dy = xyz[3 * j + 1] - xyz[3 * i + 1],
                             dz = xyz[3 * j + 2] - xyz[3 * i + 2];
                if (j != i && dx * dx + dy * dy + dz * dz < cutoff * cutoff && (!useTags || labels[i] == labels[j]))
                    expected.push_back(j);
            }
            ASSERT_EQ(std::vector<int>(lists.Begin(i), lists.Begin(i) + lists.Count(i)), expected) << "atom " << i;
        }
        // Half lists: each pair of the whole lists once, in one of its atoms' rows.
        TNeighbourLists half;
        BuildHalfNeighbourLists(half, xyz.data(), n, cutoff, useTags ? tags : TNeighbourTags{});
        EXPECT_FALSE(half.symmetric);
        std::vector<std::vector<int>> both(n);
        for (int i = 0; i < n; ++i)
            for (int a = 0; a < half.Count(i); ++a) {
                const int j = half.Begin(i)[a];
                ASSERT_TRUE(j >= 0 && j < n && j != i) << "atom " << i;
                both[size_t(i)].push_back(j);
                both[size_t(j)].push_back(i);
            }
        for (int i = 0; i < n; ++i) {
            std::sort(both[size_t(i)].begin(), both[size_t(i)].end());
            ASSERT_EQ(both[size_t(i)], std::vector<int>(lists.Begin(i), lists.Begin(i) + lists.Count(i))) << "atom " << i;
        }
    }

    // Between blocks: one-sided, only atoms after the end of the own block.
    const std::vector<int> blocks{100, 100, 200};
    TNeighbourLists between;
    BuildNeighbourListsBetweenBlocks(between, xyz.data(), n, 5.0, blocks);
    for (int i = 0; i < n; ++i) {
        const int end = i < 100 ? 100 : (i < 200 ? 200 : n);
        std::vector<int> expected;
        for (int j = end; j < n; ++j) {
            const double dx = xyz[3 * j] - xyz[3 * i], dy = xyz[3 * j + 1] - xyz[3 * i + 1],
                         dz = xyz[3 * j + 2] - xyz[3 * i + 2];
            if (dx * dx + dy * dy + dz * dz < 25.0)
                expected.push_back(j);
        }
        ASSERT_EQ(std::vector<int>(between.Begin(i), between.Begin(i) + between.Count(i)), expected) << "atom " << i;
    }
}

TEST(MolecularEnergy, TagGroupsKeepLabelledAtomsApart)
{
    TMolecularModel m;
    m.AddAtom(kC, 0, 0, 0, 0.77, "1");
    m.AddAtom(kC, 1.4, 0, 0, 0.77, "2");
    m.useTagGroups = true;
    EXPECT_EQ(TersoffEnergy(m), 0.0);
    m.label[1] = "1";
    EXPECT_NEAR(TersoffEnergy(m), TersoffDimer(1.4), 1e-9);
}

// Forces are the exact negative gradient: central differences of the energy, for
// displacements too small to change the lists.
TEST(MolecularEnergy, ForcesAreMinusTheEnergyGradient)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        TMolecularModel m = Flake(seed);
        for (bool tersoff : {true, false}) {
            std::vector<double> f;
            const double e = tersoff ? TersoffOf(m, &f) : PairOf(m, &f);
            if (tersoff)
                EXPECT_NEAR(e, TersoffEnergy(m), 1e-9);
            double sum[3] = {0, 0, 0};
            for (int i = 0; i < m.Count(); ++i)
                for (int c = 0; c < 3; ++c)
                    sum[c] += f[3 * i + c];
            for (double s : sum)
                EXPECT_NEAR(s, 0.0, 1e-9);  // no net force on an isolated structure
            const double h = 1e-6;
            for (int i = 0; i < m.Count(); i += 3)
                for (int c = 0; c < 3; ++c) {
                    TMolecularModel plus = m, minus = m;
                    plus.xyz[3 * i + c] += h;
                    minus.xyz[3 * i + c] -= h;
                    const double grad = tersoff ? (TersoffOf(plus) - TersoffOf(minus)) / (2 * h)
                                                : (PairOf(plus) - PairOf(minus)) / (2 * h);
                    EXPECT_NEAR(-grad, f[3 * i + c], 1e-5 * (1.0 + std::abs(grad)))
                        << (tersoff ? "Tersoff" : "pair") << " seed " << seed << " atom " << i << " axis " << c;
                }
        }
    }
}

// A structure a refinement drives: its chemical bond table gives the pair energy
// (first entry of a pair, elements in either order, distance in space) and no forces;
// pairs the table does not name add nothing.
TEST(MolecularEnergy, ChemicalBondTableGivesEnergyWithoutForces)
{
    TMolecularModel m;
    m.AddAtom(kSi, 0, 0, 0, 1.11);
    m.AddAtom(8, 1.9, 0.3, 0.5, 0.73);  // oxygen, partly along the beam
    m.AddAtom(kC, 0, 3.0, 0, 0.77);     // no entry with silicon or oxygen
    m.SetBondLength("Si", "O", 1.5);    // the plain pairs' table: not read here
    const auto entry = [](const char* a, const char* b, double d, double w, bool inPlane) {
        TBondLengthEntry e;
        e.element1 = a;
        e.element2 = b;
        e.distance = d;
        e.epsilon = w;
        e.inPlane = inPlane;
        return e;
    };
    m.chemicalBonds =
        std::vector<TBondLengthEntry>{entry("O", "Si", 1.62, 0.5, true), entry("Si", "O", 2.5, 9.0, false)};
    const double r = std::sqrt(1.9 * 1.9 + 0.3 * 0.3 + 0.5 * 0.5);
    const double sigma = 1.62 / std::pow(2.0, 1.0 / 6.0), q = std::pow(sigma / r, 6.0);
    const double expected = 4.0 * 0.5 * q * q - 4.0 * 0.5 * q;
    ASSERT_LT(expected, 0.0);

    TNeighbourLists symmetric, half;
    BuildNeighbourLists(symmetric, m.xyz.data(), m.Count(), kLennardJonesListCutoff);
    BuildHalfNeighbourLists(half, m.xyz.data(), m.Count(), kLennardJonesListCutoff);
    for (const TNeighbourLists* lists : {&symmetric, &half}) {
        std::vector<double> f(m.xyz.size(), 7.0);
        EXPECT_NEAR(PairPotentialForces(m, m.xyz.data(), *lists, f.data()), expected, 1e-12);
        for (size_t c = 0; c < f.size(); ++c)
            EXPECT_EQ(f[c], 0.0) << "component " << c;
    }
    // An empty table: no pair interacts.
    m.chemicalBonds = std::vector<TBondLengthEntry>{};
    std::vector<double> f(m.xyz.size(), 7.0);
    EXPECT_EQ(PairPotentialForces(m, m.xyz.data(), symmetric, f.data()), 0.0);
    EXPECT_EQ(*std::max_element(f.begin(), f.end()), 0.0);
}

TEST(MolecularEnergy, PairForceVanishesAtTheOptimumAndRepelsCloser)
{
    std::vector<double> f;
    PairOf(Pair(1.54), &f);
    EXPECT_NEAR(f[0], 0.0, 1e-12);
    PairOf(Pair(1.3), &f);
    EXPECT_LT(f[0], 0.0);  // atom 0 pushed towards -x
    EXPECT_GT(f[3], 0.0);
    EXPECT_NEAR(f[0], -f[3], 1e-12);
}

TEST(MolecularEnergy, RestraintHoldsAtomsAcrossTheBeamOnly)
{
    const double x[3] = {0.1, 0.2, 0.3}, ref[3] = {0, 0, 0};
    double f[3];
    const double e = RestraintForces(x, ref, 1, 10.0, f);
    EXPECT_NEAR(f[0], -1.0, 1e-12);
    EXPECT_NEAR(f[1], -2.0, 1e-12);
    EXPECT_EQ(f[2], 0.0);
    EXPECT_NEAR(e, 0.5 * 10.0 * (0.01 + 0.04), 1e-12);
}

TEST(StructureOptimiser, CarbonDimerRelaxesToTheTersoffMinimum)
{
    using namespace tersoff_carbon;
    // dE/dr = 0: A l1 exp(-l1 r) = B l2 exp(-l2 r).
    const double rMin = std::log(kA * kLambda1 / (kB * kLambda2)) / (kLambda1 - kLambda2);
    EXPECT_NEAR(rMin, 1.447, 5e-4);
    EXPECT_NEAR(TersoffDimer(rMin), -5.1645, 1e-4);

    TMolecularModel m = Pair(1.3);
    std::vector<double> logged;
    const TOptimiserResult r = OptimizeStructure(m, TOptimiserKind::Tersoff, 0.0, [&](const QString& line) {
        logged.push_back(line.mid(5).trimmed().toDouble());
        EXPECT_EQ(line.size(), 21);  // "%5d%15.5f\n"
    });
    const double d = std::hypot(m.xyz[3] - m.xyz[0], m.xyz[4] - m.xyz[1], m.xyz[5] - m.xyz[2]);
    EXPECT_NEAR(d, rMin, 2e-3);
    EXPECT_NEAR(r.energy, TersoffDimer(rMin), 1e-4);
    EXPECT_NEAR(m.xyz[1], 0.0, 1e-12);  // stays on its axis
    for (size_t i = 1; i < logged.size(); ++i)
        EXPECT_LE(logged[i], logged[i - 1] + 1e-5);  // printed to 5 decimals
}

TEST(StructureOptimiser, StopsAtOnceWhenNothingPulls)
{
    TMolecularModel apart = Pair(5.0);  // no Tersoff neighbours: zero forces
    QStringList lines;
    const TOptimiserResult r =
        OptimizeStructure(apart, TOptimiserKind::Tersoff, 10.0, [&](const QString& l) { lines << l; });
    EXPECT_EQ(lines, QStringList({QString::asprintf("%5d%15.5f\n", 0, 0.0), QString::asprintf("%5d%15.5f\n", 1, 0.0)}));
    EXPECT_EQ(r.iterations, 1);
    EXPECT_EQ(apart.xyz[3], 5.0);
}

// With a chemical bond table nothing pulls: the pair relaxation prints its energy twice
// and leaves the atoms; the same pair without the table moves.
TEST(StructureOptimiser, ChemicalBondTableStopsThePairRunAtOnce)
{
    TBondLengthEntry cc;
    cc.element1 = "C";
    cc.element2 = "C";
    cc.distance = 1.42;
    cc.epsilon = 0.2;
    TMolecularModel m = Pair(1.3);
    m.chemicalBonds = std::vector<TBondLengthEntry>{cc};
    const double q = std::pow(1.42 / std::pow(2.0, 1.0 / 6.0) / 1.3, 6.0), e = 0.8 * (q * q - q);
    QStringList lines;
    const TOptimiserResult r =
        OptimizeStructure(m, TOptimiserKind::LennardJones, 0.0, [&](const QString& l) { lines << l; });
    EXPECT_EQ(lines, QStringList({QString::asprintf("%5d%15.5f\n", 0, e), QString::asprintf("%5d%15.5f\n", 1, e)}));
    EXPECT_NEAR(r.energy, e, 1e-12);
    EXPECT_EQ(m.xyz, Pair(1.3).xyz);

    TMolecularModel plain = Pair(1.3);
    OptimizeStructure(plain, TOptimiserKind::LennardJones, 0.0);
    EXPECT_GT(plain.xyz[3] - plain.xyz[0], 1.4);
}

// A restrained flake ends lower than it began in the energy printed, keeps its atoms
// near their projected positions, and the block optimiser runs on a structure that is
// not the one size it was made for.
TEST(StructureOptimiser, RestrainedAndBlockRunsDescend)
{
    for (TOptimiserKind kind : {TOptimiserKind::Tersoff, TOptimiserKind::TersoffInBlocks, TOptimiserKind::LennardJones}) {
        TMolecularModel m = Flake(11, 4);
        const std::vector<double> start = m.xyz;
        std::vector<double> logged;
        const TOptimiserResult r = OptimizeStructure(m, kind, 10.0, [&](const QString& l) {
            logged.push_back(l.mid(5).trimmed().toDouble());
        });
        ASSERT_GE(logged.size(), 2u);
        EXPECT_LT(r.energy, logged.front());
        for (size_t i = 1; i < logged.size(); ++i)
            EXPECT_LE(logged[i], logged[i - 1] + 1e-5);
        EXPECT_LE(r.iterations, 101);
        if (kind == TOptimiserKind::Tersoff)
            for (int i = 0; i < m.Count(); ++i)
                EXPECT_LT(std::hypot(m.xyz[3 * i] - start[3 * i], m.xyz[3 * i + 1] - start[3 * i + 1]), 0.3);
    }
    EXPECT_EQ(TersoffBlockSizes(988), (std::vector<int>{748, 60, 60, 60, 60}));
    EXPECT_EQ(TersoffBlockSizes(32), (std::vector<int>{32}));
}

// The restraint pulls the atoms back but is not part of the energy printed and
// returned: that is the bare Tersoff energy at the relaxed positions.
TEST(StructureOptimiser, RestraintStaysOutOfThePrintedEnergy)
{
    TMolecularModel m = Flake(5, 3);
    const std::vector<double> start = m.xyz;
    QStringList lines;
    const TOptimiserResult r =
        OptimizeStructure(m, TOptimiserKind::Tersoff, 10.0, [&](const QString& l) { lines << l; });
    double spring = 0.0;
    for (int i = 0; i < m.Count(); ++i)
        spring += 5.0 * (std::pow(m.xyz[3 * i] - start[3 * i], 2) + std::pow(m.xyz[3 * i + 1] - start[3 * i + 1], 2));
    ASSERT_GT(spring, 1e-4);  // the atoms did move across the beam
    const double bare = TersoffOf(m);
    EXPECT_NEAR(r.energy, bare, 1e-9);
    EXPECT_EQ(lines.last(), QString::asprintf("%5d%15.5f\n", r.iterations, bare));
}

namespace {

// n x n x n cubic cells of edge a holding the basis, every atom moved a little.
TMolecularModel JitteredCrystal(int z, double radius, double a, int n, const std::vector<std::array<double, 3>>& basis,
                                unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.1, 0.1);
    TMolecularModel m;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k)
                for (const auto& b : basis)
                    m.AddAtom(z, a * (i + b[0]) + jitter(rng), a * (j + b[1]) + jitter(rng),
                              a * (k + b[2]) + jitter(rng), radius);
    return m;
}

double Separation(const TMolecularModel& m, int i, int j, double d[3])
{
    for (int c = 0; c < 3; ++c)
        d[c] = m.xyz[3 * size_t(j) + size_t(c)] - m.xyz[3 * size_t(i) + size_t(c)];
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// Every pair closer than the cut-off (pairs(i, j) says which count), with 4 eps
// ((s/r)^12 - (s/r)^6) and its forces written out here.
double PairsByEveryPair(const TMolecularModel& m, double cutoff, const std::function<bool(int, int)>& pairs,
                        std::vector<double>& f)
{
    f.assign(m.xyz.size(), 0.0);
    double e = 0.0;
    for (int i = 0; i < m.Count(); ++i)
        for (int j = i + 1; j < m.Count(); ++j) {
            double d[3];
            const double r = Separation(m, i, j, d);
            if (r >= cutoff || !pairs(i, j))
                continue;
            const double s = m.OptimumBondLength(i, j) / std::pow(2.0, 1.0 / 6.0);
            const double s6 = std::pow(s / r, 6.0);
            e += 1.38 * (s6 * s6 - s6);
            const double dEdr = 1.38 * (-12.0 * s6 * s6 + 6.0 * s6) / r;
            for (int c = 0; c < 3; ++c) {
                f[3 * size_t(i) + size_t(c)] += dEdr * d[c] / r;
                f[3 * size_t(j) + size_t(c)] -= dEdr * d[c] / r;
            }
        }
    return e;
}

// The carbon bond-order energy from its closed form over every atom pair: repulsion
// and attraction cut off smoothly between 1.8 and 2.1 A, the attraction weakened by
// the other neighbours of the bond's first atom and the angles they make.
double TersoffByEveryPair(const TMolecularModel& m)
{
    using namespace tersoff_carbon;
    const auto fc = [](double r) {
        return r < kR - kHalfWidth ? 1.0 : r > kR + kHalfWidth ? 0.0 : 0.5 * (1.0 - std::sin(M_PI / 2 * (r - kR) / kHalfWidth));
    };
    const int n = m.Count();
    std::vector<std::vector<int>> near(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double d[3];
            if (j != i && Separation(m, i, j, d) < kCutoff)
                near[size_t(i)].push_back(j);
        }
    double e = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j : near[size_t(i)]) {
            double dij[3];
            const double r = Separation(m, i, j, dij);
            double zeta = 0.0;
            for (int k : near[size_t(i)]) {
                if (k == j)
                    continue;
                double dik[3];
                const double rk = Separation(m, i, k, dik);
                const double cosT = (dij[0] * dik[0] + dij[1] * dik[1] + dij[2] * dik[2]) / (r * rk);
                const double t = cosT - kH;
                const double c2 = tersoff_carbon::kC * tersoff_carbon::kC;  // (kC of this file is carbon's Z)
                zeta += fc(rk) * (1.0 + c2 / (kD * kD) - c2 / (kD * kD + t * t));
            }
            const double b = std::pow(1.0 + std::pow(kBeta * zeta, kN), -0.5 / kN);
            e += 0.5 * fc(r) * (kA * std::exp(-kLambda1 * r) - b * kB * std::exp(-kLambda2 * r));
        }
    return e;
}

// Copper-like close packing of n^3 cells with every third atom nickel and one
// bond-length entry for the mixed pairs.
TMolecularModel CopperNickelCrystal(int n, unsigned seed)
{
    TMolecularModel m = JitteredCrystal(29, 1.32, 3.615, n, {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5}}, seed);
    for (int i = 0; i < m.Count(); i += 3) {
        m.atomicNumber[size_t(i)] = 28;
        m.radius[size_t(i)] = 1.24;
    }
    m.SetBondLength("Cu", "Ni", 2.5);
    return m;
}

} // namespace

// Crystals big enough to run in several bands of atoms over the cores: energies and
// forces equal the sums over every pair written out here, and the Tersoff forces are
// minus the gradient of that sum.
TEST(MolecularEnergy, BandedEnergiesEqualSumsOverEveryPair)
{
    const TMolecularModel fcc = CopperNickelCrystal(7, 5);
    ASSERT_GT(fcc.Count(), 1024);
    std::vector<double> f, expected;
    const double e = PairOf(fcc, &f);
    const double truth = PairsByEveryPair(fcc, kLennardJonesListCutoff, [](int, int) { return true; }, expected);
    EXPECT_NEAR(e, truth, 1e-9 * std::abs(truth));
    for (size_t c = 0; c < f.size(); ++c)
        ASSERT_NEAR(f[c], expected[c], 1e-9 * (1.0 + std::abs(expected[c]))) << "component " << c;
    EXPECT_NEAR(e, LennardJonesEnergy(fcc), 1e-9 * std::abs(truth));

    // One-sided lists between blocks: only pairs across a block boundary count.
    const std::vector<int> blocks{500, 400, fcc.Count() - 900};
    TNeighbourLists between;
    BuildNeighbourListsBetweenBlocks(between, fcc.xyz.data(), fcc.Count(), 5.0, blocks);
    const auto block = [](int i) { return i < 500 ? 0 : i < 900 ? 1 : 2; };
    const double across = PairsByEveryPair(fcc, 5.0, [&](int i, int j) { return block(i) != block(j); }, expected);
    f.assign(fcc.xyz.size(), 0.0);
    EXPECT_NEAR(PairPotentialForces(fcc, fcc.xyz.data(), between, f.data()), across, 1e-9 * std::abs(across));
    for (size_t c = 0; c < f.size(); ++c)
        ASSERT_NEAR(f[c], expected[c], 1e-9 * (1.0 + std::abs(expected[c]))) << "component " << c;

    // Diamond.
    TMolecularModel diamond = JitteredCrystal(6, 0.77, 3.567, 6,
                                              {{0, 0, 0}, {0.5, 0.5, 0}, {0.5, 0, 0.5}, {0, 0.5, 0.5},
                                               {0.25, 0.25, 0.25}, {0.75, 0.75, 0.25}, {0.75, 0.25, 0.75},
                                               {0.25, 0.75, 0.75}},
                                              9);
    ASSERT_GT(diamond.Count(), 1024);
    const double te = TersoffOf(diamond, &f);
    const double tTruth = TersoffByEveryPair(diamond);
    // Bulk diamond holds -7.37 eV an atom; surfaces and the jitter raise it.
    EXPECT_GT(tTruth, -7.37 * diamond.Count());
    EXPECT_LT(tTruth, -6.0 * diamond.Count());
    EXPECT_NEAR(te, tTruth, 1e-9 * std::abs(tTruth));
    EXPECT_NEAR(TersoffEnergy(diamond), tTruth, 1e-9 * std::abs(tTruth));
    const double h = 1e-5;
    for (int i : {0, 7, 500, diamond.Count() - 1})
        for (int c = 0; c < 3; ++c) {
            TMolecularModel plus = diamond, minus = diamond;
            plus.xyz[3 * size_t(i) + size_t(c)] += h;
            minus.xyz[3 * size_t(i) + size_t(c)] -= h;
            const double grad = (TersoffByEveryPair(plus) - TersoffByEveryPair(minus)) / (2 * h);
            EXPECT_NEAR(f[3 * size_t(i) + size_t(c)], -grad, 1e-5 * (1.0 + std::abs(grad))) << "atom " << i << " axis " << c;
        }
}

// Half lists (each pair once) over a crystal several boxes of the force loop wide:
// energy and forces equal the sums over every pair written out here, and the same
// call run on one thread (from inside a band) gives the same bits.
TEST(MolecularEnergy, HalfListPairsEqualEveryPairOnAnyThreadCount)
{
    const TMolecularModel m = CopperNickelCrystal(9, 11);
    const double cutoff = 4.0;  // 32 A across: four boxes of 8 A along each axis
    std::vector<double> expected;
    const double truth = PairsByEveryPair(m, cutoff, [](int, int) { return true; }, expected);
    TNeighbourLists half;
    BuildHalfNeighbourLists(half, m.xyz.data(), m.Count(), cutoff);
    ASSERT_FALSE(half.symmetric);
    std::vector<double> f(m.xyz.size(), 7.0), one(m.xyz.size(), 7.0);
    const double e = PairPotentialForces(m, m.xyz.data(), half, f.data());
    EXPECT_NEAR(e, truth, 1e-9 * std::abs(truth));
    for (size_t c = 0; c < f.size(); ++c)
        ASSERT_NEAR(f[c], expected[c], 1e-9 * (1.0 + std::abs(expected[c]))) << "component " << c;

    double eOne = 0.0;
    RunInBands(2, 2, [&](int band, int, int) {
        if (band == 0)
            eOne = PairPotentialForces(m, m.xyz.data(), half, one.data());
    });
    EXPECT_EQ(eOne, e);
    for (size_t c = 0; c < f.size(); ++c)
        ASSERT_EQ(one[c], f[c]) << "component " << c;

    // Lists of no known cut-off run as one box: the same pairs.
    half.cutoff = 0.0;
    EXPECT_NEAR(PairPotentialForces(m, m.xyz.data(), half, one.data()), truth, 1e-9 * std::abs(truth));
    for (size_t c = 0; c < f.size(); ++c)
        ASSERT_NEAR(one[c], expected[c], 1e-9 * (1.0 + std::abs(expected[c]))) << "component " << c;
}
