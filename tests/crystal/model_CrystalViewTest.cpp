// A built crystal in use: its drawn block and section plane, the fitted projection,
// mouse rotation, supercells, rebuilds and neighbour lists.
#include "core/Matrix4.h"
#include "crystal/model/BondList.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// A cubic 4 A P1 crystal with the given atoms (fractional, Cu).
std::unique_ptr<TCrystal> CubicCrystalView(const std::vector<std::array<double, 3>>& positions, int group = 1)
{
    // The atom count goes on its own line ahead of the atom lines and comes from the same vector
    // as those lines, so the two agree for any list passed in.
    QByteArray t = "Quorel Structure File\n" + QByteArray::number(group) +
                   "\n4 4 4 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n" + QByteArray::number(int(positions.size())) + " 1\n";
    // Six decimals are kept, so 0.5 is read back exactly while a fraction such as 1/3 would arrive
    // as 0.333333.
    for (const auto& p : positions)
        t += "1 Cu " + QByteArray::number(p[0], 'f', 6) + " " + QByteArray::number(p[1], 'f', 6) + " " +
             QByteArray::number(p[2], 'f', 6) + " 0.5 1\n";
    t += "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\nx,y,z\n";
    TStructureFileRecord rec(t, 0);
    // ASSERT_TRUE cannot be used here because it returns without a value, so after a failed read
    // the helper still goes on to build the crystal.
    EXPECT_TRUE(rec.readOk);
    // The record is a local that is gone once the crystal is returned, so the tests rely on the
    // crystal holding no pointer into it.
    return std::make_unique<TCrystal>(&rec);
}

} // namespace

TEST(CrystalModel, DrawnRecordsOnTheFacesOfTheBlock)
{
    struct Case {
        std::array<double, 3> atom;
        int na, nb, nc;
        int records;
    };
    // Along an axis with n cells, an atom at 0 is drawn n + 1 times because the far face counts
    // too, and an atom at 0.5 is drawn n times. The third case gives 2 x 4 x 2 = 16: 12 within the
    // cells and 4 on the closing face.
    const Case cases[] = {
        {{0, 0, 0}, 1, 1, 1, 8},
        {{0, 0, 0}, 2, 2, 2, 27},
        {{0.5, 0, 0.5}, 2, 3, 2, 12 + 4},
        {{0.5, 0.5, 0.5}, 3, 1, 2, 6},
    };
    for (const Case& t : cases) {
        auto x = CubicCrystalView({t.atom});
        x->SetNumberOfUnitCells(t.na, t.nb, t.nc);
        x->BuildModel();
        EXPECT_EQ(x->projectedAtomCount, t.records) << t.na << t.nb << t.nc;
        EXPECT_LE(x->projectedAtomCount, x->projectedAtomCapacity);
    }
    // An atom moved onto the corner after the block was sized (as a script's
    // moveAtom does) is drawn at all 3 x 3 x 3 lattice points of a 2 x 2 x 2 block.
    {
        auto moved = CubicCrystalView({{0.5, 0.5, 0.5}});
        moved->SetNumberOfUnitCells(2, 2, 2);
        // At the centre the atom needs 2 x 2 x 2 = 8 records, at the corner 27, so BuildModel
        // cannot rely on the room worked out for the old position.
        moved->atoms[0].x = moved->atoms[0].y = moved->atoms[0].z = 0.0;
        moved->BuildModel();
        EXPECT_EQ(moved->projectedAtomCount, 27);
    }
    // Oversized blocks are refused with an alert instead of wrapping round.
    testsupport::AlertRecorder alerts;
    auto x = CubicCrystalView({{0, 0, 0}});
    // 2000 cubed is 8e9 cells, more than a 32-bit int can hold. The refusal leaves the block at
    // one cell, hence the 8 corner records below.
    x->SetNumberOfUnitCells(2000, 2000, 2000);
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(x->cellsA, 1);
    x->BuildModel();
    EXPECT_EQ(x->projectedAtomCount, 8);
}

TEST(CrystalModel, SectionPlanes)
{
    auto x = CubicCrystalView({{0, 0, 0}});
    x->SetNumberOfUnitCells(2, 2, 2);
    x->planeIndices[0] = 0;
    x->planeIndices[2] = 1;
    x->BuildSectionPlane();
    ASSERT_EQ(x->planeVertexCount, 4);
    // The plane runs through the middle of the block, and lengths are in cell edges: half of 2
    // cells is 1.0, not 4 A.
    EXPECT_NEAR(x->planeOffset, 1.0, 1e-6);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(x->planeVertices[i][2], 1.0, 1e-9);

    x->SetNumberOfUnitCells(1, 1, 1);
    x->planeIndices[0] = x->planeIndices[1] = x->planeIndices[2] = 1;
    x->BuildSectionPlane();
    // The (1 1 1) plane through the centre of a cube cuts all six faces, which gives a hexagon.
    // Its distance from the origin is (0.5 + 0.5 + 0.5) / sqrt(3) = sqrt(3) / 2.
    EXPECT_EQ(x->planeVertexCount, 6);
    EXPECT_NEAR(x->planeOffset, std::sqrt(3.0) / 2, 1e-6);
}

