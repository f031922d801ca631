// The diffraction pattern of a calculated SrTiO3 exit wave as the user reaches it: the
// palette's exit wave, Fourier transform and Display put a pattern into the display
// window whose spots are the wave's transform at the reflections of the 3.905 A cell;
// the display window's "Diffraction Patterns" item edits the simulation's options,
// which the next pattern takes; a double click on the pattern opens its own options.
#include "WindowFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QDir>
#include <QTest>
#include <cstdio>
#include <cmath>

#include "core/TDisplayObjectList.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/PopupMenuRunner.h"
#include <QContextMenuEvent>
#include <QMenu>
#include "diffraction/TDiffractionPattern.h"
#include "diffraction/ui/DiffractionPatternWindows.h"
#include "image/TArray.h"
#include "simulation/windows/SimulationResults.h"
#include "simulation/windows/TSimulationControlWindow.h"
#include "support/TestSupport.h"

using namespace simwin;

namespace {

class DiffractionPatternDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CalculatedSrTiO3Window(dir);
        ASSERT_TRUE(window->Document());
        sim = window->Simulation();
        palette = new TSimulationControlWindow(nullptr);
        InstallDiffractionPatternWindows();  // as the program's start does
        window->show();
        window->resize(700, 600);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        delete palette;
        delete window;
    }
    // The palette as the user works it: exit wave 1, Fourier transform, Display.
    TDiffractionPattern* ShowPattern()
    {
        SetModalDialogHook([](QDialog* d) {
            return d->findChild<QLineEdit*>(QStringLiteral("valueString")) ? int(QDialog::Accepted)
                                                                           : int(QDialog::Rejected);
        });
        QTest::mousePress(palette->SourceButton(1), Qt::LeftButton);
        palette->FourierButton()->click();
        palette->DisplayButton()->click();
        SetModalDialogHook({});
        TDiffractionPattern* found = nullptr;
        if (window->DisplayObjects())
            for (auto* n = window->DisplayObjects()->GetTailNode(); n; n = n->newer)
                if (auto* p = dynamic_cast<TDiffractionPattern*>(n->object))
                    found = p;
        return found;
    }

    QTemporaryDir dir;
    TDisplayWindow* window = nullptr;
    TSimulation* sim = nullptr;
    TSimulationControlWindow* palette = nullptr;
};

TEST_F(DiffractionPatternDisplayTest, PaletteShowsTheExitWavesTransformAtTheReflections)
{
    TDiffractionPattern* pattern = ShowPattern();
    ASSERT_TRUE(pattern);
    // The wave itself, transformed here.
    TArray wave(1, 1, TArray::kReal);
    QString error;
    ASSERT_TRUE(ReadSimulationResult(*sim, kResultExitWave, 0, false, wave, error)) << error.toStdString();
    ASSERT_TRUE(wave.IsComplex());
    TArray transform(wave);
    transform.FFT();
    const double N = double(wave.Width()) * wave.Height();
    double total = 0;
    for (int i = 0; i < wave.Width() * wave.Height(); ++i)
        total += double(wave.Data()[2 * i]) * wave.Data()[2 * i] + double(wave.Data()[2 * i + 1]) * wave.Data()[2 * i + 1];
    ASSERT_GT(pattern->SpotCount(), 4);
    const double aStar = 1 / 3.905;
    double spotIntensity = 0;
    for (const TDiffractionSpot& s : pattern->Spots()) {
        const int h = int(s.hk[0]), k = int(s.hk[1]);
        const float* F = transform.AtWrapped(h, k);
        EXPECT_NEAR(std::hypot(s.re, s.im) / N, std::hypot(F[0], F[1]) / N, 1e-5) << h << " " << k;
        // The cubic [001] cell: |g| = sqrt(h^2 + k^2) / a.
        EXPECT_NEAR(std::sqrt(s.LengthSquared()), aStar * std::hypot(h, k), 1e-4);
        spotIntensity += (double(s.re) * s.re + double(s.im) * s.im) / (N * N);
    }
    // Parseval: the spots hold no more than the wave's mean intensity, and nearly all of it.
    EXPECT_LE(spotIntensity, total / N * (1 + 1e-5));
    EXPECT_GT(spotIntensity, 0.9 * total / N);
    // Centred in the window when first drawn.
    window->repaint();
    EXPECT_NEAR(pattern->centerX, window->ClientRect().center().x(), 2);
    const QImage shot = window->grab().toImage();
    const QString path = QDir::temp().filePath(QStringLiteral("quorel-srtio3-exit-wave-pattern.png"));
    shot.save(path);
    std::printf("pattern screenshot: %s\n", qPrintable(path));
}

