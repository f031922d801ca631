// The crystal model end to end: construction from structure files and atom lists,
// expansion by the space group, P1 and supercells, coordinate frames, zone-axis views,
// neighbour distances and the cross-section box.
#include "core/Matrix4.h"
#include "crystal/model/BondList.h"
#include "crystal/model/CellGeometry.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/model/ZoneAxis.h"
#include "core/TObjectInfo.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

// One atom row for AtText: an element symbol, a position in fractions of the cell edges, and the B
// value. There is no occupancy field, because AtText writes 1.0 for every row.
struct AtomLine {
    const char* name;
    double x, y, z, b;
};

// A ".at" text with the given group (e.g. "227-2"), cubic cell and atoms.
QByteArray AtText(const char* group, double a, const std::vector<AtomLine>& atoms, double alpha = 90,
                  double beta = 90, double gamma = 90, double c = -1)
{
    // The text is built line by line in the order the reader takes it, so a line added or moved
    // here shifts the meaning of those after it.
    QByteArray t = "Quorel Structure File\n";
    t += group;
    t += "\n";
    // The first edge is written twice, so a and b are equal, and the third is c only when c is
    // positive. The default of -1 gives a cubic cell, while a = 3, gamma = 120, c = 5 writes the
    // hexagonal cell "3 3 5 90 90 120".
    t += QByteArray::number(a, 'f', 6) + " " + QByteArray::number(a, 'f', 6) + " " +
         QByteArray::number(c > 0 ? c : a, 'f', 6) + " " + QByteArray::number(alpha, 'f', 6) + " " +
         QByteArray::number(beta, 'f', 6) + " " + QByteArray::number(gamma, 'f', 6) + "\n";
    t += "2.0 0\n0 0 1\n1 1 0 0 0\n";
    t += QByteArray::number(int(atoms.size())) + " " + QByteArray::number(int(atoms.size())) + "\n";
    // The row number runs from 1 and does not depend on the element, so two copper rows are
    // numbered 1 and 2.
    int type = 1;
    for (const AtomLine& l : atoms)
        t += QByteArray::number(type++) + " " + l.name + " " + QByteArray::number(l.x, 'f', 6) + " " +
             QByteArray::number(l.y, 'f', 6) + " " + QByteArray::number(l.z, 'f', 6) + " " +
             QByteArray::number(l.b, 'f', 6) + " 1.0\n";
    // This tail is the same for every group and ends in the single operator x,y,z. The tests still
    // expect 192 operators for group 225, so the operator count has to come from the group line
    // and not from here.
    t += "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\nx,y,z\n";
    return t;
}

// Parses a text and builds the crystal from the resulting record. A failed read is recorded with
// EXPECT, since ASSERT cannot be used in a function that returns a value, and the construction
// then goes ahead. The record is a local that ends with this call, so the crystal may not depend
// on it afterwards.
std::unique_ptr<TCrystal> Crystal(const QByteArray& text)
{
    TStructureFileRecord rec(text, 0);
    EXPECT_TRUE(rec.readOk);
    return std::make_unique<TCrystal>(&rec);
}

// Nearest-image Cartesian distance between two unit-cell atoms.
double Distance(const TCrystal& x, int i, int j)
{
    double lattice[3][3];
    CrystalLatticeRows(x, lattice);
    // Starts above any real distance. The loops then try the 27 placements of atom j in the cells
    // around atom i, which is enough for the cells measured here with both atoms inside one cell.
    // With i equal to j the result is 0, from the unshifted placement.
    double best = 1e300;
    for (int p = -1; p <= 1; ++p)
        for (int q = -1; q <= 1; ++q)
            for (int r = -1; r <= 1; ++r) {
                // For x fractions 0 and 0.75 the shift p = -1 gives -0.25, the short way across
                // the cell face, where p = 0 gives 0.75.
                const double f[3] = {x.atoms[j].x - x.atoms[i].x + p, x.atoms[j].y - x.atoms[i].y + q,
                                     x.atoms[j].z - x.atoms[i].z + r};
                double v[3] = {0, 0, 0};
                // The lattice vectors are the rows, so each fraction multiplies a whole row and
                // the sums run over columns.
                for (int k = 0; k < 3; ++k)
                    for (int m = 0; m < 3; ++m)
                        v[m] += f[k] * lattice[k][m];
                best = std::min(best, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
            }
    return best;
}

// Turns an atom list into something that compares equal whatever the order of the atoms. Each
// entry is the atomic number and the three fractions in steps of 0.0001, and a multiset keeps
// repeated atoms, so a doubled atom shows up as a difference.
std::multiset<std::vector<long>> PositionSet(const TAtom* atoms, int n)
{
    std::multiset<std::vector<long>> s;
    // The remainder folds the far face onto the near one: 0.99999 rounds to 10000 and becomes 0. A
    // negative fraction would keep its sign and not be folded, so the positions should already lie
    // in the cell.
    for (int i = 0; i < n; ++i)
        s.insert({atoms[i].atomicNumber, std::lround(atoms[i].x * 1e4) % 10000, std::lround(atoms[i].y * 1e4) % 10000,
                  std::lround(atoms[i].z * 1e4) % 10000});
    return s;
}

} // namespace

// ------------------------------------------------------------------ expansion

struct ExpansionCase {
    // Label printed with a failing check, to tell which row of the table broke.
    const char* what;
    const char* group;
    double a;
    std::vector<AtomLine> atoms;
    // The full number of operations, centring translations included: 192 for the face-centred
    // cubic groups, which is 48 times 4 lattice points.
    int operators;
    // Atoms left after operators that land on an occupied site are merged. Copper at the origin
    // under 192 operators falls on only 4 distinct sites.
    int unitCellAtoms;
};

