// "View Reciprocal Lattice" of a crystal window, as the program installs it:
// the crystal's pattern along its zone axis opens in a diffraction window that
// keeps a crystal of its own. Si [110]: the nearest allowed spots are {111}
// at sqrt(3)/a, while 002 is forbidden in the diamond structure.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <cmath>

#include "app/CrystalReciprocalLattice.h"
#include "core/ui/PopupMenuRunner.h"
#include "crystal/model/AtomTypes.h"
#include "crystal/model/StructureFileForDisplay.h"
#include "crystal/model/TCrystal.h"
#include "crystal/ui/CrystalWindowSeams.h"
#include "crystal/ui/ReciprocalLatticeViewer.h"
#include "crystal/ui/TCrystalDrawingArea.h"
#include "crystal/ui/TCrystalWindow.h"
#include "diffraction/TRecipLattice.h"
#include "diffraction/ui/DiffractionWindows.h"
#include "diffraction/ui/TDiffractionWindow.h"

namespace crystal_reciprocal_test {

// Whether the drawing area's context menu held the item enabled; it is chosen when it did.
bool ChooseFromCrystalMenu(TCrystalWindow* window, const char* name)
{
    bool enabled = false;
    SetPopupMenuHook([&](QMenu* menu) -> QAction* {
        QAction* a = menu->findChild<QAction*>(QLatin1String(name));
        enabled = a && a->isEnabled();
        return enabled ? a : nullptr;
    });
    TCrystalDrawingArea* area = window->DrawingArea();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), area->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(area, &event);
    SetPopupMenuHook({});
    return enabled;
}

TDiffractionWindow* OpenDiffractionWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<TDiffractionWindow*>(w); d && !d->isHidden())
            return d;
    return nullptr;
}

} // namespace crystal_reciprocal_test

using namespace crystal_reciprocal_test;

TEST(CrystalReciprocalLattice, OpensThePatternAlongTheZoneAxisInItsOwnWindow)
{
    LoadCovalentRadii();
    InstallCrystalWindowSeams();
    InstallDiffractionWindowSeams();
    QString error;
    auto crystal = ReadStructureFileForDisplay(QStringLiteral(QUOREL_SOURCE_DIR "/tests/crystal/data/Si-diamond.at"), error);
    ASSERT_TRUE(crystal) << error.toStdString();
    auto* window = new TCrystalWindow(crystal.release());
    window->resize(400, 400);
    window->show();

    // Without the opener the item is there but off.
    SetReciprocalLatticeViewer({});
    EXPECT_FALSE(ChooseFromCrystalMenu(window, "actionViewReciprocalLattice"));
    EXPECT_FALSE(OpenDiffractionWindow());

    const double along110[4] = {1, 1, 0, 0};
    window->Crystal()->SetZoneAxis(along110);
    InstallCrystalReciprocalLattice();
    ASSERT_TRUE(ChooseFromCrystalMenu(window, "actionViewReciprocalLattice"));
    TDiffractionWindow* shown = OpenDiffractionWindow();
    ASSERT_TRUE(shown);
    TRecipLattice* pattern = shown->Pattern();
    ASSERT_TRUE(pattern && pattern->crystal);
    EXPECT_NE(pattern->crystal, window->Crystal());
    EXPECT_TRUE(shown->windowTitle().startsWith(QStringLiteral("Reciprocal Lattice")));
    EXPECT_EQ(pattern->zoneU, 1.0);
    EXPECT_EQ(pattern->zoneV, 1.0);
    EXPECT_EQ(pattern->zoneW, 0.0);
    EXPECT_NEAR(pattern->shortestZoneG, std::sqrt(3.0) / 5.431, 1e-4);
    const TReflection* forbidden = pattern->FindReflection(0, 0, 2);
    const TReflection* allowed = pattern->FindReflection(1, -1, 1);
    ASSERT_TRUE(forbidden && allowed);
    EXPECT_LT(forbidden->vg, 1e-3f * allowed->vg);

    // The pattern stays drawable after the crystal's window has gone.
    delete window;
    EXPECT_FALSE(shown->grab().isNull());
    delete shown;
    SetReciprocalLatticeViewer({});
}
