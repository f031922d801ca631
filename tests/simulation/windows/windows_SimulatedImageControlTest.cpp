// A calculated image chosen in the display window: the image-control window
// shows its own values, and the live microscope control can be opened on it
// again and again.
#include "WindowFixtures.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include "app/floating/ImageControlWindow.h"
#include "core/TDisplayObjectList.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "microscope/ui/TLiveMicroscopeControlWindow.h"
#include "simulation/engine/TSImage.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace simulated_image_control {


// Walks from the tail along the newer links, so the result runs from oldest to newest and back()
// is the latest image. Objects of another kind fail the cast and are skipped. The pointers are the
// list's own objects, not copies.
std::vector<TSImage*> ShownSimulatedImages(TDisplayWindow* w)
{
    std::vector<TSImage*> shown;
    for (auto* n = w->DisplayObjects()->GetTailNode(); n; n = n->newer)
        if (auto* s = dynamic_cast<TSImage*>(n->object))
            shown.push_back(s);
    return shown;
}

TEST(SimulatedImageControl, ChosenImageShowsItsValues)
{
    InstallImageWindows();
    InstallDisplayLiveControl();
    // Made before there is an image to choose, so the values read below must have arrived after
    // the window was built.
    TImageControlWindow control;
    QTemporaryDir dir;
    auto* w = new TDisplayWindow;
    w->SetDocument(OpenSrTiO3(dir));
    // One result: a simulated image (a series would be a volume).
    w->Simulation()->SetThicknessRange(7.81, 7.81, 0);
    w->Simulation()->SetFocusRange(0, 0, 0);
    // Starts before the calculation, so the check at the end covers alerts from the run as well as
    // from both live rounds.
    testsupport::AlertRecorder alerts;
    ASSERT_TRUE(TriggerItem(w, "actionFull_Calculation"));
    ASSERT_TRUE(WaitForCalculation(w));
    const std::vector<TSImage*> shown = ShownSimulatedImages(w);
    ASSERT_FALSE(shown.empty());
    TSImage* image = shown.back();
    ClickAt(w, image->GetRect().center());
    ASSERT_EQ(w->DisplayObjects()->FindSelected(), image);
    // Start values far outside the expected pixel range, so the first pixel replaces both.
    float lo = 1e30f, hi = -1e30f;
    for (int y = 0; y < image->Height(); ++y)
        for (int x = 0; x < image->Width(); ++x) {
            lo = std::min(lo, image->GetPixelValue(x, y));
            hi = std::max(hi, image->GetPixelValue(x, y));
        }
    const QString minText = control.findChild<QLabel*>(QStringLiteral("minValue"))->text();
    const QString maxText = control.findChild<QLabel*>(QStringLiteral("maxValue"))->text();
    // The tolerance is relative above 1 and absolute below: 0.25 for a value of 250, but 0.001 for
    // 0.4.
    EXPECT_NEAR(minText.toDouble(), lo, 1e-3 * std::max(1.0f, std::fabs(lo)));
    EXPECT_NEAR(maxText.toDouble(), hi, 1e-3 * std::max(1.0f, std::fabs(hi)));

    // Its levels span its values, not 0 ... 255.
    EXPECT_NEAR(control.findChild<QLineEdit*>(QStringLiteral("black"))->text().toDouble(), lo, 1e-3);
    // Only an upper bound: white may lie below the brightest pixel, while black must match the
    // minimum.
    EXPECT_LE(control.findChild<QLineEdit*>(QStringLiteral("white"))->text().toDouble(), hi + 1e-3);

    // The live control, opened on it from the menu, used, closed, and opened again.
    for (int round = 0; round < 2; ++round) {
        ClickAt(w, image->GetRect().center());
        ASSERT_TRUE(TriggerItem(w, "actionLive_Microscope_Control")) << "round " << round;
        TLiveMicroscopeControlWindow* live = TLiveMicroscopeControlWindow::Current();
        ASSERT_TRUE(live && live->IsBound()) << "round " << round;
        auto* focus = live->findChild<QDoubleSpinBox*>(QStringLiteral("focusValue"));
        ASSERT_TRUE(focus && focus->isEnabled());
        // A step from the current value, because a spin box signals only when its value changes.
        focus->setValue(focus->value() + 20.0);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ItemReachable(w, "actionLive_Microscope_Control")) << "round " << round;
        live->close();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(alerts.Alerts().isEmpty()) << alerts.Alerts().join('\n').toStdString();
    // The focus edits may have left a calculation running; it should end before the window goes,
    // and its outcome is not checked.
    WaitForCalculation(w);
    // Goes before the display window whose image it was opened on; if Current() is null, the
    // delete does nothing.
    delete TLiveMicroscopeControlWindow::Current();
    delete w;
}

} // namespace simulated_image_control
