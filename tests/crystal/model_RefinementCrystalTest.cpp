// The refinement crystal: copies of a crystal's atoms expanded into the cell,
// its view (projection checked against positions worked out by hand), drawing,
// picking and measuring at known screen points, and turning its atoms.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/DrawingHelpers.h"
#include "crystal/model/CCrystal.h"
#include "crystal/model/TBoundsCrystal.h"
#include "crystal/model/TCrystal.h"
#include "tests/crystal/RefinementCrystalFixtures.h"

namespace refinement_crystal_test {

using refinement_crystal_fixtures::SiteLine;
using refinement_crystal_fixtures::SourceCrystal;

// Keeps the reports instead of sending them to the log.
class RecordingCrystal : public CCrystal {
public:
    using CCrystal::CCrystal;
    void ShowMessage(const char* text) override { messages.emplace_back(text); }
    std::vector<std::string> messages;
};

// Screen position (widget pixels) where the drawn copy at the block position lies.
QPoint DrawnAtomAt(const CCrystal& m, double x, double y, double z)
{
    for (int i = 0; i < m.mNumberOfDisplayAtoms; ++i) {
        const TProjectedAtom& p = m.mDisplayAtoms[i];
        if (std::fabs(p.atom.x - x) < 1e-6 && std::fabs(p.atom.y - y) < 1e-6 && std::fabs(p.atom.z - z) < 1e-6)
            return QPoint(m.mModelRect.left + int(p.screenX), m.mModelRect.top + m.mModelHeight - int(p.screenY));
    }
    ADD_FAILURE() << "no drawn atom at " << x << ", " << y << ", " << z;
    return {};
}

TEST(RefinementCrystal, ExpansionDropsDuplicatesAndOrdersTypes)
{
    // Two identical Si within 0.001 A and an O on the same site: one Si, the O kept.
    auto same = SourceCrystal(5, 5, 5, 90, 90, 90,
                              {{14, 0.1, 0.2, 0.3, 0.5}, {14, 0.1001, 0.2, 0.3, 0.5}, {8, 0.1, 0.2, 0.3, 0.5}});
    CCrystal m(same.get(), nullptr);
    EXPECT_EQ(m.mNumberOfCellAtoms, 2);
    EXPECT_EQ(m.mNumberOfOperators, 1);
    for (int i = 0; i < m.mNumberOfAtoms; ++i)
        EXPECT_EQ(m.mUnitCellAtoms[i].refineFlags, 7);

    // A second Si 0.05 A away from the first is skipped (same atomic number on the site).
    auto near = SourceCrystal(5, 5, 5, 90, 90, 90, {{14, 0.1, 0.2, 0.3, 0.5}, {14, 0.11, 0.2, 0.3, 0.9}});
    EXPECT_EQ(CCrystal(near.get(), nullptr).mNumberOfCellAtoms, 1);

    // Types: Si(0.5) O(0.5) Si(0.5) O(0.7) give 1 2 1 3, sorted Si Si O O(0.7).
    auto types = SourceCrystal(5, 5, 5, 90, 90, 90,
                               {{14, 0.1, 0.1, 0.1, 0.5}, {8, 0.2, 0.2, 0.2, 0.5}, {14, 0.3, 0.3, 0.3, 0.5},
                                {8, 0.4, 0.4, 0.4, 0.7}});
    CCrystal t(types.get(), nullptr);
    const int wantZ[4] = {14, 14, 8, 8}, wantType[4] = {1, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.mBasisAtoms[i].atomicNumber, wantZ[i]) << i;
        EXPECT_EQ(t.mBasisAtoms[i].type, wantType[i]) << i;
    }
    EXPECT_DOUBLE_EQ(t.mBasisAtoms[3].b, 0.7);
    EXPECT_EQ(t.mModelWidth, 256);
    EXPECT_EQ(t.mModelHeight, 256);

    // No atoms: an empty model that still draws and picks nothing.
    auto empty = SourceCrystal(5, 5, 5, 90, 90, 90, {});
    CCrystal e(empty.get(), nullptr);
    EXPECT_EQ(e.mNumberOfAtoms, 0);
    EXPECT_EQ(e.mNumberOfDisplayAtoms, 0);
    QPoint p(128, 128);
    EXPECT_FALSE(e.PickAtom(&p, nullptr));
}

