/*
 * Writes a simulation's structure out to other files: the specimen cut into numbered slice files,
 * with their projected potentials if wanted, or the crystal as a CIF file. Slicing collects all
 * the user's choices first, then writes the files, and only then passes the written paths to the
 * potential calculation, which opens each one as a simulation document of its own. The potentials
 * are calculated through a progress window that can stop the run, and what was finished is
 * reported in the log. Both export commands turn away layered documents.
 */
#include "simulation/windows/SpecimenExportCommands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "core/Alerts.h"
#include "core/Questions.h"
#include "core/ui/BackgroundWork.h"
#include "core/ui/SaveFileDialog.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/dialogs/SliceUnitCellDialog.h"
#include "simulation/engine/SpecimenStructureFiles.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "crystal/model/TCrystal.h"

// Nothing is written until the options, the base name and any replacement have been agreed to;
// leaving at one of those steps leaves the disk as it was. A failure in the later potential step
// does not remove the slice files already written.
void RunSliceUnitCellCommand(TSimulationDocument& doc, QWidget* parent)
{
    TSpecimen* specimen = doc.Specimen();
    TSimulation* sim = doc.Simulation();
    if (!specimen || !sim || doc.layered)
        return;
    const QString opened = QSettings().value(QStringLiteral("structurefile/opendirectory")).toString();
    TSliceUnitCellOptions options;
    options.zoneAxis = specimen->zoneAxis;
    options.numSlices = SliceUnitCellCount(*specimen);
    // The dialog starts from the specimen's own zone axis and slice count and changes them in
    // place. A count of one or less ends the command, since there would be nothing to divide.
    if (!RunSliceUnitCellDialog(doc, options, parent) || options.numSlices <= 1)
        return;
    // The proposal follows the simulation's result path: /data/si.110.at gives the folder /data
    // and the base si.110, so /data/si.110_ is proposed. With no result path, the last structure
    // folder and "untitled" are used.
    const QFileInfo result(sim->mResultPath);
    const QString folder = sim->mResultPath.isEmpty() ? opened : result.absolutePath();
    const QString base = sim->mResultPath.isEmpty() ? QStringLiteral("untitled") : result.completeBaseName();
    const QByteArray proposed = (folder + QLatin1Char('/') + base + QLatin1Char('_')).toLocal8Bit();
    QString chosen;
    if (!AskSaveFileName("Store files using the basename", proposed.constData(), &chosen, kFileTypeText) ||
        chosen.isEmpty())
        return;
    const QFileInfo chosenInfo(chosen);
    // Only the last suffix of the chosen name is dropped, so run.1.txt gives the base run.1.
    const QString outFolder = chosenInfo.absolutePath(), outBase = chosenInfo.completeBaseName();

    // A bounded specimen is sliced as it is; otherwise the crystal is cut again for the chosen zone.
    std::unique_ptr<TSpecimen> source;
    // A bounded specimen, or one without a crystal to cut from, is copied, and the zone axis
    // chosen in the dialog then has no effect on it.
    if (specimen->bounded || !doc.Crystal()) {
        source = std::make_unique<TSpecimen>(*specimen);
    } else {
        source = std::make_unique<TSpecimen>(doc.Crystal(), options.zoneAxis, specimen->zoneIsHKL);
        // The constructor receives only the crystal and the zone, so the g limit and the
        // absorption setting are carried over from the current specimen by hand.
        source->gMax = specimen->gMax;
        source->absorption = specimen->absorption;
    }
    // Numbered files are never replaced without asking.
    int existing = 0;
    for (const QString& p : SliceFilePaths(outFolder, outBase, options.numSlices))
        existing += QFile::exists(p) ? 1 : 0;
    if (existing > 0 &&
        !AskOkCancelQuestion(QStringLiteral("%1 of the %2 slice files %3_0.at ... already exist. Replace them?")
                                 .arg(existing)
                                 .arg(options.numSlices)
                                 .arg(outBase),
                             QStringLiteral("Slice Unit Cell"), false))
        return;
    TSliceFilesResult written;
    QString error;
    if (!WriteSpecimenSliceFiles(*source, *sim, options.numSlices, outFolder, outBase, written, error)) {
        ShowAlert(error);
        return;
    }
    // Atoms left out of the slices are a warning, not a failure: the files stay and the command
    // goes on.
    if (written.leftOver > 0)
        ShowAlert(QStringLiteral("There were %1 atoms that were not included in the slicing").arg(written.leftOver));
    // Numbering starts at 0, so the last index is one less than the count: 8 files run from _0 to
    // _7.
    AppendToLog(QStringLiteral("Wrote %1 slice files %2_0.at ... %2_%3.at in %4\n")
                    .arg(written.paths.size())
                    .arg(outBase)
                    .arg(written.paths.size() - 1)
                    .arg(QDir::toNativeSeparators(outFolder)));
    if (options.calculatePotential) {
        QString failure;
        if (!CalculateSlicePotentials(written.paths, failure, parent))
            ShowAlert(QStringLiteral("Unable to calculate the projected potential") + QStringLiteral("\n") + failure);
    }
}

