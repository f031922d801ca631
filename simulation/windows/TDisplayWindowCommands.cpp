// The display window's four-character commands and the slots behind its
// menu items: calculations, options, display and document commands.
#include "simulation/windows/TDisplayWindow.h"
#include "simulation/engine/SymmetryTransformSeam.h"
#include "simulation/engine/PotentialWorkers.h"

#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include "app/services/RecentFiles.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/ui/SaveFileDialog.h"
#include "crystal/model/TCrystal.h"
#include "diffraction/TRecipLattice.h"
#include "image/TImage.h"
#include "simulation/dialogs/DocumentChanges.h"
#include "simulation/engine/TSImage.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/magnetic/MagneticVectorPotential.h"
#include "simulation/windows/AtomOverlay.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "simulation/windows/ForeignDocumentFile.h"
#include "simulation/windows/SimulationWindowCommands.h"
#include "simulation/windows/CBEDCommands.h"
#include "simulation/windows/KCBEDCommand.h"
#include "simulation/windows/LayeredCommands.h"
#include "simulation/windows/StartWave.h"
#include "simulation/windows/SADAndRingCommands.h"
#include "simulation/windows/MagneticPotentialStep.h"
#include "simulation/windows/STEMCommands.h"
#include "simulation/windows/VariantCommands.h"

#include <QFileInfo>

bool TDisplayWindow::CanEditDocument() const { return fDocument && !fCalculating; }

namespace {

// The commands the simulation carries out; each starts with the pointer tool.
bool IsSimulationCommand(std::uint32_t code)
{
    switch (code) {
    case 'calc': case 'clpp': case 'clxw': case 'clim': case 'ipwf': case 'mvpt': case 'ichi': case 'phni':
    case 'cwpo': case 'indp': case 'dppl': case 'tilt': case 'cbed': case 'stem': case 'kcbd': case 'sadp':
    case 'ring': case 'mont': case 'magn': case 'opdp': case 'iscl':
        return true;
    default: return false;
    }
}

} // namespace

bool TDisplayWindow::handleCommand(int code)
{
    if (!fDocument)
        return false;
    const std::uint32_t k = std::uint32_t(code);
    MarkListenedCode(TCommandCode(k));
    if (Handled()) {
        if (k == 'mono')
            fDocument->parametersChanged = true;
        return true;
    }
    bool enabled = false;
    // Alt at a command asks for the serial, reporting potential run.
    const bool serial = fAltHeld || IsAltKeyDown();
    gConcurrentSimulation = !serial;
    gConcurrentSpecimenPotential = !serial;
    if (IsSimulationCommand(k))
        SetCurrentTool(0);
    // Saving beside a foreign file rebinds a document with nothing calculated, so
    // the rule is asked again after the question.
    auto available = [&] { return GetCommandStatus(TCommandCode(k), &enabled, nullptr) && enabled; };
    switch (k) {
    case 'calc': case 'clpp': case 'clxw': case 'clim': case 'ipwf': {
        // The menu's rule decides here too: a step whose inputs are missing does not start.
        const bool alt = fAltHeld || IsAltKeyDown();
        if (available() && ConfirmSavingOverForeignFile(*this) && available() && AskStartWave(k, *this, alt)) {
            // Alt as the potentials start: the magnetic vector potential is shown first.
            if (alt && (k == 'calc' || k == 'clpp') && !fDocument->layered)
                RunMagneticStep();
            StartCalculation(k);
        }
        on_actionCalculateMenuAboutToShow();
        return true;
    }
    case 'mvpt':
        // The Alt gesture of the potentials as a menu item.
        if (available() && ConfirmSavingOverForeignFile(*this) && available()) {
            RunMagneticStep();
            StartCalculation('clpp');
        }
        on_actionCalculateMenuAboutToShow();
        return true;
    case 'phni': case 'ichi': case 'cwpo': case 'indp': case 'tilt':
        // Options are asked for before the worker starts.
        if (VariantCommandAvailable(k) && available() && ConfirmSavingOverForeignFile(*this) && available() &&
            PrepareVariantCommand(k, *this, fAltHeld))
            StartCalculation(k);
        on_actionCalculateMenuAboutToShow();
        return true;
    case 'stem':
        // The settings are asked for before the worker starts.
        if (available() && PrepareSTEMCommand(*this))
            StartCalculation(k);
        on_actionCalculateMenuAboutToShow();
        return true;
    case 'sadp': case 'ring':
        // Drawn from the crystal at once: no worker, no calculation state.
        if (available())
            RunSADOrRingCommand(*this, k);
        return true;
    case 'kcbd':
        if (available())
            RunKCBEDCommand(*this);
        return true;
    case 'cbed':
        // The settings are asked for before the worker starts; Alt held as OK
        // is pressed asks for the multislice pattern whatever the settings say.
        if (available() && PrepareCBEDCommand(*this)) {
            fSimulation->mCBEDMultisliceOnly = fAltHeld || IsAltKeyDown();
            StartCalculation(k);
        }
        on_actionCalculateMenuAboutToShow();
        return true;
    case 'Live': {
        QString error;
        if (GetCommandStatus(TCommandCode(k), &enabled, nullptr) && enabled && !RunDisplayLiveControl(*this, error))
            ShowAlert(error);
        return true;
    }
    case 'eras': case 'clea': doCommandErase(); return true;
    case 'oera': doCommandToggleAutomaticErase(); return true;
    case 'ovrl': doCommandToggleOverlayAtoms(); return true;
    case 'Info': doCommandEditSelectedObject(); return true;
    case 'ObjW': doCommandDisplayObjectInObjectWindow(); return true;
    case 'save': doCommandSave(); return true;
    case 'svas': doCommandSaveAs(); return true;
    case 'mono': doCommandSetAsMonoLayer(); return true;
    // A layered document has its own parameter dialog, which the slot chooses.
    case 'parm': doCommandShowParameters(); return true;
    case 'chP1': doCommandConvertToMonoclinic(); return true;
    case 'dctf': doCommandShowCTF(); return true;
    case 'dfpg': case 'stpg':
        if (GetCommandStatus(TCommandCode(k), &enabled, nullptr) && enabled && RunLayeredCommand(k, *this))
            SetModified(true);
        RefreshAllMenus();
        return true;
    case 'cscl': case 'iscl': return true;
    case 'sytc': doCommandTransformSymmops(); return true;
    default: break;
    }
    if (SimulationCommandAvailable(k)) {
        RunDocumentEdit(k);
        return true;
    }
    return TWindow::handleCommand(code);
}

