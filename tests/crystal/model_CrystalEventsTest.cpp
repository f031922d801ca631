// A crystal's own answers to the pointer, the keys and the wheel, its atom
// report and edit, and reading a structure file only to show it.
#include "crystal/model/AtomTypes.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/Alerts.h"
#include "crystal/model/Measurements.h"
#include "image/ImageEventSeams.h"
#include "support/TestSupport.h"

namespace crystal_events_test {

QString EventsFixture(const char* name) { return QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/") + name; }

class CrystalEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadCovalentRadii();
        QString error;
        fCrystal = ReadStructureFileForDisplay(EventsFixture("SrTiO3.at"), error);
        ASSERT_TRUE(fCrystal) << error.toStdString();
        const QRect rect(0, 0, 300, 300);
        fCrystal->SetNumberOfUnitCells(2, 1, 1);
        fCrystal->SetDisplayRect(rect);
        fCrystal->FitDisplayRect(rect);
        // Off the axes, so that no two drawn atoms cover each other.
        fCrystal->RotateByMouse(17, 11, false);
        fCrystal->BuildModel();
    }
    void TearDown() override
    {
        TCrystal::sAtomEditor = nullptr;
        ResetElementTables();
    }

    // Screen point of the drawn atom at block position (x, y, z).
    QPoint DrawnAt(double x, double y, double z) const
    {
        for (int i = 0; i < fCrystal->projectedAtomCount; ++i) {
            const TProjectedAtom& p = fCrystal->projectedAtoms[i];
            if (std::fabs(p.atom.x - x) < 1e-9 && std::fabs(p.atom.y - y) < 1e-9 && std::fabs(p.atom.z - z) < 1e-9)
                return QPoint(int(p.screenX), int(p.screenY));
        }
        ADD_FAILURE() << "no drawn atom at " << x << " " << y << " " << z;
        return {};
    }

    // The last unit-cell atom of atomic number z, or -1.
    int UnitCellAtomOf(int z) const
    {
        int found = -1;
        for (int i = 0; i < fCrystal->atomCount; ++i)
            if (fCrystal->atoms[i].atomicNumber == z)
                found = i;
        return found;
    }

    std::unique_ptr<TCrystal> fCrystal;
};

TEST_F(CrystalEvents, DisplayedFileKeepsItsNameAndPath)
{
    EXPECT_STREQ(fCrystal->name, "SrTiO3");
    EXPECT_TRUE(fCrystal->fileFlag);
    EXPECT_EQ(fCrystal->spaceGroup, 221);
    EXPECT_EQ(fCrystal->atomCount, 5);
}

