// Bounded specimens, atom rotation, cell angle and the sampling derived from g-max.
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "support/TestSupport.h"
#include "SpecimenFixtures.h"

namespace specimen_bounds_test {

using specimen_fixtures::AtText;
using specimen_fixtures::LoadCrystal;

// The specimen is built from a raw pointer to the crystal in source. Members are destroyed in
// reverse order of declaration, so keeping source first lets the crystal outlive the specimen.
struct TBoundsFixture {
    specimen_fixtures::TLoadedCrystal source;
    std::unique_ptr<TSpecimen> specimen;
};

// A cubic copper cell along [0 0 1], cell edge a.
std::unique_ptr<TBoundsFixture> CubicSpecimen(double a)
{
    auto f = std::make_unique<TBoundsFixture>();
    f->source = LoadCrystal(AtText(a, a, a, 90, 90, 90, "1", "0 0 1", 1, "1 Cu 0 0 0 0.5 1.0\n"));
    // If the text does not load, specimen stays null, which is why the tests assert on it before
    // they dereference it.
    if (f->source.crystal)
        f->specimen = std::make_unique<TSpecimen>(f->source.crystal.get(), *f->source.record);
    return f;
}

} // namespace specimen_bounds_test

// Four samples per 1/g-max need 4 * a * g-max points. For a = 10 and g-max 2 that is 80, which
// goes up to 128 and leaves g-max alone. For a = 8.5 it is 68, which goes down to 64, and g-max
// drops to 64 / (4 * 8.5) = 64/34 to match.
TEST(SpecimenSampling, PowersOfTwoFromGMax)
{
    using namespace specimen_bounds_test;
    struct Case {
        double a, b, c;
        float gMax;
        int width, height, depth;
        float gOut;
    } cases[] = {
        {10.0, 10.0, 10.0, 2.0f, 128, 128, 64, 2.0f},
        {8.5, 8.5, 8.5, 2.0f, 64, 64, 64, 64.0f / 34.0f},
        {8.5, 10.0, 4.0, 2.0f, 64, 128, 32, 64.0f / 34.0f},
        {3.905, 3.905, 3.905, 3.0f, 64, 64, 64, 3.0f},
    };
    for (const auto& t : cases) {
        auto f = CubicSpecimen(4);
        ASSERT_TRUE(f->specimen);
        TSpecimen& s = *f->specimen;
        // The edges are overwritten on a specimen built with edge 4, so the expected sizes hold
        // only if the sampling reads a, b and c at the time of the call.
        s.a = t.a;
        s.b = t.b;
        s.c = t.c;
        // g goes in as the requested g-max and comes back as the one the grid supports, hence a
        // fresh copy for each row.
        float g = t.gMax;
        int w = 0, h = 0, d = 0;
        QString error;
        ASSERT_TRUE(ComputeSampling(s, g, w, h, d, error)) << error.toStdString();
        EXPECT_EQ(w, t.width) << t.a;
        EXPECT_EQ(h, t.height) << t.b;
        EXPECT_EQ(d, t.depth) << t.c;
        EXPECT_NEAR(g, t.gOut, 1e-6) << t.a;
        EXPECT_EQ(s.sampleWidth, w);
        EXPECT_EQ(s.sampleHeight, h);
        EXPECT_EQ(s.sampleDepth, d);
        // The 1 taken off leaves room for rounding where the grid fits the lowered g-max exactly,
        // as with 64 samples at 64/34.
        EXPECT_EQ(s.gMax, g);
        // Four samples per 1/g-max at least along both axes.
        EXPECT_GE(w, int(4 * t.a * g) - 1);
    }
}

TEST(SpecimenSampling, RefusesGMaxAndCellsItCannotSample)
{
    using namespace specimen_bounds_test;
    auto f = CubicSpecimen(4);
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    // A marker value: a refused call must leave the specimen's sampling as it was, just as it must
    // leave w at -1.
    s.sampleWidth = 7;
    // NAN fails every ordered comparison, so a plain test for g <= 0 would let it through.
    for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        float g = bad;
        int w = -1, h = -1, d = -1;
        QString error;
        EXPECT_FALSE(ComputeSampling(s, g, w, h, d, error)) << bad;
        EXPECT_TRUE(error.contains(QLatin1String("g-max"))) << error.toStdString();
        EXPECT_EQ(s.sampleWidth, 7);
        EXPECT_EQ(w, -1);
    }
    s.b = 0.0;
    float g = 2.0f;
    int w = 0, h = 0, d = 0;
    QString error;
    EXPECT_FALSE(ComputeSampling(s, g, w, h, d, error));
    EXPECT_TRUE(error.contains(QLatin1String("zero or invalid length"))) << error.toStdString();
    // A tiny cell still samples at least one point.
    s.a = s.b = s.c = 0.01;
    // Here 4 * 0.01 * 1 is 0.04 samples, which would round to an empty grid without a lower limit.
    g = 1.0f;
    EXPECT_TRUE(ComputeSampling(s, g, w, h, d, error));
    EXPECT_GE(w, 1);
    EXPECT_GE(d, 1);
    // A g-max the memory could never hold is refused, not allocated later.
    s.a = s.b = s.c = 1000.0;
    // This asks for 4 * 1000 * 100 = 400000 samples along each edge, or 1.6e11 points in a single
    // plane.
    g = 100.0f;
    EXPECT_FALSE(ComputeSampling(s, g, w, h, d, error));
}

