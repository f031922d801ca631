// A pattern answering the mouse as a window passes it on: origin drags, picks,
// rescaling drags that keep the picked spot under the pointer, line picks,
// the wheel, snapping, the two-click angle measurement and the context menu.
#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>

#include "LatticeFixtures.h"
#include "diffraction/TRecipLattice.h"

namespace pattern_events_test {

using lattice_fixtures::CubicCrystal;

void Paint(TRecipLattice& lattice) { lattice_fixtures::PaintPattern(lattice); }

QMouseEvent Mouse(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, QPointF(at), QPointF(at), Qt::LeftButton, held, mods);
}

// Press at from, move to to, release there.
void Drag(TRecipLattice& lattice, int tool, QPoint from, QPoint to)
{
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, from);
    lattice.MouseDown(&press, tool);
    QMouseEvent move = Mouse(QEvent::MouseMove, to);
    lattice.MouseMove(&move, tool);
    QMouseEvent release = Mouse(QEvent::MouseButtonRelease, to);
    lattice.MouseUp(&release, tool);
}

void Click(TRecipLattice& lattice, int tool, QPoint at) { Drag(lattice, tool, at, at); }

QPoint SpotOf(const TReflection* r) { return QPoint(r->x, r->y); }

double Distance(QPoint a, QPoint b) { return std::hypot(double(a.x() - b.x()), double(a.y() - b.y())); }

// The hooks are global: each test starts without them and leaves none behind.
class PatternEvents : public ::testing::Test {
protected:
    void SetUp() override { TRecipLattice::sHooks = {}; }
    void TearDown() override { TRecipLattice::sHooks = {}; }

    // Primitive cube a = 4 A along [001]: (h00) spots at h/4 1/A from the centre.
    void MakeSimpleCubic()
    {
        holder = CubicCrystal(4.0, 1, "1 Cu 0 0 0 0.0 1.0");
        ASSERT_TRUE(holder.crystal);
        lattice = std::make_unique<TRecipLattice>(holder.crystal.get(), TRecipLattice::kSAD, false);
        const double zone[4] = {0, 0, 1, 0};
        lattice->SetZoneAxis(zone);
        lattice->drawKikuchiLines = false;
        Paint(*lattice);
    }

    // Si (Fd-3m, a = 5.4307 A) along [110].
    void MakeSilicon110()
    {
        holder = CubicCrystal(kSiliconA, 227, "1 Si 0 0 0 0.0 1.0");
        ASSERT_TRUE(holder.crystal);
        lattice = std::make_unique<TRecipLattice>(holder.crystal.get(), TRecipLattice::kSAD, false);
        const double zone[4] = {1, 1, 0, 0};
        lattice->SetZoneAxis(zone);
    }

    static constexpr double kSiliconA = 5.4307;
    lattice_fixtures::TCrystalHolder holder;
    std::unique_ptr<TRecipLattice> lattice;
};

TEST_F(PatternEvents, PointerOnTheOriginHandleMovesThePatternPickToolPicksTheOrigin)
{
    MakeSimpleCubic();
    const QPoint c = lattice->GetCenter();
    // The handle's edges belong to it; the origin goes where the pointer goes.
    Drag(*lattice, 0, c + QPoint(4, 4), c + QPoint(44, -16));
    EXPECT_EQ(lattice->GetCenter(), c + QPoint(44, -16));
    Paint(*lattice);
    EXPECT_EQ(SpotOf(lattice->FindReflection(0, 0, 0)), c + QPoint(44, -16));

    const QPoint moved = lattice->GetCenter();
    QMouseEvent press = Mouse(QEvent::MouseButtonPress, moved);
    EXPECT_TRUE(lattice->MouseDown(&press, 10));
    EXPECT_FALSE(lattice->draggingCenter);
    ASSERT_NE(lattice->selectedReflection, nullptr);
    EXPECT_EQ(lattice->selectedReflection, lattice->FindReflection(0, 0, 0));
    EXPECT_TRUE(lattice->InfoMessage().startsWith(QStringLiteral("Zone Axis [0,0,1] V0 = "))) << lattice->InfoMessage().toStdString();
    // The hand only takes the handle, and moves it; other tools take nothing.
    QMouseEvent away = Mouse(QEvent::MouseButtonPress, moved + QPoint(100, 100));
    EXPECT_FALSE(lattice->MouseDown(&away, 19));
    EXPECT_FALSE(lattice->MouseDown(&press, 5));
    Drag(*lattice, 19, moved, moved + QPoint(-30, 10));
    EXPECT_EQ(lattice->GetCenter(), moved + QPoint(-30, 10));
}

