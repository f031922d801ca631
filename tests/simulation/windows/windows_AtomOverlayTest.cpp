// Overlay Atoms: the Options item draws the specimen's atoms over the window's
// simulated images and over those calculated later; the image's context menu
// switches it for one image.
#include "WindowFixtures.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QTest>
#include <QMenu>

#include "core/TDisplayObjectList.h"
#include "core/ui/PopupMenuRunner.h"
#include "simulation/engine/TSImage.h"
#include "simulation/windows/AtomOverlay.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "simulation/windows/TSimulationControlWindow.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace atom_overlay_test {

std::vector<TSImage*> SimulatedImages(TDisplayWindow* w)
{
    std::vector<TSImage*> shown;
    for (auto* n = w->DisplayObjects()->GetTailNode(); n; n = n->newer)
        if (auto* image = dynamic_cast<TSImage*>(n->object))
            shown.push_back(image);
    return shown;
}

QImage Picture(TDisplayWindow* w)
{
    QCoreApplication::processEvents();
    return w->grab().toImage();
}

TEST(AtomOverlayTest, OptionsItemAndContextMenuDrawTheAtoms)
{
    InstallDisplayLiveControl();  // as the program's start does
    InstallAtomOverlay();
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->resize(900, 700);
    w->show();
    w->SetDocument(OpenSrTiO3(dir));
    // Two single images side by side: the window keeps the first when the second comes.
    w->Simulation()->SetThicknessRange(7.81, 7.81, 0);
    w->Simulation()->SetFocusRange(-100, -100, 0);
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    ASSERT_TRUE(TriggerItem(w, "actionAutomatic_Erase"));
    ASSERT_FALSE(w->AutomaticErase());
    w->Simulation()->SetFocusRange(100, 100, 0);
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Images"));
    ASSERT_TRUE(WaitForCalculation(w));
    std::vector<TSImage*> shown = SimulatedImages(w);
    ASSERT_EQ(shown.size(), 2u);
    for (TSImage* image : shown)
        EXPECT_FALSE(image->Overlay());
    const QImage plain = Picture(w);

    ASSERT_TRUE(TriggerItem(w, "actionAtom_Overlay"));
    EXPECT_TRUE(IsAtomOverlayOn());
    EXPECT_TRUE(w->findChild<QAction*>(QStringLiteral("actionAtom_Overlay"))->isChecked());
    for (TSImage* image : shown)
        EXPECT_TRUE(image->Overlay());
    EXPECT_NE(Picture(w), plain) << "the atoms are drawn";

    // Ctrl+L toggles it here: the window leaves Linked Fourier Transform,
    // which shares the key, disabled.
    EXPECT_FALSE(w->findChild<QAction*>(QStringLiteral("actionLinked_Fourier_Transform"))->isEnabled());
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsAtomOverlayOn());
    QTest::keyClick(w, Qt::Key_L, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(IsAtomOverlayOn());
    for (TSImage* image : shown)
        EXPECT_TRUE(image->Overlay());

    // The context menu switches one image.
    SetPopupMenuHook([](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("Overlay Atoms") && a->isEnabled()) {
                EXPECT_TRUE(a->isChecked());
                return a;
            }
        ADD_FAILURE() << "no Overlay Atoms item";
        return nullptr;
    });
    const QPoint at = shown[0]->GetRect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
    shown[0]->ContextMenu(&event);
    SetPopupMenuHook({});
    EXPECT_FALSE(shown[0]->Overlay());
    EXPECT_TRUE(shown[1]->Overlay());

    // Images calculated later take the window's choice.
    w->Simulation()->SetFocusRange(-300, -300, 100);
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Images"));
    ASSERT_TRUE(WaitForCalculation(w));
    shown = SimulatedImages(w);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown.back()->Overlay());
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    delete w;
}

// An overlay with no tile counts of its own takes the control palette's
// "# Unit Cells" (only the palette's numbers, clamped as it reads them).
TEST(AtomOverlayTest, TileCountsComeFromTheControlPaletteWhenTheImageHasNone)
{
    InstallDisplayLiveControl();
    const auto read = SImageSeams().paletteUnitCells;
    ASSERT_TRUE(read);
    int nx = 7, ny = 7;
    if (!SimulationControlWindow())
        EXPECT_FALSE(read(nx, ny));
    auto* palette = new TSimulationControlWindow(nullptr);
    palette->NumX()->setText(QStringLiteral("3"));
    palette->NumY()->setText(QStringLiteral("250"));
    ASSERT_TRUE(read(nx, ny));
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(ny, 100);
    delete palette;
}

} // namespace atom_overlay_test
