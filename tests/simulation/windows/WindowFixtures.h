#pragma once
#include <QApplication>
// Shared pieces of the simulation window tests: a SrTiO3 document in a
// temporary folder with a small series (2 thicknesses x 3 focus values),
// menu items triggered as a user reaches them, waiting for a calculation.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cmath>
#include <complex>
#include <memory>

#include "app/services/AppGlobals.h"
#include "core/ui/DialogRunner.h"
#include "crystal/model/TCrystal.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/windows/TDisplayWindow.h"
#include "support/MenuWalk.h"

namespace simwin {

inline QString FixturePath(const char* name)
{
    return QStringLiteral(QUOREL_SOURCE_DIR "/tests/simulation/windows/data/") + QLatin1String(name);
}

// The structure file at source copied into dir (writable) and opened as a
// document whose file may be replaced without asking.
inline std::unique_ptr<TSimulationDocument> OpenDocumentCopy(const QTemporaryDir& dir, const QString& source,
                                                             QString* pathOut = nullptr)
{
    const QString path = dir.filePath(QFileInfo(source).fileName());
    QFile::remove(path);
    if (!QFile::copy(source, path))
        return nullptr;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    if (!doc) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    // The question has its own tests.
    doc->foreignFile = false;
    if (pathOut)
        *pathOut = path;
    return doc;
}

// The structure-file text written into dir under name and opened as a document
// whose file may be replaced without asking; null (with a failure) when it fails.
inline std::unique_ptr<TSimulationDocument> OpenDocumentText(const QTemporaryDir& dir, const char* name,
                                                             const QByteArray& text)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return nullptr;
    }
    f.close();
    QString error;
    auto doc = TSimulationDocument::Open(path, error);
    if (!doc) {
        ADD_FAILURE() << error.toStdString();
        return nullptr;
    }
    doc->foreignFile = false;
    return doc;
}

// SrTiO3 (Pm-3m, a = 3.905 A) copied into dir, opened, with thicknesses
// 3.905 and 7.81 A and focus -100, 0, 100 A.
inline std::unique_ptr<TSimulationDocument> OpenSrTiO3(const QTemporaryDir& dir, QString* pathOut = nullptr)
{
    auto doc = OpenDocumentCopy(dir, FixturePath("SrTiO3.at"), pathOut);
    if (!doc)
        return nullptr;
    TSimulation* sim = doc->Simulation();
    sim->SetThicknessRange(3.905, 7.81, 3.905);
    sim->SetFocusRange(-100, 100, 100);
    sim->mRunControl.threads = 2;
    return doc;
}

// A display window on SrTiO3 (as OpenSrTiO3) with the thicknesses and focus
// values given as start, end, step (A), not saved after its calculations.
struct TSeriesRange {
    double start, end, step;
};
inline TDisplayWindow* SrTiO3Window(const QTemporaryDir& dir, TSeriesRange thickness, TSeriesRange focus)
{
    auto* window = new TDisplayWindow;
    window->SetDocument(OpenSrTiO3(dir));
    if (TSimulation* sim = window->Simulation()) {
        sim->SetThicknessRange(thickness.start, thickness.end, thickness.step);
        sim->SetFocusRange(focus.start, focus.end, focus.step);
        sim->mSaveAfterCommands = false;
    }
    return window;
}

// A display window on SrTiO3 (as OpenSrTiO3) with everything calculated; results
// stay in the result files, the document is not saved after the steps.
inline TDisplayWindow* CalculatedSrTiO3Window(const QTemporaryDir& dir)
{
    auto* window = new TDisplayWindow;
    window->SetDocument(OpenSrTiO3(dir));
    if (TSimulation* sim = window->Simulation()) {
        sim->mSaveAfterCommands = false;
        bool handled = false;
        QString error;
        EXPECT_TRUE(sim->RunCommand('calc', &handled, error)) << error.toStdString();
    }
    return window;
}

// Finds the item in the window's menu bar, opens its menus as a user does
// and triggers it; false (with a failure) when it is not reachable.
inline bool TriggerItem(QMainWindow* window, const char* action)
{
    for (const testsupport::TMenuItem& item : testsupport::MenuItems(window))
        if (item.action == QLatin1String(action)) {
            if (!testsupport::OpenMenusOf(window, item)) {
                ADD_FAILURE() << action << " is not reachable";
                return false;
            }
            window->findChild<QAction*>(QLatin1String(action))->trigger();
            return true;
        }
    ADD_FAILURE() << action << " is not in the menu bar";
    return false;
}

// Whether the item is enabled after its menus were opened.
inline bool ItemReachable(QMainWindow* window, const char* action) { return testsupport::ItemReachable(window, action); }

// Result windows (not display windows) whose title after the window tag
// starts with the text: hidden, deleted and counted. Not close(): a window
// with an unsaved image would ask first.
inline int CloseWindowsTitled(const QString& prefix)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<TDisplayWindow*>(w) &&
            w->windowTitle().section(QStringLiteral(" : "), -1).startsWith(prefix)) {
            ++n;
            w->hide();
            w->deleteLater();
        }
    QCoreApplication::processEvents();
    return n;
}

// Runs the event loop until the window's calculation ended (or the time ran out).
inline bool WaitForCalculation(TDisplayWindow* window, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (window->IsCalculating() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return !window->IsCalculating();
}

// Calculate > Exit Wavefunctions with Alt held, as a user starts from a
// result file: "Choose the Start Wave" cancelled first (nothing may run),
// then answered with `start`, and the run waited for. False when a step
// could not be taken or the run did not end.
inline bool ExitWavesFromAChosenStart(TDisplayWindow* w, const QString& start)
{
    int asked = 0;
    QString chosen;
    SetModalDialogHook([&asked, &chosen](QDialog* d) {
        if (d->objectName() != QLatin1String("chooseStartWave"))
            return int(QDialog::Rejected);
        ++asked;
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Open Image File"));
        if (chosen.isEmpty())
            return int(QDialog::Rejected);
        static_cast<QFileDialog*>(d)->selectFile(chosen);
        return int(QDialog::Accepted);
    });
    SetAltKeyDown(true);
    bool ok = TriggerItem(w, "actionCalculate_ExitWavefunctions");
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(w->IsCalculating());
    EXPECT_FALSE(w->Simulation()->CalculationState() & kStateExitWaves);
    chosen = start;
    ok = TriggerItem(w, "actionCalculate_ExitWavefunctions") && ok;
    SetAltKeyDown(false);
    SetModalDialogHook({});
    EXPECT_EQ(asked, 2);
    return WaitForCalculation(w) && ok;
}

// A left click at a point of a window, press and release.
inline void ClickAt(QWidget* w, QPoint at)
{
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// |F(hkl)| of a cubic crystal's unit-cell atoms (cell edge a in A), summed here
// from their positions with the crystal's scattering factors (loaded).
inline double CubicStructureFactor(const TCrystal& crystal, double a, int h, int k, int l)
{
    const float g2 = float((h * h + k * k + l * l) / (a * a));
    std::complex<double> F = 0;
    for (int i = 0; i < crystal.atomCount; ++i) {
        const TAtom& atom = crystal.atoms[i];
        const double f = crystal.ScatteringFactor(g2, int(atom.type), atom.atomicNumber, float(atom.b)) * atom.occupancy;
        F += f * std::polar(1.0, 2 * M_PI * (h * atom.x + k * atom.y + l * atom.z));
    }
    return std::abs(F);
}

} // namespace simwin
