/*
 * Checks three microscope windows: the browser that edits the list of microscopes, the
 * default-microscope settings and the phase-plate editor. The first two work on shared globals,
 * gMicroscopeList, gDefaultMicroscope and gReconstructionMicroscope, so the tests set those
 * globals before a window opens and call InstallStore() around their own setup. The phase-plate
 * editor works on a copy of the plate and writes it to the microscope on OK. Modal windows are
 * answered by DialogAnswer handlers; the browser is opened through the menu or built directly.
 */
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/MicroscopeUiSupport.h"
#include "microscope/ui/TMicroscopeBrowser.h"
#include "microscope/ui/TPhasePlateEditDialog.h"
#include "tests/support/TestSupport.h"

namespace microscopedialogstest {

// The caller owns the returned window; the tests hold it in a unique_ptr and use it to reach the
// menu actions. A flat image will do, since its pixels are not looked at.
TImageWindow* Host()
{
    std::vector<float> pixels(32 * 32, 1.0f);
    auto* w = new TImageWindow(new TImage(32, 32, kPixelFloat32, pixels.data()));
    w->show();
    return w;
}

// Fills the row from column 0 and leaves columns beyond the list alone. The cells must already
// have items, because QTableWidget::item() returns null for a cell without one.
void SetRow(QTableWidget* t, int row, const QStringList& cells)
{
    for (int c = 0; c < cells.size(); ++c)
        t->item(row, c)->setText(cells[c]);
}

} // namespace microscopedialogstest

using namespace microscopedialogstest;
using namespace microscopeui;

TEST(MicroscopeBrowser, OkWithoutEditsKeepsTheListAndAddedRowsAreAppended)
{
    InstallStore();
    gMicroscopeList = {TMicroscopeListEntry{QStringLiteral("A"), 200, 1.0f, 0, 30, 0.2f, 1.2f}};
    std::unique_ptr<TImageWindow> host(Host());
    // Closes browsers left from earlier, so that exactly one open window can be expected after the
    // menu command.
    CloseAll<TMicroscopeBrowser>();
    ASSERT_TRUE(TriggerThroughMenu(host.get(), "actionShowMicroscopes"));
    QList<TMicroscopeBrowser*> open = OpenWindows<TMicroscopeBrowser>();
    ASSERT_EQ(open.size(), 1);
    TMicroscopeBrowser* b = open.front();
    EXPECT_EQ(b->windowTitle(), QStringLiteral("List of Defined Microscopes"));
    EXPECT_FALSE(b->Modified());
    // Deleting is not offered on opening, although the list already has an entry.
    EXPECT_FALSE(b->findChild<QToolButton*>(QStringLiteral("deleteRow"))->isEnabled());
    // The new row starts with preset values, the name "Name", Cs 0.6 and aperture 1.5, which are
    // checked after accept().
    b->findChild<QToolButton*>(QStringLiteral("addRow"))->click();
    b->accept();
    ASSERT_EQ(gMicroscopeList.size(), 2);
    EXPECT_EQ(gMicroscopeList[1].name, QStringLiteral("Name"));
    EXPECT_FLOAT_EQ(gMicroscopeList[1].cs, 0.6f);
    EXPECT_FLOAT_EQ(gMicroscopeList[1].aperture, 1.5f);
    // The entry that was there keeps position 0 and its 200 kV; the added one follows it.
    EXPECT_FLOAT_EQ(gMicroscopeList[0].voltage, 200);
}