TEST(CrystalExpansion, SpaceGroupsGiveTheKnownUnitCells)
{
    // The two silicon rows describe one structure from different origins, so the same 8 atoms must
    // come out. In P-1 an atom at 0.25 has its inverse at 0.75, giving 2, while an atom at the
    // origin is its own inverse, giving 1. The repeated copper sites lie 0.01 x 4 = 0.04 A apart
    // and merge although their B values differ, but two elements may share a site.
    const std::vector<ExpansionCase> cases = {
        {"Cu fcc", "225", 3.615, {{"Cu", 0, 0, 0, 0.5}}, 192, 4},
        {"Si origin choice 1", "227", 5.431, {{"Si", 0, 0, 0, 0.5}}, 192, 8},
        {"Si origin choice 2", "227-2", 5.431, {{"Si", 0.125, 0.125, 0.125, 0.5}}, 192, 8},
        {"NaCl", "225", 5.64, {{"Na", 0, 0, 0, 0.8}, {"Cl", 0.5, 0.5, 0.5, 0.7}}, 192, 8},
        {"P-1 general", "2", 4.0, {{"Cu", 0.25, 0.25, 0.25, 0.5}}, 2, 2},
        {"P-1 at the centre", "2", 4.0, {{"Cu", 0, 0, 0, 0.5}}, 2, 1},
        {"P1 one atom", "1", 4.0, {{"Cu", 0.3, 0.2, 0.1, 0.5}}, 1, 1},
        // The same element twice on one site: the second basis atom is refused.
        {"repeated site", "1", 4.0, {{"Cu", 0.3, 0.2, 0.1, 0.5}, {"Cu", 0.31, 0.2, 0.1, 0.9}}, 1, 1},
        // Across the cell face: 0.99999 and 0 are the same site.
        {"site across a face", "1", 4.0, {{"Cu", 0.0, 0.0, 0.0, 0.5}, {"Cu", 0.99999, 0.0, 0.0, 0.9}}, 1, 1},
        {"two elements on one site", "1", 4.0, {{"Cu", 0.3, 0.2, 0.1, 0.5}, {"Au", 0.3, 0.2, 0.1, 0.5}}, 1, 2},
    };
    for (const ExpansionCase& t : cases) {
        auto x = Crystal(AtText(t.group, t.a, t.atoms));
        EXPECT_EQ(x->operatorCount, t.operators) << t.what;
        EXPECT_EQ(x->unitCellAtomCount, t.unitCellAtoms) << t.what;
        EXPECT_EQ(x->atomCount, x->unitCellAtomCount) << t.what;
        EXPECT_EQ(x->generatedAtomCount, x->unitCellAtomCount) << t.what;
        // The atom array must have room for what the expansion wrote into it.
        EXPECT_LE(x->atomCount, x->unitCellCapacity) << t.what;
        // Generated positions are folded back into the cell: inversion turns 0.25 into -0.25,
        // which must be stored as 0.75. The upper bound is strict, so an atom on the far face is
        // stored at 0.
        for (int i = 0; i < x->atomCount; ++i) {
            EXPECT_GE(x->atoms[i].x, 0.0);
            EXPECT_LT(x->atoms[i].x, 1.0);
        }
    }
}

TEST(CrystalExpansion, CopperSitesAndShortestDistanceAcrossFaces)
{
    auto x = Crystal(AtText("225", 3.615, {{"Cu", 0, 0, 0, 0.5}}));
    // Entries are atomic number, then fractions times 10000, so 5000 stands for 0.5: the corner
    // and the three face centres.
    const std::multiset<std::vector<long>> expected = {
        {29, 0, 0, 0}, {29, 5000, 5000, 0}, {29, 5000, 0, 5000}, {29, 0, 5000, 5000}};
    EXPECT_EQ(PositionSet(x->atoms, x->atomCount), expected);
    // a / sqrt 2, times the 1.01 margin.
    EXPECT_NEAR(x->shortestDistance, 3.615 / std::sqrt(2.0) * 1.01, 1e-4);
    // A lone atom in P1 meets its own images one cell away.
    TCrystal single;
    // The default crystal has a 4 A cell, so the result is 4.04. A search that skipped an atom's
    // own images would find no pair at all.
    EXPECT_NEAR(single.shortestDistance, 4.0 * 1.01, 1e-5);
}

// Numbers above the 230 space groups, zero and negative numbers each leave a usable crystal with
// one operator and raise a single alert. A valid number read afterwards on the same object must
// replace that fallback completely.
TEST(CrystalExpansion, SpaceGroupTableFailuresFallBackToTheIdentity)
{
    testsupport::AlertRecorder alerts;
    TCrystal x;
    for (int number : {231, 0, -5}) {
        // Emptied in each round, so that the count of 1 below belongs to this number alone.
        alerts.Clear();
        x.ReadSpaceGroup(number);
        EXPECT_EQ(x.operatorCount, 1) << number;
        ASSERT_EQ(alerts.Alerts().size(), 1) << number;
        EXPECT_EQ(alerts.Alerts()[0], "Unable to read file 'spacegroups.txt' Using Group # 1 !");
    }
    x.spaceGroupSetting = 0;
    x.ReadSpaceGroup(2);
    // Group 2 holds the identity and the inversion, which is also what makes it centrosymmetric.
    EXPECT_EQ(x.operatorCount, 2);
    EXPECT_TRUE(x.centrosymmetric);
    EXPECT_STREQ(x.operatorTexts[0], "x,y,z");
}

TEST(CrystalExpansion, OperatorTextsAreCheckedAndBounded)
{
    TCrystal x;
    EXPECT_TRUE(x.SetOperatorText(1, "-x+1/2,y,z"));
    // The text is parsed into a matrix row: "-x+1/2" becomes -1 in the x column and 0.5 in the
    // translation column.
    EXPECT_DOUBLE_EQ(x.operators[1][0][0], -1.0);
    EXPECT_DOUBLE_EQ(x.operators[1][0][3], 0.5);
    EXPECT_FALSE(x.SetOperatorText(1, "x,y,q"));
    // The refused text must leave the slot as it was, so parsing has to succeed before anything is
    // stored.
    EXPECT_STREQ(x.operatorTexts[1], "-x+1/2,y,z");
    // The operator limit is itself one past the last valid index, so it is refused just as a
    // negative index is. The 80-character text below is refused at a valid index.
    EXPECT_FALSE(x.SetOperatorText(kMaxSymmetryOperators, "x,y,z"));
    EXPECT_FALSE(x.SetOperatorText(-1, "x,y,z"));
    EXPECT_FALSE(x.SetOperatorText(0, std::string(80, 'x').c_str()));
}

// ------------------------------------------------------------------ constructors

TEST(CrystalConstruction, DefaultCrystal)
{
    TCrystal x;
    EXPECT_EQ(x.GetType(), std::uint32_t('crys'));
    EXPECT_DOUBLE_EQ(x.a, 4.0);
    EXPECT_DOUBLE_EQ(x.c, 4.0);
    // The crystal holds its angles in radians, whereas the structure texts give them in degrees.
    EXPECT_NEAR(x.alpha, M_PI / 2, 1e-12);
    EXPECT_EQ(x.spaceGroup, 1);
    EXPECT_EQ(x.basisAtomCount, 1);
    EXPECT_EQ(x.basisAtoms[0].atomicNumber, 29);
    EXPECT_EQ(x.unitCellAtomCount, 1);
    EXPECT_EQ(x.drawingRect.width(), 750);
    EXPECT_EQ(x.drawingRect.height(), 620);
    EXPECT_DOUBLE_EQ(x.zoneAxis[2], 1.0);
    // A crystal made from nothing starts with both flags set; one read from a structure record
    // starts with both clear, as the next test shows.
    EXPECT_TRUE(x.modified);
    EXPECT_TRUE(x.structureChanged);
    // The derived cell values are ready straight after construction: 4 x 4 x 4 = 64 cubic
    // angstroms, and a reciprocal edge of 1/4 without a factor of 2 pi.
    EXPECT_NEAR(x.volume, 64.0, 1e-9);
    EXPECT_NEAR(x.aStar, 0.25, 1e-12);
    ASSERT_NE(x.GetInfo(), nullptr);
    EXPECT_STREQ(x.GetInfo()->GetName(), "Crystal  Zone = [0,0,1]");
    EXPECT_EQ(x.GetInfo()->GetKind(), 1);
    EXPECT_GT(x.projectedAtomCount, 0); // the drawn block exists
}

