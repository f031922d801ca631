// The view dialogs of the crystal's context menu: the number of cells drawn
// (refused before allocation when too many) and the view direction (fractions
// kept, [0 0 0] refused), each reached through its menu item.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QComboBox>
#include <QPointer>
#include <QSlider>
#include <QTableWidget>
#include <QHeaderView>
#include <QTreeWidget>
#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <functional>

#include "core/Matrix4.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/model/BondList.h"
#include "crystal/ui/TAtomInfoDialog.h"
#include "crystal/ui/TBondsDialog.h"
#include "crystal/ui/TEditPolyhedraStyleDialog.h"
#include "crystal/ui/TSiteBrowser.h"
#include "crystal/ui/TEditPlaneDialog.h"
#include "crystal/model/TCoordinationShape.h"
#include "crystal/ui/TCrystalWindow.h"
#include "support/TabOrder.h"
#include "support/TestSupport.h"

namespace crystal_view_dialogs_test {

// The tool number handed to the drawing area while a test runs. It sits at namespace scope because
// ViewDialogsTool is a plain function without arguments and cannot reach the fixture; SetUp puts
// it back to 0 so that a tool chosen by one test does not carry over to the next.
int gViewDialogsTool = 0;
int ViewDialogsTool() { return gViewDialogsTool; }

// Gives each test a shown 400 x 400 window over a newly read SrTiO3 crystal and the helpers that
// work its dialogs without a user. The dialogs and menus are answered by process-wide hooks: a
// helper or a test installs a callback, sends the event or triggers the action, and clears the
// callback again. The callback plays the user, and the test then checks the crystal's own fields.
class CrystalViewDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadCovalentRadii();
        InstallCrystalWindowSeams();
        // Saved before anything is changed, so that TearDown can put back the whole set. The copy
        // below replaces just currentTool and leaves the other hooks as the seams installed them.
        fSavedHooks = DrawingAreaHooks();
        TDrawingAreaHooks h = fSavedHooks;
        h.currentTool = &ViewDialogsTool;
        SetDrawingAreaHooks(h);
        gViewDialogsTool = 0;
        TStructureFileRecord record(false);
        // A failed ASSERT here leaves SetUp before the window exists. The test body is then
        // skipped, but TearDown still runs, with fWindow null.
        ASSERT_TRUE(ReadAtDocumentFile(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/SrTiO3.at"), record));
        fWindow = new TCrystalWindow(new TCrystal(&record));
        fWindow->resize(400, 400);
        fWindow->show();
        // Delivers the pending show and resize events, so the crystal has been laid out for the
        // window before a test reads projected atoms, the scale or screen positions.
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // Cleared before the window goes: a test that stopped at a failed ASSERT may have left a
        // callback installed, and that callback refers to local variables which no longer exist.
        SetModalDialogHook({});
        SetPopupMenuHook({});
        SetDrawingAreaHooks(fSavedHooks);
        delete fWindow;
        ResetElementTables();
    }
    // Asks the window on every call instead of keeping a pointer, so the helpers follow a test
    // that puts another window, with another crystal, into fWindow.
    TCrystal* Crystal() const { return fWindow->Crystal(); }
    static QPushButton* Child(QWidget* d, const char* name)
    {
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a pointer. A missing button is reported with its name and null is
        // returned.
        auto* b = d->findChild<QPushButton*>(QLatin1String(name));
        EXPECT_TRUE(b) << name;
        return b;
    }

    // Chooses the item from the drawing area's context menu with the dialog answered by `answer`.
    bool ChooseWithDialog(const char* name, const std::function<int(QDialog*)>& answer)
    {
        // Stays false when no menu comes up, when the item is missing or when it is disabled. The
        // result therefore says that the item was chosen; it says nothing of whether `answer` was
        // called or what it returned. Tests of windows that stay open beside the crystal pass an
        // answer that just rejects and look the window up afterwards.
        bool found = false;
        // Takes the place of the user in the popup menu: the returned action is the one chosen,
        // and null chooses nothing.
        SetPopupMenuHook([&](QMenu* menu) -> QAction* {
            QAction* a = menu->findChild<QAction*>(QLatin1String(name));
            found = a && a->isEnabled();
            return found ? a : nullptr;
        });
        // The dialog is shown before it is answered, because callbacks use isVisible() to tell a
        // dialog that stayed open after a refused OK from one that closed.
        SetModalDialogHook([&](QDialog* d) {
            d->show();
            return answer(d);
        });
        QWidget* area = fWindow->DrawingArea();
        // sendEvent handles the event before it returns, so the menu and the dialog have run their
        // course by the next line. That is why the hooks can refer to `found` and `answer` by
        // reference, and why both are cleared before this function returns.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), area->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(area, &event);
        SetPopupMenuHook({});
        SetModalDialogHook({});
        return found;
    }

    static void Retype(QDialog* d, const char* name, const QString& text)
    {
        // Replaces the text as a user would: everything is selected, so the first key overwrites
        // the old value. Key clicks pass through the field's validator and length limit and emit
        // textEdited, which setText would not do. Clicking the keys of an empty string would leave
        // the old text standing, hence the separate clear(). A failed ASSERT ends this helper but
        // not the calling test.
        auto* e = d->findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_TRUE(e) << name;
        e->selectAll();
        if (text.isEmpty())
            e->clear();
        else
            QTest::keyClicks(e, text);
    }
    // The plane control from the context menu, on a crystal with the plane (h k l) hidden.
    TEditPlaneDialog* OpenPlaneControl(double h, double k, double l)
    {
        // The indices are written to the crystal before the panel opens, so the panel starts from
        // them. The panel is then found as a child of the drawing area, which owns it: callers
        // must not delete it. Null comes back when no such child exists, so callers assert on the
        // result.
        Crystal()->planeIndices[0] = h;
        Crystal()->planeIndices[1] = k;
        Crystal()->planeIndices[2] = l;
        Crystal()->showPlane = false;
        EXPECT_TRUE(ChooseWithDialog("actionCrystalPlaneControl", [](QDialog*) { return int(QDialog::Rejected); }));
        return fWindow->DrawingArea()->findChild<TEditPlaneDialog*>();
    }
    static int PressOk(QDialog* d)
    {
        // click() runs the dialog's OK handler at once. A handler that refuses the input does not
        // accept the dialog, so result() is not Accepted and Rejected is returned. The value can
        // be passed straight on as the answer of a modal hook, or compared to prove a refusal.
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return d->result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    }

    // Owned by the fixture and deleted in TearDown. A test that needs another crystal deletes it
    // and stores its own window here.
    TCrystalWindow* fWindow = nullptr;
    // Collects the alerts of one test. The list is not emptied between steps, so a size checked
    // late in a test also counts the refusals before it.
    testsupport::AlertRecorder fAlerts;
    TDrawingAreaHooks fSavedHooks;
};

// Goes from one cell to 3 x 1 x 222, then tries 999 x 999 x 999 and checks that neither the counts
// nor the buffer moved.
TEST_F(CrystalViewDialogsTest, CellCountsChangeTheDrawnBlock)
{
    ASSERT_EQ(Crystal()->cellsA, 1);
    const int oneCell = Crystal()->projectedAtomCount;
    ASSERT_GT(oneCell, 0);
    ASSERT_TRUE(ChooseWithDialog("actionCrystalNumberOfCells", [](QDialog* d) {
        auto* a = d->findChild<QLineEdit*>(QStringLiteral("numCellsA"));
        EXPECT_EQ(a->text(), QStringLiteral("1"));
        // The first field opens with its text selected, so that typing replaces the 1 instead of
        // adding to it.
        EXPECT_EQ(a->selectedText(), QStringLiteral("1"));
        Retype(d, "numCellsA", QStringLiteral("3"));
        Retype(d, "numCellsB", QString()); // an empty field counts as one cell
        Retype(d, "numCellsC", QStringLiteral("2"));
        // The field already holds 2, so four digits are offered in all. It takes at most three,
        // which leaves 222 and not 2222.
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("numCellsC")), QStringLiteral("222"));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("numCellsC"))->text(), QStringLiteral("222"));
        return PressOk(d);
    }));
    EXPECT_EQ(Crystal()->cellsA, 3);
    EXPECT_EQ(Crystal()->cellsB, 1);
    EXPECT_EQ(Crystal()->cellsC, 222);
    // Three by one by 222 cells of five atoms are 3330, so the count must be above 3329. It is a
    // lower bound because atoms on the faces of the block may be drawn again on the opposite side.
    EXPECT_GT(Crystal()->projectedAtomCount, 3 * 222 * 5 - 1);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());

    // Too many to draw: told before allocation, the dialog stays, the crystal is kept.
    const int capacity = Crystal()->projectedAtomCapacity;
    // The capacity was read just before. If the size were checked after the buffer had grown, the
    // counts could still look right, but the capacity compared at the end would differ.
    ASSERT_TRUE(ChooseWithDialog("actionCrystalNumberOfCells", [&](QDialog* d) {
        for (const char* f : {"numCellsA", "numCellsB", "numCellsC"})
            Retype(d, f, QStringLiteral("999"));
        EXPECT_EQ(PressOk(d), int(QDialog::Rejected));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(fAlerts.Alerts().size(), 1);
        // The refused dialog is still open at this point; answering Rejected is the user's Cancel,
        // which ends it.
        return int(QDialog::Rejected);
    }));
    EXPECT_TRUE(fAlerts.Alerts().value(0).startsWith(QStringLiteral("Cannot draw 999 x 999 x 999")));
    EXPECT_EQ(Crystal()->cellsA, 3);
    EXPECT_EQ(Crystal()->cellsC, 222);
    EXPECT_EQ(Crystal()->projectedAtomCapacity, capacity);
}

