#include "simulation/windows/SimulationWindows.h"

#include "diffraction/ui/DiffractionPatternWindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>

#include <memory>

#include "app/window/ApplicationCommands.h"
#include "app/window/DocumentOpeners.h"
#include "core/Alerts.h"
#include "core/DefaultFolder.h"
#include "core/Matrix4.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/ProgressDialogs.h"
#include "core/ui/SaveFileDialog.h"
#include "crystal/model/TCrystalObject.h"
#include "microscope/NonLinearContributions.h"
#include "microscope/ui/MicroscopeWindows.h"
#include "microscope/ui/TCTFDrawingWidget.h"
#include "simulation/dialogs/SimulationDialogs.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/ZoneAxisCell.h"
#include "simulation/windows/AtomOverlay.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "simulation/windows/LayeredCommands.h"
#include "simulation/windows/SimulationProgressDialog.h"
#include "simulation/windows/SimulationResultOpener.h"
#include "simulation/windows/TDisplayWindow.h"
#include "simulation/windows/TSimulationControlWindow.h"

namespace SimulationWindowsInstall {
// The display window already bound to the file at path, if any.
TDisplayWindow* WindowShowing(const QString& path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    if (wanted.isEmpty())
        return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TDisplayWindow*>(w))
            if (window->Document() && QFileInfo(window->Document()->path).canonicalFilePath() == wanted)
                return window;
    return nullptr;
}

// Images already on disk leave Full Calculation with nothing to do: the log says
// so and the output palette, which shows them, comes forward.
void OfferExistingResults(const TSimulationDocument& doc)
{
    const TSimulation* sim = doc.Simulation();
    if (!sim || !(sim->CalculationState() & kStateImages) ||
        !QFileInfo::exists(sim->ResultFilePath(QStringLiteral(".iout"))))
        return;
    AppendLineToLog(QStringLiteral("The images of %1 are calculated already: the Display palette shows them. "
                                   "Full Calculation is available again after a parameter changes.")
                        .arg(QFileInfo(doc.path).fileName()));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* palette = qobject_cast<TSimulationControlWindow*>(w)) {
            palette->show();
            palette->raise();
        }
}

// The transfer-function windows work on the current simulation's microscope
// and read reflections in its specimen's cell.
bool CurrentMicroscopeAndSpecimen(TMicroscope& microscope, TNonLinearSpecimen& specimen)
{
    const TSimulation* sim = CurrentSimulation();
    if (!sim || !sim->mMicroscope)
        return false;
    microscope = *sim->mMicroscope;
    if (const TSpecimen* s = sim->mSpecimen) {
        CrystalCellGeometry(s->sourceCrystal ? static_cast<const TCrystal&>(*s->sourceCrystal) : *s, specimen.sourceCell);
        CopyMatrix4(specimen.orientation, s->hklTransform);
        specimen.aStar = s->aStar;
        specimen.bStar = s->bStar;
        specimen.cosGammaStar = s->cosGammaStar;
    }
    return true;
}

// Every document opened or made gets a display window of its own, which
// becomes the front display window.
bool Bind(std::unique_ptr<TSimulationDocument> doc)
{
    auto* window = new TDisplayWindow;
    window->show();
    window->raise();
    window->SetDocument(std::move(doc));
    return true;
}
} // namespace SimulationWindowsInstall

bool OpenSimulationDocument(const QString& path, QString& error)
{
    // A file open in a window is brought forward, not opened a second time:
    // each window calculates on a thread of its own into the result files named
    // after the structure file, so two documents of one file would write the
    // same result files at once and save over each other's changes.
    if (TDisplayWindow* open = SimulationWindowsInstall::WindowShowing(path)) {
        open->show();
        open->raise();
        open->activateWindow();
        return true;
    }
    // A large file says what is going on while it is read.
    const bool large = QFileInfo(path).size() > 64000;
    if (large) {
        OpenProgressWindow("Reading Structure File...");
        ProcessEvents();
    }
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::Open(path, error);
    if (large)
        CloseProgressWindow();
    if (!doc)
        return false;
    const TSimulationDocument& bound = *doc;
    if (!SimulationWindowsInstall::Bind(std::move(doc)))
        return false;
    SimulationWindowsInstall::OfferExistingResults(bound);
    return true;
}