TEST(CrystalDisplayFile, SuffixesAndFailures)
{
    LoadCovalentRadii();
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::copy(EventsFixture("SrTiO3.at"), dir.filePath("perovskite.cat")));
    QFile junk(dir.filePath("junk.at"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a structure\n");
    junk.close();
    struct Case {
        QString path;
        bool read;
        const char* message;
    } cases[] = {
        {dir.filePath("perovskite.cat"), true, ""}, // the suffix contains "at"
        {dir.filePath("missing.at"), false, "Unable to open file"},
        {dir.filePath("junk.at"), false, "Encountered an error reading the file"},
        {EventsFixture("SrTiO3.at").replace(".at", ".png"), false, "Unable to open file"},
    };
    testsupport::AlertRecorder alerts;
    for (const Case& c : cases) {
        QString error;
        std::unique_ptr<TCrystal> x(ReadStructureFileForDisplay(c.path, error));
        EXPECT_EQ(bool(x), c.read) << c.path.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
    }
    ResetElementTables();
}

TEST_F(CrystalEvents, AtomEditOfACopyInAnotherCellStaysInTheCell)
{
    // Ti of the second cell along a is drawn at (1.5, 0.5, 0.5).
    QPoint at = DrawnAt(1.5, 0.5, 0.5);
    TCrystal::sAtomEditor = [](TAtom& atom, QWidget*, const QPoint&) {
        atom.x += 0.1;
        atom.b = 0.9;
        return true;
    };
    fCrystal->ShowAtomInfo(&at, true);
    const int ti = UnitCellAtomOf(22);
    ASSERT_GE(ti, 0);
    EXPECT_NEAR(fCrystal->atoms[ti].x, 0.6, 1e-12);
    EXPECT_NEAR(fCrystal->atoms[ti].b, 0.9, 1e-12);
    EXPECT_TRUE(fCrystal->expandedCell);
    EXPECT_TRUE(fCrystal->modified);
}

TEST_F(CrystalEvents, AtomEditedOntoACornerIsDrawnAtEveryLatticePointOfTheBlock)
{
    // The block was sized when Ti sat inside its cells; moved to the corner it
    // needs a record at each of the 3 x 2 x 2 lattice points of the 2 x 1 x 1 block.
    const int before = fCrystal->projectedAtomCount;
    QPoint at = DrawnAt(1.5, 0.5, 0.5);
    TCrystal::sAtomEditor = [](TAtom& atom, QWidget*, const QPoint&) {
        atom.x = 1.0;
        atom.y = 0.0;
        atom.z = 0.0;
        return true;
    };
    fCrystal->ShowAtomInfo(&at, true);
    const int ti = UnitCellAtomOf(22);
    ASSERT_GE(ti, 0);
    std::vector<std::array<int, 3>> points;
    for (int i = 0; i < fCrystal->projectedAtomCount; ++i) {
        const TProjectedAtom& p = fCrystal->projectedAtoms[i];
        if (p.index == ti)
            points.push_back({int(std::lround(p.atom.x)), int(std::lround(p.atom.y)), int(std::lround(p.atom.z))});
    }
    std::sort(points.begin(), points.end());
    std::vector<std::array<int, 3>> expected;
    for (int x = 0; x <= 2; ++x)
        for (int y = 0; y <= 1; ++y)
            for (int z = 0; z <= 1; ++z)
                expected.push_back({x, y, z});
    EXPECT_EQ(points, expected);
    EXPECT_EQ(fCrystal->projectedAtomCount, before - 2 + 12);
}

QStringList gLogLines;
void CollectLog(const QString& text) { gLogLines << text; }

// A click with the pointer tool reports the atom: its number, name, position
// in cells and in Angstrom (the cubic cell edge times the fractions), B and occupancy.
TEST_F(CrystalEvents, PointerClickReportsTheAtomInCellsAndAngstrom)
{
    const QPoint at = DrawnAt(1.5, 0.5, 0.5);
    gLogLines.clear();
    SetLogHandler(&CollectLog);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    fCrystal->MouseDown(&press, 0);
    SetLogHandler(nullptr);
    ASSERT_EQ(gLogLines.size(), 1);
    const double a = 3.905;
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "\tTi\tFractional pos:(1.50, 0.50, 0.50)\tx = %.2f,\ty = %.2f\tz = %.2f\tdw = 0.40\tocc = 1.00",
                  1.5 * a, 0.5 * a, 0.5 * a);
    EXPECT_TRUE(gLogLines[0].startsWith(QLatin1String("Atom ( # "))) << gLogLines[0].toStdString();
    EXPECT_TRUE(gLogLines[0].contains(QLatin1String(expected))) << gLogLines[0].toStdString();
}

