#pragma once
// The one progress dialog of the simulations' long calculations, whichever
// simulation runs: shown around a run, fed by the engine from the
// calculating thread (the counts reach the dialog on the interface thread),
// closed when the run ends. Its Stop button raises the process-wide stop
// flag and says so (TProgressDialog::stopRequested). Interface thread.
#include <QString>

class QWidget;
class TProgressDialog;
class TSimulation;

// Shows the dialog with the title and message on `parent` (else on the front
// display window) unless one is shown already; returns the one dialog.
TProgressDialog* ShowSimulationProgress(const QString& title, const QString& message, QWidget* parent);
// Closes the dialog, if one is shown.
void CloseSimulationProgress();
// Gives the shown dialog a new title.
void SetSimulationProgressTitle(TSimulation* simulation, const QString& title);
// The shown dialog, or null.
TProgressDialog* SimulationProgressDialog();
// Lets the engine report into the dialog (once, at start).
void InstallSimulationProgress();