void TDisplayWindow::RunDocumentEdit(std::uint32_t code)
{
    if (!CanEditDocument())
        return;
    // The menu items reach here without handleCommand.
    if (IsSimulationCommand(code))
        SetCurrentTool(0);
    bool newSpecimen = false;
    if (RunSimulationDialogCommand(code, *this, &newSpecimen)) {
        SetModified(true);
        fDocument->modified = true;
        if (newSpecimen)
            ShowSpecimenCell();
    }
    RefreshAllMenus();
    QWidget::update();
}

void TDisplayWindow::doCommandFullCalculation() { handleCommand('calc'); }
void TDisplayWindow::doCommandCalculatePotential() { handleCommand('clpp'); }
void TDisplayWindow::doCommandCalculateWavefunction() { handleCommand('clxw'); }
void TDisplayWindow::doCommandCalculateImage() { handleCommand('clim'); }
void TDisplayWindow::doCommandCalculateImagePlaneWaves() { handleCommand('ipwf'); }
void TDisplayWindow::doCommandCalculateMagneticPotential() { handleCommand('mvpt'); }

void TDisplayWindow::RunMagneticStep()
{
    // A map that cannot be made is told; the potentials are calculated all the same.
    if (!fSimulation)
        return;
    // A parameter file read short is told; the elements it gave still have their maps.
    QString error;
    MagneticVectorPotentialTable(&error);
    if (!error.isEmpty())
        ShowAlert(error);
    error.clear();
    if (!ShowMagneticVectorPotential(*fSimulation, error))
        ShowAlert(error);
}

void TDisplayWindow::doCommandErase() { EraseAll(); }
void TDisplayWindow::doCommandClear() { EraseAll(); }

void TDisplayWindow::doCommandToggleAutomaticErase()
{
    fAutomaticErase = !fAutomaticErase;
    on_actionOptionsMenuAboutToShow();
}

void TDisplayWindow::doCommandToggleOverlayAtoms()
{
    if (!fDocument || fDocument->layered)
        return;
    fAtomOverlay = !fAtomOverlay;
    ApplyAtomOverlay(*this);
    on_actionOptionsMenuAboutToShow();
}