TEST_F(PatternEvents, DraggingASpotRescalesSoItFollowsThePointerUnlessLocked)
{
    MakeSimpleCubic();
    const QPoint c = lattice->GetCenter();
    const TReflection* r200 = lattice->FindReflection(2, 0, 0);
    ASSERT_TRUE(r200 && r200->drawn);
    const QPoint spot = SpotOf(r200);
    const float before = lattice->cameraLength;
    // Twice as far from the centre: twice the camera length.
    const QPoint target = c + 2 * (spot - c);
    Drag(*lattice, 0, spot, target);
    EXPECT_NEAR(lattice->cameraLength, 2 * before, 0.02 * before);
    EXPECT_EQ(lattice->InfoMessage().left(14), QStringLiteral(" g = [2,0,0] V"));
    Paint(*lattice);
    EXPECT_LE(Distance(SpotOf(lattice->FindReflection(2, 0, 0)), target), 1.0);

    // Locked, or moved less than 5 pixels: nothing changes.
    const float now = lattice->cameraLength;
    const QPoint spotNow = SpotOf(lattice->FindReflection(2, 0, 0));
    Drag(*lattice, 0, spotNow, spotNow + QPoint(3, 2));
    EXPECT_EQ(lattice->cameraLength, now);
    lattice->lockCameraLength = true;
    Drag(*lattice, 0, spotNow, c + 3 * (spotNow - c) / 2);
    EXPECT_EQ(lattice->cameraLength, now);
}

TEST_F(PatternEvents, DraggingTheCentralSpotEdgeScalesAllSpotsUnlessLocked)
{
    MakeSimpleCubic();
    lattice->diskRadius = 1.0f;
    Paint(*lattice);
    const QPoint c = lattice->GetCenter();
    const float r0 = lattice->FindReflection(0, 0, 0)->radius;
    const float r100 = lattice->FindReflection(1, 0, 0)->radius;
    ASSERT_GT(r0, 6.0f) << "the press must be on the spot but outside the origin handle";
    const QPoint press = c + QPoint(5, 0);
    const QPoint edge = c + QPoint(int(2 * r0), 0);
    Drag(*lattice, 0, press, edge);
    Paint(*lattice);
    // The central spot's edge is under the pointer; every spot grew with it.
    const float grown = lattice->FindReflection(0, 0, 0)->radius;
    EXPECT_NEAR(grown, 2 * r0, 1.0);
    EXPECT_NEAR(lattice->FindReflection(1, 0, 0)->radius / r100, grown / r0, 1e-3);

    const float disk = lattice->diskRadius;
    lattice->lockDiskRadius = true;
    Drag(*lattice, 0, press, c + QPoint(int(4 * r0), 0));
    EXPECT_EQ(lattice->diskRadius, disk);
}

TEST_F(PatternEvents, AClickPicksTheKikuchiLineWithinSixPixelsAndAClickBesideClearsIt)
{
    MakeSimpleCubic();
    lattice->drawKikuchiLines = true;
    lattice->maxExcitationError = 0.2f;  // several lines near the Bragg condition
    Paint(*lattice);
    ASSERT_FALSE(lattice->kikuchiLines.isEmpty());
    const TPatternLine line = lattice->kikuchiLines.first();
    // Five pixels across the line, a quarter along it, where no spot is.
    const double dx = line.x2 - line.x1, dy = line.y2 - line.y1, n = std::hypot(dx, dy);
    const QPoint near(int(std::lround(line.x1 + dx / 4 - 5 * dy / n)), int(std::lround(line.y1 + dy / 4 + 5 * dx / n)));
    ASSERT_EQ(lattice->FindReflectionAt(near), nullptr);
    Click(*lattice, 0, near);
    EXPECT_EQ(lattice->selectedKikuchiLine[0], line.h);
    EXPECT_EQ(lattice->selectedKikuchiLine[1], line.k);
    EXPECT_EQ(lattice->selectedKikuchiLine[2], line.l);
    EXPECT_EQ(lattice->InfoMessage(), QString::asprintf("Kikuchi Line [%d,%d,%d]", int(line.h), int(line.k), int(line.l)));
    // Every line bisects a reflection of at least 0.25 1/A: the centre is far from all.
    Click(*lattice, 0, lattice->GetCenter());
    EXPECT_EQ(lattice->selectedKikuchiLine[0], 0.0);
    EXPECT_EQ(lattice->selectedKikuchiLine[1], 0.0);
    EXPECT_EQ(lattice->selectedKikuchiLine[2], 0.0);
    // A release 4 pixels from the press is a drag, not a pick.
    Drag(*lattice, 0, near + QPoint(4, 0), near);
    EXPECT_EQ(lattice->selectedKikuchiLine[0], 0.0);

    // The line of (200) bisects the way to (200): it runs through the (100)
    // spot. A click on the spot reports the spot, not the line.
    bool through = false;
    for (const TPatternLine& l : lattice->kikuchiLines)
        through = through || (l.h == 2 && l.k == 0 && l.l == 0);
    ASSERT_TRUE(through);
    Click(*lattice, 0, SpotOf(lattice->FindReflection(1, 0, 0)));
    EXPECT_TRUE(lattice->InfoMessage().startsWith(QStringLiteral(" g = [1,0,0]"))) << lattice->InfoMessage().toStdString();
    EXPECT_EQ(lattice->selectedKikuchiLine[0], 0.0);
}

