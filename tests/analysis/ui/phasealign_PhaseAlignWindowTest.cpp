// "Align Using Fourier Phases..." as a user runs it: chosen from the stack's
// context menu (off for non-square stacks), the spots of a* and b* marked on
// the spectrum with G1 and G2, the lattice refined, and Align Stack showing a
// new stack whose images sit on the first, the drifting stack untouched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <cmath>

#include "analysis/phasealign/PhaseStackAlignment.h"
#include "analysis/ui/AnalysisWindows.h"
#include "analysis/ui/phasealign/TPhaseAlignImageStackWindow.h"
#include "core/Alerts.h"
#include "core/ui/PopupMenuRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/TImageWidget.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/ViewInput.h"

namespace phasealign_window_test {

QStringList gPhaseAlignAlerts;
void RecordPhaseAlignAlert(const QString& text) { gPhaseAlignAlerts << text; }

// A lattice of period 16 px drifting by (+2.5, -1.5) px per image.
float PhaseAlignLattice(double x, double y)
{
    const double t = 6.283185307179586 / 16.0;
    return float(std::cos(t * x) + 0.9 * std::cos(t * y) + 0.5 * std::cos(t * (x + y)) + 0.4 * std::cos(t * (x - y)));
}

class PhaseAlignWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallAnalysisWindows();
        gPhaseAlignAlerts.clear();
        fPrevious = CurrentAlertHandler();
        SetAlertHandler(&RecordPhaseAlignAlert);
    }
    void TearDown() override
    {
        SetPopupMenuHook({});
        SetAlertHandler(fPrevious);
        testsupport::CloseTestWindows();
    }

    static TImageWindow* ShowDrift(int w, int h)
    {
        auto* stack = new TImageStack;
        for (int i = 0; i < 3; ++i) {
            TImage image(w, h, kPixelFloat32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    image.SetPixel(x, y, PhaseAlignLattice(x - 2.5 * i, y + 1.5 * i));
            stack->Add(new TStackImage(&image, stack));
        }
        stack->SetName(QStringLiteral("drift"));
        stack->Display();
        return ImageWindowList().isEmpty() ? nullptr : ImageWindowList().last();
    }

    // The stack menu's item: false when it is missing or disabled.
    static bool ChoosePhaseAlign(TImageWindow* w)
    {
        return testsupport::ChooseContextMenuItem(w, QStringLiteral("Align Using Fourier Phases..."));
    }

    static TPhaseAlignImageStackWindow* OpenWindow()
    {
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TPhaseAlignImageStackWindow*>(t))
                return p;
        return nullptr;
    }

    // A press of the tool's button, then a press on the spectrum pixel.
    static void Mark(TPhaseAlignImageStackWindow* p, const char* tool, QPointF pixel)
    {
        p->findChild<QToolButton*>(QLatin1String(tool))->click();
        auto* view = p->findChild<TImageWidget*>(QStringLiteral("powerSpectrum"));
        pixel += QPointF(0.5, 0.5); // the pixel's middle
        view->ImageToScreen(pixel);
        QTest::mousePress(view, Qt::LeftButton, {}, pixel.toPoint());
    }

    TAlertHandler fPrevious = nullptr;
};