TEST(CrystalConstruction, StructureFileTakesTheAtomsAndDropsExactRepeats)
{
    // Three atoms at one place: oxygen twice with different B values, then silicon. The rows are
    // already in order of atomic number.
    TStructureFileRecord rec(AtText("1", 4.0, {{"O", 0.5, 0.5, 0, 0.5}, {"O", 0.5, 0.5, 0, 0.9}, {"Si", 0.5, 0.5, 0, 0.5}}),
                             0);
    ASSERT_TRUE(rec.readOk);
    TCrystal x(&rec);
    // The constructor takes the atom array out of the record and leaves a null pointer behind, so
    // the record's atoms cannot be used once a crystal has been built from it.
    EXPECT_EQ(rec.atoms, nullptr);
    EXPECT_EQ(x.basisAtomCount, 2); // same O twice is one atom; Si on the same place stays
    EXPECT_FALSE(x.modified);
    EXPECT_FALSE(x.structureChanged);
    // Sorted by atomic number: O before Si.
    EXPECT_EQ(x.basisAtoms[0].atomicNumber, 8);
    EXPECT_EQ(x.basisAtoms[1].atomicNumber, 14);
    // The dropped oxygen leaves no type of its own, even though its B of 0.9 differed from the
    // first one's 0.5.
    EXPECT_EQ(x.atomTypeCount, 2);
    ASSERT_NE(x.ownRecord, nullptr);
}

TEST(CrystalConstruction, AtomListGetsABoxCell)
{
    // The array is handed to the constructor, and the test neither frees nor reads it afterwards.
    TAtom* one = new TAtom[1];
    one[0].x = one[0].y = one[0].z = 0.0;
    TCrystal x(one, 1);
    // The box is the extent of the atoms plus 4 A along each axis. A single atom has no extent, so
    // the edges are 4 A and the atom sits in the middle, at 0.5.
    EXPECT_NEAR(x.a, 4.0, 1e-12);
    EXPECT_NEAR(x.b, 4.0, 1e-12);
    EXPECT_NEAR(x.basisAtoms[0].x, 0.5, 1e-12);
    EXPECT_NEAR(x.basisAtoms[0].z, 0.5, 1e-12);
    EXPECT_TRUE(x.modified);

    TAtom* two = new TAtom[2];
    two[0].x = 0;
    two[1].x = 10;
    for (int i = 0; i < 2; ++i)
        two[i].y = two[i].z = 0;
    TCrystal y(two, 2);
    // An extent of 10 A plus 4 gives 14, with 2 A left free at each end. The atoms therefore move
    // from 0 and 10 to 2 and 12, that is to the fractions 2/14 and 12/14.
    EXPECT_NEAR(y.a, 14.0, 1e-12);
    // Sorted first, so that the check does not depend on the order in which the crystal keeps its
    // atoms.
    std::vector<double> xs = {y.basisAtoms[0].x, y.basisAtoms[1].x};
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 2.0 / 14.0, 1e-12);
    EXPECT_NEAR(xs[1], 12.0 / 14.0, 1e-12);
    EXPECT_EQ(y.unitCellAtomCount, 2);
}

TEST(CrystalConstruction, CopiesOwnTheirDataAndKeepRoom)
{
    auto nacl = Crystal(AtText("225", 5.64, {{"Na", 0, 0, 0, 0.8}, {"Cl", 0.5, 0.5, 0.5, 0.7}}));
    // Bonds are computed before cloning, so that the copy has a bond list to duplicate and not
    // just an empty one.
    nacl->ComputeBonds();
    std::unique_ptr<TCrystal> copy(nacl->Clone());
    EXPECT_EQ(copy->atomCount, 8);
    EXPECT_EQ(copy->basisAtomCount, 2);
    EXPECT_EQ(copy->operatorCount, 192);
    // A clone gets room for at least twice the source's unit cell, here 16 atoms for the 8 of
    // NaCl.
    EXPECT_GE(copy->unitCellCapacity, 2 * nacl->unitCellAtomCount);
    EXPECT_NE(copy->atoms, nacl->atoms);
    EXPECT_NE(copy->operators, nacl->operators);
    EXPECT_TRUE(copy->bondsComputed);
    EXPECT_EQ(CountBonds(copy->bonds), CountBonds(nacl->bonds));
    EXPECT_EQ(PositionSet(copy->atoms, copy->atomCount), PositionSet(nacl->atoms, nacl->atomCount));
    EXPECT_DOUBLE_EQ(copy->aStar, nacl->aStar);
    nacl.reset(); // the copy outlives its source
    // Regenerating uses the copy's own basis atoms and operators; any array still shared with the
    // deleted source would be read after it was freed here.
    copy->GenerateUnitCellAtoms();
    EXPECT_EQ(copy->atomCount, 8);

    // A P1 crystal of the unit cell.
    auto si = Crystal(AtText("227", 5.431, {{"Si", 0, 0, 0, 0.5}}));
    // This constructor takes the expanded cell as the new basis, so silicon's single basis atom
    // becomes 8 and the identity is the only operator left.
    TCrystal p1(*si, nullptr);
    EXPECT_EQ(p1.spaceGroup, 1);
    EXPECT_EQ(p1.operatorCount, 1);
    EXPECT_EQ(p1.basisAtomCount, 8);
    EXPECT_EQ(p1.atomCount, 8);
    EXPECT_EQ(p1.drawingRect.width(), 641); // corners (0,0) and (640,480)
}

TEST(CrystalConstruction, ConvertToP1KeepsTheAtoms)
{
    auto x = Crystal(AtText("225", 5.64, {{"Na", 0, 0, 0, 0.8}, {"Cl", 0.5, 0.5, 0.5, 0.7}}));
    // Taken before the conversion, since ConvertToP1 changes the crystal in place.
    const auto before = PositionSet(x->atoms, x->atomCount);
    x->ConvertToP1();
    EXPECT_EQ(x->spaceGroup, 1);
    EXPECT_EQ(x->operatorCount, 1);
    EXPECT_STREQ(x->operatorTexts[0], "x,y,z");
    EXPECT_EQ(x->basisAtomCount, 8);
    // Expands again from the new basis. The 8 atoms stay 8 only because the operators were cut
    // down to the identity along with the group number; if the old 192 were still there, they
    // would be applied to every one of the 8.
    x->Rebuild();
    EXPECT_EQ(x->atomCount, 8);
    EXPECT_EQ(PositionSet(x->atoms, x->atomCount), before);
}