// Stops at the first file that fails or when the user stops the run, returning false with the
// reason in error. Potentials finished before that stay on disk and are still logged.
bool CalculateSlicePotentials(const QStringList& slicePaths, QString& error, QWidget* parent)
{
    QStringList written;
    // Off the interface thread, file by file, with progress and Stop.
    const bool ok = RunWithProgressWindow(
        parent, QStringLiteral("Slice Unit Cell"), QStringLiteral("Calculating the projected potentials of the slices..."),
        [&](TWorkProgress& progress) {
            progress.total = int(slicePaths.size());
            for (const QString& path : slicePaths) {
                if (progress.stop.load()) {
                    error = QStringLiteral("Calculation Canceled");
                    return false;
                }
                std::unique_ptr<TSimulationDocument> slice = TSimulationDocument::Open(path, error);
                // A document that did not open and one without a simulation both end here; the
                // message from opening is kept if there is one.
                TSimulation* sim = slice ? slice->Simulation() : nullptr;
                if (!sim) {
                    if (error.isEmpty())
                        error = QStringLiteral("%1 holds no simulation").arg(QDir::toNativeSeparators(path));
                    return false;
                }
                // The slice file stays as it was written; only its potential file is added.
                sim->mSaveAfterCommands = false;
                // The loop looks at the stop flag only between files; handing the same flag to the
                // simulation lets a stop reach it during a calculation too.
                sim->mRunControl.stop = &progress.stop;
                bool handled = false;
                if (!sim->RunCommand('clpp', &handled, error)) {
                    error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + error;
                    return false;
                }
                // A path is noted only after its calculation succeeded, so stopping during the
                // third of 8 files logs two.
                written << QDir::toNativeSeparators(sim->ResultFilePath(QStringLiteral(".pout")));
                ++progress.done;
            }
            return true;
        });
    // Logging waits until the progress run has returned, which keeps it out of the work done off
    // the interface thread.
    for (const QString& pout : written)
        AppendToLog(QStringLiteral("Calculated the projected potential %1\n").arg(pout));
    return ok;
}

void RunExportCIFCommand(TSimulationDocument& doc)
{
    const TCrystal* crystal = doc.Crystal();
    if (!crystal || doc.layered)
        return;
    // A crystal name that is empty or only blanks gives way to the document's base name. A crystal
    // named Gold in /data/x.at is proposed as /data/Gold.cif.
    QString name = QString::fromLatin1(crystal->name).trimmed();
    if (name.isEmpty())
        name = doc.baseName;
    const QString folder = QFileInfo(doc.path).absolutePath();
    const QByteArray proposed = (folder + QLatin1Char('/') + name + QStringLiteral(".cif")).toLocal8Bit();
    QString chosen;
    if (!AskSaveFileName("Save As CIF File:", proposed.constData(), &chosen, kFileTypeCIF) || chosen.isEmpty())
        return;
    QString error;
    if (!crystal->WriteCIF(chosen, error))
        ShowAlert(error);
    else
        AppendToLog(QStringLiteral("Wrote the crystal as the CIF file %1\n").arg(QDir::toNativeSeparators(chosen)));
}
