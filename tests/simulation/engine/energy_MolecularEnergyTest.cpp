// Chemical energies, forces and relaxation, against values computed here from the
// potentials' closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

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

// The restraint is part of the energy: a restrained flake ends lower than it began in
// the energy printed, keeps its atoms near their projected positions, and the block
// optimiser runs on a structure that is not the one size it was made for.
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