TEST_F(CrystalViewDialogsTest, MoreCellsAreRefittedIntoTheDrawing)
{
    // Seen along c, a 6 x 6 block at the one-cell scale would run far past the edges.
    const float oneCellScale = Crystal()->scale;
    // The c count is left at 1: the crystal is seen along c, so cells added in that direction
    // would not widen the drawing.
    ASSERT_TRUE(ChooseWithDialog("actionCrystalNumberOfCells", [](QDialog* d) {
        Retype(d, "numCellsA", QStringLiteral("6"));
        Retype(d, "numCellsB", QStringLiteral("6"));
        return PressOk(d);
    }));
    ASSERT_EQ(Crystal()->cellsA, 6);
    // The fit is by the block's extent with a 2 A margin: (a + 2) / (6 a + 2) of the
    // scale of one cell.
    const double a = Crystal()->a;
    // With a = 4, for example, the expected ratio is 6 / 26, about 0.23. Dividing by the scale
    // taken before the change makes the window size drop out.
    EXPECT_NEAR(Crystal()->scale / oneCellScale, (a + 2.0) / (6.0 * a + 2.0), 0.01);
    const int w = Crystal()->drawingWidth, h = Crystal()->drawingHeight;
    // Guards the loop below: without a laid out drawing the bounds would mean nothing. The loop
    // uses ASSERT, so one atom outside ends the test instead of printing a line for each of them.
    ASSERT_GT(w, 0);
    for (int i = 0; i < Crystal()->projectedAtomCount; ++i) {
        const TProjectedAtom& p = Crystal()->projectedAtoms[i];
        ASSERT_TRUE(p.screenX >= 0 && p.screenX <= w && p.screenY >= 0 && p.screenY <= h)
            << i << ": " << p.screenX << ", " << p.screenY << " outside " << w << " x " << h;
    }
}

// Three openings of the same dialog: a fractional direction is accepted, then read back, then a
// zero direction is refused and the fractional one must survive.
TEST_F(CrystalViewDialogsTest, ViewDirectionKeepsFractionsAndRefusesZero)
{
    ASSERT_TRUE(ChooseWithDialog("actionCrystalSetViewDirection", [](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Set The View"));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("zoneAxisW"))->text(), QStringLiteral("1"));
        Retype(d, "zoneAxisU", QStringLiteral("1.5"));
        Retype(d, "zoneAxisV", QStringLiteral("0"));
        Retype(d, "zoneAxisW", QStringLiteral("2"));
        return PressOk(d);
    }));
    // The direction is stored as typed. Clearing the fraction by scaling to 3 0 4 would point the
    // same way but fail here.
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[0], 1.5);
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[1], 0.0);
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[2], 2.0);
    // A direction of bad length divided into the matrix would show up as NaN or infinity on the
    // diagonal.
    for (double v : {Crystal()->viewMatrix[0][0], Crystal()->viewMatrix[1][1], Crystal()->viewMatrix[2][2]})
        EXPECT_TRUE(std::isfinite(v));

    // Reopened, the fraction reads back as it was.
    ASSERT_TRUE(ChooseWithDialog("actionCrystalSetViewDirection", [](QDialog* d) {
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("zoneAxisU"))->text(), QStringLiteral("1.5"));
        return int(QDialog::Rejected);
    }));

    ASSERT_TRUE(ChooseWithDialog("actionCrystalSetViewDirection", [&](QDialog* d) {
        for (const char* f : {"zoneAxisU", "zoneAxisV", "zoneAxisW"})
            Retype(d, f, QStringLiteral("0"));
        // A direction of zero length has no view to turn to. The dialog must alert once and stay
        // open, and the checks after the callback show that 1.5 0 2 was not overwritten.
        EXPECT_EQ(PressOk(d), int(QDialog::Rejected));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(fAlerts.Alerts().size(), 1);
        return int(QDialog::Rejected);
    }));
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[0], 1.5);
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[2], 2.0);
}

