// Viewing Options: the record shown at opening, the coupled buttons, what OK
// writes back and what it refuses.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/ViewingOptionsDialog.h"
#include "support/TestSupport.h"

namespace {

// Drives the viewing-options dialog through its named child widgets and checks the record it was
// opened on. A test fills the record, constructs the dialog over a pointer to it, changes buttons
// or fields, and calls accept() directly, so no event loop runs. The record must then hold the new
// values, or its old ones when OK was refused. The last case goes through RunViewingOptionsDialog,
// with a hook standing in for the user.
QRadioButton* Button(QDialog& d, const char* name) { return d.findChild<QRadioButton*>(QLatin1String(name)); }
QLineEdit* Edit(QDialog& d, const char* name) { return d.findChild<QLineEdit*>(QLatin1String(name)); }

TEST(ViewingOptionsDialog, OpensWithTheRecordAndRoundsTheDirection)
{
    TViewingOptions o;
    o.viewKind = TViewingOptions::kCrossSection;
    // The halves show the rounding rule: 0.5 becomes 1 and -0.5 becomes -1, away from zero, where
    // rounding to even would give 0 for both. 2.4 simply becomes 2.
    o.direction = TVector{0.5, -0.5, 2.4, 7};
    o.width = 12.5f;
    o.height = 50.0f;
    o.planeNormal = true;
    TDrawUnitCellDialog d(&o, nullptr);
    EXPECT_TRUE(Button(d, "viewCrossSection")->isChecked());
    EXPECT_FALSE(Button(d, "viewCrystal")->isChecked());
    EXPECT_EQ(Edit(d, "width")->text(), QStringLiteral("12.5"));
    EXPECT_EQ(Edit(d, "height")->text(), QStringLiteral("50"));
    EXPECT_EQ(Edit(d, "U")->text(), QStringLiteral("1"));
    EXPECT_EQ(Edit(d, "V")->text(), QStringLiteral("-1"));
    EXPECT_EQ(Edit(d, "W")->text(), QStringLiteral("2"));
    EXPECT_TRUE(Button(d, "viewDirectionHKL")->isChecked());
    EXPECT_FALSE(Button(d, "viewDirectionUVW")->isChecked());
    // No field was edited, yet OK writes the rounded numbers back, since it reads the direction
    // from the text fields.
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(o.direction.x, 1.0);
    EXPECT_EQ(o.direction.y, -1.0);
    EXPECT_EQ(o.direction.z, 2.0);
    EXPECT_EQ(o.direction.w, 7.0) << "the fourth component is carried through";
    EXPECT_TRUE(o.planeNormal);
}

TEST(ViewingOptionsDialog, CoupledButtons)
{
    TViewingOptions o;
    o.viewKind = TViewingOptions::kCrystalCell;
    TDrawUnitCellDialog d(&o, nullptr);
    // Typing a width chooses the cross-section; filling at opening did not.
    EXPECT_TRUE(Button(d, "viewCrystal")->isChecked());
    Edit(d, "width")->setText("30");
    EXPECT_TRUE(Button(d, "viewCrystal")->isChecked()) << "programmatic text is no user edit";
    // QLineEdit emits textEdited for typing but not for setText, so the signal is raised by hand
    // to play the user's part.
    emit Edit(d, "width")->textEdited("30");
    EXPECT_TRUE(Button(d, "viewCrossSection")->isChecked());
    EXPECT_FALSE(Button(d, "viewCrystal")->isChecked());
    // uvw and hkl exclude each other.
    Button(d, "viewDirectionHKL")->setChecked(true);
    EXPECT_FALSE(Button(d, "viewDirectionUVW")->isChecked());
    Button(d, "viewDirectionUVW")->setChecked(true);
    EXPECT_FALSE(Button(d, "viewDirectionHKL")->isChecked());
    d.accept();
    EXPECT_EQ(o.viewKind, TViewingOptions::kCrossSection);
    EXPECT_FLOAT_EQ(o.width, 30.0f);
    EXPECT_FALSE(o.planeNormal);
}

TEST(ViewingOptionsDialog, OkRefusesWhatCannotBeDrawnAndCancelKeepsTheRecord)
{
    struct Row {
        int kind;
        const char* u;
        const char* width;
        bool accepted;
    };
    const Row rows[] = {
        {TViewingOptions::kSpecimenCell, "0", "50", false},  // [000]
        {TViewingOptions::kCrossSection, "1", "0", false},   // empty section
        {TViewingOptions::kCrossSection, "1", "abc", false}, // not a number
        {TViewingOptions::kSpecimenCell, "1", "0", true},    // the width matters only for a section
        {7, "1", "50", true},                                // no kind checked: the kind stays
    };
    for (const Row& r : rows) {
        // A new recorder for each row keeps an alert from an earlier row out of the isEmpty()
        // check below.
        testsupport::AlertRecorder alerts;
        TViewingOptions o;
        o.viewKind = r.kind;
        // Starts from zero so that a refused row with u = 1 would show up as direction.x = 1 if OK
        // wrote the direction before checking the width.
        o.direction = TVector{0, 0, 0, 0};
        const TViewingOptions before = o;
        TDrawUnitCellDialog d(&o, nullptr);
        Edit(d, "U")->setText(QLatin1String(r.u));
        Edit(d, "V")->setText("0");
        Edit(d, "W")->setText("0");
        Edit(d, "width")->setText(QLatin1String(r.width));
        d.accept();
        EXPECT_EQ(d.result() == QDialog::Accepted, r.accepted) << r.kind << r.u << r.width;
        EXPECT_EQ(alerts.Alerts().isEmpty(), r.accepted);
        EXPECT_EQ(o.viewKind, r.kind);
        if (!r.accepted)
            EXPECT_EQ(o.direction.x, before.direction.x) << "a refused OK writes nothing";
    }
    // Cancel through the runner leaves the record untouched.
    TViewingOptions o;
    // The hook answers in place of a modal loop: it edits U and then reports Rejected, so the 3
    // must not reach the record.
    SetModalDialogHook([](QDialog* d) {
        d->findChild<QLineEdit*>("U")->setText("3");
        return int(QDialog::Rejected);
    });
    EXPECT_FALSE(RunViewingOptionsDialog(o, QStringLiteral("t"), nullptr));
    // The hook is global state; left in place, it would answer dialogs run by later tests.
    SetModalDialogHook({});
    EXPECT_EQ(o.direction.x, 0.0);
    EXPECT_EQ(o.direction.z, 1.0);
}

} // namespace
