// "Align Using Fourier Phases..." as a user runs it: chosen from the stack's
// context menu (off for non-square stacks), two spots marked on the spectrum
// with G1 and G2 and their indices typed, the reflections bounded with RO,
// the lattice refined to the peaks at its points, and Align Stack showing a
// new stack whose images sit on the first, the drifting stack untouched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "analysis/phasealign/PhaseStackAlignment.h"
#include "analysis/ui/AnalysisWindows.h"
#include "analysis/ui/phasealign/TPhaseAlignImageStackWindow.h"
#include "analysis/ui/symmetry/TLatticeDefineImageWidget.h"
#include "core/Alerts.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "imagewindow/TImageWidget.h"
#include "peaks/TPeakList.h"
#include "peaks/ui/TPeakAnnotationSet.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"
#include "support/ViewInput.h"

namespace phasealign_window_test {

QStringList gPhaseAlignAlerts;
QString gPhaseAlignLog;
void RecordPhaseAlignAlert(const QString& text) { gPhaseAlignAlerts << text; }
void RecordPhaseAlignLog(const QString& text) { gPhaseAlignLog += text; }

// A lattice of period 16 px drifting by (+2.5, -1.5) px per image; `weak`
// is the amplitude of its (2, 0) order.
float PhaseAlignLattice(double x, double y, double weak = 0.0)
{
    const double t = 6.283185307179586 / 16.0;
    return float(std::cos(t * x) + 0.9 * std::cos(t * y) + 0.5 * std::cos(t * (x + y)) + 0.4 * std::cos(t * (x - y))
                 + weak * std::cos(2.0 * t * x));
}

class PhaseAlignWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallImageWindows();
        InstallAnalysisWindows();
        gPhaseAlignAlerts.clear();
        gPhaseAlignLog.clear();
        fPreviousAlert = CurrentAlertHandler();
        SetAlertHandler(&RecordPhaseAlignAlert);
        fPreviousLog = CurrentLogHandler();
        SetLogHandler(&RecordPhaseAlignLog);
    }
    void TearDown() override
    {
        SetPopupMenuHook({});
        SetAlertHandler(fPreviousAlert);
        SetLogHandler(fPreviousLog);
        testsupport::CloseTestWindows();
    }

    static TImageWindow* ShowDrift(int w, int h, double weak = 0.0)
    {
        auto* stack = new TImageStack;
        for (int i = 0; i < 3; ++i) {
            TImage image(w, h, kPixelFloat32);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    image.SetPixel(x, y, PhaseAlignLattice(x - 2.5 * i, y + 1.5 * i, weak));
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

    template <class T>
    static T* Child(TPhaseAlignImageStackWindow* p, const char* name)
    {
        return p->findChild<T*>(QLatin1String(name));
    }

    // A press on the spectrum pixel with the current tool; with a tool name,
    // that tool's button is clicked first unless it is already taken up.
    static void Press(TPhaseAlignImageStackWindow* p, QPointF pixel, const char* tool = nullptr)
    {
        if (tool && !Child<QToolButton>(p, tool)->isChecked())
            Child<QToolButton>(p, tool)->click();
        auto* view = Child<TImageWidget>(p, "powerSpectrum");
        view->ImageToScreen(pixel);
        QTest::mousePress(view, Qt::LeftButton, {}, pixel.toPoint());
    }

    static void Type(TPhaseAlignImageStackWindow* p, const char* field, const char* text)
    {
        Child<QLineEdit>(p, field)->setText(QLatin1String(text));
    }

    TAlertHandler fPreviousAlert = nullptr;
    TLogHandler fPreviousLog = nullptr;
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
    auto* align = Child<QPushButton>(p, "align");
    auto* refine = Child<QPushButton>(p, "findLattice");
    EXPECT_FALSE(align->isEnabled());
    EXPECT_FALSE(refine->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(p, "reset")->isEnabled());
    EXPECT_TRUE(Child<QRadioButton>(p, "use_10_01")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(p, "showPeaks")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(p, "reportDetails")->isChecked());
    for (const char* field : {"g1h", "g1k", "g2h", "g2k"})
        ASSERT_NE(Child<QLineEdit>(p, field), nullptr) << field;

    // Spots of period 16 in 128 lie 8 spectrum pixels from the centre
    // (64, 64); the presses land a pixel off and find the spots' maxima.
    // G1 passes to G2, the pair to RO.
    Press(p, QPointF(73, 64), "g1");
    EXPECT_EQ(p->CurrentTool(), 2);
    Press(p, QPointF(64, 71));
    EXPECT_EQ(p->CurrentTool(), 3);
    EXPECT_TRUE(refine->isEnabled());
    EXPECT_FALSE(align->isEnabled()) << "Align waits for the refinement";
    refine->click();
    ASSERT_TRUE(align->isEnabled()) << gPhaseAlignAlerts.join("; ").toStdString();
    EXPECT_FALSE(refine->isEnabled());
    const TPhaseAlignLattice l = p->Lattice();
    EXPECT_NEAR(std::hypot(l.ax, l.ay), 8.0, 0.05);
    EXPECT_NEAR(std::hypot(l.bx, l.by), 8.0, 0.05);
    EXPECT_NEAR(l.ax * l.bx + l.ay * l.by, 0.0, 0.5);
    EXPECT_EQ(Child<QLabel>(p, "aStar")->text(), QStringLiteral("8.00"));
    EXPECT_EQ(Child<QLabel>(p, "a")->text(), QStringLiteral("16.00"));
    EXPECT_EQ(Child<QLabel>(p, "gammaStar")->text(), QStringLiteral("90.00"));
    EXPECT_TRUE(gPhaseAlignLog.contains(QStringLiteral("rms-deviation for lattice")));
    auto* view = Child<TPhaseAlignImageWidget>(p, "powerSpectrum");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->HasPeakMarkers());
    Child<QCheckBox>(p, "showPeaks")->click();
    EXPECT_FALSE(view->showPeaks);

    for (const char* type : {"use_10_01", "useStrongPeaks", "useAllPeaks"}) {
        SCOPED_TRACE(type);
        Child<QRadioButton>(p, type)->click();
        const int before = ImageWindowList().size();
        align->click();
        ASSERT_EQ(ImageWindowList().size(), before + 1) << gPhaseAlignAlerts.join("; ").toStdString();
        TImageStack* aligned = ImageWindowList().last()->Image()->GetOwningStack();
        ASSERT_NE(aligned, nullptr);
        EXPECT_EQ(aligned->GetName(), QStringLiteral("Aligned Image Stack from - drift"));
        // Measured again, the new stack has no drift; the source keeps its own.
        TPhaseAlignResult check;
        QString message;
        ASSERT_TRUE(AlignStackByPhases(*aligned, l, TPhaseAlignType::AllPeaks, false, &check, &message));
        EXPECT_LT(std::hypot(check.sumX[2], check.sumY[2]), 0.1);
        ASSERT_TRUE(AlignStackByPhases(*source, l, TPhaseAlignType::AllPeaks, false, &check, &message));
        EXPECT_NEAR(check.sumX[2], 5.0, 0.05);
        EXPECT_NEAR(check.sumY[2], -3.0, 0.05);
    }
    EXPECT_TRUE(gPhaseAlignAlerts.isEmpty()) << gPhaseAlignAlerts.join("; ").toStdString();

    // Delete keeps the marks: Refine works again at once.
    Child<QPushButton>(p, "deleteLattice")->click();
    EXPECT_FALSE(align->isEnabled());
    EXPECT_FALSE(view->HasPeakMarkers());
    EXPECT_EQ(Child<QLabel>(p, "aStar")->text(), QStringLiteral("-"));
    ASSERT_TRUE(refine->isEnabled());
    refine->click();
    EXPECT_TRUE(align->isEnabled());
}