bool AskNewSimulationFile(bool layered, QString* path)
{
    const QString folder = QSettings().value(QStringLiteral("simulation/opendirectory")).toString();
    if (gDefaultImageFolder.isEmpty())
        gDefaultImageFolder = folder;
    const QString name = layered ? QStringLiteral("untitled.lay") : QStringLiteral("untitled.at");
    const QByteArray proposed = (folder.isEmpty() ? name : folder + QLatin1Char('/') + name).toUtf8();
    // The shared save dialog keeps its fallback for a folder that cannot be written.
    std::unique_ptr<QFileDialog> dialog(BuildSaveFileDialog(
        layered ? "New Layered Simulation File" : "New Simulation File", proposed.constData(), kFileTypeStructure));
    dialog->setNameFilter(layered ? QStringLiteral("Structure Files (*.lay)") : QStringLiteral("Simulation Files (*.at)"));
    dialog->setDefaultSuffix(layered ? QStringLiteral("lay") : QStringLiteral("at"));
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return false;
    const QStringList files = dialog->selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return false;
    *path = files.first();
    return true;
}

// A new simulation goes from the file dialog straight to the default crystal,
// specimen and microscope; there is no separate new-simulation dialog. Its
// atoms, basis and symmetry operators are then edited through the window's
// items and the parameters dialog, which run the same document commands.
bool NewSimulationDocument(const QString& path, QString& error)
{
    std::unique_ptr<TSimulationDocument> doc = TSimulationDocument::New(path, error);
    if (!doc)
        return false;
    return SimulationWindowsInstall::Bind(std::move(doc));
}

void InstallSimulationWindows()
{
    InstallDiffractionPatternWindows();
    InstallDisplayLiveControl();
    InstallAtomOverlay();
    InstallLayeredCommands();
    InstallSimulationProgress();
    SetCurrentSimulationSource(&SimulationWindowsInstall::CurrentMicroscopeAndSpecimen);
    // The transfer-function windows mark the reflections of the current simulation's zone.
    SetZoneReflectionFiller([](std::vector<TZoneReflection>& table) {
        TSimulation* sim = CurrentSimulation();
        return sim && sim->mSpecimen && FillZoneReflectionBars(*sim->mSpecimen, table);
    });
    RegisterStructureFileOpener([](const QString& path) {
        QString error;
        if (OpenSimulationDocument(path, error))
            return true;
        if (!error.isEmpty())   // empty: the user dismissed a choice
            ShowAlert(QStringLiteral("Error Reading the input file\n") + error);
        return false;
    });
    RegisterSimulationResultOpener(&OpenSimulationResultFile);
    // Atom types recoloured or resized on a view in the front display window
    // reach its document's crystal and specimen.
    TCrystalObject::sAtomPropertiesEdited = [](TCrystalObject& crystal, const TAtom* atoms, int count) {
        TDisplayWindow* front = FrontDisplayWindow();
        if (front && crystal.GetWindow() == static_cast<TObjectHost*>(front))
            PropagateAtomProperties(atoms, count);
    };
    RegisterApplicationCommand("actionNew_Normal_Structure", [] {
        QString path;
        if (!AskNewSimulationFile(false, &path))
            return;
        QString error;
        if (!NewSimulationDocument(path, error))
            ShowAlert(QStringLiteral("Error Creating New Simulation Object\n") + error);
    });
    // From any window: the tables of the front simulation's choice, else both for all elements.
    RegisterApplicationCommand("actionEdit_Scattering_Factors", [] {
        TDisplayWindow* front = FrontDisplayWindow();
        ShowScatteringFactorTables(front ? front->Document() : nullptr, front);
    });
    // The code reaches the application only when no display window took it:
    // both tables for all elements.
    RegisterApplicationCodeHandler('edpr', [] { ShowScatteringFactorTables(nullptr, nullptr); });
}

TDisplayWindow* ShowStartupDisplayWindow() { return new TDisplayWindow; }

QWidget* CreateSimulationControlWindow() { return new TSimulationControlWindow(nullptr); }