TEST(CrystalConstruction, SupercellsOfCopper)
{
    auto x = Crystal(AtText("225", 3.615, {{"Cu", 0, 0, 0, 0.5}}));
    x->MakeSupercell(2, 2, 2);
    EXPECT_EQ(x->spaceGroup, 1);
    EXPECT_EQ(x->operatorCount, 1);
    // Four atoms per copper cell times 2 x 2 x 2 cells.
    EXPECT_EQ(x->atomCount, 32);
    EXPECT_NEAR(x->a, 7.23, 1e-6);
    EXPECT_NEAR(x->c, 7.23, 1e-6);
    // The distance is in angstroms, so doubling the cell edges and halving the fractions must
    // leave it unchanged.
    EXPECT_NEAR(x->shortestDistance, 3.615 / std::sqrt(2.0) * 1.01, 1e-4);

    // The drawn block of 2 x 1 x 1 cells becomes the cell; far-face copies are not doubled.
    TCrystal y;
    // The order matters: the cell count sizes the block, BuildModel fills it, and MakeSupercell
    // without arguments then works on that block. It has 3 x 2 x 2 = 12 lattice points, of which
    // only those at x = 0 and x = 1 are different atoms of the new cell; they become 0 and 0.5.
    y.SetNumberOfUnitCells(2, 1, 1);
    y.BuildModel();
    y.MakeSupercell();
    EXPECT_NEAR(y.a, 8.0, 1e-9);
    EXPECT_NEAR(y.b, 4.0, 1e-9);
    ASSERT_EQ(y.atomCount, 2);
    std::vector<double> xs = {y.atoms[0].x, y.atoms[1].x};
    std::sort(xs.begin(), xs.end());
    EXPECT_NEAR(xs[0], 0.0, 1e-6);
    EXPECT_NEAR(xs[1], 0.5, 1e-6);
    // The drawn block goes back to one cell, because the new cell already spans both old ones.
    EXPECT_EQ(y.cellsA, 1);
    EXPECT_TRUE(y.modified);
}

// ------------------------------------------------------------------ frames