TEST(MicroscopeBrowser, LettersInACellKeepTheListAndSetAsDefaultWritesBothMicroscopes)
{
    InstallStore();
    gMicroscopeList = {TMicroscopeListEntry{}};
    gDefaultMicroscope = TMicroscope();
    int saves = 0;
    // Replaces the save action by a counter. The lambda refers to the local saves, so it must not
    // be called once this test has returned.
    InstallMicroscopeWindows({&gMicroscopeList, &gDefaultMicroscope, &gReconstructionMicroscope, [&] { ++saves; }});
    testsupport::AlertRecorder alerts;
    TMicroscopeBrowser b;
    QTableWidget* t = b.Table();
    SetRow(t, 0, {QStringLiteral("ARM"), QStringLiteral("800"), QStringLiteral("2.0"), QStringLiteral("0"),
                  QStringLiteral("150"), QStringLiteral("0.85"), QStringLiteral("1.5")});
    b.setAsDefault();  // no current row: nothing
    EXPECT_EQ(saves, 0);
    t->setCurrentCell(0, 0);
    // Takes the values from the table as it stands, since accept() has not run and the list still
    // holds its original entry.
    b.setAsDefault();
    EXPECT_EQ(saves, 1);
    EXPECT_FLOAT_EQ(gDefaultMicroscope.voltage, 800);
    // The table's units are converted for the default microscope: 2.0 mm becomes 2.0e7 Å and 0.85
    // mrad becomes 8.5e-4 rad.
    EXPECT_FLOAT_EQ(gDefaultMicroscope.cs3, 2.0e7f);
    EXPECT_FLOAT_EQ(gDefaultMicroscope.focusSpread, 150);
    EXPECT_FLOAT_EQ(gDefaultMicroscope.divergence, 8.5e-4f);
    // The reconstruction microscope keeps the table's own units, so the same row gives 2.0 and
    // 0.85 here.
    EXPECT_FLOAT_EQ(gReconstructionMicroscope.cs3, 2.0f);
    EXPECT_NEAR(gReconstructionMicroscope.divergence, 0.85f, 1e-6);

    // A cell of letters: the list stays, the dialog stays open with the reason.
    t->item(0, 1)->setText(QStringLiteral("abc"));
    EXPECT_TRUE(b.Modified());
    b.accept();
    EXPECT_NE(b.result(), QDialog::Accepted);
    EXPECT_FALSE(alerts.Alerts().isEmpty());
    // Neither the letters nor the 800 typed earlier reached the list: a refused accept() leaves
    // the entry at its 300 kV.
    EXPECT_FLOAT_EQ(gMicroscopeList[0].voltage, 300);
    b.reject();  // Set as Default took effect all the same
    EXPECT_FLOAT_EQ(gDefaultMicroscope.voltage, 800);
    InstallStore();
}

TEST(DefaultMicroscopeDialog, CancelKeepsTheMicroscopeAndSavesAnywayOkWrites)
{
    gDefaultMicroscope = TMicroscope();
    int saves = 0;
    InstallMicroscopeWindows({&gMicroscopeList, &gDefaultMicroscope, &gReconstructionMicroscope, [&] { ++saves; }});
    std::unique_ptr<TImageWindow> host(Host());
    {
        DialogAnswer cancel([](QDialog* d) {
            // Row 1 of the settings table is the voltage. The edit stays in the table, because
            // reject() does not copy it to the microscope.
            static_cast<TDefaultMicroscopeSettingsDialog*>(d)->Table()->item(1, 0)->setText(QStringLiteral("120"));
            d->reject();
            return d->result();
        });
        ASSERT_TRUE(TriggerThroughMenu(host.get(), "actionShowDefaultMicroscope"));
    }
    EXPECT_FLOAT_EQ(gDefaultMicroscope.voltage, 300);
    // The save action runs after Cancel as well; it then writes the unchanged microscope.
    EXPECT_EQ(saves, 1);
    {
        DialogAnswer ok([](QDialog* d) {
            auto* t = static_cast<TDefaultMicroscopeSettingsDialog*>(d)->Table();
            // Row 2 shows Cs in millimetres although the microscope stores ångströms.
            EXPECT_EQ(t->item(2, 0)->text(), QStringLiteral("0.6"));
            t->item(1, 0)->setText(QStringLiteral("120"));
            t->item(5, 0)->setText(QStringLiteral("0.3"));
            d->accept();
            return d->result();
        });
        ASSERT_TRUE(TriggerThroughMenu(host.get(), "actionShowDefaultMicroscope"));
    }
    EXPECT_FLOAT_EQ(gDefaultMicroscope.voltage, 120);
    // Row 5 is in milliradians: the typed 0.3 is stored as 3e-4 rad.
    EXPECT_FLOAT_EQ(gDefaultMicroscope.divergence, 3e-4f);
    EXPECT_EQ(saves, 2);
    InstallStore();
}

