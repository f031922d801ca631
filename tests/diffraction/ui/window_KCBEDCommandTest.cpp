// Calculate > Kinematical CBED Pattern of a simulation display window as a user
// reaches it: the item is enabled for a crystal document, its options dialog opens
// along the simulation's zone with disks that touch, refuses a voltage it cannot
// use, and OK opens a diffraction window of the pattern; Cancel leaves nothing.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "app/window/WindowRegistry.h"
#include "core/ui/DialogRunner.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "diffraction/ui/TDiffractionWindow.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/SimulationWindows.h"
#include "simulation/windows/TDisplayWindow.h"
#include "support/MenuWalk.h"
#include "support/TestSupport.h"

namespace kcbed_command_test {

// Drives the Kinematical CBED item of a simulation display window through its real menu and modal
// dialog, then inspects the window that results. The fixture installs the window seams, opens a
// silicon document from a temporary folder, and finds pattern windows by scanning the global
// window list. A hook stands in for the user at the modal dialog, so it has to be set before the
// item is triggered. The hook, the window list and the lattice hooks are global state, which is
// why teardown resets them after the test.
class KCBEDCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        InstallSimulationWindows();
        InstallDiffractionWindowSeams();
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        // Iterates over a copy of the list, so a window that leaves gWindowList while being
        // deleted cannot disturb the loop.
        for (TWindow* w : QList<TWindow*>(gWindowList)) {
            w->SetModified(false);
            delete w;
        }
        TRecipLattice::sHooks = {};
    }
    // Si (Fd-3m, a = 5.4307 A, zone [110]) copied into the folder and shown.
    TDisplayWindow* OpenSiliconDocument()
    {
        const QString path = fDir.filePath(QStringLiteral("Si.at"));
        if (!QFile::copy(QStringLiteral(QUOREL_SOURCE_DIR "/tests/diffraction/ui/data/Si.at"), path))
            return nullptr;
        // QFile::copy carries the source's permissions over, so a read-only source tree would
        // otherwise yield a read-only copy.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QString error;
        auto doc = TSimulationDocument::Open(path, error);
        if (!doc) {
            ADD_FAILURE() << error.toStdString();
            return nullptr;
        }
        doc->foreignFile = false;
        auto* w = new TDisplayWindow;
        // The document's ownership moves to the window here; the window itself is a raw pointer
        // that the teardown loop deletes through gWindowList.
        w->SetDocument(std::move(doc));
        w->show();
        QCoreApplication::processEvents();
        return w;
    }
    static QList<TDiffractionWindow*> OpenPatternWindows()
    {
        QList<TDiffractionWindow*> out;
        for (TWindow* w : gWindowList)
            if (auto* d = dynamic_cast<TDiffractionWindow*>(w))
                out << d;
        return out;
    }
    // Destroyed with the fixture, after TearDown, so the windows are gone before the folder and
    // its copied file are removed.
    QTemporaryDir fDir;
};

} // namespace kcbed_command_test

using namespace kcbed_command_test;

TEST_F(KCBEDCommand, OpensItsDialogAlongTheZoneThenAWindow)
{
    TDisplayWindow* display = OpenSiliconDocument();
    ASSERT_NE(display, nullptr);
    const char* item = "actionCalculate_Kinematical_CBED_PAttern";
    ASSERT_TRUE(testsupport::ItemReachable(display, item));

    struct TSeen {
        QString kind, title, zone, disk;
        QStringList alerts;
        bool firstOkRefused = false;
    } seen;
    bool pressOk = false;
    // Captures by reference: both runs refill the same record, and changing pressOk later switches
    // this hook from Cancel to OK without installing it again.
    SetModalDialogHook([&](QDialog* d) {
        seen.kind = QString::fromLatin1(d->metaObject()->className());
        seen.title = d->windowTitle();
        auto field = [d](const char* n) { return d->findChild<QLineEdit*>(QLatin1String(n)); };
        // Joins the three index fields without separators, so 1, 1 and 0 read as "110".
        seen.zone = field("zoneU")->text() + field("zoneV")->text() + field("zoneW")->text();
        seen.disk = field("diskRadius")->text();
        auto* box = d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (!pressOk) {
            box->button(QDialogButtonBox::Cancel)->click();
            return d->result();
        }
        // Selecting first makes the typed digits replace the old voltage instead of being inserted
        // into it.
        field("voltage")->selectAll();
        QTest::keyClicks(field("voltage"), QStringLiteral("0"));
        box->button(QDialogButtonBox::Ok)->click();
        // A refused OK leaves the result short of Accepted, so the same dialog can take 300 and a
        // second OK.
        seen.firstOkRefused = d->result() != QDialog::Accepted;
        field("voltage")->selectAll();
        QTest::keyClicks(field("voltage"), QStringLiteral("300"));
        box->button(QDialogButtonBox::Ok)->click();
        return d->result();
    });
    // Covers both runs, so the single alert expected below also shows that Cancel and the 300
    // entry raised none.
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(testsupport::TriggerReachableItem(display, item));
    EXPECT_EQ(seen.kind, QStringLiteral("TKCBEDPatternOptionsDialog"));
    EXPECT_TRUE(OpenPatternWindows().isEmpty()) << "Cancel shows nothing";

    pressOk = true;
    ASSERT_TRUE(testsupport::TriggerReachableItem(display, item));
    EXPECT_EQ(seen.title, QStringLiteral("Calculate Kinematical CBED Pattern for Si"));
    EXPECT_EQ(seen.zone, QStringLiteral("110"));
    // Disks touch: half the shortest [110] reflection, {111} at sqrt(3)/a.
    EXPECT_NEAR(seen.disk.toDouble(), std::sqrt(3.0) / 5.4307 / 2, 1e-4);
    EXPECT_TRUE(seen.firstOkRefused);
    ASSERT_EQ(alerts.Alerts().size(), 1);
    EXPECT_TRUE(alerts.Alerts()[0].contains(QStringLiteral("Microscope Voltage"))) << alerts.Alerts()[0].toStdString();
    ASSERT_EQ(OpenPatternWindows().size(), 1);
    TDiffractionWindow* window = OpenPatternWindows().first();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kinematical CBED Pattern Si"));
    const TRecipLattice& p = *window->Pattern();
    EXPECT_EQ(p.patternKind, TRecipLattice::kKinematicalCBED);
    EXPECT_EQ(p.voltage, 300.0f);
    EXPECT_TRUE(p.drawKikuchiLines);
    EXPECT_NE(p.crystal, display->Document()->Crystal()) << "the pattern turns a copy of its own";
}
