// Calculate > Kinematical CBED Pattern of a display window as a user reaches it:
// the item is enabled for a crystal document, its options dialog opens along the
// simulation's zone with disks that touch, refuses a voltage it cannot use, and OK
// shows the pattern in the display window; Cancel leaves nothing.
#include "WindowFixtures.h"

#include <QDialogButtonBox>
#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace kcbed_command_test {

class KCBEDCommandTest : public ::testing::Test {
protected:
    void SetUp() override { InstallDiffractionWindowSeams(); }
    void TearDown() override
    {
        SetModalDialogHook({});
        TRecipLattice::sHooks = {};
    }
    static constexpr const char* kItem = "actionCalculate_Kinematical_CBED_PAttern";
    // A display window on SrTiO3 whose item is reachable.
    static TDisplayWindow* OpenDisplay(const QTemporaryDir& dir)
    {
        auto* display = new TDisplayWindow;
        display->SetDocument(OpenSrTiO3(dir));
        EXPECT_TRUE(ItemReachable(display, kItem));
        return display;
    }
};

// The patterns the display window shows.
QList<TRecipLattice*> ShownPatterns(TDisplayWindow* display)
{
    QList<TRecipLattice*> out;
    for (auto* n = display->DisplayObjects() ? display->DisplayObjects()->GetTailNode() : nullptr; n; n = n->newer)
        if (auto* p = dynamic_cast<TRecipLattice*>(n->object))
            out << p;
    return out;
}

// Replaces a field's text by typing.
void Retype(QLineEdit* e, const QString& text)
{
    e->selectAll();
    QTest::keyClicks(e, text);
}

} // namespace kcbed_command_test

using namespace kcbed_command_test;

TEST_F(KCBEDCommandTest, OpensItsDialogAlongTheZoneThenAWindow)
{
    QTemporaryDir dir;
    TDisplayWindow* display = OpenDisplay(dir);
    const char* item = kItem;

    QString kind, title, zone, disk;
    bool pressOk = false, firstOkRefused = false;
    SetModalDialogHook([&](QDialog* d) {
        kind = QString::fromLatin1(d->metaObject()->className());
        title = d->windowTitle();
        auto field = [d](const char* n) { return d->findChild<QLineEdit*>(QLatin1String(n)); };
        zone = field("zoneU")->text() + field("zoneV")->text() + field("zoneW")->text();
        disk = field("diskRadius")->text();
        auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!pressOk) {
            box->button(QDialogButtonBox::Cancel)->click();
            return d->result();
        }
        Retype(field("voltage"), QStringLiteral("0"));
        box->button(QDialogButtonBox::Ok)->click();
        firstOkRefused = d->result() != QDialog::Accepted;
        Retype(field("voltage"), QStringLiteral("300"));
        box->button(QDialogButtonBox::Ok)->click();
        return d->result();
    });
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(display, item));
    EXPECT_EQ(kind, QStringLiteral("TKCBEDPatternOptionsDialog"));
    EXPECT_TRUE(ShownPatterns(display).isEmpty()) << "Cancel shows nothing";

    pressOk = true;
    // A simulation registered with a commander hands it on to its pattern.
    display->AddListener(display->Simulation());
    ASSERT_TRUE(TriggerItem(display, item));
    EXPECT_EQ(title, QStringLiteral("Calculate Kinematical CBED Pattern for SrTiO3"));
    EXPECT_EQ(zone, QStringLiteral("001"));
    // Disks touch: half the shortest [001] reflection, {100} at 1/a.
    EXPECT_NEAR(disk.toDouble(), 1 / 3.905 / 2, 1e-4);
    EXPECT_TRUE(firstOkRefused);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("Microscope Voltage"))) << alerts.Alerts()[0].toStdString();
    ASSERT_EQ(ShownPatterns(display).size(), 1);
    const TRecipLattice& p = *ShownPatterns(display).first();
    EXPECT_EQ(p.patternTitle, QStringLiteral("Kinematical CBED Pattern SrTiO3"));
    EXPECT_TRUE(p.Commanders().contains(static_cast<TCommander*>(display)));
    EXPECT_EQ(p.patternKind, TRecipLattice::kKinematicalCBED);
    EXPECT_EQ(p.voltage, 300.0f);
    EXPECT_TRUE(p.drawKikuchiLines);
    EXPECT_NE(p.crystal, display->Document()->Crystal()) << "the pattern turns a copy of its own";
    delete display;
}

namespace kcbed_command_test {

// What the progress hook saw: the calls and whether the bar was on screen.
struct TTableProgressSeen {
    std::vector<int> values;
    int maximum = -2;
    bool barShown = false;
};
TTableProgressSeen gKCBEDProgress;
void (*gKCBEDProgressShown)(TRecipLattice*, int, int, bool) = nullptr;

void RecordTableProgress(TRecipLattice* lattice, int value, int maximum, bool bar)
{
    gKCBEDProgressShown(lattice, value, maximum, bar);
    gKCBEDProgress.values.push_back(value);
    if (value >= 0 && bar) {
        gKCBEDProgress.maximum = maximum;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* shown = qobject_cast<QProgressDialog*>(top); shown && shown->isVisible()
                && shown->windowTitle() == QStringLiteral("Calculating...") && shown->value() == std::min(value, maximum))
                gKCBEDProgress.barShown = true;
    }
}

} // namespace kcbed_command_test

// The command keeps the zone's higher-order scattering sum with its pattern,
// and the structure factors of the SrTiO3 table run under a bar.
TEST_F(KCBEDCommandTest, KeepsTheHigherOrderSumAndShowsTheTableProgress)
{
    QTemporaryDir dir;
    TDisplayWindow* display = OpenDisplay(dir);
    const char* item = kItem;
    gKCBEDProgress = {};
    gKCBEDProgressShown = TRecipLattice::sHooks.tableProgress;
    ASSERT_NE(gKCBEDProgressShown, nullptr);
    TRecipLattice::sHooks.tableProgress = &RecordTableProgress;
    SetModalDialogHook([](QDialog* d) {
        d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(display, item));
    ASSERT_EQ(ShownPatterns(display).size(), 1);
    const TRecipLattice& p = *ShownPatterns(display).first();
    ASSERT_GT(8.0 * p.hMax * p.kMax * p.lMax * p.crystal->atomCount, 10000.0); // a table for the bar
    // Reflections outside the zero layer of [001] scatter: the sum is kept, at
    // the simulation's voltage.
    const double z001[3] = {0, 0, 1};
    EXPECT_GT(p.higherOrderScattering, 0.0);
    EXPECT_DOUBLE_EQ(p.higherOrderScattering, p.SumHigherOrderScattering(z001));
    EXPECT_TRUE(gKCBEDProgress.barShown);
    EXPECT_EQ(gKCBEDProgress.maximum, 2 * p.lMax);
    ASSERT_FALSE(gKCBEDProgress.values.empty());
    EXPECT_EQ(gKCBEDProgress.values.back(), -1);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(top) && top->isVisible()) << "the bar is gone afterwards";
    delete display;
}