TEST_F(CrystalViewDialogsTest, HexagonalViewDirectionIsTypedInFourIndices)
{
    // The cubic crystal from SetUp cannot show four indices, so its window is replaced. Crystal()
    // and ChooseWithDialog use the new one from here on.
    delete fWindow;
    TStructureFileRecord record(false);
    ASSERT_TRUE(ReadAtDocumentFile(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/Mg-hcp.at"), record));
    fWindow = new TCrystalWindow(new TCrystal(&record));
    fWindow->show();
    ASSERT_TRUE(Crystal()->hexagonalAxes);
    // Worked by hand: U = u - t, V = v - t, W = w, and back u = (2U - V)/3,
    // v = (2V - U)/3, t = -(U + V)/3, w = W, each set in smallest whole numbers.
    struct Row {
        double uvtw[4];
        double uvw[3];
    };
    // Two rows traced: [1 0 -1 0] gives U = 1 + 1 = 2, V = 0 + 1 = 1, W = 0, already in smallest
    // numbers. [2 -1 -1 3] gives 3 0 3, which is divided by 3 to 1 0 1.
    const Row rows[] = {{{2, -1, -1, 0}, {1, 0, 0}},  {{-1, 2, -1, 0}, {0, 1, 0}}, {{1, 1, -2, 0}, {1, 1, 0}},
                        {{1, -1, 0, 0}, {1, -1, 0}},  {{2, -1, -1, 3}, {1, 0, 1}}, {{1, 0, -1, 0}, {2, 1, 0}},
                        {{0, 0, 0, 1}, {0, 0, 1}}};
    const char* fields[4] = {"zoneAxisU", "zoneAxisV", "zoneAxisT", "zoneAxisW"};
    // Points to the indices the dialog should display when next opened. It moves on to each row
    // after that row is accepted, so each opening also tests the way back from three indices to
    // four for the row before.
    const double* shown = rows[6].uvtw; // the crystal opens along [0001]
    for (const Row& row : rows) {
        ASSERT_TRUE(ChooseWithDialog("actionCrystalSetViewDirection", [&](QDialog* d) {
            for (int i = 0; i < 4; ++i) {
                auto* e = d->findChild<QLineEdit*>(QLatin1String(fields[i]));
                EXPECT_TRUE(e) << fields[i];
                if (!e)
                    return int(QDialog::Rejected);
                // Read just before this field is retyped, when the fields ahead of it have new
                // values already. T must therefore still show its old number after U and V were
                // typed: the dialog may not fill it in by itself.
                EXPECT_EQ(e->text(), QString::number(shown[i])) << fields[i] << " after " << row.uvw[0];
                Retype(d, fields[i], QString::number(row.uvtw[i]));
            }
            return PressOk(d);
        }));
        for (int i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[i], row.uvw[i]) << row.uvtw[0] << row.uvtw[1] << row.uvtw[3];
        shown = row.uvtw;
    }
    // A t that is not -(u + v) is refused and the dialog stays open.
    ASSERT_TRUE(ChooseWithDialog("actionCrystalSetViewDirection", [&](QDialog* d) {
        // For u = 2 and v = -1 the third index has to be -1, so the 1 typed here breaks the rule.
        Retype(d, "zoneAxisU", QStringLiteral("2"));
        Retype(d, "zoneAxisV", QStringLiteral("-1"));
        Retype(d, "zoneAxisT", QStringLiteral("1"));
        EXPECT_EQ(PressOk(d), int(QDialog::Rejected));
        EXPECT_TRUE(d->isVisible());
        return int(QDialog::Rejected);
    }));
    // One alert in the whole test, so none of the seven rows was refused. The direction is still
    // [0 0 1] from the last row.
    EXPECT_EQ(fAlerts.Alerts().size(), 1);
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[2], 1.0);
}

// Picks an atom drawn in the second cell, edits its x in the dialog and checks the atom of the
// unit cell behind it. Positions in the dialog count over the whole drawn block, while the stored
// atom keeps a position from 0 up to, but not including, 1.
TEST_F(CrystalViewDialogsTest, AtomInfoEditsTheCellAtomWithItsPositionInTheCell)
{
    TCrystal* x = Crystal();
    x->SetNumberOfUnitCells(2, 1, 1);
    for (int j = 0; j < x->atomCount; ++j) {
        // Every atom gets the same label and the same value of b, so it does not matter which one
        // is picked. 123.456 has more digits than the dialog shows, which lets the end of the test
        // tell an untouched value from one written back rounded.
        x->atoms[j].SetLabel("7");
        x->atoms[j].b = 123.456;
    }
    // The atoms were changed directly, so the drawn copies are built again before anything is
    // picked from them. Zooming out and centring brings the second cell inside the window.
    x->BuildModel();
    x->Zoom(0.5f);
    x->CenterInView();
    QApplication::processEvents();
    // The margin of 10 pixels keeps the click off the edge. It also means that a found point is
    // never (0, 0), so at.isNull() can stand for "nothing found yet".
    const QRect inside = fWindow->DrawingArea()->rect().adjusted(10, 10, -10, -10);
    // A drawn copy in the second cell along a, and the atom the pointer will hit there.
    QPoint at;
    TProjectedAtom hit;
    for (int i = 0; i < x->projectedAtomCount && at.isNull(); ++i) {
        const TProjectedAtom& p = x->projectedAtoms[i];
        // The limits 1.01 and 1.99 leave out atoms on the cell faces, where it is unclear which
        // cell they belong to. Another atom may lie in front of this one, so PickAtom is asked
        // what a click there would hit, and that atom has to be in the second cell too. From here
        // on `hit` is used and not `p`.
        if (p.atom.x > 1.01 && p.atom.x < 1.99 && inside.contains(int(p.screenX), int(p.screenY))) {
            QPoint q(int(p.screenX), int(p.screenY));
            if (x->PickAtom(&q, &hit) && hit.atom.x > 1.01 && hit.atom.x < 1.99)
                at = QPoint(int(p.screenX), int(p.screenY));
        }
    }
    ASSERT_FALSE(at.isNull());
    const int cellIndex = hit.index;
    const double block = hit.atom.x;
    // A copy, not a reference: the dialog changes the atom in place and the old y and z are
    // compared later.
    const TAtom before = x->atoms[cellIndex];

    // Has to be set before the press is sent, since the drawing area asks for the tool through the
    // hook. This dialog comes from a click on an atom and not from the context menu, so the modal
    // hook is installed by hand.
    gViewDialogsTool = 10;
    QString shownTag;
    SetModalDialogHook([&](QDialog* d) {
        auto* info = qobject_cast<TAtomInfoDialog*>(d);
        // A callback that returns a value cannot use ASSERT, so the failure is recorded and the
        // dialog rejected before its fields are touched.
        EXPECT_TRUE(info);
        if (!info)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Crystal Atom Info"));
        shownTag = d->findChild<QLineEdit*>(QStringLiteral("tag"))->text();
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("dw"))->text(), QStringLiteral("123.5"));
        for (const char* name : {"xPos", "yPos", "zPos", "dw", "occupancy"})
            EXPECT_EQ(d->findChild<QLineEdit*>(QLatin1String(name))->font().pointSize(), 8) << name;
        // An atom at 1.5 in the block gets 1.5050 typed, which should be stored as 0.505. Four
        // decimals are enough to carry the added 0.005.
        Retype(d, "xPos", QString::number(block + 0.005, 'f', 4));
        return PressOk(d);
    });
    QWidget* area = fWindow->DrawingArea();
    QMouseEvent press(QEvent::MouseButtonPress, at, area->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::AltModifier);
    QApplication::sendEvent(area, &press);
    // Released where it was pressed, so the pair is a click and not a drag. After a release no
    // button is down, hence NoButton as the state.
    QMouseEvent release(QEvent::MouseButtonRelease, at, area->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::AltModifier);
    QApplication::sendEvent(area, &release);
    SetModalDialogHook({});

    EXPECT_EQ(shownTag, QStringLiteral("7"));
    const TAtom& after = x->atoms[cellIndex];
    // One whole cell is taken off what was typed, because the copy was picked in the second cell
    // along a.
    EXPECT_NEAR(after.x, block + 0.005 - 1.0, 1e-9);
    EXPECT_GE(after.x, 0.0);
    EXPECT_LT(after.x, 1.0);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    // The dialog showed 123.5, but that field was not edited, so the stored value must be exactly
    // the old one and not its rounded text.
    EXPECT_EQ(after.b, 123.456);
    EXPECT_STREQ(after.label, "7");
    EXPECT_TRUE(x->modified);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join(';').toStdString();
}

} // namespace crystal_view_dialogs_test

