// A script's run(1) with the program's windows: the refinement runs in its
// progress window with Stop while the script waits, and the window keeps the
// refined state after the script (and its engine) has gone. Without the
// window library the same script runs headless.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include "analysis/comparison/ExperimentalImages.h"
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "fileformats/save/ImageWriters.h"
#include "image/TImage.h"
#include "refinement/StructureRefinement.h"
#include "refinement/StructureRefinementRun.h"
#include "refinement/ui/StructureRefinementCommand.h"
#include "refinement/ui/StructureRefinementProgressWindow.h"
#include "script/interpreter/ScriptHarness.h"
#include "simulation/engine/TSpecimen.h"
#include "tests/refinement/StructureRefinementFixtures.h"

namespace script_refinement_window_test {

// Looks among the top-level widgets afresh on each call, so the same search serves the timer
// during the run, the count after it and the check that the headless run opened nothing. The
// pointers are not owned and dangle once a window is deleted, so the test moves the one it keeps
// into a QPointer.
QList<TStructureRefinementProgressWindow*> ScriptProgressWindows()
{
    QList<TStructureRefinementProgressWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = dynamic_cast<TStructureRefinementProgressWindow*>(w))
            out << p;
    return out;
}

} // namespace script_refinement_window_test

TEST(ScriptRefinementWindow, RunWithTheWindowShowsItWithStopAndHeadlessRunsWithout)
{
    using namespace script_refinement_window_test;
    // A plain TEST has no fixture, so the settings file, log handler, seed and experimental image
    // set from here on are put back by hand at the end of the body.
    QTemporaryDir dir;
    SetSettingsFileForTests(dir.filePath("settings.ini"));
    SetLogHandler([](const QString&) {});
    const QString start = dir.filePath(QStringLiteral("start.at"));
    ASSERT_TRUE(structure_refinement_fixtures::WriteCell(start, structure_refinement_fixtures::TwoColumnCell(0.275)));
    const QString image = dir.filePath(QStringLiteral("target.mrc"));
    {
        // The true structure and its image live only in this block; the script gets the target
        // from the MRC file alone.
        QString error;
        auto truth = structure_refinement_fixtures::OpenTwoColumns(dir, 0.25, error);
        ASSERT_TRUE(truth) << error.toStdString();
        auto target = structure_refinement_fixtures::ImageOf(*truth, error);
        ASSERT_TRUE(target && SaveImageAsMRC(*target, image)) << error.toStdString();
    }
    // The script opens the cell with its first column at 0.275, while the target was computed with
    // that column at 0.25. In the 6 A cell that is 0.025 * 6 = 0.15 A to recover.
    const QString script = QStringLiteral("structurerefinement r\n"
                                          "r.open(\"%1\")\n"
                                          "r.openImage(\"%2\")\n"
                                          "r.setRefinementParameters(\"11\")\n"
                                          "r.setRefinementArea(0.2, 0, 0.4, 1)\n"
                                          "r.setStartTemperature(0.01)\n"
                                          "r.setEndTemperature(0.001)\n"
                                          "r.run(1)\n")
                               .arg(start, image);

    // Has to come before the script runs: it puts in place the window seam that is cleared further
    // down for the headless half.
    InstallStructureRefinementCommand();
    // While the script waits in run(1): the window runs, Stop is there; press it.
    bool sawRunning = false;
    // RunScriptCapturing returns only when the script has ended, so the running window can be
    // looked at only from a timer that fires while run(1) waits.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (TStructureRefinementProgressWindow* p : ScriptProgressWindows())
            if (p->IsRunning()) {
                sawRunning = true;
                EXPECT_TRUE(p->isVisible());
                EXPECT_TRUE(p->fStop->isEnabled());
                EXPECT_FALSE(p->fDismiss->isEnabled());
                p->fStop->click();
                // One look is enough: later ticks would press Stop again and repeat the
                // expectations on a run that is already ending.
                watch.stop();
            }
    });
    watch.start();
    SetStructureRefinementDefaultSeed(11);
    const TScriptRunCapture run = RunScriptCapturing(script);
    watch.stop();
    // Stopping the run is no error to the script: it completes, and the window reports success
    // with the status "Canceled".
    EXPECT_TRUE(run.completed) << run.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(sawRunning);
    QList<TStructureRefinementProgressWindow*> shown = ScriptProgressWindows();
    ASSERT_EQ(shown.size(), 1);
    // The QPointer turns null when the window is deleted, so the check after close() tells a
    // deleted window from one that is only hidden.
    QPointer<TStructureRefinementProgressWindow> window = shown.front();
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(window->Succeeded()) << window->Failure().toStdString();
    EXPECT_EQ(window->fStatus->text(), QStringLiteral("Canceled"));
    // The script's engine is gone; the window's own copy holds the structure.
    ASSERT_TRUE(window->Engine().mSpecimen);
    EXPECT_EQ(window->Engine().mSpecimen->atomCount, 2);
    EXPECT_EQ(window->DefaultSettingsFileName(), QStringLiteral("start_ref.txt"));
    EXPECT_TRUE(window->fDismiss->isEnabled());
    window->close();
    QApplication::processEvents();
    EXPECT_FALSE(window);

    // Headless (no window library): the same run(1) runs without a window.
    SetStructureRefinementWindowSeam(nullptr);
    // Script, files and seed are the same as before; only the seam differs. The log line shows
    // that the refinement did run, since a missing window alone would not prove it.
    const TScriptRunCapture headless = RunScriptCapturing(script);
    EXPECT_TRUE(headless.completed) << headless.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(headless.log.contains(QStringLiteral("Top of Refinement."))) << headless.log.toStdString();
    EXPECT_TRUE(ScriptProgressWindows().isEmpty());
    SetStructureRefinementDefaultSeed(0);
    RegisterExperimentalImage(nullptr, QString());
    SetLogHandler(nullptr);
    SetSettingsFileForTests(QString());
}
