#pragma once
// The set-up of the refinement window tests: settings in a folder of the
// test's own, the windows and the Refine Structure command installed, the
// log silenced; afterwards no dialog hook, seed, retained settings, default
// schedule, window or experimental image is left for the next test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

#include "analysis/comparison/ExperimentalImages.h"
#include "analysis/ui/AnalysisWindows.h"
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/ui/DialogRunner.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"
#include "refinement/StructureRefinement.h"
#include "refinement/ui/StructureRefinementCommand.h"
#include "refinement/ui/StructureRefinementDialog.h"
#include "refinement/ui/TRefinementDialog.h"
#include "refinement/ui/StructureRefinementProgressWindow.h"
#include "simulation/windows/SimulationWindows.h"

namespace refinement_ui_fixture {

// A mouse event straight to a view, in view pixels.
inline void SendMouse(QWidget* w, QEvent::Type type, QPointF at)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// Press, four moves and release, as a hand drags.
inline void Drag(QWidget* w, QPointF from, QPointF to)
{
    SendMouse(w, QEvent::MouseButtonPress, from);
    for (int step = 1; step <= 4; ++step)
        SendMouse(w, QEvent::MouseMove, from + (to - from) * step / 4.0);
    SendMouse(w, QEvent::MouseButtonRelease, to);
}

// The settings dialog accepted with a short schedule: start temperature, attempts
// and, when given, the largest shift (A); returns the dialog's result.
// For a modal-dialog hook: the active-atoms dialog ("Comparison Area /
// Active Atoms...") accepted as it opens, every atom of the active elements
// chosen. True when `d` was that dialog, its result in `result`.
inline bool AcceptActiveAtoms(QDialog* d, int& result)
{
    auto* atoms = dynamic_cast<TRefinementDialog*>(d);
    if (!atoms)
        return false;
    atoms->accept();
    result = atoms->result();
    return true;
}

// Chooses the atoms to move on a dialog shown outside a modal hook, as a
// user does before a first run: "Comparison Area / Active Atoms..." clicked
// and its dialog accepted with what it proposes. Needs an experimental image.
inline void ChooseActiveAtoms(TStructureRefinementDialog& settings)
{
    SetModalDialogHook([](QDialog* d) {
        int result = int(QDialog::Rejected);
        AcceptActiveAtoms(d, result);
        return result;
    });
    settings.fSetActiveAtoms->click();
    SetModalDialogHook({});
}

inline int AcceptWithSchedule(TStructureRefinementDialog* settings, const char* start, const char* attempts,
                              const char* shift = nullptr)
{
    settings->fStart->setText(QLatin1String(start));
    settings->fAttempts->setText(QLatin1String(attempts));
    if (shift)
        settings->fShift->setText(QLatin1String(shift));
    settings->accept();
    return settings->result();
}

} // namespace refinement_ui_fixture

class RefinementUiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        SetSettingsFileForTests(fDir.filePath("settings.ini"));
        InstallImageWindows();
        InstallSimulationWindows();
        InstallAnalysisWindows();
        InstallStructureRefinementCommand();
        SetLogHandler([](const QString&) {});
    }
    void TearDown() override
    {
        SetModalDialogHook({});
        SetLogHandler(nullptr);
        SetStructureRefinementDefaultSeed(0);
        gRefinementSettings.reset();  // no test inherits another's retained settings
        InitAnnealingParameters(gDefaultAnnealingParameters);  // nor the schedule a run left
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TWindow*>(w))
                windows << w;
        for (const QPointer<QWidget>& w : windows)
            if (w) {
                // A run works on its window's engine: it ends before the window goes.
                if (auto* p = dynamic_cast<TStructureRefinementProgressWindow*>(w.data()))
                    p->Stop();
                if (auto* t = dynamic_cast<TWindow*>(w.data()))
                    t->SetModified(false);
                delete w.data();
            }
        RegisterExperimentalImage(nullptr, QString());
        SetSettingsFileForTests(QString());
    }

    // The refinement's progress window once its run has ended (at most 5 minutes); null
    // when no window was opened.
    static TStructureRefinementProgressWindow* FinishedProgressWindow()
    {
        TStructureRefinementProgressWindow* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = dynamic_cast<TStructureRefinementProgressWindow*>(w))
                progress = p;
        QElapsedTimer t;
        t.start();
        while (progress && progress->IsRunning() && t.elapsed() < 300000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return progress;
    }

    QTemporaryDir fDir;
    std::unique_ptr<TImage> fTarget;
};
