// The view dialogs of the crystal's context menu: the number of cells drawn
// (refused before allocation when too many) and the view direction (fractions
// kept, [0 0 0] refused), each reached through its menu item.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QAction>
#include <QCheckBox>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <functional>

#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include "crystal/model/AtFile.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/TCrystal.h"
#include "crystal/model/TStructureFileRecord.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TAtomInfoDialog.h"
#include "crystal/ui/TCrystalWindow.h"
#include "support/TestSupport.h"

namespace crystal_view_dialogs_test {

int gViewDialogsTool = 0;
int ViewDialogsTool() { return gViewDialogsTool; }

class CrystalViewDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadCovalentRadii();
        InstallCrystalWindowSeams();
        fSavedHooks = DrawingAreaHooks();
        TDrawingAreaHooks h = fSavedHooks;
        h.currentTool = &ViewDialogsTool;
        SetDrawingAreaHooks(h);
        gViewDialogsTool = 0;
        TStructureFileRecord record(false);
        ASSERT_TRUE(ReadAtDocumentFile(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/SrTiO3.at"), record));
        fWindow = new TCrystalWindow(new TCrystal(&record));
        fWindow->resize(400, 400);
        fWindow->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetPopupMenuHook({});
        SetDrawingAreaHooks(fSavedHooks);
        delete fWindow;
        ResetElementTables();
    }
    TCrystal* Crystal() const { return fWindow->Crystal(); }

    // Chooses the item from the drawing area's context menu with the dialog answered by `answer`.
    bool ChooseWithDialog(const char* name, const std::function<int(QDialog*)>& answer)
    {
        bool found = false;
        SetPopupMenuHook([&](QMenu* menu) -> QAction* {
            QAction* a = menu->findChild<QAction*>(QLatin1String(name));
            found = a && a->isEnabled();
            return found ? a : nullptr;
        });
        SetModalDialogHook([&](QDialog* d) {
            d->show();
            return answer(d);
        });
        QWidget* area = fWindow->DrawingArea();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), area->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(area, &event);
        SetPopupMenuHook({});
        SetModalDialogHook({});
        return found;
    }

    static void Retype(QDialog* d, const char* name, const QString& text)
    {
        auto* e = d->findChild<QLineEdit*>(QLatin1String(name));
        ASSERT_TRUE(e) << name;
        e->selectAll();
        if (text.isEmpty())
            e->clear();
        else
            QTest::keyClicks(e, text);
    }
    static int PressOk(QDialog* d)
    {
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return d->result() == QDialog::Accepted ? int(QDialog::Accepted) : int(QDialog::Rejected);
    }

    TCrystalWindow* fWindow = nullptr;
    testsupport::AlertRecorder fAlerts;
    TDrawingAreaHooks fSavedHooks;
};

TEST_F(CrystalViewDialogsTest, CellCountsChangeTheDrawnBlock)
{
    ASSERT_EQ(Crystal()->cellsA, 1);
    const int oneCell = Crystal()->projectedAtomCount;
    ASSERT_GT(oneCell, 0);
    ASSERT_TRUE(ChooseWithDialog("actionCrystalNumberOfCells", [](QDialog* d) {
        auto* a = d->findChild<QLineEdit*>(QStringLiteral("numCellsA"));
        EXPECT_EQ(a->text(), QStringLiteral("1"));
        EXPECT_EQ(a->selectedText(), QStringLiteral("1"));
        Retype(d, "numCellsA", QStringLiteral("3"));
        Retype(d, "numCellsB", QString()); // an empty field counts as one cell
        Retype(d, "numCellsC", QStringLiteral("2"));
        QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("numCellsC")), QStringLiteral("222"));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("numCellsC"))->text(), QStringLiteral("222"));
        return PressOk(d);
    }));
    EXPECT_EQ(Crystal()->cellsA, 3);
    EXPECT_EQ(Crystal()->cellsB, 1);
    EXPECT_EQ(Crystal()->cellsC, 222);
    EXPECT_GT(Crystal()->projectedAtomCount, 3 * 222 * 5 - 1);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty());

    // Too many to draw: told before allocation, the dialog stays, the crystal is kept.
    const int capacity = Crystal()->projectedAtomCapacity;
    ASSERT_TRUE(ChooseWithDialog("actionCrystalNumberOfCells", [&](QDialog* d) {
        for (const char* f : {"numCellsA", "numCellsB", "numCellsC"})
            Retype(d, f, QStringLiteral("999"));
        EXPECT_EQ(PressOk(d), int(QDialog::Rejected));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(fAlerts.Alerts().size(), 1);
        return int(QDialog::Rejected);
    }));
    EXPECT_TRUE(fAlerts.Alerts().value(0).startsWith(QStringLiteral("Cannot draw 999 x 999 x 999")));
    EXPECT_EQ(Crystal()->cellsA, 3);
    EXPECT_EQ(Crystal()->cellsC, 222);
    EXPECT_EQ(Crystal()->projectedAtomCapacity, capacity);
}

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
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[0], 1.5);
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[1], 0.0);
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[2], 2.0);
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
        EXPECT_EQ(PressOk(d), int(QDialog::Rejected));
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(fAlerts.Alerts().size(), 1);
        return int(QDialog::Rejected);
    }));
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[0], 1.5);
    EXPECT_DOUBLE_EQ(Crystal()->zoneAxis[2], 2.0);
}