namespace crystal_view_dialogs_test {

// Opens the dialog of the Commands menu three times: a refused zero direction, an accepted change
// of direction, cells and plane together, then the limits on plane indices and the tab order.
TEST_F(CrystalViewDialogsTest, ViewCrystalCommandSetsDirectionCellsAndPlane)
{
    // Run by hand because the menu is never opened here. The enabled state is checked afterwards,
    // as trigger() does nothing on a disabled action.
    fWindow->on_actionCommandsMenuAboutToShow();
    QAction* item = fWindow->findChild<QAction*>(QStringLiteral("actionDraw_Atomic_Model"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    const double before[4] = {Crystal()->zoneAxis[0], Crystal()->zoneAxis[1], Crystal()->zoneAxis[2],
                              Crystal()->zoneAxis[3]};

    // Cancel changes nothing; a zero direction is refused.
    SetModalDialogHook([&](QDialog* d) {
        d->show();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("View Crystal Unit Cell"));
        // The dialog must be shown first: a child of a hidden dialog is never visible, and the
        // check would pass for the wrong reason. A cubic crystal is given no choice of four
        // indices.
        EXPECT_FALSE(d->findChild<QRadioButton*>(QStringLiteral("fourIndexNotation"))->isVisible());
        // With three indices the third one goes into viewTI; viewWL is left alone. The accepted
        // direction further down confirms this, with the 1 typed there arriving in zoneAxis[2].
        for (const char* f : {"viewUH", "viewVK", "viewTI"})
            Retype(d, f, QStringLiteral("0"));
        EXPECT_EQ(PressOk(d), int(QDialog::Rejected));
        EXPECT_EQ(fAlerts.Alerts().size(), 1);
        return int(QDialog::Rejected);
    });
    item->trigger();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Crystal()->zoneAxis[i], before[i]);

    // A fractional direction, two cells along a and the (100) plane (typing turns it on).
    SetModalDialogHook([&](QDialog* d) {
        d->show();
        Retype(d, "viewUH", QStringLiteral("0.5"));
        Retype(d, "viewVK", QStringLiteral("0"));
        Retype(d, "viewTI", QStringLiteral("1"));
        Retype(d, "viewNumCellsA", QStringLiteral("2"));
        Retype(d, "viewPlaneH", QStringLiteral("1"));
        Retype(d, "viewPlaneK", QStringLiteral("0"));
        Retype(d, "viewPlaneL", QStringLiteral("0"));
        // The box was not clicked: typing the plane indices has to check it.
        EXPECT_TRUE(d->findChild<QCheckBox*>(QStringLiteral("viewPlaneHKL"))->isChecked());
        return PressOk(d);
    });
    item->trigger();
    SetModalDialogHook({});
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[0], 0.5);
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[2], 1.0);
    EXPECT_EQ(Crystal()->cellsA, 2);
    EXPECT_TRUE(Crystal()->showPlane);
    EXPECT_DOUBLE_EQ(Crystal()->planeIndices[0], 1.0);
    // Viewing never turns the structure into another cell.
    EXPECT_EQ(Crystal()->spaceGroup, 221);
    // Two cells are drawn along a, yet the cell itself keeps its five atoms: the cell counts act
    // on the drawing.
    EXPECT_EQ(Crystal()->atomCount, 5);
    // Still the alert from the refused zero direction; the second dialog added none.
    EXPECT_EQ(fAlerts.Alerts().size(), 1);

    // Plane indices are whole numbers (a fraction would later read as 0 and move the plane);
    // tab goes through cells, direction, plane fields, then the buttons.
    SetModalDialogHook([&](QDialog* d) {
        d->show();
        Retype(d, "viewPlaneH", QStringLiteral("1.5"));
        Retype(d, "viewPlaneK", QStringLiteral("-2"));
        // The field drops the point and takes the digits around it, so 1.5 becomes 15. The minus
        // sign typed into viewPlaneK is kept.
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("viewPlaneH"))->text(), QStringLiteral("15"));
        const QStringList order = {"viewNumCellsA", "viewNumCellsB", "viewNumCellsC", "viewUH", "viewVK", "viewTI",
                                   "viewWL", "viewPlaneH", "viewPlaneK", "viewPlaneL", "viewDirectionUVW",
                                   "viewDirectionHKL", "viewPlaneHKL"};
        QStringList chain;
        QWidget* first = d->findChild<QWidget*>(order.first());
        // Follows Qt's focus chain from the first field and notes the names in the order they
        // come, passing over widgets not in the list. The chain is a ring, so the test for `first`
        // ends the walk when a listed name is missing; otherwise it would go round for ever.
        for (QWidget* w = first; chain.size() < order.size(); w = w->nextInFocusChain()) {
            if (order.contains(w->objectName()))
                chain << w->objectName();
            if (w->nextInFocusChain() == first)
                break;
        }
        EXPECT_EQ(chain, order);
        return PressOk(d);
    });
    item->trigger();
    SetModalDialogHook({});
    EXPECT_EQ(Crystal()->planeIndices[0], 15.0);
    EXPECT_EQ(Crystal()->planeIndices[1], -2.0);
}