// Use All Peaks takes every reflection found in the first image, also one
// two thousand times weaker than the strongest; the drift comes out the same.
TEST_F(PhaseAlignWindow, UseAllPeaksTakesAlsoTheWeakestReflection)
{
    TImageWindow* w = ShowDrift(256, 256, 0.0005);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ChoosePhaseAlign(w));
    TPhaseAlignImageStackWindow* p = OpenWindow();
    ASSERT_NE(p, nullptr);
    // The spots lie 16 spectrum pixels from the centre (128, 128).
    Press(p, QPointF(145, 128), "g1");
    Press(p, QPointF(128, 143));
    Child<QPushButton>(p, "findLattice")->click();
    auto* align = Child<QPushButton>(p, "align");
    ASSERT_TRUE(align->isEnabled()) << gPhaseAlignAlerts.join("; ").toStdString();
    Child<QRadioButton>(p, "useAllPeaks")->click();
    Child<QCheckBox>(p, "reportDetails")->click();
    gPhaseAlignLog.clear();
    const int before = ImageWindowList().size();
    align->click();
    ASSERT_EQ(ImageWindowList().size(), before + 1) << gPhaseAlignAlerts.join("; ").toStdString();
    const QString found = gPhaseAlignLog.section(QStringLiteral("\n\n\n"), 0, 0);
    EXPECT_TRUE(found.contains(QStringLiteral(" h = 2 , k = 0, amplitude = 0.0005"))) << found.toStdString();
    EXPECT_EQ(found.count(QStringLiteral(" h = ")), 5) << found.toStdString();
    EXPECT_TRUE(gPhaseAlignLog.contains(QStringLiteral("dPhase[2,0] = ")));
    EXPECT_TRUE(gPhaseAlignLog.contains(QStringLiteral("Shifting Image 2 by (5.00, -3.00)")))
        << gPhaseAlignLog.toStdString();
}