void TDisplayWindow::doCommandEditSelectedObject()
{
    TObject* first = fDisplayObjects ? fDisplayObjects->FindSelected() : nullptr;
    if (!first)
        return;
    first->Edit();
    QWidget::update();
}

bool TDisplayWindow::CanPlaceObjectInWindow() const
{
    if (!fSelectedObject)
        return false;
    switch (fSelectedObject->GetType()) {
    case 'imag': case 'simg': return true;
    case 'crys': case 'spec': case 'xsec': return TCrystal::sObjectWindowMaker != nullptr;
    case 'diff': return TRecipLattice::sHooks.showInWindow != nullptr;
    default: return false;
    }
}

void TDisplayWindow::doCommandDisplayObjectInObjectWindow()
{
    TObject* object = fSelectedObject;
    if (!object)
        return;
    switch (object->GetType()) {
    case 'imag': case 'simg':
        if (auto* image = dynamic_cast<TImage*>(object)) {
            auto* simulated = dynamic_cast<TSImage*>(image);
            TImage* copy = simulated ? new TSImage(*simulated) : new TImage(*image);
            // A copy has no name of its own: its window and any copy made of it go by the source's.
            copy->SetName(image->GetName());
            copy->Display();
        }
        break;
    case 'diff':
        // The pattern's window takes the object it is given: a copy.
        if (auto* pattern = dynamic_cast<TRecipLattice*>(object))
            (new TRecipLattice(*pattern))->DisplayInObjectWindow();
        break;
    default:
        // Crystal views and pictures show a copy of themselves.
        object->DisplayInObjectWindow();
        break;
    }
}

void TDisplayWindow::doCommandSetAsMonoLayer()
{
    if (!CanEditDocument() || fDocument->layered || !fDocument->Specimen())
        return;
    TSpecimen* specimen = fDocument->Specimen();
    specimen->ToggleBounded();
    // Another cell: every result made from the old one is stale, every calculation
    // available again, and the simulation works on the new cell.
    Invalidate(*fDocument, TInvalidation::kAll);
    ApplyDocumentChanges(*fDocument, false, false);
    SetModified(true);
    auto* copy = new TSpecimen(*specimen);
    const double zone[4] = {0, 0, 1, 0};
    copy->SetZoneAxis(zone);
    copy->SetMagnification(0.7f);
    copy->SetInfo(copy->CreateInfo("Specimen MonoLayer Cell [0,0,1]"));
    ShowInFrontDisplayWindow(copy);
    QWidget::update();
    SetEnabled("actionModify_Specimen_Bounds", specimen->bounded && SimulationCommandAvailable('MsBn'));
    RefreshAllMenus();
}

void TDisplayWindow::doCommandConvertToMonoclinic()
{
    if (!CanEditDocument() || fDocument->layered || !fDocument->Crystal())
        return;
    TCrystal* crystal = fDocument->Crystal();
    crystal->ConvertToP1();
    crystal->Rebuild();
    fDocument->parametersChanged = true;
    fDocument->modified = true;
    SetModified(true);
    // Show the converted cell and say what it now holds.
    ShowSpecimenCell();
    AppendLineToLog(QStringLiteral("Converted to P 1: ") + QString::number(crystal->basisAtomCount)
                    + QStringLiteral(" atoms in the unit cell are now the basis"));
    ShowLog();
    RefreshAllMenus();
    QWidget::update();
}

void TDisplayWindow::doCommandShowCTF() { RunSimulationDialogCommand('dctf', *this); }

