// Bond-valence sums of a small oxide against sums computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "simulation/engine/refinement/BondValence.h"

namespace {

// SrTiO3, cubic a = 3.905 A: Sr at the corner, Ti at the centre, O at the
// face centres. Each Ti has six O at a/2.
TMolecularModel StrontiumTitanate(double a)
{
    TMolecularModel m;
    m.AddAtom(38, 0, 0, 0, 1.95);
    m.AddAtom(22, a / 2, a / 2, a / 2, 1.60);
    m.AddAtom(8, a / 2, a / 2, 0, 0.66);
    m.AddAtom(8, a / 2, 0, a / 2, 0.66);
    m.AddAtom(8, 0, a / 2, a / 2, 0.66);
    return m;
}

TBondCell Cubic(double a)
{
    TBondCell c;
    c.periodic = true;
    for (int k = 0; k < 3; ++k)
        c.edges[k][k] = a;
    return c;
}

TBondValenceEntry TitaniumEntry(float tolerance)
{
    TBondValenceEntry e;
    e.firstAtomNdx = 22;
    e.valenceSum = 4.0f;
    e.valenceTolerance = tolerance;
    e.weight = 2.0f;
    return e;  // R0 1.815, b 0.37
}

TEST(BondValence, TitaniumInStrontiumTitanate)
{
    const double a = 3.905;
    const TMolecularModel atoms = StrontiumTitanate(a);
    TBondValenceModel model;
    model.atoms = &atoms;
    model.cell = Cubic(a);
    // Ti-O at 1.9525 A is the shortest bond; Sr-O is a/sqrt(2) = 2.76 A.
    model.partners = FindBondPartners(atoms, model.cell, 2.2);
    int titaniumPartners = 0;
    for (int p : model.partners[1])
        titaniumPartners += p >= 0;
    // Three O sites, each met twice through the cell faces by minimum image:
    // each site is listed once, so the Ti sees three partners in a one-cell model.
    EXPECT_EQ(titaniumPartners, 3);

    model.table = {TitaniumEntry(0.1f)};
    const double bond = std::exp((1.815 - a / 2) / 0.37);
    EXPECT_NEAR(BondValenceSum(model, 1, 0), 3 * bond, 1e-5);

    // A 2 x 2 x 2 supercell holds all six O around a Ti as distinct atoms.
    TMolecularModel big;
    for (int u = 0; u < 2; ++u)
        for (int v = 0; v < 2; ++v)
            for (int w = 0; w < 2; ++w)
                for (int i = 0; i < atoms.Count(); ++i)
                    big.AddAtom(atoms.atomicNumber[std::size_t(i)], atoms.xyz[3 * std::size_t(i)] + u * a,
                                atoms.xyz[3 * std::size_t(i) + 1] + v * a, atoms.xyz[3 * std::size_t(i) + 2] + w * a,
                                atoms.radius[std::size_t(i)]);
    TBondValenceModel sc;
    sc.atoms = &big;
    sc.cell = Cubic(2 * a);
    sc.partners = FindBondPartners(big, sc.cell, 2.2);
    sc.table = {TitaniumEntry(0.1f)};
    const double expected = 6 * bond;  // 6 exp((1.815 - 1.9525) / 0.37) = 4.136
    EXPECT_NEAR(expected, 4.136, 5e-3);
    for (int i = 0; i < big.Count(); ++i)
        if (big.atomicNumber[std::size_t(i)] == 22)
            EXPECT_NEAR(BondValenceSum(sc, i, 0), expected, 1e-4) << i;

    // Energy: eight Ti, each (sum - (4 + tolerance))^2 times its weight 2, times the overall weight.
    sc.overallWeight = 0.5;
    double unweighted = 0;
    const double e = BondValenceEnergy(sc, &unweighted);
    const double dev = expected - 4.1;
    EXPECT_NEAR(unweighted, 8 * 2 * dev * dev, 1e-5);
    EXPECT_NEAR(e, 0.5 * unweighted, 1e-9);
    sc.table[0].valenceTolerance = 0.2f;  // inside the band: nothing
    EXPECT_NEAR(BondValenceEnergy(sc), 0.0, 1e-12);

    // Local sum: the Ti's own sum; its O partners have no entry.
    EXPECT_NEAR(LocalBondValenceSum(sc, 1 + 5 * 0), expected, 1e-4);
    sc.enabled = false;
    EXPECT_EQ(LocalBondValenceSum(sc, 1), 0.0);
    EXPECT_EQ(BondValenceEnergy(sc), 0.0);
}

TEST(BondValence, EntriesAndAtomsWithoutBonds)
{
    TMolecularModel lone;
    lone.AddAtom(22, 0, 0, 0, 1.6);
    lone.AddAtom(8, 10, 0, 0, 0.66);
    TBondValenceModel model;
    model.atoms = &lone;
    model.partners = FindBondPartners(lone, {}, 3.0);
    TBondValenceEntry inactive = TitaniumEntry(0.0f);
    inactive.active = false;
    inactive.valenceSum = 9;
    model.table = {inactive, TitaniumEntry(0.0f)};
    EXPECT_EQ(BondValenceEntryOf(model, 22), 1);  // the first set and active one
    EXPECT_EQ(BondValenceEntryOf(model, 8), -1);
    // No bonds: exactly the expected valence, so no energy.
    EXPECT_FLOAT_EQ(BondValenceSum(model, 0, 1), 4.0f);
    EXPECT_EQ(BondValenceEnergy(model), 0.0);
    EXPECT_EQ(LocalBondValenceSum(model, 1), 0.0);  // O has no entry
}

// Partners found bin by bin equal those of every pair, written out here with
// the minimum image: a skewed cell split into many bins, one just over two
// cutoffs high (bins that wrap onto each other) and one thinner than a cutoff.
TEST(BondValence, PartnersOfEveryPairInCellsOfEveryShape)
{
    struct Row {
        double edges[3][3];
        double cutoff;
        int atoms;
    };
    const Row rows[] = {
        {{{19.0, 0, 0}, {-6.0, 17.5, 0}, {3.0, 2.5, 14.0}}, 2.4, 900},
        {{{5.0, 0, 0}, {0, 5.0, 0}, {0, 0, 5.0}}, 2.45, 60},
        {{{12.0, 0, 0}, {0, 12.0, 0}, {0, 0, 1.9}}, 2.4, 150},
    };
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (const Row& row : rows) {
        TBondCell cell;
        cell.periodic = true;
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                cell.edges[k][j] = row.edges[k][j];
        TMolecularModel atoms;
        for (int i = 0; i < row.atoms; ++i) {
            const double f[3] = {unit(random), unit(random), unit(random)};
            double x[3] = {};
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j)
                    x[j] += f[k] * row.edges[k][j];
            atoms.AddAtom(8, x[0], x[1], x[2], 0.66);
        }
        const std::vector<TBondPartners> found = FindBondPartners(atoms, cell, row.cutoff);
        ASSERT_EQ(int(found.size()), row.atoms);
        int bonded = 0;
        for (int i = 0; i < row.atoms; ++i) {
            std::vector<std::pair<double, int>> near;
            for (int j = 0; j < row.atoms; ++j) {
                if (j == i)
                    continue;
                double best = 1e300;
                for (int u = -1; u <= 1; ++u)
                    for (int v = -1; v <= 1; ++v)
                        for (int w = -1; w <= 1; ++w) {
                            double r2 = 0;
                            for (int k = 0; k < 3; ++k) {
                                const double d = atoms.xyz[3 * std::size_t(j) + k] - atoms.xyz[3 * std::size_t(i) + k] +
                                                 u * row.edges[0][k] + v * row.edges[1][k] + w * row.edges[2][k];
                                r2 += d * d;
                            }
                            best = std::min(best, r2);
                        }
                if (std::sqrt(best) < row.cutoff)
                    near.emplace_back(std::sqrt(best), j);
            }
            std::sort(near.begin(), near.end());
            TBondPartners want;
            want.fill(-1);
            for (std::size_t k = 0; k < near.size() && k < want.size(); ++k)
                want[k] = near[k].second;
            EXPECT_EQ(found[std::size_t(i)], want) << "atom " << i << " cutoff " << row.cutoff;
            bonded += near.empty() ? 0 : 1;
        }
        EXPECT_GT(bonded, row.atoms / 4);  // the cells are dense enough to have partners
    }
}

} // namespace