TEST(PhasePlateEditor, CreatesEditsAndCommitsOnlyOnOk)
{
    TMicroscope m;
    {
        TPhasePlateEditDialog d(m, nullptr);
        // The form's fixed size holds everything it lays out.
        EXPECT_EQ(d.minimumSize(), QSize(547, 536));
        EXPECT_EQ(d.maximumSize(), QSize(547, 536));
        // The dialog cannot grow, so the layout's own minimum has to fit into 547 x 536 or widgets
        // would be squeezed.
        const QSize needed = d.layout()->minimumSize();
        EXPECT_LE(needed.width(), 547);
        EXPECT_LE(needed.height(), 536);
        EXPECT_EQ(d.findChild<QDoubleSpinBox*>(QStringLiteral("phaseShift"))->maximumWidth(), 65);
        EXPECT_DOUBLE_EQ(d.findChild<QDoubleSpinBox*>(QStringLiteral("phaseShift"))->value(), 0.5);
        EXPECT_DOUBLE_EQ(d.findChild<QDoubleSpinBox*>(QStringLiteral("outerRadius"))->value(), 0.02);
        EXPECT_EQ(d.findChild<QSpinBox*>(QStringLiteral("numberArms"))->value(), 3);
        // With the outer radius at 0.02 the disk range is 1.5 times and the arms range ten times
        // that radius.
        EXPECT_NEAR(d.DiskRange(), 0.03f, 1e-6);
        EXPECT_NEAR(d.ArmsRange(), 0.2f, 1e-6);
        EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("deletePhasePlate"))->isEnabled());
        EXPECT_TRUE(d.findChild<QPushButton*>(QStringLiteral("createPhasePlate"))->isEnabled());
        // Accepting without having created a plate counts as no change and leaves the pointer
        // null.
        d.accept();
        EXPECT_FALSE(d.Changed());
        EXPECT_EQ(m.phasePlate, nullptr);
    }
    bool changed = false;
    {
        DialogAnswer create([](QDialog* dialog) {
            auto* d = static_cast<TPhasePlateEditDialog*>(dialog);
            d->findChild<QPushButton*>(QStringLiteral("createPhasePlate"))->click();
            // Three arms share the full circle: 360 / 3 = 120, so they stand at 0, 120 and 240
            // degrees.
            EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("arm2Angle"))->text(), QStringLiteral("120"));
            EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("arm3Angle"))->text(), QStringLiteral("240"));
            // Arms wider than the ring raise R2 to half their width.
            d->findChild<QDoubleSpinBox*>(QStringLiteral("widthArm"))->setValue(0.05);
            // Half of 0.05 is 0.025, more than the old radius of 0.02, so the radius follows and
            // the arms range grows with it from 0.2 to 0.25.
            EXPECT_NEAR(d->WorkingPlate()->outerRadius, 0.025f, 1e-6);
            EXPECT_NEAR(d->ArmsRange(), 0.25f, 1e-6);
            // The inner radius cannot pass R2 (its box is limited to R2).
            d->findChild<QDoubleSpinBox*>(QStringLiteral("innerRadius"))->setValue(0.5);
            EXPECT_LE(d->WorkingPlate()->innerRadius, d->WorkingPlate()->outerRadius);
            d->findChild<QLineEdit*>(QStringLiteral("rotateAngle"))->setText(QStringLiteral("10"));
            d->findChild<QPushButton*>(QStringLiteral("rotateArms"))->click();
            // Rotating by 10 subtracts from the angles: arm 1 goes from 0 to -10 and arm 2 from
            // 120 to 110.
            EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("arm1Angle"))->text(), QStringLiteral("-10"));
            // Forces a paint with the edited plate, so that the drawing code runs too.
            d->grab();
            d->accept();
            return d->result();
        });
        changed = RunPhasePlateEditor(m);
    }
    EXPECT_TRUE(changed);
    ASSERT_NE(m.phasePlate, nullptr);
    EXPECT_EQ(m.phasePlate->armCount, 3);
    // Runs over four entries although armCount is 3: the common width is also written to the entry
    // not in use.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(m.phasePlate->arms[i].width, 0.05f);
    // The widgets count arms from 1 and the array from 0, so arms[1] is arm 2.
    EXPECT_FLOAT_EQ(m.phasePlate->arms[1].angle, 110);
    {
        // Deleting acts on the editor's working plate. Cancel therefore keeps the microscope's
        // plate, and the same click followed by OK sets the pointer to null.
        DialogAnswer deleteThenCancel([](QDialog* dialog) {
            dialog->findChild<QPushButton*>(QStringLiteral("deletePhasePlate"))->click();
            dialog->reject();
            return dialog->result();
        });
        EXPECT_FALSE(RunPhasePlateEditor(m));
    }
    EXPECT_NE(m.phasePlate, nullptr);
    {
        DialogAnswer deleteThenOk([](QDialog* dialog) {
            dialog->findChild<QPushButton*>(QStringLiteral("deletePhasePlate"))->click();
            static_cast<TPhasePlateEditDialog*>(dialog)->accept();
            return dialog->result();
        });
        EXPECT_TRUE(RunPhasePlateEditor(m));
    }
    EXPECT_EQ(m.phasePlate, nullptr);
}