TEST_F(CrystalViewDialogsTest, ViewAlongAPlaneNormalOfAHexagonalCellIsTheNormal)
{
    delete fWindow;
    TStructureFileRecord record(false);
    ASSERT_TRUE(ReadAtDocumentFile(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/Mg-hcp.at"), record));
    fWindow = new TCrystalWindow(new TCrystal(&record));
    fWindow->show();
    fWindow->on_actionCommandsMenuAboutToShow();
    QAction* item = fWindow->findChild<QAction*>(QStringLiteral("actionDraw_Atomic_Model"));
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->isEnabled());
    SetModalDialogHook([&](QDialog* d) {
        d->show();
        // Chosen before the indices are typed, so that 1 0 1 is read as a plane whose normal is
        // wanted and not as a direction.
        d->findChild<QRadioButton*>(QStringLiteral("viewDirectionHKL"))->setChecked(true);
        Retype(d, "viewUH", QStringLiteral("1"));
        Retype(d, "viewVK", QStringLiteral("0"));
        Retype(d, "viewTI", QStringLiteral("1"));
        return PressOk(d);
    });
    item->trigger();
    SetModalDialogHook({});
    // The normal of (1 0 1) with a = b, gamma = 120: G^-1 (1 0 1) = (4/(3a^2), 2/(3a^2), 1/c^2),
    // scaled so that its smallest component, the last, is 1.
    const double a = Crystal()->a, c = Crystal()->c;
    // For c / a = 1.633 this is about 3.56, 1.78, 1: far from the direction [1 0 1], so the two
    // readings cannot be confused. The fourth component is 0 so that the matrix turns the vector
    // without shifting it.
    const double normal[4] = {4 * c * c / (3 * a * a), 2 * c * c / (3 * a * a), 1.0, 0.0};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(Crystal()->zoneAxis[i], normal[i], 1e-9) << i;
    // The drawing looks straight down that normal.
    double out[4];
    MultiplyMatrix4Vector(out, Crystal()->viewMatrix, normal);
    const double len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // Along the line of sight x and y vanish and z carries the whole length. The vector is not of
    // unit length, hence the division, and fabs lets it point towards or away from the viewer.
    EXPECT_NEAR(std::fabs(out[2]) / len, 1.0, 1e-9);
    EXPECT_TRUE(fAlerts.Alerts().empty());
}

} // namespace crystal_view_dialogs_test

namespace crystal_view_dialogs_test {

// Works through the bond window from size and tab order to refused and accepted table edits,
// adding, switching and deleting rules. Each edit is checked in the crystal's own list, as the
// window has no OK button to wait for.
TEST_F(CrystalViewDialogsTest, BondRulesAreEditedLiveAndChecked)
{
    ASSERT_TRUE(ChooseWithDialog("actionCrystalEditBonds", [](QDialog*) { return int(QDialog::Rejected); }));
    // A QPointer turns null when its object is deleted, which is how the end of the test sees that
    // the window is gone.
    QPointer<TBondsDialog> dialog = dynamic_cast<TBondsDialog*>(Crystal()->bondsWindow);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    // The window can be resized, but only a little.
    const QSize opened = dialog->size();
    dialog->resize(opened * 3);
    EXPECT_GT(dialog->width(), opened.width());
    EXPECT_LE(dialog->width(), opened.width() * 5 / 4);
    EXPECT_LE(dialog->height(), opened.height() * 5 / 4);
    dialog->resize(opened / 3);
    EXPECT_GE(dialog->width(), opened.width() * 3 / 4);
    EXPECT_GE(dialog->height(), opened.height() * 3 / 4);
    // Back to the first size, so the remaining steps do not run in a window at its smallest.
    dialog->resize(opened);
    // Tab starts at the rules, then walks the new-rule row and the buttons under the table.
    const QStringList order{"bondTable",     "fromAtom", "toAtom",      "minBondLength", "maxBondLength",
                            "addBond", "deactivateAll_2", "activateAll", "deleteBond"};
    EXPECT_EQ(testsupport::TabOrderOf(dialog, order), order);
    EXPECT_EQ(dialog->minBondLength->font().pointSize(), 8);
    EXPECT_EQ(dialog->findChild<QTableWidget*>(QStringLiteral("bondTable"))->font().pointSize(), 8);
    for (QLabel* l : dialog->findChildren<QLabel*>())
        if (l->text() == QStringLiteral("From") || l->text() == QStringLiteral("To"))
            EXPECT_EQ(l->font().pointSize(), 9);
    // A reference to the crystal's pointer and not a copy: adding or deleting a rule may change
    // the head of the list, and a copied pointer would then be out of date.
    TBondList*& bonds = Crystal()->bonds;
    const int rules = CountBonds(bonds);
    ASSERT_GT(rules, 0);
    ASSERT_EQ(dialog->mTable->rowCount(), rules);
    // Copied by value to keep the old numbers for comparison while the rule itself is edited.
    const TBondData first = *GetBond(bonds, 0);

    // Refused edits leave the rule: Min above Max, a zero width, no element.
    dialog->mTable->item(0, 2)->setText(QString::number(first.maxDistance + 1.0f));
    dialog->mTable->item(0, 4)->setText(QStringLiteral("0"));
    dialog->mTable->item(0, 0)->setText(QStringLiteral("Qq"));
    EXPECT_EQ(GetBond(bonds, 0)->minDistance, first.minDistance);
    EXPECT_EQ(GetBond(bonds, 0)->width, first.width);
    EXPECT_EQ(GetBond(bonds, 0)->element1, first.element1);
    // A refused element leaves its text in the cell although the rule keeps the old element, so
    // the table and the crystal differ until a valid symbol is typed.
    EXPECT_EQ(dialog->mTable->item(0, 0)->text(), QStringLiteral("Qq"));
    // Accepted ones go straight into the crystal.
    dialog->mTable->item(0, 0)->setText(QStringLiteral("cu"));
    // The symbol is accepted in any case and the cell is rewritten in the usual spelling.
    EXPECT_EQ(GetBond(bonds, 0)->element1, 29);
    EXPECT_EQ(dialog->mTable->item(0, 0)->text(), QStringLiteral("Cu"));
    dialog->mTable->item(0, 3)->setText(QString::number(first.maxDistance + 0.5f, 'f', 2));
    // Rounding to two decimals moves the value by at most 0.005; the tolerance lies just above
    // that.
    EXPECT_NEAR(GetBond(bonds, 0)->maxDistance, first.maxDistance + 0.5f, 0.006);
    EXPECT_EQ(dialog->mTable->item(0, 3)->text(), QString::asprintf("%.2f", GetBond(bonds, 0)->maxDistance));

    // "+" refuses an empty range and appends a valid rule.
    dialog->minBondLength->setText(QStringLiteral("2.5"));
    dialog->maxBondLength->setText(QStringLiteral("2.0"));
    dialog->addBondButton->click();
    EXPECT_EQ(CountBonds(bonds), rules);
    // The first alert of the test, so the three refused table edits before it were silent.
    EXPECT_EQ(fAlerts.Alerts().size(), 1);
    dialog->minBondLength->setText(QStringLiteral("0.00"));
    dialog->maxBondLength->setText(QStringLiteral("2.35"));
    dialog->addBondButton->click();
    ASSERT_EQ(CountBonds(bonds), rules + 1);
    EXPECT_FLOAT_EQ(GetBond(bonds, rules)->maxDistance, 2.35f);
    EXPECT_EQ(GetBond(bonds, rules)->minDistance, 0.0f);
    // The new rule is selected as soon as it is added. The delete button below relies on this: no
    // row is chosen in between, and the count falls back to `rules`.
    EXPECT_EQ(dialog->mSelectedRow, rules);

    Child(dialog, "deactivateAll_2")->click();
    for (int k = 0; k < CountBonds(bonds); ++k)
        EXPECT_FALSE(GetBond(bonds, k)->enabled);
    Child(dialog, "activateAll")->click();
    for (int k = 0; k < CountBonds(bonds); ++k)
        EXPECT_TRUE(GetBond(bonds, k)->enabled);
    dialog->deleteBondButton->click();
    EXPECT_EQ(CountBonds(bonds), rules);

    // A rebuilt crystal closes the window that lists its old rules.
    Crystal()->Rebuild();
    // Checked without processing events, so the window has to be deleted during Rebuild itself.
    // Were it deleted later, it would list rules of the old structure in the meantime.
    EXPECT_FALSE(dialog);
    EXPECT_EQ(Crystal()->bondsWindow, nullptr);
}

} // namespace crystal_view_dialogs_test

