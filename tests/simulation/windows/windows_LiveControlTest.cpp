// Live control of a calculated image: the image is selected with the mouse,
// Options > Live Microscope Control binds the live window to it, and a focus
// typed there re-forms the shown image from the stored exit wave; the result
// must be the image a fresh calculation at that focus shows.
#include "WindowFixtures.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <cmath>

#include "core/TDisplayObjectList.h"
#include "core/ui/PopupMenuRunner.h"
#include "diffraction/TDiffractionPattern.h"
#include "image/TArray.h"
#include "image/TImage.h"
#include "microscope/TMicroscope.h"
#include "microscope/ui/TCTFWindow.h"
#include "microscope/ui/TLiveMicroscopeControlWindow.h"
#include "app/window/WindowRegistry.h"
#include "simulation/engine/ExitWaveOutputSettings.h"
#include "simulation/engine/LiveArrays.h"
#include "simulation/engine/LiveImage.h"
#include "simulation/engine/TSImage.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

std::vector<TImage*> ShownImages(TDisplayWindow* w)
{
    std::vector<TImage*> shown;
    for (auto* n = w->DisplayObjects()->GetTailNode(); n; n = n->newer)
        shown.push_back(dynamic_cast<TImage*>(n->object));
    return shown;
}


std::vector<float> PixelsLiveControl(const TImage& image)
{
    std::vector<float> v;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            v.push_back(image.GetPixelValue(x, y));
    return v;
}