// Options > Live Microscope Control gives the pattern that is the window's
// first object a copy of the current simulation, selected or not, even after
// the document was renamed; once it has one, the item is off for it.
TEST_F(DiffractionPatternDisplayTest, LiveGivesTheFirstPatternACopyOfTheCurrentSimulation)
{
    TDiffractionPattern* pattern = ShowPattern();
    ASSERT_TRUE(pattern);
    ASSERT_EQ(window->DisplayObjects()->GetHead(), pattern);
    window->DisplayObjects()->DeselectAll();
    ASSERT_FALSE(pattern->IsSelected());
    ASSERT_EQ(pattern->OwnSimulation(), nullptr);
    sim->mBaseName = QStringLiteral("Renamed");
    SetCurrentSimulation(sim);
    ASSERT_TRUE(ItemReachable(window, "actionLive_Microscope_Control"));
    ASSERT_TRUE(TriggerItem(window, "actionLive_Microscope_Control"));
    ASSERT_NE(pattern->OwnSimulation(), nullptr);
    EXPECT_NE(pattern->OwnSimulation(), sim);
    EXPECT_EQ(pattern->OwnSimulation()->mBaseName, QStringLiteral("Renamed"));
    EXPECT_FALSE(ItemReachable(window, "actionLive_Microscope_Control"));
}

TEST_F(DiffractionPatternDisplayTest, OptionsItemEditsWhatTheNextPatternTakes)
{
    ASSERT_TRUE(ItemReachable(window, "actionDiffraction_Patterns"));
    QString title;
    SetModalDialogHook([&title](QDialog* d) {
        if (d->objectName() != QLatin1String("TDPDialog"))
            return int(QDialog::Rejected);
        title = d->windowTitle();
        // The simulation's defaults as the dialog shows them.
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("minIntensity"))->text(), QStringLiteral("5.0"));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("cameraLength"))->text(), QStringLiteral("520"));
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("maxG"))->text(), QStringLiteral("2.00"));
        d->findChild<QLineEdit*>(QStringLiteral("cameraLength"))->setText(QStringLiteral("700"));
        d->findChild<QGroupBox*>(QStringLiteral("showDSpacings"))->setChecked(true);
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(window, "actionDiffraction_Patterns"));
    SetModalDialogHook({});
    EXPECT_EQ(title, QStringLiteral("Set Diffraction Pattern Options for SrTiO3"));
    EXPECT_EQ(sim->mPatternOptions.cameraLength, 700.0f);
    EXPECT_TRUE(sim->mPatternOptions.showDSpacings);
    EXPECT_FALSE(sim->mPatternOptions.showHKL);  // the two groups are independent
    TDiffractionPattern* pattern = ShowPattern();
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->options.cameraLength, 700.0f);
    EXPECT_EQ(pattern->options.minIntensity, 5.0f);

    // A camera length of 0 is refused with a message; the record keeps 700.
    testsupport::AlertRecorder alerts;
    SetModalDialogHook([](QDialog* d) {
        if (d->objectName() != QLatin1String("TDPDialog"))
            return int(QDialog::Rejected);
        d->findChild<QLineEdit*>(QStringLiteral("cameraLength"))->setText(QStringLiteral("0"));
        d->accept();
        return d->result();
    });
    ASSERT_TRUE(TriggerItem(window, "actionDiffraction_Patterns"));
    SetModalDialogHook({});
    EXPECT_EQ(alerts.Alerts().size(), 1);
    EXPECT_EQ(sim->mPatternOptions.cameraLength, 700.0f);
}

TEST_F(DiffractionPatternDisplayTest, DoubleClickOnThePatternEditsItsOptions)
{
    TDiffractionPattern* pattern = ShowPattern();
    ASSERT_TRUE(pattern);
    window->repaint();
    const int before = pattern->SpotCount();
    bool opened = false;
    SetModalDialogHook([&opened](QDialog* d) {
        if (d->objectName() != QLatin1String("TEditDiffractionPatternOptionsDialog"))
            return int(QDialog::Rejected);
        opened = true;
        d->findChild<QLineEdit*>(QStringLiteral("minIntensity"))->setText(QStringLiteral("7"));
        d->accept();
        return d->result();
    });
    // The pointer selects the pattern at its centre, then double-clicks there.
    const QPoint centre(pattern->centerX, pattern->centerY);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    SetModalDialogHook({});
    EXPECT_TRUE(opened);
    EXPECT_EQ(pattern->options.minIntensity, 7.0f);
    EXPECT_GT(pattern->SpotCount(), before);  // recomputed with the lower threshold
}

TEST_F(DiffractionPatternDisplayTest, ContextMenuSetOptionsAsksForTheTable)
{
    TDiffractionPattern* pattern = ShowPattern();
    ASSERT_TRUE(pattern);
    window->repaint();
    QStringList offered;
    SetPopupMenuHook([&offered](QMenu* menu) -> QAction* {
        for (QAction* a : menu->actions())
            offered << a->text();
        return menu->actions().value(0);
    });
    SetModalDialogHook([](QDialog* d) {
        if (d->objectName() != QLatin1String("TEditDiffractionPatternOptionsDialog"))
            return int(QDialog::Rejected);
        d->findChild<QCheckBox*>(QStringLiteral("createTable"))->setChecked(true);
        d->accept();
        return d->result();
    });
    const QPoint centre(pattern->centerX, pattern->centerY);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, centre, window->mapToGlobal(centre));
    QApplication::sendEvent(window, &menuEvent);
    SetPopupMenuHook({});
    SetModalDialogHook({});
    EXPECT_EQ(offered, QStringList{QStringLiteral("Set Options...")});
    EXPECT_EQ(CloseWindowsTitled(QStringLiteral("HKL Diffraction Data for SrTiO3")), 1);
}

} // namespace