TEST(CrystalModel, ProjectionFitsTheCellIntoTheRectangle)
{
    auto x = CubicCrystalView({{0, 0, 0}});
    x->drawingRect = QRect(0, 0, 400, 300);
    x->drawingWidth = 400;
    x->drawingHeight = 300;
    x->magnification = 1.0f;
    const double zone[4] = {0, 0, 1, 0};
    // The rectangle and magnification are set first because this call also works out the scale
    // from them.
    x->CalculateViewMatrix(zone);
    EXPECT_FLOAT_EQ(x->scale, 50.0f);
    x->BuildModel();
    x->CenterInView();
    ASSERT_EQ(x->projectedAtomCount, 8);
    // The mean of the eight corners is the projected centre of the cell, which should land at half
    // of 400 x 300, within a pixel.
    double sx = 0, sy = 0;
    for (int i = 0; i < 8; ++i) {
        sx += x->projectedAtoms[i].screenX;
        sy += x->projectedAtoms[i].screenY;
    }
    EXPECT_NEAR(sx / 8, 200, 1.0);
    EXPECT_NEAR(sy / 8, 150, 1.0);

    // Panning moves the picture right and down.
    x->Offset(10, 10);
    // The positions are read again without another BuildModel, so Offset itself has to move the
    // records already projected.
    double tx = 0, ty = 0;
    for (int i = 0; i < 8; ++i) {
        tx += x->projectedAtoms[i].screenX;
        ty += x->projectedAtoms[i].screenY;
    }
    EXPECT_NEAR(tx / 8 - sx / 8, 10, 1.0);
    EXPECT_NEAR(ty / 8 - sy / 8, 10, 1.0);

    // [0 0 -1] is seen as [0 0 1].
    double before[4][4];
    CopyMatrix4(before, x->orientation);
    const double down[4] = {0, 0, -1, 0};
    x->CalculateViewMatrix(down);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(x->orientation[i][j], i == j ? 1.0 : 0.0, 1e-6);
}

TEST(CrystalModel, MouseRotationKeepsTheTiltWithinOneTurn)
{
    TCrystal x;
    // A move of 4 turns the crystal by 3 degrees, or 0.75 degrees per unit.
    x.RotateByMouse(4, 0, false);
    EXPECT_FLOAT_EQ(x.tiltY, 3.0f);
    // Counting from 1 allows for the move already made: 120 moves of 3 degrees make 360, which
    // must come back as 0.
    for (int i = 1; i < 120; ++i)
        x.RotateByMouse(4, 0, false);
    EXPECT_NEAR(x.tiltY, 0.0f, 1e-3);
    x.RotateByMouse(4, 0, false);
    EXPECT_NEAR(x.tiltY, 3.0f, 1e-3);
}

TEST(CrystalModel, SupercellRepeats)
{
    auto x = CubicCrystalView({{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0, 0, 0.5}});
    ASSERT_EQ(x->atomCount, 4);
    x->MakeSupercell(2, 2, 2);
    EXPECT_NEAR(x->a, 8.0, 1e-9);
    // Four atoms times 2 x 2 x 2 cells is 32. The basis now lists them all, so the identity must
    // be the only operator left, or the expansion would multiply them again.
    EXPECT_EQ(x->basisAtomCount, 32);
    EXPECT_EQ(x->atomCount, 32);
    EXPECT_STREQ(x->operatorTexts[0], "x,y,z");
    bool found = false;
    // The atom at x = 0.5 in the second cell along a ends up at (0.5 + 1) / 2 = 0.75.
    for (int i = 0; i < x->atomCount; ++i)
        found |= std::fabs(x->atoms[i].x - 0.75) < 1e-7 && x->atoms[i].y == 0.0 && x->atoms[i].z == 0.0;
    EXPECT_TRUE(found);

    auto thirds = CubicCrystalView({{0, 0, 0}});
    thirds->MakeSupercell(3, 1, 1);
    std::vector<double> xs;
    for (int i = 0; i < thirds->atomCount; ++i)
        xs.push_back(thirds->atoms[i].x);
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(xs.size(), 3u);
    // The shifts are computed in single precision, so the expected value is the float third
    // widened to double. A double 1.0 / 3.0 differs by about 1e-8 and would fail.
    EXPECT_DOUBLE_EQ(xs[1], double(1.0f / 3.0f));
    EXPECT_DOUBLE_EQ(xs[2], double(2.0f / 3.0f));

    // Nonsense repeats are refused.
    testsupport::AlertRecorder alerts;
    thirds->MakeSupercell(0, 1, 1);
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(thirds->atomCount, 3);
}