TEST(LiveControlTest, FocusTypedInTheLiveWindowMatchesAFreshCalculation)
{
    InstallDisplayLiveControl();  // as the program's start does
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    TSimulation* sim = w->Simulation();
    // The second thickness at focus 0, alone: a simulated image (a series would be a volume).
    sim->SetThicknessRange(7.81, 7.81, 0);
    sim->SetFocusRange(0, 0, 0);
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    ASSERT_EQ(w->DisplayObjects()->GetCount(), 1);

    // Nothing selected: the item is off.
    w->DeselectAll();
    EXPECT_FALSE(ItemReachable(w, "actionLive_Microscope_Control"));
    std::vector<TImage*> shown = ShownImages(w);
    auto* image = dynamic_cast<TSImage*>(shown[0]);
    ASSERT_NE(image, nullptr) << "images are shown as simulated images";
    ClickAt(w, image->GetRect().center());
    ASSERT_EQ(w->DisplayObjects()->FindSelected(), image);
    // The complex-output settings of the palette travel with the live copy.
    ExitWaveOutputSettings() = TExitWaveOutputSettings{true, 1.25f, true};
    ASSERT_TRUE(TriggerItem(w, "actionLive_Microscope_Control"));
    ExitWaveOutputSettings() = TExitWaveOutputSettings{};
    ASSERT_TRUE(image->Live() && image->Live()->Simulation()->LiveArrays());
    const TLiveOutputOptions& options = image->Live()->Simulation()->LiveArrays()->options;
    EXPECT_TRUE(options.limitGMax);
    EXPECT_FLOAT_EQ(options.gMaxLimit, 1.25f);
    EXPECT_TRUE(options.fullCirclePhase);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    TLiveMicroscopeControlWindow* live = TLiveMicroscopeControlWindow::Current();
    ASSERT_TRUE(live && live->IsBound());
    EXPECT_EQ(live->Mode(), 3);
    EXPECT_TRUE(live->windowTitle().startsWith(QStringLiteral("Live Microscope Control -")));
    // The diffraction view is the pattern of the live wave: its spots are the wave's
    // transform at the reflections of the 3.905 A cell.
    const TDiffractionPattern* pattern = live->Pattern();
    ASSERT_TRUE(pattern);
    const TArray& spectrum = image->Live()->Simulation()->LiveArrays()->spectrum;
    ASSERT_GT(pattern->SpotCount(), 4);
    for (const TDiffractionSpot& s : pattern->Spots()) {
        const float* F = spectrum.AtWrapped(int(s.hk[0]), int(s.hk[1]));
        EXPECT_EQ(s.re, F[0]);
        EXPECT_EQ(s.im, F[1]);
        EXPECT_NEAR(std::sqrt(s.LengthSquared()), std::hypot(s.hk[0], s.hk[1]) / 3.905, 1e-4);
    }
    auto* focus = live->findChild<QDoubleSpinBox*>(QStringLiteral("focusValue"));
    ASSERT_TRUE(focus && focus->isEnabled());
    EXPECT_DOUBLE_EQ(focus->value(), 0.0);
    // The document's own microscope is not the one steered.
    const float documentFocus = sim->mMicroscope->focus;

    // A transfer-function window of the simulation follows the live lens.
    ASSERT_TRUE(TriggerItem(w, "actionDraw_CTF"));
    TCTFWindow* ctf = nullptr;
    for (TWindow* open : gWindowList)
        if (auto* c = dynamic_cast<TCTFWindow*>(open))
            ctf = c;
    ASSERT_NE(ctf, nullptr);

    const std::vector<float> before = PixelsLiveControl(*image);
    focus->setValue(-300);
    QCoreApplication::processEvents();
    ASSERT_FALSE(live->UpdatePending());
    EXPECT_TRUE(live->Status().isEmpty()) << live->Status().toStdString();
    const std::vector<float> steered = PixelsLiveControl(*image);
    ASSERT_EQ(steered.size(), before.size());
    double changed = 0;
    for (size_t i = 0; i < steered.size(); ++i)
        changed = std::max(changed, double(std::fabs(steered[i] - before[i])));
    EXPECT_GT(changed, 1e-3) << "the focus change reached the shown image";
    EXPECT_FLOAT_EQ(sim->mMicroscope->focus, documentFocus);
    EXPECT_FLOAT_EQ(image->LiveMicroscope()->focus, -300.0f);
    // The renamed image and the window's title say the new focus.
    EXPECT_TRUE(image->GetName().contains("-300")) << image->GetName().toStdString();
    EXPECT_EQ(live->windowTitle(), QStringLiteral("Live Microscope Control -") + image->GetName());
    EXPECT_FLOAT_EQ(ctf->Microscope().focus, -300.0f);
    EXPECT_DOUBLE_EQ(ctf->findChild<QDoubleSpinBox*>(QStringLiteral("focus"))->value(), -300.0);
    delete ctf;

    // A fresh calculation of the image at -300 A; automatic erase replaces
    // the shown image, which unbinds the live window.
    sim->SetFocusRange(-300, -300, 100);
    ASSERT_TRUE(TriggerItem(w, "actionCalculate_Images"));
    ASSERT_TRUE(WaitForCalculation(w));
    EXPECT_FALSE(live->IsBound());
    shown = ShownImages(w);
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<float> fresh = PixelsLiveControl(*shown[0]);
    ASSERT_EQ(fresh.size(), steered.size());
    double worst = 0, mean = 0;
    for (size_t i = 0; i < fresh.size(); ++i) {
        worst = std::max(worst, double(std::fabs(fresh[i] - steered[i])));
        mean += fresh[i];
    }
    mean /= double(fresh.size());
    EXPECT_LT(worst, 1e-4 * std::max(1.0, mean)) << "largest difference " << worst;

    // The picture's context menu binds the open window to the new image.
    SetPopupMenuHook([](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("Live Microscope Control") && a->isEnabled())
                return a;
        return nullptr;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, shown[0]->GetRect().center(),
                            w->mapToGlobal(shown[0]->GetRect().center()));
    shown[0]->ContextMenu(&event);
    SetPopupMenuHook({});
    EXPECT_TRUE(live->IsBound());
    EXPECT_EQ(TLiveMicroscopeControlWindow::Current(), live) << "still the one window";
    EXPECT_TRUE(live->windowTitle().endsWith(shown[0]->GetName())) << live->windowTitle().toStdString();
    EXPECT_DOUBLE_EQ(focus->value(), -300.0);
    delete live;
    delete w;
}

// A simulated picture in a display window without a document, with no
// simulation open: its Live Microscope Control does nothing and says nothing.
TEST(LiveControlTest, WithoutASimulationNothingHappens)
{
    InstallDisplayLiveControl();
    auto* w = new TDisplayWindow;
    SetCurrentSimulation(nullptr);
    TArray pixels(16, 16, TArray::kReal);
    pixels = 1.0f;
    auto* image = new TSImage(pixels, 90.0f);
    w->AddDisplayObject(image);
    testsupport::AlertRecorder alerts;
    bool offered = false;
    SetPopupMenuHook([&offered](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String("Live Microscope Control") && a->isEnabled()) {
                offered = true;
                return a;
            }
        return nullptr;
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, image->GetRect().center(),
                            w->mapToGlobal(image->GetRect().center()));
    image->ContextMenu(&event);
    SetPopupMenuHook({});
    EXPECT_TRUE(offered);
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    EXPECT_EQ(image->Live(), nullptr);
    EXPECT_EQ(TLiveMicroscopeControlWindow::Current(), nullptr);
    delete w;
}

} // namespace