// After the refinement the peaks found at the lattice points are marked on
// the spectrum. With the pointer a press on a marker selects it and names its
// peak in the log; a press away from it deselects it; hidden markers do not
// answer.
TEST_F(PhaseAlignWindow, APressOnAFoundPeakMarkerNamesThePeak)
{
    TImageWindow* w = ShowDrift(128, 128);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ChoosePhaseAlign(w));
    TPhaseAlignImageStackWindow* p = OpenWindow();
    ASSERT_NE(p, nullptr);
    Press(p, QPointF(73, 64), "g1");
    Press(p, QPointF(64, 71));
    ASSERT_EQ(p->CurrentTool(), 3);
    Child<QPushButton>(p, "findLattice")->click();
    ASSERT_TRUE(Child<QPushButton>(p, "align")->isEnabled()) << gPhaseAlignAlerts.join("; ").toStdString();
    // Leaving RO gives the presses to the image view's own tools.
    Child<QToolButton>(p, "radius")->click();
    ASSERT_EQ(p->CurrentTool(), 0);
    ASSERT_EQ(GetCurrentTool(), 0);

    auto* view = Child<TPhaseAlignImageWidget>(p, "powerSpectrum");
    const TPeakAnnotationSet* markers = view->PeakMarkers();
    ASSERT_NE(markers, nullptr);
    ASSERT_TRUE(view->showPeaks);
    // The lattice point (1, 1), 8 px along both axes from the centre (64, 64),
    // away from the two marked spots.
    const QPointF point(72, 72);
    TPeakAnnotationRect* marker = nullptr;
    for (int i = 0; i < markers->Count() && !marker; ++i) {
        const QPointF c = (markers->Marker(i)->PointA() + markers->Marker(i)->PointB()) / 2;
        if (std::hypot(c.x() - point.x(), c.y() - point.y()) < 2)
            marker = markers->Marker(i);
    }
    ASSERT_NE(marker, nullptr);
    const TPeak* peak = nullptr;
    for (int i = 0; i < markers->Peaks()->GetCount() && !peak; ++i)
        if (std::hypot(markers->Peaks()->GetPeak(i)->x - point.x(), markers->Peaks()->GetPeak(i)->y - point.y()) < 2)
            peak = markers->Peaks()->GetPeak(i);
    ASSERT_NE(peak, nullptr);
    // On the marker's outline: a box drawn wider than 8 screen pixels is hit
    // there, not inside.
    const QPointF edge(marker->PointA().x(), (marker->PointA().y() + marker->PointB().y()) / 2);

    gPhaseAlignLog.clear();
    Press(p, edge);
    EXPECT_TRUE(marker->IsSelected());
    EXPECT_EQ(gPhaseAlignLog, QString::asprintf("Peak at %.2f, %.2f\n", peak->x, peak->y));

    // The spectrum pixel farthest (in x or y) from every marker.
    QPointF away;
    double farthest = 0;
    for (int y = 4; y < 124; y += 2)
        for (int x = 4; x < 124; x += 2) {
            double nearest = 1e9;
            for (int i = 0; i < markers->Count(); ++i) {
                const QPointF c = (markers->Marker(i)->PointA() + markers->Marker(i)->PointB()) / 2;
                nearest = std::min(nearest, std::max(std::fabs(c.x() - x), std::fabs(c.y() - y)));
            }
            if (nearest > farthest) {
                farthest = nearest;
                away = QPointF(x, y);
            }
        }
    ASSERT_GE(farthest, 8);
    gPhaseAlignLog.clear();
    Press(p, away);
    EXPECT_FALSE(marker->IsSelected());
    EXPECT_EQ(gPhaseAlignLog, QString());

    Child<QCheckBox>(p, "showPeaks")->click();
    ASSERT_FALSE(view->showPeaks);
    Press(p, edge);
    EXPECT_FALSE(marker->IsSelected());
    EXPECT_EQ(gPhaseAlignLog, QString());
}