// A cross-section reports a clicked atom's place in its box (x and z from
// the box's corner, y from its middle), before and after the view is turned:
// the turn moves the drawing, not the atoms in the box.
TEST_F(CrystalEvents, CrossSectionAtomKeepsItsPlaceInTheBoxWhenTheViewTurns)
{
    const double zone[4] = {1, 1, 0, 0};
    fCrystal->BuildCrossSection(zone, 12.0, 9.0);
    ASSERT_EQ(fCrystal->GetType(), std::uint32_t('xsec'));
    fCrystal->CenterInView();
    const double W = fCrystal->modelExtent[0], D = fCrystal->modelExtent[2];
    // The report for the topmost drawn atom whose box place is (x, y, z) about the middle.
    auto report = [&](int index, double x, double y, double z) {
        const TProjectedAtom* at = nullptr;
        for (int i = 0; i < fCrystal->projectedAtomCount; ++i) {
            const TProjectedAtom& p = fCrystal->projectedAtoms[i];
            if (p.index == index && std::fabs(p.atom.x - x) < 1e-9 && std::fabs(p.atom.y - y) < 1e-9 &&
                std::fabs(p.atom.z - z) < 1e-9)
                at = &p;
        }
        if (!at)
            return QString();
        const QPointF point(at->screenX, at->screenY);
        gLogLines.clear();
        SetLogHandler(&CollectLog);
        QMouseEvent press(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        fCrystal->MouseDown(&press, 0);
        SetLogHandler(nullptr);
        return gLogLines.value(0);
    };
    // The last drawn atom lies on top of any other at its point.
    ASSERT_GT(fCrystal->projectedAtomCount, 0);
    const TProjectedAtom last = fCrystal->projectedAtoms[fCrystal->projectedAtomCount - 1];
    char expected[96];
    std::snprintf(expected, sizeof expected, "\tx = %.2f\ty = %.2f\tz = %.2f", last.atom.x + W / 2, last.atom.y,
                  last.atom.z + D / 2);
    const QString before = report(last.index, last.atom.x, last.atom.y, last.atom.z);
    EXPECT_TRUE(before.contains(QLatin1String(expected))) << before.toStdString() << " | " << expected;
    fCrystal->RotateByMouse(40, 25, false);
    const QString after = report(last.index, last.atom.x, last.atom.y, last.atom.z);
    EXPECT_TRUE(after.contains(QLatin1String(expected))) << after.toStdString() << " | " << expected;
}

TEST_F(CrystalEvents, PickingTheSameAtomTwiceClearsItsMark)
{
    QPoint at = DrawnAt(0.5, 0.5, 0.5);
    fCrystal->ShowAtomInfo(&at, false);
    ASSERT_NE(fCrystal->highlightedAtom, nullptr);
    EXPECT_EQ(fCrystal->highlightedAtom->state, 1);
    at = DrawnAt(0.5, 0.5, 0.5);
    fCrystal->ShowAtomInfo(&at, false);
    EXPECT_EQ(fCrystal->highlightedAtom, nullptr);
    for (int i = 0; i < fCrystal->projectedAtomCount; ++i)
        EXPECT_EQ(fCrystal->projectedAtoms[i].state, 0);
}

int gPaletteTool = -1;

// The ruler (distance) and the angle tool: values from the cell, the texts in
// the log, the measurement objects, and the rotate tool once a measurement is done.
TEST_F(CrystalEvents, MeasuringDistanceAndAngleReportsAndHandsBackTheRotateTool)
{
    const TImageEventHooks saved = ImageEventHooks();
    TImageEventHooks hooks = saved;
    hooks.setCurrentTool = [](int tool) { gPaletteTool = tool; };
    SetImageEventHooks(hooks);
    gPaletteTool = -1;
    gLogLines.clear();
    SetLogHandler(&CollectLog);
    const double a = 3.905;
    auto press = [&](QPoint at) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), QPointF(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        fCrystal->MouseDown(&e, 5); // the ruler
    };
    // Sr at the origin and at the far corner of the face diagonal: a * sqrt(2).
    press(DrawnAt(0, 0, 0));
    EXPECT_EQ(gPaletteTool, -1);
    press(DrawnAt(1, 1, 0));
    EXPECT_EQ(gPaletteTool, 9);
    ASSERT_EQ(gLogLines.size(), 2);
    EXPECT_TRUE(gLogLines[0].startsWith(QLatin1String("First Atom:\t'Sr' at\tx = "))) << gLogLines[0].toStdString();
    const double dz = fCrystal->secondPick->viewZ - fCrystal->firstPick->viewZ;
    const double real = a * std::sqrt(2.0);
    char expected[96];
    std::snprintf(expected, sizeof expected, "Distance:\tSr' - 'Sr' \tReal: %.2f A\tProj : %.2f A\n", real,
                  std::sqrt(real * real - dz * dz));
    EXPECT_EQ(gLogLines[1].toStdString(), expected);
    auto* line = static_cast<TLineMeasurement*>(fCrystal->FindMeasurement(TLineMeasurement::kKind));
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->realDistance, real, 1e-4);
    EXPECT_EQ(fCrystal->distancePicks, 0);

    // A right angle at the vertex Sr (1, 0, 0); the third pick completes it.
    gPaletteTool = -1;
    gLogLines.clear();
    for (const auto& site : {std::array<double, 3>{0, 0, 0}, {1, 0, 0}}) {
        QPoint p = DrawnAt(site[0], site[1], site[2]);
        fCrystal->ReportAngle(&p, false);
    }
    EXPECT_EQ(gPaletteTool, -1);
    EXPECT_TRUE(gLogLines.isEmpty());
    QPoint p = DrawnAt(1, 1, 0);
    fCrystal->ReportAngle(&p, false);
    EXPECT_EQ(gPaletteTool, 9);
    EXPECT_EQ(fCrystal->anglePicks, 0);
    ASSERT_EQ(gLogLines.size(), 1);
    EXPECT_TRUE(gLogLines[0].startsWith(QLatin1String("Measured Angle:  90.00 Deg. Projected: ")))
        << gLogLines[0].toStdString();
    auto* angle = static_cast<TAngleMeasurement*>(fCrystal->FindMeasurement(TAngleMeasurement::kKind));
    ASSERT_NE(angle, nullptr);
    EXPECT_NEAR(angle->realAngle, 90.0, 1e-3);
    SetLogHandler(nullptr);
    SetImageEventHooks(saved);
}