// A source too large to copy stops with the alert instead of an escaping exception
// (which would end the program without a word).
TEST(RefinementCrystalDeathTest, AllocationFailureStopsWithTheAlert)
{
    QFile overcommit(QStringLiteral("/proc/sys/vm/overcommit_memory"));
    if (overcommit.open(QIODevice::ReadOnly) && overcommit.readAll().trimmed() == "1")
        GTEST_SKIP() << "every allocation succeeds here";
    const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
    if (memory > 0.25 * double(0x7fffffff) * double(sizeof(TAtom)))
        GTEST_SKIP() << "this machine may hold the atoms";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto source = SourceCrystal(5, 5, 5, 90, 90, 90, {{14, 0.1, 0.2, 0.3, 0.5}});
    EXPECT_EXIT(
        {
            source->atomCount = 0x7fffffff;   // far more atoms than memory holds
            CCrystal m(source.get(), nullptr);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "Assertion Failure in CCrystal. We ran out of memory");
}

TEST(RefinementCrystal, OnlyUncheckedBeyondAThousandAtomsWithOneOperator)
{
    for (int n : {1000, 1001}) {
        std::vector<SiteLine> sites(n, SiteLine{8, 0.25, 0.25, 0.25, 0.5});
        auto src = SourceCrystal(5, 5, 5, 90, 90, 90, sites);
        CCrystal m(src.get(), nullptr);
        EXPECT_EQ(m.mNumberOfCellAtoms, n == 1000 ? 1 : 1001) << n;
    }
}

TEST(RefinementCrystal, DrawnCopiesCloseTheBlockFaces)
{
    struct Case {
        double x, y, z;
        short na;
        int drawn;
    };
    for (const Case& c : {Case{0, 0, 0, 1, 8}, Case{0, 0.5, 0.5, 1, 2}, Case{0.5, 0.5, 0.5, 1, 1},
                          Case{0, 0, 0, 2, 12}, Case{0.0000001, 0.5, 0.5, 1, 2}}) {
        auto src = SourceCrystal(4, 4, 4, 90, 90, 90, {{29, c.x, c.y, c.z, 0.5}});
        CCrystal m(src.get(), nullptr);
        ASSERT_TRUE(m.SetNumberOfUnitCells(c.na, 1, 1));
        m.BuildModel();
        EXPECT_EQ(m.mNumberOfDisplayAtoms, c.drawn) << c.x << " " << c.y << " " << c.z << " x" << c.na;
    }
}

TEST(RefinementCrystal, ProjectionOfKnownAtoms)
{
    // 4 A cube in a 256-pixel square: the block spans 95 % of it, 60.8 px per A.
    auto src = SourceCrystal(4, 4, 4, 90, 90, 90, {{29, 0.5, 0.5, 0.5, 0.5}, {29, 0.75, 0.5, 0.5, 0.5},
                                                    {29, 0.5, 0.75, 0.5, 0.5}});
    CCrystal m(src.get(), nullptr);
    const double p = 0.95 * 256 / 4;
    EXPECT_NEAR(m.mPixelsPerAngstrom, p, 1e-3);
    // The cell centre lands on the middle of the square; a goes right, b up (screen y down).
    // Positions are whole pixels after the centre is rounded: within one pixel.
    auto near = [](QPoint got, double x, double y) {
        EXPECT_LE(std::fabs(got.x() - x), 1.0) << got.x() << " vs " << x;
        EXPECT_LE(std::fabs(got.y() - y), 1.0) << got.y() << " vs " << y;
    };
    near(DrawnAtomAt(m, 0.5, 0.5, 0.5), 128, 128);
    near(DrawnAtomAt(m, 0.75, 0.5, 0.5), 128 + p, 128);
    near(DrawnAtomAt(m, 0.5, 0.75, 0.5), 128, 128 - p);
    double corner[2];
    m.ModelToScreen({1, 1, 0}, corner);
    EXPECT_NEAR(corner[0], 128 + 2 * p, 1.0);
    EXPECT_NEAR(corner[1], 128 - 2 * p, 1.0);

    // Along (0 0 -1): a still right, b now down. Along (1 1 0): a right, b left.
    m.SetViewDirection({0, 0, -1, 0});
    EXPECT_GT(DrawnAtomAt(m, 0.75, 0.5, 0.5).x(), 128);
    EXPECT_GT(DrawnAtomAt(m, 0.5, 0.75, 0.5).y(), 128);
    m.SetViewDirection({1, 1, 0, 0});
    EXPECT_GT(DrawnAtomAt(m, 0.75, 0.5, 0.5).x(), 128);
    EXPECT_LT(DrawnAtomAt(m, 0.5, 0.75, 0.5).x(), 128);
    // The viewing direction is the depth axis.
    const double* V0 = m.mViewMatrix[2];
    EXPECT_NEAR((V0[0] + V0[1]) / std::sqrt(2.0 * 16), 1.0, 1e-6);

    // Cartesian <-> screen conversions are inverse to each other.
    const TVector v{1.2, -0.7, 2.5, 0};
    double s[3], back[3];
    m.CartesianToScreenPoint(v, s);
    m.ScreenToCartesianPoint(s, back);
    EXPECT_NEAR(back[0], v.x, 1e-9);
    EXPECT_NEAR(back[1], v.y, 1e-9);
    EXPECT_NEAR(back[2], v.z, 1e-9);
}

TEST(RefinementCrystal, ZoomWheelRotationAndReset)
{
    auto src = SourceCrystal(4, 4, 4, 90, 90, 90, {{29, 0.75, 0.5, 0.5, 0.5}});
    CCrystal m(src.get(), nullptr);
    const float app = m.mAngstromPerPixel;
    const QPoint before = DrawnAtomAt(m, 0.75, 0.5, 0.5);
    m.Zoom(2);
    EXPECT_FLOAT_EQ(m.mAngstromPerPixel, app / 2);
    EXPECT_FLOAT_EQ(m.GetZoom(), 2.0f);
    m.SetZoom(1);
    EXPECT_NEAR(m.mAngstromPerPixel, app, 1e-6);

    QWheelEvent small(QPointF(), QPointF(), QPoint(), QPoint(0, 5), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    m.MouseWheel(&small);
    EXPECT_FLOAT_EQ(m.GetZoom(), 1.0f);
    QWheelEvent step(QPointF(), QPointF(), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    m.MouseWheel(&step);
    EXPECT_NEAR(m.GetZoom(), std::sqrt(1.2), 1e-5);

    // A one-pixel drag turns the view by 0.1 degree from where it is: no jump.
    m.SetZoom(1);
    m.RotateByMouse(1, 0, false);
    const QPoint turned = DrawnAtomAt(m, 0.75, 0.5, 0.5);
    EXPECT_LE((turned - before).manhattanLength(), 2);
    m.RotateByMouse(300, 0, false); // 30 degrees about y: the atom moves left
    EXPECT_LT(DrawnAtomAt(m, 0.75, 0.5, 0.5).x(), before.x() - 5);
    m.Offset(10, 0);
    m.Zoom(3);
    EXPECT_TRUE(m.MouseDoubleClick(nullptr, 0));
    EXPECT_EQ(DrawnAtomAt(m, 0.75, 0.5, 0.5), before);

    // Along [110] after a reset, a small drag still turns from the aligned view.
    m.SetViewDirection({1, 1, 0, 0});
    m.RotateByMouse(200, 100, false);
    EXPECT_TRUE(m.MouseDoubleClick(nullptr, 0));
    const QPoint aligned = DrawnAtomAt(m, 0.75, 0.5, 0.5);
    m.RotateByMouse(0, 1, false);
    EXPECT_LE((DrawnAtomAt(m, 0.75, 0.5, 0.5) - aligned).manhattanLength(), 2);
}

TEST(RefinementCrystal, PicksAndMeasuresAtKnownPoints)
{
    // 20 A cube seen along c: view X, Y, Z are 20 x, 20 y, 20 z (plus a common shift).
    auto src = SourceCrystal(20, 20, 20, 90, 90, 90,
                             {{29, 0.1, 0.1, 0.1, 0.5}, {8, 0.25, 0.3, 0.7, 0.5}, {6, 0.6, 0.6, 0.6, 0.5}});
    RecordingCrystal m(nullptr, TIntRect{10, 20, 266, 276}, src.get(), nullptr);
    const QPoint cu = DrawnAtomAt(m, 0.1, 0.1, 0.1);
    const QPoint o = DrawnAtomAt(m, 0.25, 0.3, 0.7);

    // 3 pixels beside a small atom: the tools reach it, the strict search does not.
    for (int i = 0; i < m.mNumberOfDisplayAtoms; ++i)
        m.mDisplayAtoms[i].screenRadius = 2;
    QPoint beside = cu + QPoint(3, 0);
    EXPECT_EQ(m.FindDisplayAtomAt(&beside), nullptr);
    EXPECT_TRUE(m.PickAtom(&beside, nullptr));
    EXPECT_EQ(beside, cu); // moved onto the atom
    QPoint far = cu + QPoint(30, 30);
    EXPECT_FALSE(m.PickAtom(&far, nullptr));

    QPoint at = cu;
    m.ShowAtomInfo(&at);
    ASSERT_EQ(m.messages.size(), 1u);
    EXPECT_EQ(m.messages[0], "Cu: at (0.100,0.100,0.100)");

    // Ruler: differences (3, 4, 12) A give 5 projected and 13 real.
    m.messages.clear();
    at = cu;
    m.MeasureDistance(&at);
    at = o;
    m.MeasureDistance(&at);
    ASSERT_EQ(m.messages.size(), 2u);
    EXPECT_EQ(m.messages[0].rfind("First Atom Cu' at x = ", 0), 0u);
    EXPECT_EQ(m.messages[1], "Dist. between Cu' and 'O' :Real: 13.00 A,  Proj : 5.00 A");
    EXPECT_EQ(m.mDistanceStep, 0);

    // Angle at the Cu vertex between O (3, 4, 12) and C (10, 10, 10): worked out here.
    m.messages.clear();
    for (const QPoint& p : {o, cu, DrawnAtomAt(m, 0.6, 0.6, 0.6)}) {
        at = p;
        m.MeasureAngle(&at);
    }
    const double u[3] = {3, 4, 12}, w[3] = {10, 10, 10};
    const double real = std::acos((u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / (13 * std::sqrt(300.0))) * 180 / M_PI;
    const double proj = std::acos((u[0] * w[0] + u[1] * w[1]) / (5 * std::sqrt(200.0))) * 180 / M_PI;
    ASSERT_EQ(m.messages.size(), 3u);
    char want[80];
    std::snprintf(want, sizeof want, "Measured Angle:  %.2f Deg. Projected: %.2f", real, proj);
    EXPECT_EQ(m.messages[2], want);
    EXPECT_EQ(m.mAngleStep, 0);
}

TEST(RefinementCrystal, DrawsMarksBoxAndKeepsTheCellRegion)
{
    auto src = SourceCrystal(4, 4, 4, 90, 90, 90, {{29, 0.5, 0.5, 0.5, 0.5}, {8, 0.25, 0.25, 0.5, 0.5}});
    CCrystal m(src.get(), nullptr);
    m.mShadedAtoms = 0;
    m.mDrawAxes = 0;
    m.mUnitCellAtoms[1].state = 5; // hidden: never drawn
    auto paint = [&](QColor background) {
        QImage img(257, 257, QImage::Format_RGB32);
        img.fill(background);
        QPainter painter(&img);
        painter.setBackground(background);
        m.Draw(&painter);
        return img;
    };
    const QImage dark = paint(Qt::black);
    QColor cu;
    RGB16ToQColor(&m.mUnitCellAtoms[0].color, &cu);
    EXPECT_EQ(dark.pixelColor(128, 128).rgb(), cu.rgb());
    const QPoint hidden = DrawnAtomAt(m, 0.25, 0.25, 0.5);
    EXPECT_EQ(dark.pixelColor(hidden).rgb(), QColor(Qt::black).rgb());
    // The box edge (x = 0 face) is cyan on black, black on white.
    double edge[2];
    m.ModelToScreen({0, 0.5, 0}, edge);
    EXPECT_EQ(dark.pixelColor(int(edge[0]), int(edge[1])).rgb(), QColor(Qt::cyan).rgb());
    EXPECT_EQ(paint(Qt::white).pixelColor(int(edge[0]), int(edge[1])).rgb(), QColor(Qt::black).rgb());

    // The region is the projected base of the first cell.
    ASSERT_TRUE(m.GetRegion());
    EXPECT_TRUE(m.GetRegion()->contains(QPoint(128, 128)));
    EXPECT_TRUE(m.GetRegion()->contains(QPoint(int(edge[0]) + 2, int(edge[1]))));
    EXPECT_FALSE(m.GetRegion()->contains(QPoint(int(edge[0]) - 3, int(edge[1]))));
}

TEST(RefinementCrystal, RotatingAtomsTakesTheCellAsOrthogonal)
{
    // Cubic: 90 degrees about x takes (0.5, 0.5, 0.75) to (0.5, 0.75, 0.5) (z turns
    // into y about the cell centre); back again restores it.
    auto cubic = SourceCrystal(4, 4, 4, 90, 90, 90, {{29, 0.5, 0.5, 0.75, 0.5}});
    CCrystal m(cubic.get(), nullptr);
    m.RotateAtoms(90, 0);
    EXPECT_NEAR(m.mUnitCellAtoms[0].x, 0.5, 1e-7);
    EXPECT_NEAR(m.mUnitCellAtoms[0].y, 0.75, 1e-7);
    EXPECT_NEAR(m.mUnitCellAtoms[0].z, 0.5, 1e-7);
    m.RotateAtoms(-90, 0);
    EXPECT_NEAR(m.mUnitCellAtoms[0].y, 0.5, 1e-7);
    EXPECT_NEAR(m.mUnitCellAtoms[0].z, 0.75, 1e-7);

    // Monoclinic: the offsets from the middle times a, b, c turn as if the cell
    // were orthogonal (the cut of a bounded specimen does the same), so the
    // cell angle is not used and distances change.
    const double a = 5, b = 6, c = 7;
    auto mono = SourceCrystal(a, b, c, 90, 105, 90, {{29, 0.1, 0.2, 0.3, 0.5}, {8, 0.6, 0.4, 0.9, 0.5}});
    CCrystal n(mono.get(), nullptr);
    const double t = 37 * M_PI / 180, ct = std::cos(t), st = std::sin(t);
    std::vector<std::array<double, 3>> expected;
    for (int i = 0; i < 2; ++i) {
        const TAtom& p = n.mUnitCellAtoms[i];
        const double u = (p.x - 0.5) * a, v = (p.y - 0.5) * b, w = (p.z - 0.5) * c;
        // About y: (x, z) -> (c x - s z, s x + c z).
        expected.push_back({(ct * u - st * w) / a + 0.5, p.y, (st * u + ct * w) / c + 0.5});
    }
    n.RotateAtoms(37, 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(n.mUnitCellAtoms[i].x, expected[size_t(i)][0], 1e-7) << i;
        EXPECT_NEAR(n.mUnitCellAtoms[i].y, expected[size_t(i)][1], 1e-12) << i;
        EXPECT_NEAR(n.mUnitCellAtoms[i].z, expected[size_t(i)][2], 1e-7) << i;
    }
}

} // namespace refinement_crystal_test

namespace refinement_crystal_test {

TEST(BoundsCrystal, BoxFollowsTheBoundsAndMessagesGoToTheDialog)
{
    auto src = SourceCrystal(4, 4, 4, 90, 90, 90, {{29, 0.5, 0.5, 0.5, 0.5}});
    TBoundsCrystal m(nullptr, TIntRect{0, 0, 256, 256}, src.get());
    auto xRange = [](const CCrystal& x) {
        double lo = 1e9, hi = -1e9;
        for (const TCellFace& f : x.mFaces)
            for (const auto& c : f.corners) {
                lo = std::min(lo, c[0]);
                hi = std::max(hi, c[0]);
            }
        return std::make_pair(lo, hi);
    };
    // Initially the box is the cell: the same faces as a one-cell block.
    CCrystal plain(src.get(), nullptr);
    EXPECT_EQ(xRange(m), xRange(plain));
    // A quarter below and above on every axis: a box from 0.25 to 0.75, fitted
    // to the view so it spans the same pixels as the whole cell did.
    for (int i = 0; i < 3; ++i)
        m.mBounds[i][1] = m.mBounds[i][2] = 0.25;
    m.SetZoom(1);
    const auto [lo, hi] = xRange(m);
    double a[2], b[2];
    m.ModelToScreen({0.25, 0.5, 0.5}, a);
    m.ModelToScreen({0.75, 0.5, 0.5}, b);
    EXPECT_NEAR(lo, a[0], 1.0);
    EXPECT_NEAR(hi, b[0], 1.0);
    EXPECT_NEAR(hi - lo, 0.95 * 256, 1.0);

    std::string shown;
    m.mMessageLine = [&](const char* t) { shown = t; };
    QPoint centre(128, 128);
    m.ShowAtomInfo(&centre);
    EXPECT_EQ(shown, "Cu: at (0.500,0.500,0.500)");
}

} // namespace refinement_crystal_test

TEST(RefinementCrystal, RefinedAtomsComeBackAsAP1CrystalOfTheSameCell)
{
    // A monoclinic cell with the atoms out of element order; the refinement
    // then moves one atom and changes another's B.
    auto source = refinement_crystal_test::SourceCrystal(5.15, 5.21, 5.31, 90, 99.2, 90,
                                {{40, 0.276, 0.040, 0.208, 0.3}, {8, 0.070, 0.332, 0.345, 0.5},
                                 {40, 0.724, 0.960, 0.792, 0.3}, {8, 0.449, 0.758, 0.479, 0.6}});
    CCrystal refined(source.get(), nullptr);
    ASSERT_EQ(refined.mNumberOfAtoms, 4);
    for (int i = 0; i < refined.mNumberOfAtoms; ++i) {
        TAtom& atom = refined.mUnitCellAtoms[i];
        if (atom.atomicNumber == 8 && atom.b == 0.5) {
            atom.x = 0.0712;
            atom.b = 0.45;
        }
    }
    const TCrystal back(refined);
    EXPECT_DOUBLE_EQ(back.a, 5.15);
    EXPECT_DOUBLE_EQ(back.c, 5.31);
    EXPECT_DOUBLE_EQ(back.beta, 99.2 * M_PI / 180);
    EXPECT_NEAR(back.cosBeta, std::cos(99.2 * M_PI / 180), 1e-12);
    EXPECT_EQ(back.spaceGroup, 1);
    EXPECT_EQ(back.operatorCount, 1);
    EXPECT_TRUE(back.modified);
    ASSERT_EQ(back.atomCount, 4);
    // The same atoms, oxygen first: every refined atom is found once in the new cell.
    EXPECT_EQ(back.atoms[0].atomicNumber, 8);
    std::vector<bool> used(4, false);
    for (int i = 0; i < refined.mNumberOfAtoms; ++i) {
        const TAtom& r = refined.mUnitCellAtoms[i];
        bool found = false;
        for (int k = 0; k < back.atomCount && !found; ++k) {
            const TAtom& t = back.atoms[k];
            // Positions pass through the identity operator: equal to rounding.
            const bool same = std::fabs(t.x - r.x) < 1e-12 && std::fabs(t.y - r.y) < 1e-12 && std::fabs(t.z - r.z) < 1e-12;
            if (!used[k] && t.atomicNumber == r.atomicNumber && same && t.b == r.b && t.occupancy == r.occupancy)
                used[k] = found = true;
        }
        EXPECT_TRUE(found) << "refined atom " << i;
    }
    // The Cartesian cell follows the copied angles: c leans by beta in the a-c plane.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(back.cartesianMatrix[r][k]));
    EXPECT_NEAR(back.volume, 5.15 * 5.21 * 5.31 * std::sin(99.2 * M_PI / 180), 1e-4);
}