TEST_F(PhaseAlignWindow, MarkRefineAndAlignFromTheStackMenu)
{
    TImageWindow* w = ShowDrift(128, 128);
    ASSERT_NE(w, nullptr);
    TImageStack* source = w->Image()->GetOwningStack();
    ASSERT_TRUE(ChoosePhaseAlign(w));
    TPhaseAlignImageStackWindow* p = OpenWindow();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Phase Align Processing Window - drift"));
    auto* align = p->findChild<QPushButton*>(QStringLiteral("align"));
    EXPECT_FALSE(align->isEnabled());
    EXPECT_TRUE(p->findChild<QRadioButton*>(QStringLiteral("use_10_01"))->isChecked());
    EXPECT_TRUE(p->findChild<QCheckBox*>(QStringLiteral("showPeaks"))->isChecked());
    EXPECT_FALSE(p->findChild<QCheckBox*>(QStringLiteral("reportDetails"))->isChecked());

    // Spots of period 16 in 128: 8 Fourier pixels from the centre (64, 64);
    // the presses land a pixel off and find the spots' centres.
    Mark(p, "g1Tool", QPointF(73, 64));
    Mark(p, "g2Tool", QPointF(64, 71));
    EXPECT_NEAR(p->Lattice().ax, 8.0, 0.3);
    EXPECT_NEAR(p->Lattice().by, 8.0, 0.3);
    EXPECT_FALSE(align->isEnabled()) << "Align waits for the refinement";
    p->findChild<QPushButton*>(QStringLiteral("findLattice"))->click();
    ASSERT_TRUE(align->isEnabled());
    EXPECT_NEAR(p->Lattice().ax, 8.0, 0.05);
    EXPECT_NEAR(p->Lattice().ay, 0.0, 0.05);
    EXPECT_NEAR(p->Lattice().bx, 0.0, 0.05);
    EXPECT_NEAR(p->Lattice().by, 8.0, 0.05);

    for (const char* type : {"use_10_01", "useAllPeaks"}) {
        SCOPED_TRACE(type);
        p->findChild<QRadioButton*>(QLatin1String(type))->click();
        const int before = ImageWindowList().size();
        align->click();
        ASSERT_EQ(ImageWindowList().size(), before + 1) << gPhaseAlignAlerts.join("; ").toStdString();
        TImageStack* aligned = ImageWindowList().last()->Image()->GetOwningStack();
        ASSERT_NE(aligned, nullptr);
        EXPECT_EQ(aligned->GetName(), QStringLiteral("Aligned Image Stack from - drift"));
        // Measured again, the new stack has no drift; the source keeps its own.
        TPhaseAlignResult check;
        QString message;
        ASSERT_TRUE(AlignStackByPhases(*aligned, p->Lattice(), TPhaseAlignType::AllPeaks, false, &check, &message));
        EXPECT_LT(std::hypot(check.sumX[2], check.sumY[2]), 0.1);
        ASSERT_TRUE(AlignStackByPhases(*source, p->Lattice(), TPhaseAlignType::AllPeaks, false, &check, &message));
        EXPECT_NEAR(check.sumX[2], 5.0, 0.05);
        EXPECT_NEAR(check.sumY[2], -3.0, 0.05);
    }
    EXPECT_TRUE(gPhaseAlignAlerts.isEmpty()) << gPhaseAlignAlerts.join("; ").toStdString();

    p->findChild<QPushButton*>(QStringLiteral("deleteLattice"))->click();
    EXPECT_FALSE(align->isEnabled());
}

TEST_F(PhaseAlignWindow, NonSquareStacksAndCollinearSpotsAreRefused)
{
    TImageWindow* w = ShowDrift(128, 64);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(ChoosePhaseAlign(w)) << "the item is off for a non-square stack";
    EXPECT_EQ(OpenWindow(), nullptr);

    TImageWindow* square = ShowDrift(64, 64);
    ASSERT_TRUE(ChoosePhaseAlign(square));
    TPhaseAlignImageStackWindow* p = OpenWindow();
    ASSERT_NE(p, nullptr);
    // Both spots on the x axis: no lattice; Align stays off.
    Mark(p, "g1Tool", QPointF(37, 32));
    Mark(p, "g2Tool", QPointF(27, 32));
    p->findChild<QPushButton*>(QStringLiteral("findLattice"))->click();
    ASSERT_EQ(gPhaseAlignAlerts.size(), 1);
    EXPECT_TRUE(gPhaseAlignAlerts[0].contains(QStringLiteral("one line")));
    EXPECT_FALSE(p->findChild<QPushButton*>(QStringLiteral("align"))->isEnabled());
}

} // namespace phasealign_window_test