TEST_F(CrystalEvents, KeysAndWheel)
{
    struct Case {
        int delta;
        double factor;
    } wheel[] = {{120, 1.0954451}, {6, 1.0045684}, {5, 1.0}, {-240, 1.0 / 1.2}};
    for (const Case& c : wheel) {
        const float s0 = fCrystal->scale;
        QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, c.delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        fCrystal->MouseWheel(&e);
        EXPECT_NEAR(fCrystal->scale / s0, c.factor, 1e-6) << c.delta;
    }
    // Alt+Backspace restores the atom size; Ctrl+Z without measurements is not taken.
    fCrystal->atomRadiusFactor = 1.7f;
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_TRUE(fCrystal->KeyDown(&back));
    EXPECT_EQ(fCrystal->atomRadiusFactor, 0.5f);
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(fCrystal->KeyDown(&undo));
    // Without a section plane the plain arrows are left to the window.
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_FALSE(fCrystal->KeyDown(&left));
}

} // namespace crystal_events_test

namespace crystal_events_test {

TEST(CrystalChanges, ListenersHearRebuildsAndTheEndInOrder)
{
    LoadCovalentRadii();
    std::vector<std::string> heard;
    {
        QString error;
        std::unique_ptr<TCrystal> x(ReadStructureFileForDisplay(EventsFixture("NaCl.at"), error));
        ASSERT_TRUE(x) << error.toStdString();
        int second = 0;
        x->AddChangeListener([&](TCrystalChange c) {
            heard.push_back(c == TCrystalChange::Rebuilt ? "first rebuilt" : "first destroyed");
            // A listener may leave while it is being told.
            if (c == TCrystalChange::Rebuilt)
                x->RemoveChangeListener(second);
        });
        second = x->AddChangeListener([&](TCrystalChange) { heard.push_back("second"); });
        std::unique_ptr<TCrystal> copy(x->Clone());
        copy->Rebuild(); // a copy starts without listeners
        EXPECT_TRUE(heard.empty());
        x->SetSpaceGroup(225, 0);
        EXPECT_EQ(heard, (std::vector<std::string>{"first rebuilt"}));
        // Polyhedra built before the rebuild are gone with the old atoms.
        x->BuildCoordinationShapes();
        EXPECT_GT(x->CoordinationShapeCount(), 0);
        x->Rebuild();
        EXPECT_EQ(x->CoordinationShapeCount(), 0);
        heard.clear();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"first destroyed"}));
    ResetElementTables();
}

} // namespace crystal_events_test
