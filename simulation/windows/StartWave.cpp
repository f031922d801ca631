/*
 * Decides whether a command is about to compute exit waves and, if so, has the user pick the file
 * the simulation starts from; the caller goes on only when the result is true.
 */
#include "simulation/windows/StartWave.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include "core/ui/DialogRunner.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/windows/TDisplayWindow.h"

bool AskStartWave(std::uint32_t code, TDisplayWindow& window, bool alt)
{
    TSimulation* sim = window.Simulation();
    if (!alt || !window.Document() || !sim)
        return true;
    // 'calc' counts only while the kStateExitWaves bit is clear.
    const bool runsExitWaves = code == 'clxw' || (code == 'calc' && !(sim->CalculationState() & kStateExitWaves));
    if (!runsExitWaves)
        return true;
    QSettings settings;
    const QString key = QStringLiteral("simulation/opendirectory");
    QFileDialog chooser(&window, QStringLiteral("Open Image File"), settings.value(key).toString(),
                        QStringLiteral("Exit Wave Files (*.mout);;All Files (*)"));
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setObjectName(QStringLiteral("chooseStartWave"));
    if (RunModalDialog(&chooser) != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return false;
    const QString path = chooser.selectedFiles().front();
    // The folder is stored only once a file was picked, so cancelling keeps the previous one.
    settings.setValue(key, QFileInfo(path).absolutePath());
    sim->SetStartWaveFile(path);
    return true;
}
