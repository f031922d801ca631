/*
 * Checks bond rule lists, distance and angle measurements, coordinate conversions, copying and
 * depth sorting on objects filled in by hand, with no structure read from disk. Small builders
 * supply projected atoms, bond rules and a skewed view, so the expected figures can be worked out
 * from the literals in the tests. The measurement tests start with bare values and no crystal,
 * then draw through a crystal's conversions, and end with the list a crystal keeps. The tests
 * build their own objects and hold no state in common.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstring>

#include "core/TObjectList.h"
#include "crystal/model/BondList.h"
#include "crystal/model/Measurements.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystalObject.h"

namespace {

// View and atom coordinates get the same numbers, so one triple settles both the real and the
// projected result of a measurement.
TProjectedAtom AtView(double x, double y, double z)
{
    TProjectedAtom p;
    p.viewX = x;
    p.viewY = y;
    p.viewZ = z;
    p.atom.x = x;
    p.atom.y = y;
    p.atom.z = z;
    return p;
}

// Returns a raw owning pointer: the caller passes it to AddBond or wraps it in a unique_ptr.
TBondData* Rule(short z1, short z2, float lo, float hi)
{
    auto* b = new TBondData;
    b->element1 = z1;
    b->element2 = z2;
    b->minDistance = lo;
    b->maxDistance = hi;
    return b;
}

// A view with an oblique, non-orthogonal matrix and a screen offset.
void SetObliqueView(TCrystalObject& o)
{
    // The rows give screen x, y and z. The 3 x 3 part is multiplied by the scale, while the fourth
    // column is added afterwards in pixels, as the widget point check shows: 4 * 37.5 + 12.
    const double V[4][4] = {{4.0, 0.5, -0.3, 12}, {0.2, 3.5, 0.4, -7}, {-0.1, 0.6, 5.0, 3}, {0, 0, 0, 1}};
    std::memcpy(o.viewMatrix, V, sizeof V);
    o.scale = 37.5f;
    o.drawingHeight = 480;
    o.drawingWidth = 640;
    o.screenOffset[0] = 210;
    o.screenOffset[1] = 95;
    o.screenOffset[2] = -4;
    o.modelExtent[0] = 8;
    o.modelExtent[1] = 6;
    o.modelExtent[2] = 10;
}

} // namespace

TEST(ObjectBondList, OrderRemovalAndNullList)
{
    TBondList* list = nullptr;
    // A null list counts as empty, so reading from it gives 0 or a null pointer.
    EXPECT_EQ(CountBonds(list), 0);
    EXPECT_EQ(GetBond(list, 0), nullptr);
    DeleteBond(list, 0); // nothing without a list
    AddBond(list, Rule(8, 14, 1, 2)); // freed, not leaked
    CreateBondList(list);
    TBondData* r1 = Rule(8, 14, 1.0f, 2.0f);
    TBondData* r2 = Rule(11, 17, 2.5f, 3.0f);
    TBondData* r3 = Rule(6, 6, 1.3f, 1.6f);
    AddBond(list, r1);
    AddBond(list, r2);
    AddBond(list, r3);
    ASSERT_EQ(CountBonds(list), 3);
    EXPECT_EQ(GetBond(list, 0), r1);
    EXPECT_EQ(GetBond(list, 2), r3);
    EXPECT_EQ(GetBond(list, 3), nullptr);
    // Removal closes the gap: r2 moves from index 1 to index 0.
    DeleteBond(list, 0);
    EXPECT_EQ(GetBond(list, 0), r2);
    // Indices past the end or below zero leave the list alone, so the two remaining rules are
    // still there.
    DeleteBond(list, 7);
    DeleteBond(list, -1);
    EXPECT_EQ(CountBonds(list), 2);
    // Sorting by maximum exchanges records by value.
    SortBondList(list, 0, 2, true);
    // The two rules left have maxima 3.0 and 1.6, so ascending order puts 1.6 first. The check
    // reads the value and not the pointer, because after an exchange by value r2 may hold the
    // other rule's contents.
    EXPECT_FLOAT_EQ(GetBond(list, 0)->maxDistance, 1.6f);
    SortBondList(list, 0, 2, false);
    EXPECT_FLOAT_EQ(GetBond(list, 0)->maxDistance, 3.0f);
    ResetBondList(list);
    EXPECT_EQ(CountBonds(list), 0);
    // The list pointer is taken by reference and comes back null, which the next check relies on.
    DeleteBondList(list);
    EXPECT_EQ(list, nullptr);
}

TEST(ObjectBondList, SameBondRule)
{
    // The record is copied out before the temporary unique_ptr frees the original at the end of
    // this statement.
    const TBondData a = *std::unique_ptr<TBondData>(Rule(8, 14, 0.5f, 3.5f));
    struct Case { short z1, z2; float lo, hi; bool same; };
    // The element pair matches in either order, and each limit may differ by about 0.001: offsets
    // of 0.0005 and 0.0009 pass, 0.002 does not. The last two cases share one element with the
    // rule, which is not enough.
    const Case cases[] = {
        {14, 8, 0.5005f, 3.5f, true},  {8, 14, 0.5f, 3.5009f, true}, {14, 8, 0.502f, 3.5f, false},
        {8, 14, 0.5f, 3.502f, false},  {8, 8, 0.5f, 3.5f, false},    {14, 14, 0.5f, 3.5f, false},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TBondData> b(Rule(c.z1, c.z2, c.lo, c.hi));
        EXPECT_EQ(a.IsSameBond(*b), c.same) << c.z1 << "-" << c.z2 << " " << c.lo << " " << c.hi;
    }
    // A new rule is enabled but has element number 0, so it does not join a real pair such as 8
    // and 14.
    TBondData fresh;
    EXPECT_TRUE(fresh.enabled);
    EXPECT_EQ(fresh.element1, 0);
    EXPECT_FALSE(fresh.Joins(8, 14));
}

TEST(ObjectMeasurements, DistanceAndAngleValues)
{
    const TProjectedAtom a = AtView(0, 0, 0), b = AtView(1, 0, 0), c = AtView(1, 1, 1);
    TLineMeasurement line(nullptr, &a, &b);
    EXPECT_NEAR(line.realDistance, 1.0, 1e-6);
    EXPECT_NEAR(line.projectedDistance, 1.0, 1e-6);
    TLineMeasurement line2(nullptr, &a);
    // Supplying the second atom later must compute the same values as passing both to the
    // constructor.
    line2.SetSecondAtom(&c);
    EXPECT_NEAR(line2.realDistance, std::sqrt(3.0), 1e-6);
    EXPECT_NEAR(line2.projectedDistance, std::sqrt(2.0), 1e-6);

    // The second atom is the vertex. From b the arms are (-1, 0, 0) and (0, 1, 1), at right angles
    // both in space and after z is dropped; with a as the vertex the real angle would be about
    // 54.7 degrees.
    TAngleMeasurement angle(nullptr, &a, &b, &c);
    EXPECT_NEAR(angle.realAngle, 90.0, 1e-4);
    EXPECT_NEAR(angle.projectedAngle, 90.0, 1e-4);

    // Straight above one another: both distances zero.
    const TProjectedAtom top = AtView(2, 3, 5), bottom = AtView(2, 3, -1);
    TLineMeasurement vertical(nullptr, &top, &bottom);
    EXPECT_NEAR(vertical.realDistance, 6.0, 1e-6);
    EXPECT_NEAR(vertical.projectedDistance, 0.0, 1e-6);

    // 3 Å apart with 1 Å along the view.
    const TProjectedAtom p = AtView(0, 0, 0), q = AtView(std::sqrt(8.0), 0, 1);
    TLineMeasurement tilted(nullptr, &p, &q);
    EXPECT_NEAR(tilted.realDistance, 3.0, 1e-5);
    // The exact value is sqrt(8) = 2.828; the tolerance of 0.005 accepts it both as it is and
    // rounded to 2.83.
    EXPECT_NEAR(tilted.projectedDistance, 2.83, 5e-3);

    // An arm that projects to a point gives 0, not NaN.
    const TProjectedAtom up = AtView(1, 0, 4);
    TAngleMeasurement degenerate(nullptr, &a, &b, &up);
    EXPECT_NEAR(degenerate.realAngle, 90.0, 1e-4);
    EXPECT_EQ(degenerate.projectedAngle, 0.0f);
    // First atom and vertex coincide, so one arm has no length even in space; the real angle is
    // then 0 as well.
    TAngleMeasurement same(nullptr, &a, &a, &b);
    EXPECT_EQ(same.realAngle, 0.0f);
}

TEST(ObjectMeasurements, StepwiseCompletionAndDrawing)
{
    const TProjectedAtom a = AtView(0, 0, 0), b = AtView(1, 0, 0), c = AtView(1, 1, 1);
    TAngleMeasurement angle(nullptr, &a);
    EXPECT_TRUE(angle.firstSet);
    EXPECT_FALSE(angle.secondSet);
    // A null atom is ignored and leaves the measurement waiting for its second atom.
    angle.SetSecondAtom(nullptr);
    EXPECT_FALSE(angle.secondSet);
    angle.SetSecondAtom(&b);
    EXPECT_EQ(angle.realAngle, 0.0f); // nothing computed yet
    angle.SetThirdAtom(&c);
    EXPECT_NEAR(angle.realAngle, 90.0, 1e-4);
    // The value of a multi-character literal is implementation-defined and its type is int, so the
    // test compares against the same literal, cast to the unsigned type.
    EXPECT_EQ(angle.GetType(), std::uint32_t('angl'));

    // A measurement with one atom paints one cross and no label; drawing with a
    // crystal places the marks through its conversions.
    TCrystalObject crystal;
    crystal.scale = 10;
    crystal.drawingHeight = 100;
    QImage image(100, 100, QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&image);
        const TProjectedAtom at = AtView(3, 2, 0);
        TLineMeasurement one(&crystal, &at);
        one.Draw(&painter);
    }
    int red = 0, green = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const QColor px = image.pixelColor(x, y);
            // The background is black, so strong red or green can come only from the measurement's
            // own drawing.
            red += px.red() > 200 && px.green() < 50;
            green += px.green() > 200 && px.red() < 50;
        }
    EXPECT_GT(red, 0);
    EXPECT_EQ(green, 0);
    EXPECT_EQ(image.pixelColor(30, 80).red(), 255); // fractional (3, 2) -> (30, 100 - 20)
}

TEST(ObjectMeasurements, ListOfACrystalObject)
{
    TCrystalObject crystal;
    crystal.projectedAtoms = new TProjectedAtom[4];
    crystal.projectedAtomCount = 4;
    crystal.atoms = new TAtom[4];
    crystal.atomCount = 4;
    const int states[4] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i) {
        crystal.projectedAtoms[i].index = i;
        crystal.projectedAtoms[i].state = states[i];
        crystal.atoms[i].state = states[i];
    }
    const TProjectedAtom a = AtView(0, 0, 0), b = AtView(1, 0, 0);
    auto* line = new TLineMeasurement(&crystal, &a, &b);
    auto* angle = new TAngleMeasurement(&crystal, &a);
    crystal.AddMeasurement(line);
    crystal.AddMeasurement(angle);
    EXPECT_EQ(crystal.MeasurementCount(), 2);
    EXPECT_EQ(crystal.FindMeasurement('meas'), line);
    EXPECT_EQ(crystal.FindMeasurement('angl'), angle);
    // Only the line is selected, so the removal must take it and leave the unfinished angle in the
    // list.
    line->SetSelected(true);
    crystal.RemoveSelectedMeasurements();
    EXPECT_EQ(crystal.MeasurementCount(), 1);
    EXPECT_EQ(crystal.FindMeasurement('meas'), nullptr);
    crystal.ClearMeasurements();
    EXPECT_EQ(crystal.MeasurementCount(), 0);
    for (int i = 0; i < 4; ++i) {
        // States 1 and 2 are back to 0 in both arrays once the measurements are gone, while 3 and
        // 5 must survive.
        const int expect = states[i] <= 2 ? 0 : states[i];
        EXPECT_EQ(crystal.projectedAtoms[i].state, expect);
        EXPECT_EQ(crystal.atoms[i].state, expect);
    }
}

TEST(ObjectConversions, RoundTripsAndFixedPoints)
{
    TCrystalObject o;
    SetObliqueView(o);
    // The second point has fractional pixels and the third lies outside the 640 x 480 drawing:
    // conversions neither round nor clamp.
    for (const FPoint3D s : {FPoint3D{10, 20, 0}, FPoint3D{320.5, 200.25, 17}, FPoint3D{-40, 700, -3}}) {
        const FPoint3D f = o.ScreenToFractionalPoint(s);
        const FPoint3D back = o.FractionalToScreenPoint(f);
        EXPECT_NEAR(back.x, s.x, 1e-9);
        EXPECT_NEAR(back.y, s.y, 1e-9);
        EXPECT_NEAR(back.z, s.z, 1e-9);
        const FPoint3D v = o.ViewToFractionalPoint(o.FractionalToViewPoint(s));
        EXPECT_NEAR(v.x, s.x, 1e-9);
        EXPECT_NEAR(v.z, s.z, 1e-9);
    }
    // The model box centre maps to (W/2 s + ox, oy, D/2 s + oz) for any view.
    const FPoint3D c = o.ModelToScreen({4, 0, 5});
    // Model y is measured from 0 and not from half the extent, so y = 0 leaves just the offset of
    // 95.
    EXPECT_NEAR(c.x, 4 * 37.5 + 210, 1e-3);
    EXPECT_NEAR(c.y, 95, 1e-3);
    EXPECT_NEAR(c.z, 5 * 37.5 - 4, 1e-3);
    // The two-value form takes z = 0, off the box centre in depth.
    const FPoint m = o.ModelToScreenPoint({4, 0});
    // Depth 0 lies 5 below the centre of the extent of 10, and the matrix turns that into a
    // sideways shift: -0.3 * -5 = 1.5, plus 4 is 5.5, times 37.5 plus 210 gives 416.25.
    EXPECT_NEAR(m.x, (-0.3 * -5 + 4) * 37.5 + 210, 1e-3);
    // ScreenToModel undoes ModelToScreen when there is no pan and z offset.
    o.screenOffset[2] = 0;
    const FPoint3D model{2.5, 1.5, 7.0};
    const FPoint3D back = o.ScreenToModel(o.ModelToScreen(model));
    EXPECT_NEAR(back.x, model.x, 1e-4);
    EXPECT_NEAR(back.y, model.y, 1e-4);
    EXPECT_NEAR(back.z, model.z, 1e-4);
    // Cartesian to screen with the identity orientation: scale and offset only.
    const FPoint3D cs = o.CartesianToScreenPoint({1, 2, 3});
    // No oblique term of viewMatrix enters here, so the Cartesian path must use an orientation
    // held apart from it.
    EXPECT_NEAR(cs.x, 37.5 + 210, 1e-9);
    EXPECT_NEAR(cs.y, 75 + 95, 1e-9);
    // Widget point: rounded, flipped, shifted by the rectangle's corner.
    o.drawingRect = QRect(5, 7, 640, 480);
    const double f[3] = {1, 0, 0};
    const FPoint w = o.FractionalToWidgetPoint(f);
    EXPECT_EQ(w.x, std::llround(4 * 37.5 + 12) + 5);
    // 0.2 * 37.5 - 7 is 0.5, which llround takes away from zero to 1, so y is 480 - 1 + 7 = 486.
    // Rounding after the flip could give another pixel.
    EXPECT_EQ(w.y, 480 - std::llround(0.2 * 37.5 - 7) + 7);
}

TEST(ObjectBase, DefaultsCopyAndName)
{
    TCrystalObject o;
    EXPECT_EQ(o.GetType(), std::uint32_t('crob'));
    EXPECT_FLOAT_EQ(o.GetZoom(), 1.0f);
    EXPECT_EQ(CountBonds(o.bonds), 0);
    EXPECT_NE(o.bonds, nullptr);
    EXPECT_EQ(o.viewMatrix[1][1], 1.0);
    o.scale = 42;
    o.modelStyle = 2;
    o.showBonds = true;
    o.minDepth = -3;
    o.maxDepth = 9;
    o.atomTypeCount = 2;
    o.atomTypeNumbers = new short[2]{8, 14};
    o.atomTypeSymbols = new char[2][8];
    std::strcpy(o.atomTypeSymbols[0], "O");
    std::strcpy(o.atomTypeSymbols[1], "Si");
    AddBond(o.bonds, Rule(8, 14, 1, 2));
    // Set to a non-default value so that the 0 found in the copy proves the pick was not carried
    // over.
    o.firstPick->state = 1;
    const TProjectedAtom a = AtView(0, 0, 0);
    o.AddMeasurement(new TLineMeasurement(&o, &a));

    TCrystalObject copy(o);
    EXPECT_FLOAT_EQ(copy.scale, 42);
    EXPECT_EQ(copy.modelStyle, 2);
    EXPECT_FALSE(copy.showBonds); // the crystal copy takes this over
    EXPECT_FLOAT_EQ(copy.GetMinDepth(), -3);
    EXPECT_FLOAT_EQ(copy.GetMaxDepth(), 9);
    ASSERT_EQ(copy.atomTypeCount, 2);
    // The copy needs arrays of its own; sharing them would tie the two objects' lifetimes
    // together.
    EXPECT_NE(copy.atomTypeNumbers, o.atomTypeNumbers);
    EXPECT_EQ(copy.atomTypeNumbers[1], 14);
    EXPECT_STREQ(copy.atomTypeSymbols[1], "Si");
    EXPECT_EQ(CountBonds(copy.bonds), 0);
    EXPECT_EQ(copy.firstPick->state, 0);
    EXPECT_EQ(copy.MeasurementCount(), 0);

    o.SetName(QString(300, QChar('x')));
    // Long names are cut to 255 characters and still end in a terminator, as strlen needs one.
    EXPECT_EQ(std::strlen(o.name), 255u);
    o.SetName(QStringLiteral("Si"));
    EXPECT_STREQ(o.name, "Si");
}

TEST(ObjectBase, DepthSortKeepsShapesAndHighlight)
{
    TCrystalObject o;
    const double z[6] = {5, -1, 3, 3, -7, 0};
    o.projectedAtoms = new TProjectedAtom[6];
    o.projectedAtomCount = 6;
    for (int i = 0; i < 6; ++i) {
        o.projectedAtoms[i].viewZ = z[i];
        o.projectedAtoms[i].index = i;
    }
    o.highlightedAtom = &o.projectedAtoms[2];
    o.SortByDepth();
    // Ascending viewZ: -7, -1, 0, 3, 3, 5. Atoms 2 and 3 tie at 3 and must keep their original
    // order.
    const int expect[6] = {4, 1, 5, 2, 3, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(o.projectedAtoms[i].index, expect[i]) << i;
    // The highlight points into the array being sorted. Atom 2 moves from slot 2 to slot 3, so the
    // pointer has to be moved with it.
    EXPECT_EQ(o.highlightedAtom->index, 2);

    o.scale = 40;
    o.atomRadiusFactor = 0.5f;
    o.projectedAtoms[0].atom.radius = 1.17;
    o.UpdateAtomPixelRadii();
    // 1.17 * 0.5 * 40 = 23.4, stored as 23 whole pixels.
    EXPECT_EQ(o.projectedAtoms[0].screenRadius, 23);
}
