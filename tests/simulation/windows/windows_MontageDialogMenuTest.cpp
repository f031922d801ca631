// Options > Montage... as a user opens it: the user layout's own dialog resets
// the two range ends to the whole series as it opens, and its OK writes the
// layout into the record at once, so the layout stays when "Montage Options"
// is then cancelled; the layout code becomes 2 only on that dialog's OK.
#include "WindowFixtures.h"

#include <QLineEdit>
#include <QRadioButton>
#include <functional>

#include "core/ui/DialogRunner.h"
#include "simulation/dialogs/SimulatedImageSettings.h"

using namespace simwin;

namespace montage_menu_test {

void SetMontageField(QDialog* d, const char* name, const char* text)
{
    auto* e = d->findChild<QLineEdit*>(QLatin1String(name));
    ASSERT_TRUE(e) << name;
    e->setText(QLatin1String(text));
}

// Opens Montage..., clicks the user-defined layout, answers that dialog with
// `inner` and "Montage Options" with `outerResult`.
void RunMontage(TDisplayWindow* w, const std::function<int(QDialog*)>& inner, int outerResult)
{
    int asked = 0;
    SetModalDialogHook([&](QDialog* d) {
        if (d->objectName() == QLatin1String("TMontageOptionsDialog")) {
            ++asked;
            return inner(d);
        }
        EXPECT_EQ(d->objectName(), QStringLiteral("TMontageDialog"));
        d->findChild<QRadioButton*>(QStringLiteral("custom"))->click();
        if (outerResult == QDialog::Accepted) {
            d->accept();
            return d->result();
        }
        return outerResult;
    });
    EXPECT_TRUE(ItemReachable(w, "actionMontage"));
    EXPECT_TRUE(TriggerItem(w, "actionMontage"));
    SetModalDialogHook({});
    EXPECT_EQ(asked, 1);
}

} // namespace montage_menu_test

using namespace montage_menu_test;

TEST(MontageDialogMenu, UserLayoutIsKeptWhenMontageOptionsIsCancelled)
{
    QTemporaryDir dir;
    // Two thicknesses x three focus values.
    TDisplayWindow* w = SrTiO3Window(dir, {3.905, 7.81, 3.905}, {-100, 100, 100});
    TSimulation* sim = w->Simulation();
    ASSERT_EQ(sim->FocusValues().size(), 3u);
    ASSERT_EQ(sim->OutputThicknesses().size(), 2u);
    TSimulatedImageSettings& s = ImageSettingsOf(sim);
    // Ranges left from a run with fewer values.
    s.focusEnd = 1;
    s.thicknessEnd = 1;
    const auto grid = s.grid;

    // The user layout opens at the whole series and keeps it in the record, cancelled or not.
    QString focusEnd, thicknessEnd;
    RunMontage(
        w,
        [&](QDialog* d) {
            focusEnd = d->findChild<QLineEdit*>(QStringLiteral("endFocus"))->text();
            thicknessEnd = d->findChild<QLineEdit*>(QStringLiteral("endThickness"))->text();
            return int(QDialog::Rejected);
        },
        QDialog::Rejected);
    EXPECT_EQ(focusEnd, QStringLiteral("3"));
    EXPECT_EQ(thicknessEnd, QStringLiteral("2"));
    EXPECT_EQ(s.focusEnd, 3);
    EXPECT_EQ(s.thicknessEnd, 2);
    EXPECT_EQ(s.grid, grid);

    // Focus 1 and 3 down, thickness 2 across: image numbers f + (t - 1) 3. Then
    // Cancel on "Montage Options": the layout stays, the code does not change.
    RunMontage(
        w,
        [](QDialog* d) {
            SetMontageField(d, "incrementFocus", "2");
            SetMontageField(d, "startThickness", "2");
            d->findChild<QRadioButton*>(QStringLiteral("thicknessAcross"))->setChecked(true);
            d->accept();
            return d->result();
        },
        QDialog::Rejected);
    EXPECT_EQ(s.layout, 0);
    EXPECT_EQ(s.userOrientation, 1);
    EXPECT_EQ(s.userColumns, 1);
    EXPECT_EQ(s.userRows, 2);
    EXPECT_EQ(s.grid[0][0], 4);
    EXPECT_EQ(s.grid[1][0], 6);
    EXPECT_EQ(s.grid[0][1], 0);
    EXPECT_EQ(s.focusIncrement, 2);
    EXPECT_EQ(s.thicknessStart, 2);

    // Cancelling the user layout and accepting "Montage Options" with it chosen
    // makes the kept layout the montage's.
    RunMontage(w, [](QDialog*) { return int(QDialog::Rejected); }, QDialog::Accepted);
    EXPECT_EQ(s.layout, 2);
    EXPECT_EQ(s.grid[0][0], 4);
    EXPECT_EQ(s.grid[1][0], 6);
    delete w;
}

// An image series puts the montage ranges back to the whole series: from the
// first image in steps of one to the last focus value and thickness.
TEST(MontageDialogMenu, ImageSeriesResetsTheMontageRanges)
{
    QTemporaryDir dir;
    TDisplayWindow* w = SrTiO3Window(dir, {3.905, 7.81, 3.905}, {-100, 100, 100});
    TSimulation* sim = w->Simulation();
    sim->mSaveAfterCommands = false;
    TSimulatedImageSettings& s = ImageSettingsOf(sim);
    s.focusStart = 2;
    s.focusIncrement = 2;
    s.focusEnd = 1;
    s.thicknessStart = 2;
    s.thicknessIncrement = 3;
    s.thicknessEnd = 1;
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(s.focusStart, 1);
    EXPECT_EQ(s.focusIncrement, 1);
    EXPECT_EQ(s.focusEnd, 3);
    EXPECT_EQ(s.thicknessStart, 1);
    EXPECT_EQ(s.thicknessIncrement, 1);
    EXPECT_EQ(s.thicknessEnd, 2);
    w->Document()->modified = false;
    delete w;
}
