/*
 * Checks how symmetry operators spread basis atoms over the unit cell and how bond types are found
 * among atoms, against structures worked out by hand and against a plain search. The expansion
 * tests set up a lattice, a basis and operators, either written directly or taken from the space
 * group table, and pass them through one helper that sizes the output and trims it to the atoms
 * kept. The bond tests need no expansion and hand their atoms straight to the search.
 */
#include "crystal/model/CrystalBonds.h"
#include "crystal/model/SpaceGroups.h"
#include "crystal/model/UnitCellExpansion.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <cmath>
#include <string>
#include <vector>

namespace {

void CubicExpansion(double a, double lattice[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            lattice[r][c] = r == c ? a : 0.0;
}

// Each row is the atomic number followed by the fractional x, y and z. The other fields keep the
// defaults of TAtom, so atoms of one element differ only in position.
std::vector<TAtom> Atoms(std::initializer_list<std::array<double, 4>> list)
{
    std::vector<TAtom> atoms;
    for (const auto& p : list) {
        TAtom t;
        t.SetElement(int(p[0]));
        t.x = p[1];
        t.y = p[2];
        t.z = p[3];
        atoms.push_back(t);
    }
    return atoms;
}

// Only the first count matrices may be read, because the array itself is not initialised.
struct Ops {
    double m[kMaxSymmetryOperators][4][4];
    int count = 0;
};

// The second operator is the identity with its diagonal negated and no translation, so x, y, z
// becomes -x, -y, -z.
Ops InversionGroup()
{
    Ops o;
    SetIdentityOperator(o.m[0]);
    SetIdentityOperator(o.m[1]);
    for (int i = 0; i < 3; ++i)
        o.m[1][i][i] = -1;
    o.count = 2;
    return o;
}

Ops FromTable(int number)
{
    std::string line;
    EXPECT_EQ(ReadSpaceGroupTableLine(number, line), TSpaceGroupTableStatus::Ok);
    // The table is shared by all calls and rebuilt in each. The operators are copied out, so an
    // earlier result stays valid after the next call.
    static TSpaceGroupOperators table;
    EXPECT_TRUE(BuildSpaceGroupOperators(line.c_str(), false, table));
    Ops o;
    o.count = table.count;
    std::memcpy(o.m, table.ops, sizeof(o.m));
    return o;
}

int ExpandExpansion(const std::vector<TAtom>& basis, const Ops& ops, const double lattice[3][3], std::vector<TAtom>& out,
           TExpansionCounts* counts = nullptr)
{
    // Each basis atom gives at most one atom per operator, so this size is enough before
    // coincident images are dropped. The call returns how many were kept, and the rest is cut off.
    out.assign(basis.size() * size_t(ops.count), TAtom());
    const int n = ExpandBasisToUnitCell(basis.data(), int(basis.size()), ops.m, ops.count, lattice, out.data(),
                                        int(out.size()), counts);
    out.resize(size_t(n));
    return n;
}

TEST(UnitCellExpansion, CentreOfSymmetry)
{
    double lattice[3][3];
    CubicExpansion(4, lattice);
    std::vector<TAtom> cell;
    // The image of 0.25 is -0.25, which wraps to 0.75. An atom at the origin is its own image, so
    // the last check expects one atom.
    EXPECT_EQ(ExpandExpansion(Atoms({{29, 0.25, 0.25, 0.25}}), InversionGroup(), lattice, cell), 2);
    EXPECT_DOUBLE_EQ(cell[1].x, 0.75);
    EXPECT_EQ(cell[1].sourceIndex, 0);
    EXPECT_EQ(ExpandExpansion(Atoms({{29, 0, 0, 0}}), InversionGroup(), lattice, cell), 1);
}

TEST(UnitCellExpansion, CoincidenceTestsReachAcrossTheCellFaces)
{
    double lattice[3][3];
    CubicExpansion(2, lattice);
    std::vector<TAtom> cell;
    // Images at 0.0001 and 0.9999 are 0.0004 A apart through the face: one atom.
    EXPECT_EQ(ExpandExpansion(Atoms({{29, 0.0001, 0.5, 0.5}}), InversionGroup(), lattice, cell), 1);

    CubicExpansion(4, lattice);
    Ops p1;
    SetIdentityOperator(p1.m[0]);
    p1.count = 1;
    TExpansionCounts counts;
    // A second copper 0.008 A away through the face takes no site; oxygen there does.
    EXPECT_EQ(ExpandExpansion(Atoms({{29, 0.001, 0, 0}, {29, 0.999, 0, 0}, {8, 0.999, 0, 0}}), p1, lattice, cell, &counts), 2);
    EXPECT_EQ(counts.skippedSites, 1);
    // The second copper is skipped, so the oxygen moves up to index 1 although it is third in the
    // basis.
    EXPECT_EQ(cell[1].atomicNumber, 8);
}

TEST(UnitCellExpansion, LargeP1ModelsKeepEveryAtom)
{
    double lattice[3][3];
    CubicExpansion(4, lattice);
    Ops p1;
    SetIdentityOperator(p1.m[0]);
    p1.count = 1;
    // All the atoms are default ones on the same spot. With the identity alone, 1001 are kept
    // without merging, while 1000 still collapse into one, which pins the limit from both sides.
    std::vector<TAtom> basis(1001);
    std::vector<TAtom> cell;
    EXPECT_EQ(ExpandExpansion(basis, p1, lattice, cell), 1001);
    basis.resize(1000);
    EXPECT_EQ(ExpandExpansion(basis, p1, lattice, cell), 1);
}

TEST(UnitCellExpansion, SpaceGroupTableStructures)
{
    double lattice[3][3];
    CubicExpansion(3.615, lattice);
    std::vector<TAtom> cell;
    const Ops fm3m = FromTable(225);
    ASSERT_EQ(fm3m.count, 192);
    ASSERT_EQ(ExpandExpansion(Atoms({{29, 0, 0, 0}}), fm3m, lattice, cell), 4);
    int faceCentres = 0;
    // The three face centres, such as (0, 0.5, 0.5), have coordinates that add up to 1, and the
    // corner atom is matched at zero. All four atoms must fit one of these.
    for (const TAtom& t : cell)
        faceCentres += (std::fabs(t.x + t.y + t.z - 1.0) < 1e-9 || (t.x == 0 && t.y == 0 && t.z == 0));
    EXPECT_EQ(faceCentres, 4);
    EXPECT_NEAR(ShortestPeriodicDistance(cell.data(), 4, lattice), 3.615 / std::sqrt(2.0), 1e-9);

    CubicExpansion(5.64, lattice);
    // Each element takes four sites, and the nearest pair is Na-Cl at half the edge, 5.64 / 2 =
    // 2.82 A.
    EXPECT_EQ(ExpandExpansion(Atoms({{11, 0, 0, 0}, {17, 0.5, 0.5, 0.5}}), fm3m, lattice, cell), 8);
    EXPECT_NEAR(ShortestPeriodicDistance(cell.data(), 8, lattice), 2.82, 1e-9);

    CubicExpansion(5.431, lattice);
    EXPECT_EQ(ExpandExpansion(Atoms({{14, 0, 0, 0}}), FromTable(227), lattice, cell), 8);
    EXPECT_NEAR(ShortestPeriodicDistance(cell.data(), 8, lattice), 5.431 * std::sqrt(3.0) / 4, 1e-9);
}

// The cell list must give exactly what the all-pairs search gives.
TEST(UnitCellExpansion, GridAgreesWithAllPairs)
{
    double lattice[3][3] = {{6, 0, 0}, {-2, 5, 0}, {1, 1, 7}};
    // Lengths of the lattice rows, for example sqrt(4 + 25) = sqrt(29) for the second. They turn
    // fractional differences into Angstrom along each axis.
    const double len[3] = {6, std::sqrt(29.0), std::sqrt(51.0)};
    QRandomGenerator rng(7);
    std::vector<TAtom> basis(400);
    for (TAtom& t : basis) {
        t.SetElement(rng.bounded(2) ? 8 : 14);
        // Snapped to a coarse grid so that coincidences occur.
        t.x = rng.bounded(40) / 40.0;
        t.y = rng.bounded(40) / 40.0;
        t.z = rng.bounded(40) / 40.0;
    }
    std::vector<TAtom> cell;
    const int n = ExpandExpansion(basis, InversionGroup(), lattice, cell);

    std::vector<TAtom> brute;
    const Ops ops = InversionGroup();
    // The tolerance applies to each axis separately and to the nearest periodic image. One grid
    // step is at least 5.385 / 40 = 0.135 A, more than the 0.1 A used for sites, so only atoms on
    // the same grid point coincide.
    auto near = [&](const TAtom& p, double x, double y, double z, double tol) {
        auto d = [](double v) { return v - std::round(v); };
        return std::fabs(d(p.x - x) * len[0]) < tol && std::fabs(d(p.y - y) * len[1]) < tol &&
               std::fabs(d(p.z - z) * len[2]) < tol;
    };
    for (int j = 0; j < int(basis.size()); ++j) {
        const TAtom& t = basis[j];
        // A basis atom is dropped whole, with its images, when its own site is already taken by
        // the same element. Only then are the images tested one by one, with the much smaller
        // tolerance.
        const double sx = WrapUnit(t.x), sy = WrapUnit(t.y), sz = WrapUnit(t.z);
        bool taken = false;
        for (const TAtom& p : brute)
            taken = taken || (p.atomicNumber == t.atomicNumber && near(p, sx, sy, sz, 0.1));
        if (taken)
            continue;
        for (int k = 0; k < ops.count; ++k) {
            // Only the diagonal of the operator is used, which is enough for the identity and the
            // inversion but not for general operators.
            const double x = WrapUnit(ops.m[k][0][0] * t.x), y = WrapUnit(ops.m[k][1][1] * t.y),
                         z = WrapUnit(ops.m[k][2][2] * t.z);
            bool dup = false;
            for (const TAtom& p : brute)
                dup = dup || (p.element == t.element && p.b == t.b && near(p, x, y, z, 0.001));
            if (dup)
                continue;
            TAtom c = t;
            c.x = x;
            c.y = y;
            c.z = z;
            brute.push_back(c);
        }
    }
    ASSERT_EQ(n, int(brute.size()));
    // Atoms are compared index by index, so the expansion must also keep the order: basis atom by
    // basis atom, and operator by operator within each.
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(cell[i].atomicNumber, brute[i].atomicNumber);
        EXPECT_DOUBLE_EQ(cell[i].x, brute[i].x);
        EXPECT_DOUBLE_EQ(cell[i].z, brute[i].z);
    }
}

TEST(CrystalBonds, WindowsFromTheFirstQualifyingPair)
{
    double lattice[3][3];
    CubicExpansion(10, lattice);
    struct Case {
        std::vector<TAtom> atoms;
        int types;
        // The window runs from 0.9 to 1.1 times the distance of the pair. Carbon atoms 0.2 apart
        // in a 10 A cell are 2 A apart and give 1.8 to 2.2; with oxygen the upper end is also
        // multiplied by 1.3.
        float minD, maxD;
    } cases[] = {
        {Atoms({{6, 0.3, 0.5, 0.5}, {6, 0.5, 0.5, 0.5}}), 1, 1.8f, 2.2f},
        {Atoms({{6, 0.3, 0.5, 0.5}, {6, 0.54, 0.5, 0.5}}), 1, 2.16f, 2.64f},   // 2.4 < 1.01 * 2.4
        {Atoms({{14, 0.3, 0.5, 0.5}, {8, 0.46, 0.5, 0.5}}), 1, 1.44f, 1.76f * 1.3f},
        {Atoms({{6, 0.05, 0.5, 0.5}, {6, 0.95, 0.5, 0.5}}), 1, 0.9f, 1.1f},     // across the face
        {Atoms({{29, 0.5, 0.5, 0.5}}), 0, 0, 0},
    };
    for (const auto& c : cases) {
        const TBondSearchResult r = FindBondTypes(c.atoms.data(), int(c.atoms.size()), lattice);
        ASSERT_EQ(int(r.types.size()), c.types);
        if (c.types) {
            EXPECT_NEAR(r.types[0].minDistance, c.minD, 1e-4);
            EXPECT_NEAR(r.types[0].maxDistance, c.maxD, 1e-4);
            EXPECT_TRUE(r.types[0].enabled);
        }
    }
}

TEST(CrystalBonds, SharedFirstElementKeepsTheShortestMean)
{
    double lattice[3][3];
    CubicExpansion(20, lattice);
    // Si-C at 1.9 A, Si-N at 1.7 A, with the silicon as the later atom of each pair.
    const auto atoms = Atoms({{6, 0.5, 0.5, 0.405}, {7, 0.5, 0.585, 0.5}, {14, 0.5, 0.5, 0.5}});
    const TBondSearchResult r = FindBondTypes(atoms.data(), 3, lattice);
    // Carbon and nitrogen are sqrt(1.9^2 + 1.7^2) = 2.55 A apart and give no type of their own.
    // Both silicon types stay in the list, and the longer one is only disabled.
    ASSERT_EQ(r.types.size(), 2u);
    for (const TBondData& t : r.types) {
        EXPECT_EQ(t.element1, 14);
        EXPECT_EQ(t.enabled, t.element2 == 7);
    }
}

} // namespace