TEST_F(CrystalViewDialogsTest, AtomInfoEditsTheCellAtomWithItsPositionInTheCell)
{
    TCrystal* x = Crystal();
    x->SetNumberOfUnitCells(2, 1, 1);
    for (int j = 0; j < x->atomCount; ++j) {
        x->atoms[j].SetLabel("7");
        x->atoms[j].b = 123.456;
    }
    x->BuildModel();
    x->Zoom(0.5f);
    x->CenterInView();
    QApplication::processEvents();
    const QRect inside = fWindow->DrawingArea()->rect().adjusted(10, 10, -10, -10);
    // A drawn copy in the second cell along a, and the atom the pointer will hit there.
    QPoint at;
    TProjectedAtom hit;
    for (int i = 0; i < x->projectedAtomCount && at.isNull(); ++i) {
        const TProjectedAtom& p = x->projectedAtoms[i];
        if (p.atom.x > 1.01 && p.atom.x < 1.99 && inside.contains(int(p.screenX), int(p.screenY))) {
            QPoint q(int(p.screenX), int(p.screenY));
            if (x->PickAtom(&q, &hit) && hit.atom.x > 1.01 && hit.atom.x < 1.99)
                at = QPoint(int(p.screenX), int(p.screenY));
        }
    }
    ASSERT_FALSE(at.isNull());
    const int cellIndex = hit.index;
    const double block = hit.atom.x;
    const TAtom before = x->atoms[cellIndex];

    gViewDialogsTool = 10;
    QString shownTag;
    SetModalDialogHook([&](QDialog* d) {
        auto* info = qobject_cast<TAtomInfoDialog*>(d);
        EXPECT_TRUE(info);
        if (!info)
            return int(QDialog::Rejected);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Crystal Atom Info"));
        shownTag = d->findChild<QLineEdit*>(QStringLiteral("tag"))->text();
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("dw"))->text(), QStringLiteral("123.5"));
        Retype(d, "xPos", QString::number(block + 0.005, 'f', 4));
        return PressOk(d);
    });
    QWidget* area = fWindow->DrawingArea();
    QMouseEvent press(QEvent::MouseButtonPress, at, area->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::AltModifier);
    QApplication::sendEvent(area, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, area->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::AltModifier);
    QApplication::sendEvent(area, &release);
    SetModalDialogHook({});

    EXPECT_EQ(shownTag, QStringLiteral("7"));
    const TAtom& after = x->atoms[cellIndex];
    EXPECT_NEAR(after.x, block + 0.005 - 1.0, 1e-9);
    EXPECT_GE(after.x, 0.0);
    EXPECT_LT(after.x, 1.0);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    EXPECT_EQ(after.b, 123.456);
    EXPECT_STREQ(after.label, "7");
    EXPECT_TRUE(x->modified);
    EXPECT_TRUE(fAlerts.Alerts().isEmpty()) << fAlerts.Alerts().join(';').toStdString();
}

} // namespace crystal_view_dialogs_test

namespace crystal_view_dialogs_test {

TEST_F(CrystalViewDialogsTest, ViewCrystalCommandSetsDirectionCellsAndPlane)
{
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
        EXPECT_FALSE(d->findChild<QRadioButton*>(QStringLiteral("fourIndexNotation"))->isVisible());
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
    EXPECT_EQ(Crystal()->atomCount, 5);
    EXPECT_EQ(fAlerts.Alerts().size(), 1);
}

} // namespace crystal_view_dialogs_test