namespace crystal_view_dialogs_test {

TEST_F(CrystalViewDialogsTest, PolyhedraStylesAreEditedAndFollowARebuild)
{
    // Polyhedra have to be shown first: the next line checks that this has filled the style list
    // which the editor lists.
    ASSERT_TRUE(ChooseWithDialog("actionCrystalShowPolyhedra", [](QDialog*) { return int(QDialog::Rejected); }));
    ASSERT_FALSE(Crystal()->polyhedraStyles.empty());
    ASSERT_TRUE(ChooseWithDialog("actionCrystalEditPolyhedra", [](QDialog*) { return int(QDialog::Rejected); }));
    QPointer<TEditPolyhedraStyleDialog> dialog = dynamic_cast<TEditPolyhedraStyleDialog*>(Crystal()->polyhedraStyleWindow);
    ASSERT_TRUE(dialog);
    // A fixed form: the user cannot resize it.
    dialog->adjustSize();
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    QTreeWidget* tree = dialog->Tree();
    // SrTiO3 has Ti-O octahedra only.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* row = tree->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("Ti-O"));
    EXPECT_EQ(row->text(1), QStringLiteral("6"));
    // Points into the crystal's style list and is good until that list is replaced. After
    // BuildCoordinationShapes below, the test fetches a new pointer and leaves this one alone.
    TCoordinationShape* entry = Crystal()->polyhedraStyles.front().get();

    // Showing a row's opacity writes nothing back: 0.50 stays 0.50.
    dialog->Slider()->setValue(0);
    entry->opacity = 0.5f;
    row->setText(4, QStringLiteral("0.50"));
    emit tree->itemClicked(row, 0);
    EXPECT_EQ(dialog->Slider()->value(), 50);
    EXPECT_FLOAT_EQ(entry->opacity, 0.5f);
    dialog->Slider()->setValue(25);
    EXPECT_FLOAT_EQ(entry->opacity, 0.25f);
    EXPECT_EQ(row->text(4), QStringLiteral("0.25"));

    // The colour shows as a swatch inside its cell, also on the selected row.
    const QColor swatch(10, 200, 30);
    row->setBackground(3, swatch);
    tree->setCurrentItem(row);
    row->setSelected(true);
    const QImage picture = tree->viewport()->grab().toImage();
    // The cell in the coordinates of the viewport, the same as those of the grabbed picture: left
    // and width from the header section, top and height from the row.
    const QRect cell(tree->header()->sectionViewportPosition(3), tree->visualItemRect(row).top(),
                     tree->columnWidth(3), tree->visualItemRect(row).height());
    // The row must be high enough for the swatch to have an inside and an edge around it.
    ASSERT_GT(cell.height(), 10);
    EXPECT_EQ(picture.pixelColor(cell.center()), swatch);
    EXPECT_NE(picture.pixelColor(cell.left() + 1, cell.center().y()), swatch) << "the swatch is inset";
    EXPECT_EQ(picture.pixelColor(cell.left() + 4, cell.center().y()), QColor(Qt::black)) << "outlined";

    // Setting the check state changes the item, and the emitted click is what a mouse click on
    // that column would add. Both are sent, in this order, so the dialog finds the new state when
    // it handles the click.
    row->setCheckState(2, Qt::Unchecked);
    emit tree->itemClicked(row, 2);
    EXPECT_FALSE(entry->shown);

    // The crystal replaces its style list: the rows are built again from the new one.
    Crystal()->BuildCoordinationShapes();
    ASSERT_TRUE(dialog);
    // Moved before any new row is clicked: the slider may not write through the style it was tied
    // to before the list was replaced.
    dialog->Slider()->setValue(80);
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    TCoordinationShape* fresh = Crystal()->polyhedraStyles.front().get();
    EXPECT_EQ(dialog->EntryOf(tree->topLevelItem(0)), fresh);
    // Selecting the new row ties the slider to the new style, so 40 arrives there as 0.4.
    emit tree->itemClicked(tree->topLevelItem(0), 0);
    dialog->Slider()->setValue(40);
    EXPECT_FLOAT_EQ(fresh->opacity, 0.4f);
}

} // namespace crystal_view_dialogs_test

namespace crystal_view_dialogs_test {

// Opening the browser must leave the crystal as it is; after that come the look of the colour
// cell, hiding an element and setting its radius from the element row.
TEST_F(CrystalViewDialogsTest, SiteBrowserShowsHidesAndSetsRadiiWithoutRelabelling)
{
    ASSERT_TRUE(ChooseWithDialog("actionCrystalSiteInspector", [](QDialog*) { return int(QDialog::Rejected); }));
    QPointer<TSiteBrowser> browser = dynamic_cast<TSiteBrowser*>(Crystal()->siteBrowser);
    ASSERT_TRUE(browser);
    QTreeWidget* tree = browser->Tree();
    // Sr, Ti and O: one element row each with one atom row.
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    QTreeWidgetItem* oxygen = nullptr;
    for (int i = 0; i < 3; ++i)
        if (tree->topLevelItem(i)->text(0) == QStringLiteral("O"))
            oxygen = tree->topLevelItem(i);
    ASSERT_TRUE(oxygen);
    ASSERT_EQ(oxygen->childCount(), 1);
    // Checked right after opening: building the rows may neither mark the crystal as modified nor
    // give labels to atoms that had none.
    EXPECT_FALSE(Crystal()->modified);
    for (int i = 0; i < Crystal()->basisAtomCount; ++i)
        EXPECT_STREQ(Crystal()->basisAtoms[i].label, "");
    for (int c = 1; c <= 3; ++c) {
        EXPECT_EQ(tree->headerItem()->textAlignment(c), int(Qt::AlignCenter)) << c;
        EXPECT_EQ(oxygen->textAlignment(c), int(Qt::AlignCenter)) << c;
    }

    // The colour: a white frame 3 pixels in, the colour 3 pixels further in, both outlined.
    const QColor swatch(10, 200, 30);
    oxygen->setBackground(2, swatch);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) // rows tall enough to see the nesting
        tree->topLevelItem(i)->setSizeHint(0, QSize(40, 24));
    // Applies the new row heights now. Without it the rectangles and the picture below could still
    // come from the lower rows.
    tree->doItemsLayout();
    QApplication::processEvents();
    const QImage picture = tree->viewport()->grab().toImage();
    const QRect cell(tree->header()->sectionViewportPosition(2), tree->visualItemRect(oxygen).top(),
                     tree->columnWidth(2), tree->visualItemRect(oxygen).height());
    ASSERT_GE(cell.height(), 24);
    const int y = cell.center().y();
    EXPECT_EQ(picture.pixelColor(cell.center()), swatch);
    EXPECT_NE(picture.pixelColor(cell.left() + 1, y), swatch) << "the frame is inset";
    // Counted from the left edge of the cell: black at 3, white at 4, black again at 6, and from 7
    // on the colour itself.
    EXPECT_EQ(picture.pixelColor(cell.left() + 3, y), QColor(Qt::black)) << "frame outline";
    EXPECT_EQ(picture.pixelColor(cell.left() + 4, y), QColor(Qt::white)) << "white frame";
    EXPECT_EQ(picture.pixelColor(cell.left() + 6, y), QColor(Qt::black)) << "swatch outline";
    EXPECT_EQ(picture.pixelColor(cell.left() + 7, y), swatch);