TEST(CrystalFrames, FractionalCartesianAndScreen)
{
    TCrystal x;
    // In the 4 A cell the fractions 0.5, 0.25 and 1 become 2, 1 and 4 A. The conversion works in
    // place and must leave the fourth component alone.
    double v[4] = {0.5, 0.25, 1, 1};
    x.FractionalToCartesian(v);
    EXPECT_NEAR(v[0], 2, 1e-12);
    EXPECT_NEAR(v[1], 1, 1e-12);
    EXPECT_NEAR(v[2], 4, 1e-12);
    EXPECT_NEAR(v[3], 1, 1e-12);
    x.CartesianToFractional(v);
    EXPECT_NEAR(v[0], 0.5, 1e-12);
    EXPECT_NEAR(v[1], 0.25, 1e-12);
    EXPECT_NEAR(v[2], 1, 1e-12);

    auto hex = Crystal(AtText("1", 3.0, {{"Mg", 0, 0, 0, 0.5}}, 90, 90, 120, 5.0));
    // The images of the three unit vectors are the cell vectors, which shows the axis convention:
    // a along x, and b in the x-y plane at 3 cos 120 = -1.5 and 3 sin 120 = 2.598.
    double e1[4] = {1, 0, 0, 0}, e2[4] = {0, 1, 0, 0}, e3[4] = {0, 0, 1, 0};
    hex->FractionalToCartesian(e1);
    hex->FractionalToCartesian(e2);
    hex->FractionalToCartesian(e3);
    EXPECT_NEAR(e1[0], 3, 1e-6);
    EXPECT_NEAR(e1[1], 0, 1e-6);
    EXPECT_NEAR(e2[0], -1.5, 1e-6);
    EXPECT_NEAR(e2[1], 2.598076, 1e-5);
    EXPECT_NEAR(e3[2], 5, 1e-6);

    // With no turn and no offset only the scale and the flip of y are left. The point (1, 2, 3) at
    // 10 pixels per angstrom goes to x = 10, y = 600 - 20 = 580 and z = 30.
    SetIdentityMatrix4(x.orientation);
    x.scale = 10;
    std::fill(x.screenOffset, x.screenOffset + 4, 0.0);
    x.drawingRect = QRect(0, 0, 800, 600);
    double p[4] = {1, 2, 3, 0};
    x.CartesianToScreen(p);
    EXPECT_NEAR(p[0], 10, 1e-12);
    EXPECT_NEAR(p[1], 580, 1e-12);
    EXPECT_NEAR(p[2], 30, 1e-12);
    x.ScreenToCartesian(p);
    EXPECT_NEAR(p[0], 1, 1e-12);
    EXPECT_NEAR(p[1], 2, 1e-12);
    EXPECT_NEAR(p[2], 3, 1e-12);

    // A turned view round-trips as well.
    const double c1 = std::cos(0.7), s1 = std::sin(0.7), c2 = std::cos(0.3), s2 = std::sin(0.3);
    const double rz[4][4] = {{c1, -s1, 0, 0}, {s1, c1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    const double rx[4][4] = {{1, 0, 0, 0}, {0, c2, -s2, 0}, {0, s2, c2, 0}, {0, 0, 0, 1}};
    // Two turns about different axes make the matrix unsymmetric, so an inverse that used it
    // without transposing would fail. The unequal offsets likewise expose a mix-up of x and y.
    MultiplyMatrix4(x.orientation, rz, rx);
    x.screenOffset[0] = 320;
    x.screenOffset[1] = 200;
    const double in[3] = {-1.5, 0.25, 2.0};
    double s[3], back[3];
    x.CartesianToScreenXYZ(in, s);
    x.ScreenToCartesianXYZ(s, back);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(back[k], in[k], 1e-9);
}

TEST(CrystalFrames, ViewFrameRoundTripAndZoom)
{
    auto x = Crystal(AtText("1", 5.0, {{"Cu", 0, 0, 0, 0.5}}, 80, 95, 110, 7.0));
    // Unequal cell counts, an oblique cell and a shifted view are combined, so that the way back
    // has to undo each of them.
    x->SetNumberOfUnitCells(2, 1, 3);
    x->viewOffsetX = 12;
    x->viewOffsetY = -7;
    double v[4] = {0.3, -1.2, 2.5, 0};
    // Kept apart because both conversions overwrite v.
    const double original[4] = {v[0], v[1], v[2], v[3]};
    x->FractionalToView(v);
    x->ViewToFractional(v);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(v[k], original[k], 1e-9);

    // Zoom multiplies the drawing scale and the crystal's own zoom together. Doubling and then
    // halving has to restore both, so that neither drifts from the other.
    const float scale = x->scale, zoom = x->GetOwnZoom();
    x->Zoom(2.0f);
    EXPECT_FLOAT_EQ(x->scale, 2 * scale);
    EXPECT_FLOAT_EQ(x->GetOwnZoom(), 2 * zoom);
    x->Zoom(0.5f);
    EXPECT_FLOAT_EQ(x->scale, scale);
    EXPECT_FLOAT_EQ(x->GetOwnZoom(), zoom);
}

TEST(CrystalFrames, ProjectedAtomsAndPerspective)
{
    TCrystal x;
    // A plain view with its origin at pixel (100, 50) lets the expected numbers be worked out by
    // hand.
    SetIdentityMatrix4(x.viewMatrix);
    x.viewMatrix[0][3] = 100;
    x.viewMatrix[1][3] = 50;
    x.viewMatrix[2][3] = 0;
    x.drawingRect = QRect(0, 0, 400, 300);
    x.atoms[0].radius = 1.2;
    x.projectedAtomCount = 0;
    // A perspective distance of 0 means a parallel projection. At scale 10 the atom lands at x =
    // 100 + 10 and y = 50 + 20 measured from the bottom, which is 230 from the top of the 300
    // pixel drawing.
    x.AddProjectedAtom(1, 2, 3, 0.0, 10.0, 0, 1.2);
    const TProjectedAtom& flat = x.projectedAtoms[0];
    EXPECT_DOUBLE_EQ(flat.screenX, 110);
    EXPECT_DOUBLE_EQ(flat.screenY, 300 - 70);
    EXPECT_DOUBLE_EQ(flat.depth, 30);
    EXPECT_EQ(flat.screenRadius, 6); // 10 * 0.5 * 1.2
    EXPECT_EQ(flat.index, 0);
    EXPECT_DOUBLE_EQ(flat.atom.x, 1);

    // Perspective distance 60: depth 30 is drawn 1.5 times as far out and as large.
    x.AddProjectedAtom(1, 2, 3, 60.0, 10.0, 0, 1.2);
    // The factor is 1 + 30/60 = 1.5 and acts about the view origin, not the window's corner: the
    // offsets 10 and 20 grow to 15 and 30, and the radius from 6 to 9.
    const TProjectedAtom& near = x.projectedAtoms[1];
    EXPECT_DOUBLE_EQ(near.screenX, 100 + 15);
    EXPECT_DOUBLE_EQ(near.screenY, 300 - (50 + 30));
    EXPECT_EQ(near.screenRadius, 9);

    // Radius 0: the element table's radius.
    x.AddProjectedAtom(0, 0, 0, 0.0, 10.0, 0, 0.0);
    // The table starts at hydrogen with index 0, so copper, number 29, is entry 28.
    EXPECT_EQ(x.projectedAtoms[2].screenRadius, int(10 * 0.5 * ElementRadiusTable[28]));

    // No record is written past the block.
    const int full = x.projectedAtomCapacity;
    // The count is set to the capacity by hand, so the next record would fall just past the array.
    // It must be neither written nor counted.
    x.projectedAtomCount = full;
    x.AddProjectedAtom(0, 0, 0, 0.0, 10.0, 0, 1.0);
    EXPECT_EQ(x.projectedAtomCount, full);
}

TEST(CrystalFrames, PlaneNormalToDirection)
{
    TCrystal cubic;
    struct Case {
        double hkl[3];
        double uvw[3];
    };
    // In a cubic cell the normal has the same indices as the plane. The result is scaled until its
    // smallest non-zero index has size 1, with signs kept, so (-2 0 4) gives [-1 0 2].
    const Case cubicCases[] = {{{2, 4, 0}, {1, 2, 0}}, {{0, 0, 3}, {0, 0, 1}}, {{1, 1, 1}, {1, 1, 1}},
                               {{-2, 0, 4}, {-1, 0, 2}}};
    for (const Case& t : cubicCases) {
        double v[4] = {t.hkl[0], t.hkl[1], t.hkl[2], 0};
        cubic.ConvertHKLToUVW(v);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(v[k], t.uvw[k], 1e-9);
    }
    // Hexagonal: the normal of (100) is [2 1 0].
    auto hex = Crystal(AtText("1", 3.0, {{"Mg", 0, 0, 0, 0.5}}, 90, 90, 120, 5.0));
    // In angstroms [2 1 0] is (4.5, 2.598), which is at right angles to b = (-1.5, 2.598) and has
    // no c part, just as the normal of (100) must be.
    double v[4] = {1, 0, 0, 0};
    hex->ConvertHKLToUVW(v);
    EXPECT_NEAR(v[0], 2, 1e-6);
    EXPECT_NEAR(v[1], 1, 1e-6);
    EXPECT_NEAR(v[2], 0, 1e-6);

    // With l != 0 the normal of a hexagonal plane is no lattice direction: the
    // zone a specimen cell is built along is whole, of indices up to 12, and
    // within a quarter degree of the normal or as close as any direction of such
    // indices (searched here over all of them, in Cartesian axes: a along x, b at
    // 120 degrees, c along z).
    auto mg = Crystal(AtText("1", 3.21, {{"Mg", 0, 0, 0, 0.5}}, 90, 90, 120, 5.21));
    const double a = 3.21, c = 5.21;
    // The columns are the cell vectors here, so A times the indices gives angstroms.
    const double A[3][3] = {{a, -a / 2, 0}, {0, a * std::sqrt(3.0) / 2, 0}, {0, 0, c}};
    // Rows of A^-1 are a*, b*, c*.
    const double inv[3][3] = {{1 / A[0][0], -A[0][1] / (A[0][0] * A[1][1]), 0}, {0, 1 / A[1][1], 0}, {0, 0, 1 / A[2][2]}};
    for (const std::array<double, 3>& plane : {std::array<double, 3>{1, 1, 2}, std::array<double, 3>{1, 0, 1},
                                               std::array<double, 3>{2, 1, 3}, std::array<double, 3>{2, -1, -1}}) {
        SCOPED_TRACE(testing::Message() << plane[0] << plane[1] << plane[2]);
        // Builds h a* + k b* + l c* from the rows of the inverse, the exact normal against which
        // the whole-number direction is measured.
        double normal[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                normal[i] += inv[k][i] * plane[std::size_t(k)];
        auto angleTo = [&](const double uvw[3]) {
            double r[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k)
                    r[i] += A[i][k] * uvw[k];
            const double dot = r[0] * normal[0] + r[1] * normal[1] + r[2] * normal[2];
            const double lr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
            const double ln = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            // The clamp keeps a cosine that rounding pushed just past 1 from turning the angle
            // into NaN.
            return std::acos(std::clamp(dot / (lr * ln), -1.0, 1.0)) * 180 / M_PI;
        };
        // Tries all 25 x 25 x 25 - 1 = 15624 directions. The zero vector is left out, as it has no
        // length to divide by.
        double closest = 180;
        for (int u = -12; u <= 12; ++u)
            for (int w = -12; w <= 12; ++w)
                for (int t = -12; t <= 12; ++t)
                    if (u || w || t) {
                        const double d[3] = {double(u), double(w), double(t)};
                        closest = std::min(closest, angleTo(d));
                    }
        double z[4] = {plane[0], plane[1], plane[2], 0};
        mg->LatticeDirectionNearHKLNormal(z);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(z[k], std::round(z[k]));
            EXPECT_LE(std::fabs(z[k]), 12);
        }
        // The limit is a quarter degree, or 0.05 more than the best direction found if that is
        // larger: with a best of 0.4 degrees, up to 0.45 would pass.
        EXPECT_LT(angleTo(z), std::max(0.25, closest + 0.05)) << z[0] << " " << z[1] << " " << z[2];
    }
}

// The view along a plane normal is the normal itself in any cell: compared with
// h a* + k b* + l c* from reciprocal vectors made here by cross products.
TEST(CrystalFrames, PlaneNormalViewIsExactInObliqueCells)
{
    struct Case {
        // The edge a serves for b as well, since AtText writes it twice. The angles are in
        // degrees.
        double a, c, alpha, beta, gamma;
        double hkl[3];
    };
    const Case cases[] = {
        {3.0, 5.0, 90, 90, 120, {1, 0, 1}},   // hexagonal: [4 2 1] was 1.76 degrees off
        {3.0, 5.0, 90, 90, 120, {1, 1, 2}},
        {4.0, 6.5, 80, 95, 105, {1, 2, 3}},   // triclinic
        {4.0, 6.5, 80, 95, 105, {0, 1, -1}},
        {4.0, 4.0, 90, 90, 90, {2, 4, 0}},    // cubic: (1 2 0) exactly
    };
    const double deg = M_PI / 180.0;
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.hkl[0] << t.hkl[1] << t.hkl[2] << " gamma " << t.gamma);
        auto x = Crystal(AtText("1", t.a, {{"Mg", 0, 0, 0, 0.5}}, t.alpha, t.beta, t.gamma, t.c));
        // Direct vectors: a along x, b in the x-y plane.
        const double ca = std::cos(t.alpha * deg), cb = std::cos(t.beta * deg), cg = std::cos(t.gamma * deg),
                     sg = std::sin(t.gamma * deg);
        // The cell vectors are the rows here, unlike the matrix in the test above. The parts of c
        // follow from its angles with a and b, and its z part from what remains of its length.
        const double A[3][3] = {{t.a, 0, 0},
                                {t.a * cg, t.a * sg, 0},
                                {t.c * cb, t.c * (ca - cb * cg) / sg,
                                 t.c * std::sqrt(1 - cb * cb - std::pow((ca - cb * cg) / sg, 2))}};
        auto cross = [](const double* u, const double* v, double* w) {
            w[0] = u[1] * v[2] - u[2] * v[1];
            w[1] = u[2] * v[0] - u[0] * v[2];
            w[2] = u[0] * v[1] - u[1] * v[0];
        };
        double R[3][3];
        // Each reciprocal vector is the product of the other two cell vectors in cyclic order.
        // Swapping a pair would reverse that vector and spoil the sum.
        cross(A[1], A[2], R[0]);
        cross(A[2], A[0], R[1]);
        cross(A[0], A[1], R[2]);
        double normal[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 3; ++i)
                normal[i] += t.hkl[k] * R[k][i]; // the 1/V factor leaves the direction alone
        double v[4] = {t.hkl[0], t.hkl[1], t.hkl[2], 0};
        x->ConvertHKLToUVW(v);
        double r[3] = {0, 0, 0}, smallest = 1e9;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i)
                r[i] += v[k] * A[k][i];
            // Indices that are zero up to rounding are skipped; otherwise [1 2 0] would report 0
            // as its smallest.
            if (std::fabs(v[k]) > 1e-9)
                smallest = std::min(smallest, std::fabs(v[k]));
        }
        // The angle between the two, from |r x n| and r . n (exact near 0).
        double cr[3];
        cross(r, normal, cr);
        const double dot = r[0] * normal[0] + r[1] * normal[1] + r[2] * normal[2];
        // An arc cosine cannot resolve angles below about 1e-6 degrees near zero, far coarser than
        // the limit of 1e-9 checked next. Since the dot product keeps its sign, a reversed normal
        // would show as 180 degrees and not pass.
        const double angle = std::atan2(std::sqrt(cr[0] * cr[0] + cr[1] * cr[1] + cr[2] * cr[2]), dot) / deg;
        EXPECT_LT(angle, 1e-9) << v[0] << " " << v[1] << " " << v[2];
        // The direction is scaled to a smallest index of 1 but not rounded to whole numbers,
        // unlike the result of LatticeDirectionNearHKLNormal.
        EXPECT_NEAR(smallest, 1.0, 1e-12);
    }
}