// The indices typed for the marked spots decide the lattice; indices on one
// line are refused and leave Align off.
TEST_F(PhaseAlignWindow, TypedIndicesDefineTheLattice)
{
    TImageWindow* w = ShowDrift(128, 128);
    ASSERT_TRUE(ChoosePhaseAlign(w));
    TPhaseAlignImageStackWindow* p = OpenWindow();
    ASSERT_NE(p, nullptr);
    auto* refine = Child<QPushButton>(p, "findLattice");
    auto* align = Child<QPushButton>(p, "align");
    // Spot 1 on (1,1) at (72, 72), spot 2 on (1,-1) at (72, 56).
    Press(p, QPointF(72, 72), "g1");
    Press(p, QPointF(72, 56), "g2");
    ASSERT_TRUE(refine->isEnabled());

    // A letter is refused, never read as 0.
    Type(p, "g1h", "1"), Type(p, "g1k", "1"), Type(p, "g2h", "1"), Type(p, "g2k", "o");
    refine->click();
    ASSERT_EQ(gPhaseAlignAlerts.size(), 1);
    EXPECT_EQ(gPhaseAlignAlerts[0], QStringLiteral("Improper Value - \"o\" - is not a whole number"));
    EXPECT_FALSE(align->isEnabled());
    EXPECT_FALSE(p->HasLattice());

    Type(p, "g2h", "-1"), Type(p, "g2k", "-1");
    refine->click();
    ASSERT_EQ(gPhaseAlignAlerts.size(), 2);
    EXPECT_EQ(gPhaseAlignAlerts[1], QStringLiteral("Indices indicate co-linear vectors. Check the indices!"));
    EXPECT_FALSE(align->isEnabled());

    // (1,1) and (1,-1): a* is half their sum, b* half their difference.
    Type(p, "g2h", "1"), Type(p, "g2k", "-1");
    refine->click();
    ASSERT_TRUE(align->isEnabled()) << gPhaseAlignAlerts.join("; ").toStdString();
    const TPhaseAlignLattice l = p->Lattice();
    EXPECT_NEAR(std::fabs(l.ax), 8.0, 0.05);
    EXPECT_NEAR(l.ay, 0.0, 0.05);
    EXPECT_NEAR(l.bx, 0.0, 0.05);
    EXPECT_NEAR(std::fabs(l.by), 8.0, 0.05);
}