// The 4 A cell sits from 2 to 6 A in the 8 A box, so its corners fall at 2/8 and 6/8. The single
// atom at the origin becomes eight because its repeats on the far faces are kept too.
TEST(SpecimenBounds, FirstBoxIsTwiceTheCellWithTheCellInItsMiddle)
{
    using namespace specimen_bounds_test;
    auto f = CubicSpecimen(4);
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    ASSERT_FALSE(s.fixedBounds);
    s.ApplyBounds();
    EXPECT_TRUE(s.fixedBounds);
    EXPECT_DOUBLE_EQ(s.a, 8.0);
    EXPECT_DOUBLE_EQ(s.b, 8.0);
    EXPECT_DOUBLE_EQ(s.c, 8.0);
    EXPECT_FLOAT_EQ(s.boundsSize[2], 8.0f);
    EXPECT_DOUBLE_EQ(s.volume, 512.0);
    // Start and end are both the box depth with no increment, so a bounded specimen has one
    // thickness.
    EXPECT_EQ(s.thicknessStart, 8.0);
    EXPECT_EQ(s.thicknessEnd, 8.0);
    EXPECT_EQ(s.thicknessIncrement, 0.0);
    EXPECT_EQ(s.spaceGroup, 1);
    // The eight corners of the drawn cell, all kept (faces included), at 1/4 and 3/4.
    ASSERT_EQ(s.atomCount, 8);
    for (int i = 0; i < s.atomCount; ++i)
        for (double v : {s.atoms[i].x, s.atoms[i].y, s.atoms[i].z})
            EXPECT_TRUE(std::fabs(v - 0.25) < 1e-9 || std::fabs(v - 0.75) < 1e-9) << v;
    EXPECT_EQ(s.GetCellAngle(), 90.0f);
    EXPECT_DOUBLE_EQ(s.cellVectorB.y, 8.0);
    // A second call keeps the size.
    s.ApplyBounds();
    EXPECT_DOUBLE_EQ(s.a, 8.0);
}

TEST(SpecimenBounds, FixedBoundsRescaleAroundTheCentre)
{
    using namespace specimen_bounds_test;
    auto f = CubicSpecimen(4);
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    s.ApplyBounds();
    // boundsSize is only the requested size; a stays at 8 until ApplyFixedBounds moves the atoms'
    // fractions to the new edge.
    s.boundsSize[0] = 16.0f;
    ApplyFixedBounds(s);
    EXPECT_DOUBLE_EQ(s.a, 16.0);
    EXPECT_DOUBLE_EQ(s.b, 8.0);
    ASSERT_EQ(s.atomCount, 8);
    for (int i = 0; i < s.atomCount; ++i) {
        // 0.25 of 8 A from the centre is 2 A; in 16 A that is 0.125 from the centre.
        EXPECT_NEAR(std::fabs(s.atoms[i].x - 0.5), 0.125, 1e-6);
        EXPECT_NEAR(std::fabs(s.atoms[i].y - 0.5), 0.25, 1e-6);
    }
}

TEST(SpecimenBounds, RotationTurnsAboutTheCentreAndKeepsAtomsInTheSlab)
{
    using namespace specimen_bounds_test;
    auto f = CubicSpecimen(10);
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    TAtom* atoms = new TAtom[2];
    // Both atoms start as copies of the loaded one, so that their fields other than the position
    // hold valid values.
    atoms[0] = s.atoms[0];
    atoms[1] = s.atoms[0];
    atoms[0].x = 0.6;
    atoms[0].y = atoms[0].z = 0.5;
    atoms[1].x = 0.5;
    atoms[1].y = 0.5;
    atoms[1].z = 0.95;  // 4.5 A above the centre
    s.ReplaceUnitCellAtoms(atoms, 2);
    // The last argument picks the axis: 0 is x, 1 is y, 2 is z. Atom 1 lies on the z axis through
    // the centre and must stay put.
    RotateAtoms(s, 90.0f, 2);
    EXPECT_NEAR(s.atoms[0].x, 0.5, 1e-6);
    EXPECT_NEAR(s.atoms[0].y, 0.4, 1e-6);  // (1, 0) turns to (0, -1)
    EXPECT_NEAR(s.atoms[1].z, 0.95, 1e-6);
    // About y by 180 degrees the top atom goes to the bottom; about x by 45 degrees an
    // atom near the top corner leaves through the top face and is wrapped back.
    RotateAtoms(s, 180.0f, 1);
    EXPECT_NEAR(s.atoms[1].z, 0.05, 1e-6);
    // Offsets of 4.5 A in y and z make 6.36 A along one axis after 45 degrees. That is beyond the
    // 5 A half box, so z would be 1.136 without the wrap.
    s.atoms[1].y = 0.95;
    s.atoms[1].z = 0.95;
    RotateAtoms(s, -45.0f, 0);
    for (int i = 0; i < s.atomCount; ++i) {
        EXPECT_GE(s.atoms[i].z, 0.0);
        // The range is half open, since z = 1 is the same place as z = 0 in the next repeat.
        EXPECT_LT(s.atoms[i].z, 1.0);
    }
    // Zero angle: nothing moves.
    const double before = s.atoms[0].x;
    RotateAtoms(s, 0.0f, 0);
    EXPECT_EQ(s.atoms[0].x, before);
}