// ------------------------------------------------------------------ views

TEST(CrystalViews, ZoneAxesPointAtTheViewer)
{
    auto x = Crystal(AtText("225", 3.615, {{"Cu", 0, 0, 0, 0.5}}));
    const double z001[4] = {0, 0, 1, 0};
    x->CalculateViewMatrix(z001);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The orientation is a pure turn, here none, while the view matrix also contains the
            // cell, so its diagonal is the 3.615 A edge.
            EXPECT_NEAR(x->orientation[i][j], i == j ? 1.0 : 0.0, 1e-6);
            EXPECT_NEAR(x->viewMatrix[i][j], i == j ? 3.615 : 0.0, 1e-5);
        }
    for (const auto& zone : {std::array<double, 4>{1, 1, 0, 0}, std::array<double, 4>{1, 1, 1, 0},
                             std::array<double, 4>{1, 2, 3, 0}}) {
        x->CalculateViewMatrix(zone.data());
        // The zero fourth component makes this a direction, so the translation column of the view
        // matrix has no effect on it.
        double d[4] = {zone[0], zone[1], zone[2], 0};
        double out[4];
        MultiplyMatrix4Vector(out, x->viewMatrix, d);
        const double len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        EXPECT_NEAR(out[0] / len, 0.0, 1e-5) << zone[0] << zone[1] << zone[2];
        EXPECT_NEAR(out[1] / len, 0.0, 1e-5);
        EXPECT_NEAR(out[2] / len, 1.0, 1e-5);
        // a stays horizontal and to the right when it is not along the view.
        EXPECT_NEAR(x->viewMatrix[1][0], 0.0, 1e-4);
        EXPECT_GT(x->viewMatrix[0][0], 0.0);
    }
}