// Dialog commands: each runs only when its dialog exists (the menu keeps the
// others disabled).
void TDisplayWindow::doCommandSetMontage() { RunDocumentEdit('mont'); }
void TDisplayWindow::doCommandSetMagnification() { RunDocumentEdit('magn'); }
void TDisplayWindow::doCommandEditDiffractionPatternSettings() { RunDocumentEdit('opdp'); }
void TDisplayWindow::doCommandSetSliceMethod() { RunDocumentEdit('slmt'); }
void TDisplayWindow::doCommandModifySpecimenBounds() { RunDocumentEdit('MsBn'); }
void TDisplayWindow::doCommandSliceUnitCell() { RunDocumentEdit('slic'); }
void TDisplayWindow::doCommandExportCIF() { RunDocumentEdit('sCIF'); }
void TDisplayWindow::doCommandDrawAtomicModel() { RunDocumentEdit('ucel'); }
void TDisplayWindow::doCommandShowParameters()
{
    if (!fDocument || !fDocument->layered) {
        RunDocumentEdit('parm');
        return;
    }
    bool enabled = false;
    if (GetCommandStatus('parm', &enabled, nullptr) && enabled && RunLayeredCommand('parm', *this))
        SetModified(true);
    RefreshAllMenus();
}
void TDisplayWindow::doCommandEditSpecimenParameters() { RunDocumentEdit('eSpc'); }
void TDisplayWindow::doCommandEditCrystalStructure() { RunDocumentEdit('eCry'); }
void TDisplayWindow::doCommandEditMicroscopeParameters() { RunDocumentEdit('eMic'); }
void TDisplayWindow::doCommandXrayOrElectronScatteringParameters() { RunDocumentEdit('epar'); }
void TDisplayWindow::doCommandShowAtoms() { RunDocumentEdit('crds'); }
void TDisplayWindow::doCommandShowBasisAtoms() { RunDocumentEdit('bsis'); }
void TDisplayWindow::doCommandShowSymmetryOperators() { RunDocumentEdit('smop'); }

void TDisplayWindow::doCommandTransformSymmops()
{
    bool enabled = false;
    if (fDocument && GetCommandStatus(TCommandCode('sytc'), &enabled, nullptr) && enabled && HasSymmetryTransformOpener())
        OpenSymmetryTransform(*fDocument);
}
void TDisplayWindow::doCommandShowReciprocalSpaceTable() { RunDocumentEdit('rstb'); }
void TDisplayWindow::doCommandPlaneCalculator() { RunDocumentEdit('plcl'); }
void TDisplayWindow::doCommandSearchForAngle() { RunDocumentEdit('sran'); }
void TDisplayWindow::doCommandShowAngleTable() { RunDocumentEdit('antb'); }
void TDisplayWindow::doCommandEditScatteringFactors() { RunDocumentEdit('edpr'); }
void TDisplayWindow::doCommandDrawPendellossungPlots() { RunDocumentEdit('dppl'); }

// ---- saving

void TDisplayWindow::doCommandSave()
{
    if (!CanEditDocument())
        return;
    if (fDocument->path.isEmpty()) {
        doCommandSaveAs();
        return;
    }
    QString error;
    if (!fDocument->Save(error))
        ShowAlert(error);
}

namespace TDisplayWindowSaving {
bool AskStructurePath(const TSimulationDocument& doc, QString& path)
{
    // The document's own path, or for one never saved its crystal's name.
    QString proposed = doc.path;
    if (proposed.isEmpty() && doc.Crystal())
        proposed = QString::fromLatin1(doc.Crystal()->name);
    const QByteArray name = proposed.toUtf8();
    return AskSaveStructureFileName("Save structure file as:", name.constData(), &path) && !path.isEmpty();
}
} // namespace TDisplayWindowSaving

void TDisplayWindow::doCommandSaveAs()
{
    if (!CanEditDocument())
        return;
    const bool p1 = fAltHeld;
    QString path;
    if (!TDisplayWindowSaving::AskStructurePath(*fDocument, path))
        return;
    QString error;
    if (!SaveDocumentAs(path, p1, error))
        ShowAlert(error);
}

bool TDisplayWindow::SaveDocumentAs(const QString& path, bool expandToP1, QString& error)
{
    if (!fDocument->SaveAs(path, expandToP1, error))
        return false;
    // The file saved is a structure file the user may reopen from the recent list.
    AddToRecentStructureFiles(fDocument->path);
    // The window shows what the file now holds; when it cannot be read back
    // the document that was saved stays bound.
    std::unique_ptr<TSimulationDocument> reread = TSimulationDocument::Open(fDocument->path, error);
    if (!reread)
        return false;
    // This program has just written the file: whether or not its text reads back byte
    // for byte, a later calculation saves over it without asking again.
    reread->foreignFile = false;
    ReplaceDocument(std::move(reread));
    return true;
}

void TDisplayWindow::doCommandSaveAsP1()
{
    const bool alt = fAltHeld;
    fAltHeld = true;
    doCommandSaveAs();
    fAltHeld = alt;
}

void TDisplayWindow::ReplaceDocument(std::unique_ptr<TSimulationDocument> document)
{
    // Shown objects may refer to the old document's specimen and results.
    RemoveAllObjects();
    SetDocument(std::move(document));
    QWidget::update();
}