TEST_F(PatternEvents, WheelScalesByOnePointTwoToTheQuarterNotchUnlessLocked)
{
    MakeSimpleCubic();
    const float before = lattice->cameraLength;
    QWheelEvent notch(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    lattice->MouseWheel(&notch);
    EXPECT_NEAR(lattice->cameraLength, before * std::sqrt(1.2), 1e-3);
    EXPECT_TRUE(notch.isAccepted());
    // A delta too small to change the scale by 1% is left to others.
    QWheelEvent tiny(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 5), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    lattice->MouseWheel(&tiny);
    EXPECT_FALSE(tiny.isAccepted());
    lattice->lockCameraLength = true;
    const float locked = lattice->cameraLength;
    lattice->MouseWheel(&notch);
    EXPECT_EQ(lattice->cameraLength, locked);
    lattice->Zoom(2.0f);
    EXPECT_EQ(lattice->cameraLength, locked);
}

TEST_F(PatternEvents, RotateToolDoubleClickSnapsBackToTheZone)
{
    MakeSilicon110();
    Paint(*lattice);
    const QPoint c = lattice->GetCenter();
    Drag(*lattice, 26, c + QPoint(20, 20), c + QPoint(50, 40));  // a few degrees off
    double turned[4];
    lattice->GetBeamDirection(turned);
    EXPECT_FALSE(turned[0] == 1 && turned[1] == 1 && turned[2] == 0);
    EXPECT_NE(lattice->rotationX, 0.0);
    QMouseEvent dbl = Mouse(QEvent::MouseButtonDblClick, c);
    EXPECT_TRUE(lattice->MouseDoubleClick(&dbl, 26));
    double indices[4];
    lattice->GetZoneAxisIndices(indices);
    EXPECT_EQ(std::lround(indices[0]), 1);
    EXPECT_EQ(std::lround(indices[1]), 1);
    EXPECT_EQ(std::lround(indices[2]), 0);
    EXPECT_EQ(lattice->rotationX, 0.0);
    EXPECT_EQ(lattice->rotationY, 0.0);
}

// Three clicks: the first reflection, the pair with its angle, a new first.
// The angle is checked against the cubic formula cos = g1.g2 / |g1||g2|.
TEST_F(PatternEvents, AngleMeasurementPairsTwoReflectionsAndStartsAgainOnTheThird)
{
    MakeSilicon110();
    lattice->drawKikuchiLines = false;
    Paint(*lattice);
    const TReflection* r1 = lattice->FindReflection(1, -1, 1);
    const TReflection* r2 = lattice->FindReflection(2, -2, 0);
    const TReflection* r3 = lattice->FindReflection(0, 0, 4);
    ASSERT_TRUE(r1 && r1->drawn && r2 && r2->drawn && r3 && r3->drawn);

    lattice->MeasureAngleAt(lattice->GetCenter());  // the origin is never stored
    EXPECT_FALSE(lattice->measureFirstSet);
    lattice->MeasureAngleAt(SpotOf(r1));
    EXPECT_EQ(lattice->InfoMessage(),
              QString::asprintf(" Reflection 1: [1,-1,1] V=%.2fV g=%.2f A-1", double(r1->vg), std::sqrt(3.0) / kSiliconA));
    lattice->MeasureAngleAt(SpotOf(r2));
    const double expected = std::acos(4.0 / (std::sqrt(3.0) * std::sqrt(8.0))) * 180.0 / M_PI;  // 35.26 deg
    EXPECT_EQ(lattice->InfoMessage(),
              QString::asprintf(" Angle between  [1,-1,1] g=%.2f A-1 and [2,-2,0] g=%.2f A-1 = %.2f deg",
                                std::sqrt(3.0) / kSiliconA, std::sqrt(8.0) / kSiliconA, expected));
    lattice->MeasureAngleAt(SpotOf(r3));
    EXPECT_TRUE(lattice->InfoMessage().startsWith(QStringLiteral(" Reflection 1: [0,0,4]")));
    EXPECT_FALSE(lattice->measureSecondSet);

    // The ruler reports any reflection but the origin.
    lattice->ShowReflectionAt(SpotOf(r2));
    EXPECT_EQ(lattice->selectedReflection, r2);
    EXPECT_TRUE(lattice->InfoMessage().startsWith(QStringLiteral(" [2,-2,0] V=")));
}

namespace hooks {
int gMenuChoice = 0;
int gEdits = 0;
TRecipLattice* gShown = nullptr;
QStringList gInfo;
} // namespace hooks

TEST_F(PatternEvents, ContextMenuEditsOrShowsACopyThroughTheWindowLayer)
{
    MakeSimpleCubic();
    hooks::gEdits = 0;
    hooks::gShown = nullptr;
    hooks::gInfo.clear();
    TRecipLattice::sHooks.runContextMenu = [](TRecipLattice*, QContextMenuEvent*) { return hooks::gMenuChoice; };
    TRecipLattice::sHooks.editOptions = [](TRecipLattice*) { return ++hooks::gEdits > 0; };
    TRecipLattice::sHooks.showInWindow = [](TRecipLattice* copy) { hooks::gShown = copy; };
    TRecipLattice::sHooks.showInfo = [](TRecipLattice*, const QString& text) { hooks::gInfo << text; };
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));

    hooks::gMenuChoice = 0;
    EXPECT_FALSE(lattice->ContextMenu(&event));
    EXPECT_EQ(hooks::gEdits, 0);
    hooks::gMenuChoice = 1;
    EXPECT_TRUE(lattice->ContextMenu(&event));
    EXPECT_EQ(hooks::gEdits, 1);
    hooks::gMenuChoice = 2;
    EXPECT_FALSE(lattice->ContextMenu(&event));
    ASSERT_NE(hooks::gShown, nullptr);
    std::unique_ptr<TRecipLattice> copy(hooks::gShown);
    EXPECT_NE(copy.get(), lattice.get());
    EXPECT_NE(copy->crystal, lattice->crystal);  // a crystal of its own
    EXPECT_EQ(copy->cameraLength, lattice->cameraLength);
    // Picks reach the window's info line.
    Click(*lattice, 10, SpotOf(lattice->FindReflection(1, 0, 0)));
    ASSERT_FALSE(hooks::gInfo.isEmpty());
    EXPECT_TRUE(hooks::gInfo.last().startsWith(QStringLiteral(" g = [1,0,0]")));
    // The CBED spot pane has no options dialog.
    lattice->patternKind = TRecipLattice::kCBEDSpots;
    lattice->Edit();
    EXPECT_EQ(hooks::gEdits, 1);
}