TEST(CrystalViews, TheDrawnBlockIsCentredAndFits)
{
    auto x = Crystal(AtText("225", 3.615, {{"Cu", 0, 0, 0, 0.5}}));
    for (const auto& zone : {std::array<double, 4>{0, 0, 1, 0}, std::array<double, 4>{1, 1, 1, 0}}) {
        // The steps build on each other: the view matrix decides where BuildModel projects the
        // atoms, and CenterInView then shifts what was built.
        x->CalculateViewMatrix(zone.data());
        x->BuildModel();
        x->CenterInView();
        ASSERT_GT(x->projectedAtomCount, 0);
        // These bounds enclose the atom centres; the drawn radii are not included.
        double lo = 1e9, hi = -1e9, top = 1e9, bottom = -1e9;
        for (int i = 0; i < x->projectedAtomCount; ++i) {
            lo = std::min(lo, x->projectedAtoms[i].screenX);
            hi = std::max(hi, x->projectedAtoms[i].screenX);
            top = std::min(top, x->projectedAtoms[i].screenY);
            bottom = std::max(bottom, x->projectedAtoms[i].screenY);
        }
        EXPECT_NEAR((lo + hi) / 2, x->drawingWidth / 2.0, 1.5);
        EXPECT_NEAR((top + bottom) / 2, x->drawingHeight / 2.0, 1.5);
        EXPECT_GE(lo, 0);
        EXPECT_LE(hi, x->drawingWidth);
        EXPECT_GE(top, 0);
        EXPECT_LE(bottom, x->drawingHeight);
    }
}

// ------------------------------------------------------------------ neighbours and bonds

struct NeighbourCase {
    const char* what;
    std::vector<AtomLine> atoms;
    double a;
    // Expected shortest distance in angstroms: a sqrt(3) / 4 = 2.352 for silicon and half the
    // edge, 2.82, for NaCl.
    double nearest;
};

TEST(CrystalNeighbours, NearestNeighboursIncludePartnersAcrossTheCellFaces)
{
    const std::vector<NeighbourCase> cases = {
        {"Si", {{"Si", 0, 0, 0, 0.5}}, 5.431, 5.431 * std::sqrt(3.0) / 4},
        {"NaCl", {{"Na", 0, 0, 0, 0.8}, {"Cl", 0.5, 0.5, 0.5, 0.7}}, 5.64, 2.82},
    };
    for (const NeighbourCase& t : cases) {
        // The first letter of the label picks the group, so a new row whose label begins with S
        // would be expanded as 227.
        auto x = Crystal(AtText(t.what[0] == 'S' ? "227" : "225", t.a, t.atoms));
        x->ComputeNeighbourDistances();
        EXPECT_NEAR(x->shortestDistance, t.nearest * 1.01, 1e-4) << t.what;
        for (int i = 0; i < x->atomCount; ++i) {
            double nearest = 1e9;
            int listed = 0;
            // The list ends at the first negative entry, or at the last slot when it is full.
            // Entries are indices of unit-cell atoms and do not say which image is meant, so the
            // distance is measured again to the nearest one.
            for (int s = 0; s < TAtom::kNeighbourSlots && x->atoms[i].neighbours[s] >= 0; ++s, ++listed)
                nearest = std::min(nearest, Distance(*x, i, x->atoms[i].neighbours[s]));
            // The atom at the origin has all its partners across the faces.
            EXPECT_GT(listed, 0) << t.what << " atom " << i;
            EXPECT_NEAR(nearest, t.nearest, 1e-4) << t.what << " atom " << i;
        }
    }
    // Silicon: exactly the four tetrahedral partners.
    auto si = Crystal(AtText("227", 5.431, {{"Si", 0, 0, 0, 0.5}}));
    si->ComputeNeighbourDistances();
    for (int i = 0; i < si->atomCount; ++i) {
        int n = 0;
        while (n < TAtom::kNeighbourSlots && si->atoms[i].neighbours[n] >= 0)
            ++n;
        EXPECT_EQ(n, 4) << "atom " << i;
    }
}

TEST(CrystalNeighbours, BondWindowComesFromTheFirstPairAtItsNearestImage)
{
    auto si = Crystal(AtText("227", 5.431, {{"Si", 0, 0, 0, 0.5}}));
    si->ComputeBonds();
    ASSERT_EQ(CountBonds(si->bonds), 1);
    const TBondData* b = GetBond(si->bonds, 0);
    // The first pair in atom order sets the window, measured to its nearest image.
    const double d = Distance(*si, 1, 0);
    EXPECT_NEAR(b->minDistance, 0.9 * d, 1e-4);
    EXPECT_NEAR(b->maxDistance, 1.1 * d, 1e-4);
    // A second call must not append the same bond again.
    si->ComputeBonds(); // once per structure
    EXPECT_EQ(CountBonds(si->bonds), 1);

    // Si-O at 1.6 A: the oxygen rule widens the window's top.
    TAtom* pair = new TAtom[2];
    pair[0].SetElement(14);
    pair[1].SetElement(8);
    pair[0].x = pair[0].y = pair[0].z = 0;
    pair[1].x = 1.6;
    pair[1].y = pair[1].z = 0;
    TCrystal molecule(pair, 2);
    molecule.ComputeBonds();
    ASSERT_EQ(CountBonds(molecule.bonds), 1);
    // The window of 0.9 to 1.1 times 1.6 A is 1.44 to 1.76. Only the upper end is then multiplied
    // by 1.3, giving 2.288.
    EXPECT_NEAR(GetBond(molecule.bonds, 0)->minDistance, 1.44, 1e-5);
    EXPECT_NEAR(GetBond(molecule.bonds, 0)->maxDistance, 1.76 * 1.3, 1e-5);
}

// ------------------------------------------------------------------ cross-section