    // Hiding the element hides its drawn atoms.
    oxygen->setCheckState(1, Qt::Unchecked);
    emit tree->itemClicked(oxygen, 1);
    int hidden = 0;
    for (int i = 0; i < Crystal()->projectedAtomCount; ++i)
        if (Crystal()->projectedAtoms[i].atom.atomicNumber == 8)
            hidden += Crystal()->projectedAtoms[i].state == 5;
    // The loop counts drawn oxygen atoms whose state is 5. One is enough, as the number drawn
    // depends on the copies at the cell faces.
    EXPECT_GT(hidden, 0);
    EXPECT_EQ(oxygen->child(0)->checkState(1), Qt::Unchecked);

    // A radius typed on the element row reaches every row and atom under it.
    emit tree->itemDoubleClicked(oxygen, 3);
    oxygen->setText(3, QStringLiteral("1.2"));
    EXPECT_EQ(oxygen->text(3), QStringLiteral("1.200"));
    EXPECT_EQ(oxygen->child(0)->text(3), QStringLiteral("1.200"));
    for (int i = 0; i < Crystal()->basisAtomCount; ++i)
        if (Crystal()->basisAtoms[i].atomicNumber == 8)
            EXPECT_DOUBLE_EQ(Crystal()->basisAtoms[i].radius, 1.2);

    // A rebuilt crystal does not keep a browser over its old atoms.
    Crystal()->Rebuild();
    EXPECT_FALSE(browser);
}

} // namespace crystal_view_dialogs_test

