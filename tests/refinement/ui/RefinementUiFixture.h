#pragma once
// The set-up of the refinement window tests: settings in a folder of the
// test's own, the windows and the Refine Structure command installed, the
// log silenced; afterwards no dialog hook, seed, retained settings, window
// or experimental image is left for the next test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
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
#include "refinement/ui/StructureRefinementProgressWindow.h"
#include "simulation/windows/SimulationWindows.h"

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