TEST(CrystalCrossSection, EveryAtomInTheBoxAndNoneOutside)
{
    // One crystal serves all three zones, so each build also has to replace the box left by the
    // one before.
    auto x = Crystal(AtText("225", 3.615, {{"Cu", 0, 0, 0, 0.5}}));
    const double width = 12, height = 9;
    for (const auto& zone : {std::array<double, 4>{0, 0, 1, 0}, std::array<double, 4>{1, 1, 0, 0},
                             std::array<double, 4>{1, 2, 3, 0}}) {
        x->BuildCrossSection(zone.data(), width, height);
        EXPECT_EQ(x->GetType(), std::uint32_t('xsec'));
        EXPECT_EQ(x->crossSectionMode, 1);
        // The box is one repeat of the zone deep: for [110] that is 3.615 x sqrt(2) = 5.11 A.
        const double depth = x->modelExtent[2];
        const double zoneLength = x->DirectVectorLength(zone.data());
        EXPECT_NEAR(depth, zoneLength, 1e-4);

        // Independent count over a wide range of cells in the same frame.
        TCellGeometry cell;
        CrystalCellGeometry(*x, cell);
        double g[4];
        FindShortestZoneGVector(cell, zone.data(), g);
        // The frame is rebuilt from the same zone and g vector as the box, and its inverse
        // transpose takes fractions to box axes in angstroms. Any other choice of g could turn the
        // box about the zone and make the two counts differ.
        double F[4][4], ax[4], ay[4];
        x->CrossSectionFrame(zone.data(), g, F, ax, ay);
        double Finv[4][4], V[4][4];
        InvertMatrix4(F, Finv);
        TransposeMatrix4(Finv, V);
        const double e = x->sectionOffset[0], yShift = x->sectionOffset[1];
        // The box is centred on the zone: its z shift is half the zone's length.
        EXPECT_NEAR(x->sectionOffset[2], zoneLength / 2, 1e-4);
        EXPECT_NEAR(zoneLength, 3.615 * std::sqrt(zone[0] * zone[0] + zone[1] * zone[1] + zone[2] * zone[2]), 1e-6);
        // The count runs over 12 cells each way, about 43 A, far beyond a box of 12 x 9 A that is
        // at most 13.5 A deep.
        int expected = 0;
        for (int i = -12; i <= 12; ++i)
            for (int j = -12; j <= 12; ++j)
                for (int k = -12; k <= 12; ++k)
                    for (int m = 0; m < x->atomCount; ++m) {
                        const double p[3] = {i + x->atoms[m].x, j + x->atoms[m].y, k + x->atoms[m].z};
                        // The shifts move x to start at the box's corner and z to start at its
                        // front face, while y stays measured from the middle, which is why its
                        // limits are plus and minus half the height.
                        const double X = V[0][0] * p[0] + V[0][1] * p[1] + V[0][2] * p[2] + e;
                        const double Y = V[1][0] * p[0] + V[1][1] * p[1] + V[1][2] * p[2] + yShift;
                        const double Z = V[2][0] * p[0] + V[2][1] * p[1] + V[2][2] * p[2] + depth / 2;
                        // Atoms on a face could fall on either side through rounding, so a thin
                        // shell, 0.0012 A at the wide end, is left out. The count of drawn records
                        // below uses the same limits, and the two must be changed together.
                        const double tol = 1e-4;
                        if (X > tol * width && X < width * (1 - tol) && Y > -height / 2 * (1 - tol) &&
                            Y < height / 2 * (1 - tol) && Z > tol * depth && Z < depth * (1 - tol))
                            ++expected;
                    }
        int inside = 0;
        for (int n = 0; n < x->projectedAtomCount; ++n) {
            const TProjectedAtom& r = x->projectedAtoms[n];
            EXPECT_GE(r.viewX, 0.0);
            EXPECT_LE(r.viewX, width);
            EXPECT_GE(r.viewY, -height / 2);
            EXPECT_LE(r.viewY, height / 2);
            EXPECT_GE(r.viewZ, 0.0);
            EXPECT_LE(r.viewZ, depth);
            const double tol = 1e-4;
            if (r.viewX > tol * width && r.viewX < width * (1 - tol) && r.viewY > -height / 2 * (1 - tol) &&
                r.viewY < height / 2 * (1 - tol) && r.viewZ > tol * depth && r.viewZ < depth * (1 - tol))
                ++inside;
        }
        // Without this, two empty counts would agree and the comparison would prove nothing.
        EXPECT_GT(expected, 0);
        EXPECT_EQ(inside, expected) << zone[0] << zone[1] << zone[2];
    }
}

TEST(CrystalExpansion, CoincidenceTestsWrapAcrossTheCellFaces)
{
    TCrystal x; // 4 A cubic, one Cu at the origin
    const char* cu = x.atoms[0].element;
    const double b = x.atoms[0].b;
    struct Case {
        double pos[3];
        bool duplicate;
    };
    // 0.0002 * 4 A = 0.0008 A apart: the same place; 0.0003 * 4 = 0.0012 A: not.
    const Case cases[] = {{{0.0, 0.0, 0.0}, true},      {{0.9998, 0.0, 0.0}, true}, {{0.0002, 0.9998, 0.0}, true},
                          {{0.9997, 0.0, 0.0}, false},  {{0.0003, 0.0, 0.0}, false}, {{0.5, 0.5, 0.5}, false}};
    for (const Case& t : cases)
        EXPECT_EQ(x.IsDuplicateAtom(x.atoms, x.atomCount, cu, t.pos[0], t.pos[1], t.pos[2], b), t.duplicate)
            << t.pos[0] << " " << t.pos[1];
    // Another element or another B is never a duplicate.
    EXPECT_FALSE(x.IsDuplicateAtom(x.atoms, x.atomCount, ElementSymbolFor(79), 0, 0, 0, b));
    EXPECT_FALSE(x.IsDuplicateAtom(x.atoms, x.atomCount, cu, 0, 0, 0, b + 0.1));

    // The site check: a basis atom 0.08 A from the atom at the origin, across the face, is refused.
    x.basisAtoms[0].x = 0.98;
    EXPECT_FALSE(x.CheckSiteOccupancy(0, x.atomCount));
    x.basisAtoms[0].x = 0.97; // 0.12 A away
    EXPECT_TRUE(x.CheckSiteOccupancy(0, x.atomCount));
}

TEST(CrystalScattering, EveryAtomTypeScattersBeyond32767Types)
{
    // 33 000 copper sites, each with its own B, as a ".at" file gives them: as many
    // (element, B) types. At g = 0 each site scatters f(0) whatever its B, so
    // F(000) = N f(0); types past 32 767 once scattered nothing.
    constexpr int kSites = 33000;
    QByteArray text = "Many types\n1\n40 40 40 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n" + QByteArray::number(kSites) + " 1\n";
    // The sites fill a grid of 33 x 33 per layer, 40 / 33 = 1.21 A apart, so none is refused as
    // occupied. B grows by 0.0001 per site and is written with four decimals, which keeps all the
    // values distinct, from 0.5 to 3.7999.
    for (int i = 0; i < kSites; ++i)
        text += QByteArray::number(i + 1) + " Cu " + QByteArray::number(double(i % 33) / 33, 'f', 6) + ' ' +
                QByteArray::number(double(i / 33 % 33) / 33, 'f', 6) + ' ' +
                QByteArray::number(double(i / 1089) / 33, 'f', 6) + ' ' + QByteArray::number(0.5 + 1e-4 * i, 'f', 4) +
                " 1.0\n";
    text += "CM300 0.6 20 0.2\n300\n0 0\n8\nNO\n-600\n2.0 0\n 0 0 0 0\nx,y,z\n";
    TStructureFileRecord rec(text, 0);
    ASSERT_TRUE(rec.readOk) << rec.readError.toStdString();
    TCrystal crystal(&rec);
    // Checked first, because a single merged or dropped site would already spoil the sum below.
    ASSERT_EQ(crystal.atomCount, kSites);
    EXPECT_EQ(crystal.atomTypeCount, kSites);
    // Has to come before the factors are asked for. Type numbers start at 1, so the last valid one
    // is the site count itself.
    crystal.LoadScatteringFactors();
    const double f0 = crystal.ScatteringFactor(0.0f, 1, 29, 0.5f);
    ASSERT_GT(f0, 0.0);
    // The two sides of the largest signed 16-bit number, and the last type.
    for (int t : {32767, 32768, kSites})
        EXPECT_NEAR(crystal.ScatteringFactor(0.0f, t, 29, 1.0f), f0, 1e-9 * f0) << t;
    EXPECT_NEAR(crystal.StructureFactorAmplitude(0, 0, 0), kSites * f0, 1e-6 * kSites * f0);
}
