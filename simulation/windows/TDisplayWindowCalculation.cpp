// Calculations of the display window's simulation run on a worker thread:
// the interface stays live, the simulations' one progress dialog shows the
// slices or images done and its Stop button raises the run's stop flag. The worker
// touches only the simulation and the window's atomics; everything it
// reports reaches the interface thread as queued calls.
#include "simulation/windows/TDisplayWindow.h"

#include "core/Alerts.h"
#include "core/ui/ProgressDialogs.h"
#include "app/services/AppGlobals.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/SimulationProgressDialog.h"

#include <QCoreApplication>

#include <cstring>
#include <exception>
#include <new>

namespace TDisplayWindowCalculationText {
QString TitleOf(std::uint32_t code)
{
    switch (code) {
    case 'clpp': return QStringLiteral("Calculating Potential(s)");
    case 'clxw': return QStringLiteral("Calculating Exit Wave Functions");
    case 'clim': return QStringLiteral("Calculating Images");
    case 'ipwf': return QStringLiteral("Calculating Image-Plane Wave Functions");
    case 'phni': return QStringLiteral("Calculating Frozen Phonon Images");
    case 'ichi': return QStringLiteral("Calculating Incoherent Images");
    case 'tilt': return QStringLiteral("Calculating Tilt Series");
    case 'cwpo': return QStringLiteral("Calculating Weak Phase Object Images");
    case 'indp': return QStringLiteral("Calculating Multislice Diffraction Image");
    case 'stem': return QStringLiteral("Calculating Multislice STEM Images");
    case 'cbed': return QStringLiteral("Calculating CBED Pattern");
    default: return QStringLiteral("Calculating");
    }
}
} // namespace TDisplayWindowCalculationText

void TDisplayWindow::StartCalculation(std::uint32_t code)
{
    if (fCalculating || !fSimulation)
        return;
    if (fWorker.joinable())
        fWorker.join();
    fCalculating = true;
    fRunningCode = code;
    fStop.store(false);
    fResultsToShow.store(0);
    fCalculationOk = true;
    fCalculationError.clear();
    SetCurrentSimulation(fSimulation);

    // Shift as the potentials start: trapezoid slices of a complete cell, this run only.
    fSimulation->mTrapezoidVolume = (code == 'calc' || code == 'clpp') && (fShiftHeld || IsShiftKeyDown());
    TSimulationRunControl& rc = fSimulation->mRunControl;
    rc.stop = &fStop;
    // What an earlier run (a script's) left says nothing about this one.
    rc.stopReported = rc.endLogged = false;
    rc.progress = nullptr; // the progress reaches the shared dialog through the simulation
    // Runs report whole lines, most without their line end.
    rc.log = [](const QString& text) {
        const QString line = text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n');
        QMetaObject::invokeMethod(QCoreApplication::instance(), [line] { AppendToLog(line); }, Qt::QueuedConnection);
    };
    // Failures come back as the command's message; notes are shown after the run,
    // on this thread.
    fRunNotes.clear();
    rc.alert = [this](const QString& text) {
        const std::lock_guard<std::mutex> lock(fNotesLock);
        fRunNotes << text;
    };
    rc.showResults = [this](std::uint64_t what) { fResultsToShow.store(std::uint32_t(what)); };
    // Shown while the run goes on; a queued call to a destroyed window is dropped.
    rc.partialResults = [this](std::uint64_t what) {
        QMetaObject::invokeMethod(this, [this, what] { ShowResultsOf(std::uint32_t(what)); }, Qt::QueuedConnection);
    };

    const QString title = TDisplayWindowCalculationText::TitleOf(code);
    TProgressDialog* progress = ShowSimulationProgress(title, title, this);
    // Stop, Escape and the close box ask the run to stop.
    connect(progress, &TProgressDialog::stopRequested, this, &TDisplayWindow::StopCalculation, Qt::UniqueConnection);
    connect(progress, &QDialog::rejected, this, &TDisplayWindow::StopCalculation, Qt::UniqueConnection);
    RefreshAllMenus();

    TSimulation* sim = fSimulation;
    fWorker = std::thread([this, sim, code] {
        QString error;
        bool handled = false;
        bool ok = false;
        // An exception out of a run (memory running out above all) fails the run;
        // the program and its documents stay.
        try {
            ok = sim->RunCommand(TCommandCode(code), &handled, error);
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("Unable to allocate sufficient memory");
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        } catch (const char* text) {
            error = std::strcmp(text, "Out of Memory") == 0 ? QStringLiteral("Unable to allocate sufficient memory")
                                                            : QString::fromLatin1(text);
        }
        sim->EndProgress();
        fCalculationOk = ok;
        fCalculationError = error;
        // The window may be going: its destructor joins this thread, and a
        // queued call to a destroyed object is dropped.
        QMetaObject::invokeMethod(this, [this] { CalculationFinished(); }, Qt::QueuedConnection);
    });
}

void TDisplayWindow::StopCalculation() { fStop.store(true); }

void TDisplayWindow::CalculationFinished()
{
    if (fWorker.joinable())
        fWorker.join();
    fCalculating = false;
    CloseSimulationProgress();
    if (fSimulation) {
        TSimulationRunControl& rc = fSimulation->mRunControl;
        rc.stop = nullptr;
        rc.log = nullptr;
        rc.showResults = nullptr;
        rc.partialResults = nullptr;
        rc.alert = nullptr;
    }
    QStringList notes;
    {
        const std::lock_guard<std::mutex> lock(fNotesLock);
        notes.swap(fRunNotes);
    }
    for (const QString& note : notes)
        ShowAlert(note);
    const bool stopped = fStop.exchange(false);
    bool stopReported = false, endLogged = false;
    if (fSimulation) {
        std::swap(stopReported, fSimulation->mRunControl.stopReported);
        std::swap(endLogged, fSimulation->mRunControl.endLogged);
    }
    if (!fCalculationOk && stopped && stopReported) {
        // The run logged its stop itself and shows nothing.
    } else if (!fCalculationOk) {
        // What a stopped run finished (a tilt series' first tilts) is shown.
        if (const std::uint32_t what = fResultsToShow.exchange(0); what && stopped)
            ShowResultsOf(what);
        // A run that failed says why, even when Stop was pressed meanwhile.
        ShowAlert(fCalculationError.isEmpty() && stopped ? QStringLiteral("Calculation Canceled") : fCalculationError);
        // The integrated pattern's failure is told by its alert alone.
        if (fRunningCode != 'indp' && !endLogged)
            AppendLineToLog("Idle");
    } else if (const std::uint32_t what = fResultsToShow.exchange(0)) {
        ShowResultsOf(what);
    }
    fRunningCode = 0;
    RefreshAllMenus();
    QWidget::update();
}