namespace crystal_view_dialogs_test {

// The rows of an element the program does not recognise take no clicks and
// show no swatch; a radius typed on the only atom of a site shows on the site row.
TEST_F(CrystalViewDialogsTest, SiteBrowserPassesOverUnknownElementsAndSiteRowsFollowTheirOnlyAtom)
{
    // The sites are changed before the browser is opened, since its rows are made from them at
    // that moment.
    TAtom* atoms = Crystal()->basisAtoms;
    int sr = -1, ti = -1, o = -1;
    for (int i = 0; i < Crystal()->basisAtomCount; ++i) {
        // The conditional below picks a variable and assigns i to it: for z = 22 it is ti that
        // gets the index. An atom that is none of the three assigns i to itself, which does
        // nothing.
        const int z = atoms[i].atomicNumber;
        (z == 38 ? sr : z == 22 ? ti : z == 8 ? o : i) = i;
    }
    ASSERT_TRUE(sr >= 0 && ti >= 0 && o >= 0);
    atoms[sr].atomicNumber = -1;
    atoms[ti].atomicNumber = 8;  // two oxygen sites of one atom each
    // Different labels keep the two oxygen atoms apart as two sites, each with a row of its own
    // between the element and the atom.
    qstrcpy(atoms[ti].label, "b");
    qstrcpy(atoms[o].label, "a");
    const double radius = atoms[sr].radius;
    ASSERT_TRUE(ChooseWithDialog("actionCrystalSiteInspector", [](QDialog*) { return int(QDialog::Rejected); }));
    QPointer<TSiteBrowser> browser = dynamic_cast<TSiteBrowser*>(Crystal()->siteBrowser);
    ASSERT_TRUE(browser);
    QTreeWidget* tree = browser->Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    // The order of the two rows is not taken for granted: oxygen is found by its text and the
    // other row is the unknown one.
    QTreeWidgetItem* oxygen = tree->topLevelItem(0)->text(0) == QStringLiteral("O") ? tree->topLevelItem(0)
                                                                                    : tree->topLevelItem(1);
    QTreeWidgetItem* unknown = oxygen == tree->topLevelItem(0) ? tree->topLevelItem(1) : tree->topLevelItem(0);

    int colourDialogs = 0;
    // Counts whatever dialog comes up and rejects it, so a colour dialog opened by mistake is
    // noticed without stopping the test.
    SetModalDialogHook([&](QDialog*) { ++colourDialogs; return int(QDialog::Rejected); });
    unknown->setCheckState(1, Qt::Unchecked);
    emit tree->itemClicked(unknown, 1);
    // The box was unchecked by the test itself, but the click on an unknown element must not be
    // passed on to its atom.
    EXPECT_NE(atoms[sr].state, 5);
    emit tree->itemClicked(unknown, 2);
    emit tree->itemClicked(unknown, 2);
    EXPECT_EQ(colourDialogs, 0);
    emit tree->itemDoubleClicked(unknown, 3);
    unknown->setText(3, QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(atoms[sr].radius, radius);
    SetModalDialogHook({});

    const QColor swatch(10, 200, 30);
    // Both rows get the same colour, so a difference in the picture can come from the painting
    // alone.
    unknown->setBackground(2, swatch);
    oxygen->setBackground(2, swatch);
    for (QTreeWidgetItem* row : {unknown, oxygen}) // rows tall enough to hold the swatch
        row->setSizeHint(0, QSize(40, 24));
    tree->doItemsLayout();
    QApplication::processEvents();
    const QImage picture = tree->viewport()->grab().toImage();
    auto centre = [&](QTreeWidgetItem* row) {
        return QPoint(tree->header()->sectionViewportPosition(2) + tree->columnWidth(2) / 2,
                      tree->visualItemRect(row).center().y());
    };
    EXPECT_EQ(picture.pixelColor(centre(oxygen)), swatch);
    EXPECT_NE(picture.pixelColor(centre(unknown)), swatch);

    ASSERT_EQ(oxygen->childCount(), 2);
    QTreeWidgetItem* site = oxygen->child(0);
    ASSERT_EQ(site->childCount(), 1);
    // The edit is made on the atom, the lowest of the three levels. It rises to the site, which
    // has no other atom, and stops there, because the element holds a second site.
    emit tree->itemDoubleClicked(site->child(0), 3);
    site->child(0)->setText(3, QStringLiteral("0.9"));
    EXPECT_EQ(site->child(0)->text(3), QStringLiteral("0.900"));
    EXPECT_EQ(site->text(3), QStringLiteral("0.900"));
    EXPECT_NE(oxygen->text(3), QStringLiteral("0.900")) << "two sites: the element keeps its own radius";
}

// Each change in the panel is looked up in the crystal straight away, with no button pressed in
// between. It starts from 0 0 0, which is no plane, so the single index typed below makes the
// first one.
TEST_F(CrystalViewDialogsTest, PlaneControlWritesTheCrystalAtOnce)
{
    auto* panel = OpenPlaneControl(0, 0, 0);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    auto* k = panel->findChild<QLineEdit*>(QStringLiteral("planeK"));
    k->selectAll();
    QTest::keyClicks(k, QStringLiteral("2"));
    // Typing an index turns the plane on and builds (0 2 0).
    EXPECT_TRUE(Crystal()->showPlane);
    EXPECT_DOUBLE_EQ(Crystal()->planeIndices[1], 2.0);
    // A polygon needs three corners at least, so this shows that the plane really cuts the cell.
    EXPECT_GT(Crystal()->planeVertexCount, 2);
    auto* h = panel->findChild<QLineEdit*>(QStringLiteral("planeH"));
    h->selectAll();
    QTest::keyClicks(h, QStringLiteral("x"));
    // A letter is not an index and must leave H at 0.
    EXPECT_DOUBLE_EQ(Crystal()->planeIndices[0], 0.0);
    panel->findChild<QSlider*>(QStringLiteral("opacity"))->setValue(35);
    EXPECT_FLOAT_EQ(Crystal()->planeOpacity, 0.35f);
    panel->findChild<QPushButton*>(QStringLiteral("close"))->click();
    EXPECT_FALSE(panel->isVisible());

    // Reopened, the same panel shows the crystal's values again.
    Crystal()->planeOpacity = 0.999f;
    ASSERT_TRUE(ChooseWithDialog("actionCrystalPlaneControl", [](QDialog*) { return int(QDialog::Rejected); }));
    // Close merely hid the panel; the pointer from the start of the test is still the one in use.
    EXPECT_EQ(fWindow->DrawingArea()->findChild<TEditPlaneDialog*>(), panel);
    EXPECT_EQ(panel->findChild<QSlider*>(QStringLiteral("opacity"))->value(), 99);
}

// The arrow keys move the plane 0.1 A along its normal; changing how the plane
// looks or which atoms it hides leaves it where it was moved to.
TEST_F(CrystalViewDialogsTest, MovedPlaneStaysWhenItsLookChanges)
{
    auto* panel = OpenPlaneControl(1, 0, 0);
    ASSERT_TRUE(panel);
    // OpenPlaneControl leaves the plane hidden, so it is switched on here, which places it through
    // the centre.
    panel->findChild<QCheckBox*>(QStringLiteral("showPlane"))->click();
    ASSERT_TRUE(Crystal()->showPlane);
    EXPECT_NEAR(Crystal()->planeOffset, 0.5, 1e-6);   // through the centre of the cell
    QWidget* area = fWindow->DrawingArea();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(area, Qt::Key_Up);
    // (1 0 0): three steps of 0.1 A along a.
    const double moved = 0.5 + 3 * 0.1 / Crystal()->a;
    // Called after each change of look. For (1 0 0) all four corners have the offset as their
    // first coordinate, so both the stored number and the drawn polygon are checked. The ASSERT in
    // the lambda ends the lambda, not the test.
    auto expectPlaneAt = [&](const char* after) {
        EXPECT_NEAR(Crystal()->planeOffset, moved, 1e-5) << after;
        ASSERT_EQ(Crystal()->planeVertexCount, 4) << after;
        for (int v = 0; v < 4; ++v)
            EXPECT_NEAR(Crystal()->planeVertices[v][0], moved, 1e-5) << after;
    };
    expectPlaneAt("arrow keys");
    panel->findChild<QSlider*>(QStringLiteral("opacity"))->setValue(35);
    expectPlaneAt("opacity");
    panel->findChild<QCheckBox*>(QStringLiteral("hideAtomsInside"))->click();
    EXPECT_TRUE(Crystal()->hideAtomsBelowPlane);
    expectPlaneAt("hide atoms inside");
    panel->findChild<QCheckBox*>(QStringLiteral("hideAtomsOutside"))->click();
    expectPlaneAt("hide atoms outside");
    // A new plane starts again through the centre.
    auto* k = panel->findChild<QLineEdit*>(QStringLiteral("planeK"));
    k->selectAll();
    QTest::keyClicks(k, QStringLiteral("1"));
    // The offset is a distance along the normal in units of a. For (1 1 0) the cell centre at 0.5,
    // 0.5 lies (0.5 + 0.5) / sqrt(2) = 0.707 from the origin, so the steps made with the arrow
    // keys are gone.
    EXPECT_NEAR(Crystal()->planeOffset, std::sqrt(2.0) / 2.0, 1e-5);
}

} // namespace crystal_view_dialogs_test

namespace crystal_view_dialogs_test {

// A supercell replaces the sites: a visible browser comes back at its place over
// the new sites; a hidden one is closed and stays closed.
TEST_F(CrystalViewDialogsTest, SupercellReopensOnlyAVisibleSiteBrowserInPlace)
{
    ASSERT_TRUE(ChooseWithDialog("actionCrystalSiteInspector", [](QDialog*) { return int(QDialog::Rejected); }));
    ASSERT_TRUE(Crystal()->siteBrowser);
    QWidget* first = Crystal()->siteBrowser->Widget();
    const QRect place(37, 41, 333, 277);
    first->setGeometry(place);
    QApplication::processEvents();
    // Read back instead of using `place`, because the window system may put the window somewhere
    // else or give it another size.
    const QRect placed = first->geometry();

    Crystal()->MakeSupercell(2, 1, 1);
    // The browser is fetched again from the crystal: the one behind `first` belonged to the old
    // sites and must not be used after the supercell is made.
    auto* browser = dynamic_cast<TSiteBrowser*>(Crystal()->siteBrowser);
    ASSERT_TRUE(browser);
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->geometry(), placed);
    // SrTiO3 doubled along a in P1: six oxygen sites under the oxygen row.
    QTreeWidget* tree = browser->Tree();
    // Starts at -1 so that a missing oxygen row can be told from one without sites.
    int oxygenSites = -1;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QStringLiteral("O"))
            oxygenSites = tree->topLevelItem(i)->childCount();
    EXPECT_EQ(oxygenSites, 6);

    browser->hide();
    Crystal()->MakeSupercell(1, 1, 2);
    EXPECT_EQ(Crystal()->siteBrowser, nullptr);
    // Five atoms, doubled along a and then along c, make 20, so the second supercell was built
    // although no browser came back.
    EXPECT_EQ(Crystal()->basisAtomCount, 20);
}

} // namespace crystal_view_dialogs_test