// The zone axis a pattern is turned to reaches the window's info line: set
// by a dialog, after a turn about a screen axis, and after a snap.
TEST_F(PatternEvents, ZoneAxisReportsReachTheWindowsInfoLine)
{
    hooks::gInfo.clear();
    TRecipLattice::sHooks.showInfo = [](TRecipLattice*, const QString& text) { hooks::gInfo << text; };
    MakeSilicon110();
    ASSERT_FALSE(hooks::gInfo.isEmpty());
    EXPECT_EQ(hooks::gInfo.last(), QStringLiteral("Zone Axis [1,1,0]"));
    // A quarter turn about the screen's y axis brings the x-axis reflection, which
    // lies in the [110] zone, along the beam: the new zone is perpendicular to [110].
    hooks::gInfo.clear();
    lattice->RotateByAngleAboutAxis(90.0f, 1);
    ASSERT_EQ(hooks::gInfo.size(), 1);
    int u = 0, v = 0, w = 0;
    ASSERT_EQ(std::sscanf(hooks::gInfo.last().toLatin1().constData(), "Zone Axis [%d,%d,%d]", &u, &v, &w), 3)
        << hooks::gInfo.last().toStdString();
    EXPECT_EQ(u + v, 0) << hooks::gInfo.last().toStdString();
    EXPECT_NE(std::abs(u) + std::abs(w), 0);
    // Turned off the zone by a few degrees, a snap reports where it lands.
    lattice->RotateByAngleAboutAxis(-87.0f, 1);
    hooks::gInfo.clear();
    lattice->SnapToNearestZone();
    ASSERT_EQ(hooks::gInfo.size(), 1);
    EXPECT_EQ(hooks::gInfo.last(), QStringLiteral("Zone Axis [1,1,0]"));
}

} // namespace pattern_events_test