TEST(SpecimenBounds, BoundingBoxOfTheSourceCell)
{
    using namespace specimen_bounds_test;
    auto f = CubicSpecimen(4);
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    double x = 0, y = 0, z = 0;
    // The last argument says whether the bounds apply: false gives the bare 4 A cell, true the box
    // around it.
    s.GetBoundingBox(TVector{0, 0, 1, 0}, x, y, z, false);
    EXPECT_NEAR(x, 4.0, 1e-5);
    EXPECT_NEAR(y, 4.0, 1e-5);
    EXPECT_NEAR(z, 4.0, 1e-5);
    ResetBoundsFactors(s);
    s.GetBoundingBox(TVector{0, 0, 1, 0}, x, y, z, true);
    EXPECT_NEAR(x, 8.0, 1e-5);
    s.fixedBounds = true;
    s.boundsSize[0] = 10.0f;
    s.GetBoundingBox(TVector{0, 0, 1, 0}, x, y, z, true);
    EXPECT_NEAR(x, 10.0, 1e-6);
    // The call also writes the factors back. 10 A is 2.5 cells of 4 A, and the upper factor is
    // half of that.
    EXPECT_NEAR(s.boundsFactors[0][1], 1.25, 1e-6);
}

TEST(SpecimenBounds, LayerCellIsThreeAngstromThick)
{
    using namespace specimen_bounds_test;
    // Alpha and beta are deliberately oblique, to show that the layer cell sets them right while
    // gamma keeps its 120 degrees. The volume is then a * b * 3 * sin(gamma), about 26.6 A^3.
    auto f = LoadCrystal(AtText(3.2, 3.2, 5.2, 80, 100, 120, "1", "0 0 1", 1, "1 Mg 0 0 0 0.5 1.0\n"));
    ASSERT_TRUE(f.crystal);
    TCrystal& c = *f.crystal;
    MakeLayerCell(c);
    EXPECT_EQ(c.c, 3.0);
    EXPECT_NEAR(c.alpha, M_PI / 2, 1e-12);
    EXPECT_EQ(c.cosBeta, 0.0);
    EXPECT_NEAR(c.cosGamma, -0.5, 1e-12);
    EXPECT_NEAR(c.volume, 3.2 * 3.2 * 3.0 * std::sin(2 * M_PI / 3), 1e-6);
}

TEST(SpecimenBounds, MonoLayerCommandTogglesTheBox)
{
    using namespace specimen_bounds_test;
    auto f = CubicSpecimen(4);
    ASSERT_TRUE(f->specimen);
    TSpecimen& s = *f->specimen;
    // Both flags start at the opposite of the expected answer, so the call has to write each of
    // them.
    bool enabled = false, checked = true;
    EXPECT_TRUE(s.GetCommandStatus(kSpecimenMonoLayerCommand, &enabled, &checked));
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(checked);
    // A zoomed view: the box is drawn at zoom 1 all the same, as an unzoomed one is.
    auto unzoomed = CubicSpecimen(4);
    ASSERT_TRUE(unzoomed->specimen);
    s.Zoom(2.5f);
    bool handled = false;
    s.DoCommand(kSpecimenMonoLayerCommand, &handled);
    unzoomed->specimen->DoCommand(kSpecimenMonoLayerCommand, &handled);
    EXPECT_TRUE(handled);
    EXPECT_TRUE(s.bounded);
    EXPECT_DOUBLE_EQ(s.a, 8.0);
    EXPECT_EQ(s.GetOwnZoom(), 1.0f);
    // Without this check the comparison below would also pass if both scales were zero.
    EXPECT_GT(s.scale, 0.0f);
    EXPECT_FLOAT_EQ(s.scale, unzoomed->specimen->scale);
    // The same command a second time removes the box and must bring back the 4 A cell with its one
    // atom, not the eight of the box.
    s.DoCommand(kSpecimenMonoLayerCommand, &handled);
    EXPECT_FALSE(s.bounded);
    EXPECT_DOUBLE_EQ(s.a, 4.0);
    EXPECT_EQ(s.atomCount, 1);
}