TEST(CrystalModel, RebuildAndAdoption)
{
    auto x = CubicCrystalView({{0, 0, 0}}, 225);
    ASSERT_EQ(x->atomCount, 4);
    // Bonds and a [1 1 0] zone axis are set up first so that Rebuild has something to reset. The
    // cell itself must survive with its 4 atoms.
    x->ComputeBonds();
    const double zone[4] = {1, 1, 0, 0};
    x->SetZoneAxis(zone);
    x->Rebuild();
    EXPECT_EQ(x->drawingRect.width(), 641);
    EXPECT_EQ(x->drawingRect.height(), 481);
    EXPECT_DOUBLE_EQ(x->zoneAxis[2], 1.0);
    EXPECT_EQ(CountBonds(x->bonds), 0);
    EXPECT_FALSE(x->bondsComputed);
    EXPECT_EQ(x->atomCount, 4);

    // The unit cell of silicon (8 atoms) becomes the basis of a crystal in group 225,
    // which has room for only 4: the unit cell is resized before the expansion.
    auto si = CubicCrystalView({{0, 0, 0}}, 227);
    ASSERT_EQ(si->atomCount, 8);
    x->AdoptUnitCellAsBasis(*si);
    // Group 1 has a single operator, so the 8 adopted atoms stay 8.
    EXPECT_EQ(x->spaceGroup, 1);
    EXPECT_EQ(x->operatorCount, 1);
    EXPECT_EQ(x->basisAtomCount, 8);
    EXPECT_EQ(x->atomCount, 8);

    auto donor = CubicCrystalView({{0.1, 0.2, 0.3}}, 2);
    x->AdoptStructure(*donor);
    // The basis array passes from the donor to x, so the donor has no basis afterwards.
    EXPECT_EQ(donor->basisAtoms, nullptr);
    EXPECT_EQ(x->spaceGroup, 2);
    // Group 2 adds the inverse of each atom: (0.1, 0.2, 0.3) and (0.9, 0.8, 0.7).
    EXPECT_EQ(x->atomCount, 2);

    // No basis: no unit cell and an empty model.
    TCrystal empty;
    delete[] empty.basisAtoms;
    // The pointer is cleared together with the count so that nothing later reads or frees the
    // deleted array.
    empty.basisAtoms = nullptr;
    empty.basisAtomCount = 0;
    empty.SetSpaceGroup(225, 0);
    EXPECT_EQ(empty.atomCount, 0);
    EXPECT_EQ(empty.atoms, nullptr);
    EXPECT_EQ(empty.projectedAtomCount, 0);
}

TEST(CrystalModel, RockSaltAtomsHaveSixNeighbours)
{
    QByteArray t = "Quorel Structure File\n225\n5.64 5.64 5.64 90 90 90\n2.0 0\n0 0 1\n1 1 0 0 0\n2 2\n"
                   "1 Na 0 0 0 0.8 1\n2 Cl 0.5 0.5 0.5 0.7 1\n"
                   "CM300 0.6 20 0.2 0 0 0 0 0 0 0 0 0 0.01 0 0 0.01\n300\n0 0\n100\nNO\n-600\n2 0\n 0 0 0 0\nx,y,z\n";
    TStructureFileRecord rec(t, 0);
    ASSERT_TRUE(rec.readOk);
    TCrystal x(&rec);
    x.ComputeNeighbourDistances();
    for (int i = 0; i < x.atomCount; ++i) {
        int n = 0;
        // The list is filled from the front and a negative index ends it. The slot limit is tested
        // first so that a full list is not read past its end.
        while (n < TAtom::kNeighbourSlots && x.atoms[i].neighbours[n] >= 0) {
            EXPECT_NE(x.atoms[x.atoms[i].neighbours[n]].atomicNumber, x.atoms[i].atomicNumber);
            ++n;
        }
        // The six neighbours lie half an edge away, at 2.82 A, while the nearest atoms of the same
        // element are at 3.99 A. The cell holds only 4 atoms of the other element, so an index
        // appears more than once, for different periodic images.
        EXPECT_EQ(n, 6) << "atom " << i;
    }
}