// RO's radius: shown, bounding the refinement's peaks and the reflections
// the alignment reads (listed with Report Details).
TEST_F(PhaseAlignWindow, RadiusBoundsTheReflections)
{
    TImageWindow* w = ShowDrift(128, 128);
    ASSERT_TRUE(ChoosePhaseAlign(w));
    TPhaseAlignImageStackWindow* p = OpenWindow();
    ASSERT_NE(p, nullptr);
    Press(p, QPointF(72, 64), "g1");
    Press(p, QPointF(64, 72));
    ASSERT_EQ(p->CurrentTool(), 3);
    // (64 + 6, 64 + 8) is 10 pixels out.
    Press(p, QPointF(70, 72));
    EXPECT_EQ(p->CurrentTool(), 0);
    EXPECT_EQ(Child<QLabel>(p, "radiusValue")->text(), QStringLiteral("10"));
    EXPECT_TRUE(Child<QPushButton>(p, "reset")->isEnabled());
    Child<QPushButton>(p, "findLattice")->click();
    ASSERT_TRUE(p->CanAlign()) << gPhaseAlignAlerts.join("; ").toStdString();
    EXPECT_EQ(p->Lattice().radius, 10.0);

    Child<QRadioButton>(p, "useAllPeaks")->click();
    Child<QCheckBox>(p, "reportDetails")->click();
    gPhaseAlignLog.clear();
    Child<QPushButton>(p, "align")->click();
    EXPECT_TRUE(gPhaseAlignAlerts.isEmpty()) << gPhaseAlignAlerts.join("; ").toStdString();
    // Within 10 pixels: (1,0) and (0,1) only (the diagonals lie 11.3 out).
    const QString head = gPhaseAlignLog.section(QStringLiteral("\n\n"), 0, 0);
    EXPECT_EQ(head.count(QStringLiteral(" h = ")), 2) << head.toStdString();
    EXPECT_TRUE(gPhaseAlignLog.contains(QStringLiteral("Shifting Image 2 by (5.00, -3.00)"))) << gPhaseAlignLog.toStdString();
}

TEST_F(PhaseAlignWindow, NonSquareStacksAndUnmarkedSpotsAreRefused)
{
    TImageWindow* w = ShowDrift(128, 64);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(ChoosePhaseAlign(w)) << "the item is off for a non-square stack";
    EXPECT_EQ(OpenWindow(), nullptr);

    TImageWindow* square = ShowDrift(64, 64);
    ASSERT_TRUE(ChoosePhaseAlign(square));
    TPhaseAlignImageStackWindow* p = OpenWindow();
    ASSERT_NE(p, nullptr);
    // Reset forgets both spots but leaves Refine on: it says why it cannot.
    Press(p, QPointF(36, 32), "g1");
    Press(p, QPointF(32, 36));
    ASSERT_TRUE(Child<QPushButton>(p, "reset")->isEnabled());
    Child<QPushButton>(p, "reset")->click();
    EXPECT_EQ(p->CurrentTool(), 0);
    ASSERT_TRUE(Child<QPushButton>(p, "findLattice")->isEnabled());
    Child<QPushButton>(p, "findLattice")->click();
    ASSERT_EQ(gPhaseAlignAlerts.size(), 1);
    EXPECT_EQ(gPhaseAlignAlerts[0], QStringLiteral("You haven't marked 2 independent diffraction spots yet"));
    EXPECT_FALSE(Child<QPushButton>(p, "align")->isEnabled());
}

} // namespace phasealign_window_test
