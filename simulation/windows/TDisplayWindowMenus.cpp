// The display window's menu wiring and its enable rules: one rule table
// (GetCommandStatus) for the Options, Commands, Parameters, Calculate and
// Tables menus, direct rules for File, Edit and Quantitative.
#include "simulation/windows/TDisplayWindow.h"
#include "image/ImageSeams.h"
#include "image/TImage.h"
#include "imagewindow/TImageWindow.h"

#include "app/window/Scrap.h"
#include "app/window/WindowRegistry.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/TObjectInfo.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "crystal/model/TCrystal.h"
#include "microscope/TMicroscope.h"
#include "simulation/engine/LiveImage.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/SymmetryTransformSeam.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/windows/SimulationWindowCommands.h"
#include "simulation/windows/CBEDCommands.h"
#include "simulation/windows/DisplayLiveControl.h"
#include "simulation/windows/KCBEDCommand.h"
#include "simulation/windows/LayeredCommands.h"
#include "simulation/windows/SADAndRingCommands.h"
#include "simulation/windows/STEMCommands.h"
#include "simulation/windows/VariantCommands.h"

#include <QAction>
#include <QMenu>

namespace TDisplayWindowMenuTables {

// One row ties a menu item's object name to the window method its click runs. SetupMenuCallBacks
// walks the rows once and passes over a name FindAction does not find, so a menu without the item
// needs no special case. Enabling is not decided here: a new item also needs a row in a code table
// or a rule in one of the refresh methods.
struct TSlotRow {
    const char* action;
    void (TDisplayWindow::*slot)();
};

// Items whose command the window carries out itself.
const TSlotRow kSlots[] = {
    {"actionObject_Info", &TDisplayWindow::doCommandEditSelectedObject},
    {"actionPlace_Object_In_Window", &TDisplayWindow::doCommandDisplayObjectInObjectWindow},
    {"actionAutomatic_Erase", &TDisplayWindow::doCommandToggleAutomaticErase},
    {"actionAtom_Overlay", &TDisplayWindow::doCommandToggleOverlayAtoms},
    {"actionMontage", &TDisplayWindow::doCommandSetMontage},
    {"actionMagnification", &TDisplayWindow::doCommandSetMagnification},
    {"actionDiffraction_Patterns", &TDisplayWindow::doCommandEditDiffractionPatternSettings},
    {"actionSlice_Method", &TDisplayWindow::doCommandSetSliceMethod},
    {"actionUnitcell_Is_Entire_Specimen", &TDisplayWindow::doCommandSetAsMonoLayer},
    {"actionConvertToMonoclinic", &TDisplayWindow::doCommandConvertToMonoclinic},
    {"actionModify_Specimen_Bounds", &TDisplayWindow::doCommandModifySpecimenBounds},
    {"actionScattering_Factors", &TDisplayWindow::doCommandXrayOrElectronScatteringParameters},
    {"actionErase_Display", &TDisplayWindow::doCommandErase},
    {"actionDraw_CTF", &TDisplayWindow::doCommandShowCTF},
    {"actionDraw_Pendellossung_Plots", &TDisplayWindow::doCommandDrawPendellossungPlots},
    {"actionSlice_Unit_Cell", &TDisplayWindow::doCommandSliceUnitCell},
    {"actionExport_CIF_File", &TDisplayWindow::doCommandExportCIF},
    {"actionDraw_Atomic_Model", &TDisplayWindow::doCommandDrawAtomicModel},
    {"actionShow_Main_Parameters", &TDisplayWindow::doCommandShowParameters},
    {"actionEditSpecimen", &TDisplayWindow::doCommandEditSpecimenParameters},
    {"actionEditCrystalStructure", &TDisplayWindow::doCommandEditCrystalStructure},
    {"actionEditMicroscope", &TDisplayWindow::doCommandEditMicroscopeParameters},
    {"actionShow_Atom_Coordinates", &TDisplayWindow::doCommandShowAtoms},
    {"actionReciprocal_Space_Info", &TDisplayWindow::doCommandShowReciprocalSpaceTable},
    {"actionSpacing_Angle_Calculator", &TDisplayWindow::doCommandPlaneCalculator},
    {"actionSearch_For_angle", &TDisplayWindow::doCommandSearchForAngle},
    {"actionAngles_Between_Reflections", &TDisplayWindow::doCommandShowAngleTable},
    {"actionShow_Atom_Basis", &TDisplayWindow::doCommandShowBasisAtoms},
    {"actionShow_Symmetry_Operators", &TDisplayWindow::doCommandShowSymmetryOperators},
    {"actionSymmetry_Transform_Calculator", &TDisplayWindow::doCommandTransformSymmops},
    {"actionFull_Calculation", &TDisplayWindow::doCommandFullCalculation},
    {"actionCalculate_Projected_Potentials", &TDisplayWindow::doCommandCalculatePotential},
    {"actionCalculate_Magnetic_Vector_Potential", &TDisplayWindow::doCommandCalculateMagneticPotential},
    {"actionCalculate_ExitWavefunctions", &TDisplayWindow::doCommandCalculateWavefunction},
    {"actionCalculate_Images", &TDisplayWindow::doCommandCalculateImage},
    {"actionCalculate_Imageplane_Wavefunctions", &TDisplayWindow::doCommandCalculateImagePlaneWaves},
};

// One row ties an item's object name to the four-character code whose status rule enables and
// checks it. These rows connect nothing; an item such as actionMontage stands in kSlots for its
// click and in kOptions for its state, and both names must match the action.
struct TCodeRow {
    const char* action;
    std::uint32_t code;
};

// The codes 'oera', 'ovrl', 'mono' and 'magn' carry a check mark; the Options refresh names them
// again when it makes their items checkable, so another checked item has to be added there as
// well.
const TCodeRow kOptions[] = {
    {"actionLive_Microscope_Control", 'Live'}, {"actionAutomatic_Erase", 'oera'}, {"actionAtom_Overlay", 'ovrl'},
    {"actionMontage", 'mont'}, {"actionIntensity_Scaling", 'iscl'}, {"actionMagnification", 'magn'},
    {"actionCTF_Scaling", 'cscl'}, {"actionDiffraction_Patterns", 'opdp'}, {"actionSlice_Method", 'slmt'},
    {"actionUnitcell_Is_Entire_Specimen", 'mono'}, {"actionConvertToMonoclinic", 'chP1'},
    {"actionModify_Specimen_Bounds", 'MsBn'}, {"actionScattering_Factors", 'epar'},
    {"actionEdit_Scattering_Factors", 'edpr'},
};
// The 'ctf2' row is passed over by the Commands refresh, so editing it here does not change that
// item's state.
const TCodeRow kCommands[] = {
    {"actionErase_Display", 'eras'}, {"actionDraw_Atomic_Model", 'ucel'}, {"actionDraw_CTF", 'dctf'},
    {"actionDraw_2D_CTF", 'ctf2'}, {"actionDraw_Pendellossung_Plots", 'dppl'},
    {"actionDefine_Phasegratings", 'dfpg'}, {"actionStack_Phasegratings", 'stpg'}, {"actionSlice_Unit_Cell", 'slic'},
    {"actionExport_CIF_File", 'sCIF'},
};
// By the window's own rules 'parm', 'eSpc' and 'eMic' need just a document, while the other rows
// also need it not to be layered. doCommandShowParameters relies on this, since it serves both
// kinds of document.
const TCodeRow kParameters[] = {
    {"actionShow_Main_Parameters", 'parm'}, {"actionShow_Atom_Basis", 'bsis'},
    {"actionShow_Symmetry_Operators", 'smop'}, {"actionShow_Atom_Coordinates", 'crds'},
    {"actionEditCrystalStructure", 'eCry'}, {"actionEditSpecimen", 'eSpc'}, {"actionEditMicroscope", 'eMic'},
};
// Just 'mvpt', 'ring', 'sadp' and 'kcbd' have a rule of their own in GetCommandStatus. The other
// codes are answered by the document's parts, or, while a calculation runs, by the branch that
// turns them off.
const TCodeRow kCalculate[] = {
    {"actionFull_Calculation", 'calc'}, {"actionCalculate_Projected_Potentials", 'clpp'},
    {"actionCalculate_Magnetic_Vector_Potential", 'mvpt'},
    {"actionCalculate_ExitWavefunctions", 'clxw'}, {"actionCalculate_Images", 'clim'},
    {"actionCalculate_Imageplane_Wavefunctions", 'ipwf'}, {"actionCalculate_Incoherent_Images", 'ichi'},
    {"actionCalculate_Frozen_Phonon_Images", 'phni'}, {"actionCalculate_WPO_Images", 'cwpo'},
    {"actionCalculate_Tomography_Series", 'tilt'}, {"actionCalculate_Ring_Pattern", 'ring'},
    {"actionCalculate_SAD_Pattern", 'sadp'}, {"actionCalculate_Integrated_Diffraction_Pattern", 'indp'},
    {"actionCalculate_Kinematical_CBED_PAttern", 'kcbd'}, {"actionCalculate_CBED_Pattern", 'cbed'},
    {"actionCalculate_STEM_Images", 'stem'},
};
// The window's rule for these four is the same: a document that is not layered. The symmetry
// transform item is set from the Quantitative refresh instead.
const TCodeRow kTables[] = {
    {"actionReciprocal_Space_Info", 'rstb'}, {"actionSpacing_Angle_Calculator", 'plcl'},
    {"actionSearch_For_angle", 'sran'}, {"actionAngles_Between_Reflections", 'antb'},
};

// Codes whose command this layer can carry out now; the others stay
// disabled whatever the rules say (their dialogs or windows are elsewhere).
bool IsAvailable(std::uint32_t code)
{
    // This is the second of two gates: GetCommandStatus says whether the state of the document
    // permits a command, this says whether there is anything to run it. SetItemFromStatus enables
    // an item when both agree. The codes listed first are handled by name in handleCommand and so
    // need no lookup.
    switch (code) {
    case 'calc': case 'clpp': case 'clxw': case 'clim': case 'ipwf': case 'mvpt':
    case 'oera': case 'ovrl': case 'eras': case 'mono': case 'chP1': case 'Live': case 'stem': case 'cbed':
    case 'sadp': case 'ring': case 'kcbd':
        return true;
    // The opener is asked for at each call rather than remembered, so the item follows whatever is
    // registered at that moment.
    case 'sytc': return HasSymmetryTransformOpener();
    default:
        // A code is available as soon as one of the three command families claims it; a code none
        // of them knows, such as a mistyped one in a table, ends up disabled.
        return SimulationCommandAvailable(code) || VariantCommandAvailable(code) || LayeredCommandAvailable(code);
    }
}

} // namespace TDisplayWindowMenuTables

using namespace TDisplayWindowMenuTables;

// Connects each menu item to its command. Qt's connect adds a new connection each time it runs, so
// a second call on the same window would make one click run a slot twice; just the P1 item below
// checks whether it already exists.
void TDisplayWindow::SetupMenuCallBacks()
{
    TWindow::SetupMenuCallBacks();
    for (const auto& row : kSlots)
        if (QAction* a = FindAction(row.action))
            connect(a, &QAction::triggered, this, row.slot);
    // Items without a row in kSlots, among them the STEM, CBED, ring and layered commands, get
    // their connections from the units that own those commands.
    ConnectVariantCommands(*this);
    ConnectSTEMCommand(*this);
    ConnectCBEDCommand(*this);
    ConnectSADAndRingCommands(*this);
    ConnectKCBEDCommand(*this);
    ConnectLayeredCommands(*this);
    if (QAction* live = FindAction("actionLive_Microscope_Control"))
        connect(live, &QAction::triggered, this, [this] { handleCommand('Live'); });
    // Save As in space group P1 has its own item: Alt-clicks belong to the
    // window manager on many desktops.
    if (QMenu* file = FindMenu("menuFILE"); file && !FindAction("actionSave_As_P1")) {
        // The window is the action's parent and deletes it; insertAction does not take ownership.
        auto* p1 = new QAction(QStringLiteral("Save As (Spacegroup P1)..."), this);
        // The File menu refresh enables the item by this name, and the FindAction test above looks
        // for the same name before making one.
        p1->setObjectName(QStringLiteral("actionSave_As_P1"));
        // Stays null when Save As is missing or is the last entry, and insertAction with a null
        // position appends. With entries Open, Save, Save As, Close the match is at index 2, so
        // before is Close and the new item lands between the two.
        QAction* before = nullptr;
        const QList<QAction*> items = file->actions();
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->objectName() == QLatin1String("actionSave_As") && i + 1 < items.size())
                before = items[i + 1];
        file->insertAction(before, p1);
        connect(p1, &QAction::triggered, this, &TDisplayWindow::doCommandSaveAsP1);
    }
}

// The return value says whether a rule decided; *enabled carries the decision. False therefore
// means "not my command", not "disabled". Either pointer may be null. The order matters: a running
// calculation overrides everything, then the magnetic step, then the document's parts, and the
// window's own switch comes last.
bool TDisplayWindow::GetCommandStatus(TCommandCode code, bool* enabled, bool* checked)
{
    bool e = false, c = false;
    const std::uint32_t k = std::uint32_t(code);
    const bool doc = fDocument != nullptr;
    // Is false without a document, so the rules below have to write doc && !layered; !layered
    // alone would also hold for an empty window.
    const bool layered = doc && fDocument->layered;
    // Answers true for every code, known or not, so the parts are not asked while the worker runs
    // and SetItemFromStatus turns the items off instead of leaving them as they were.
    if (fCalculating) {
        // While the worker holds the simulation nothing may change it.
        switch (k) {
        case 'oera': e = true; c = fAutomaticErase; break;
        case 'eras': case 'ctf2': e = true; break;
        default: break;
        }
        if (enabled) *enabled = e;
        if (checked) *checked = c;
        return true;
    }
    // The magnetic step runs where the potentials can run, on a specimen of one cell.
    if (k == 'mvpt') {
        // Asks this same method about 'clpp', so the magnetic step follows any change to the
        // potentials' rule. When nobody answers for 'clpp', e comes back false and the step is
        // off.
        GetCommandStatus(TCommandCode('clpp'), &e, nullptr);
        if (enabled) *enabled = e && doc && !layered;
        if (checked) *checked = false;
        return true;
    }
    // The document's parts are asked first, in the order they joined the
    // window: crystal and specimen (not for a layered document), microscope,
    // simulation; the first that decides answers.
    if (doc) {
        // Entries may be null and are passed over below. A part that answers hides the window's
        // own rule for that code, so a case in the switch counts only for codes the parts decline.
        TListener* const parts[] = {layered ? nullptr : fDocument->Crystal(),
                                    layered ? nullptr : fDocument->Specimen(), fDocument->Microscope(), fSimulation};
        for (TListener* part : parts) {
            // Fresh for each part, so values written by a part that then declines do not reach the
            // caller or the next part.
            bool se = false, sc = false;
            if (part && part->GetCommandStatus(code, &se, &sc)) {
                if (enabled) *enabled = se;
                if (checked) *checked = sc;
                return true;
            }
        }
    }
    const int count = fDisplayObjects ? fDisplayObjects->GetCount() : 0;
    // fSelectedObject is a remembered pointer, so it counts as selected only while the list still
    // holds it.
    const bool selected = fSelectedObject && fDisplayObjects && fDisplayObjects->Contains(fSelectedObject);
    switch (k) {
    case 'Live':
        e = CanRunDisplayLiveControl(fDisplayObjects);
        break;
    case 'MsBn': e = doc && !layered && fDocument->Specimen() && fDocument->Specimen()->bounded; break;
    // Moving forward needs somewhere to go: with three objects and the middle one selected both
    // directions are on, with the head selected only the backward pair is. A count of 2 or more
    // also implies that the list exists.
    case 'Obj+': case 'Ob++': e = count >= 2 && selected && !fDisplayObjects->IsHead(fSelectedObject); break;
    case 'Obj-': case 'Ob--': e = count >= 2 && selected && !fDisplayObjects->IsTail(fSelectedObject); break;
    case 'antb': case 'bsis': case 'crds': case 'eCry': case 'epar': case 'plcl': case 'rstb': case 'slic': case 'sCIF':
    case 'slmt': case 'smop': case 'sran': case 'sytc': case 'ucel':
        e = doc && !layered;
        break;
    case 'ovrl': e = doc && !layered; c = fAtomOverlay; break;
    case 'chP1': e = doc && !layered && fDocument->Crystal(); break;
    case 'clea': case 'copy': case 'cut ': e = HasSelectedObject(); break;
    case 'clos': case 'undo': case 'redo': e = false; break;
    case 'cscl': case 'dctf': case 'eMic': case 'eSpc': case 'eras': case 'iscl': case 'lint': case 'mont':
    case 'opdp': case 'parm':
        e = doc;
        break;
    case 'magn':
        e = doc;
        // The check mark shows that the simulation's image settings use a fixed image; it does not
        // affect whether the item is enabled.
        c = doc && fDocument->Specimen() && fSimulation && ImageSettingsOf(fSimulation).fixedImage;
        break;
    case 'ctf2': case 'impc': case 'sall': case 'svwn': e = true; break;
    // No test for a document is needed, because layered is true only when there is one.
    case 'dfpg': case 'stpg': e = layered; break;
    case 'dppl': e = doc && fSimulation && fSimulation->mStoreAmplitudes; break;
    case 'mono':
        e = doc && !layered && fDocument->Specimen();
        // Testing e first guarantees a document with a specimen before it is dereferenced.
        c = e && fDocument->Specimen()->bounded;
        break;
    case 'oera': e = true; c = fAutomaticErase; break;
    case 'sadp': case 'ring': case 'kcbd': e = SADAndRingAvailable(*this); break;
    case 'past': e = ScrapHasObjects(); break;
    default:
        // The outputs are cleared even though nothing was decided, so a caller that ignores the
        // return value reads the command as disabled.
        if (enabled) *enabled = false;
        if (checked) *checked = false;
        return false;
    }
    if (enabled) *enabled = e;
    if (checked) *checked = c;
    return true;
}

// Three outcomes: a decided code gets its state and mark, an undecided code that nothing can run
// is disabled, and an undecided code that can run keeps the state it already had. For example
// 'slic' with an ordinary document passes the window's rule, yet stays off when
// SimulationCommandAvailable and the other families do not claim it.
void TDisplayWindow::SetItemFromStatus(const char* action, std::uint32_t code)
{
    QAction* a = FindAction(action);
    if (!a)
        return;
    bool e = false, c = false;
    if (GetCommandStatus(TCommandCode(code), &e, &c)) {
        a->setEnabled(e && IsAvailable(code));
        // setChecked does not emit triggered, so setting the mark here does not run the command's
        // slot.
        if (a->isCheckable())
            a->setChecked(c);
    } else if (!IsAvailable(code)) {
        a->setEnabled(false);
    }
}

// Called after commands that may change several menus at once. Each refresh returns at once unless
// this is the front display window, so from a window behind only the last call has an effect.
void TDisplayWindow::RefreshAllMenus()
{
    on_actionFileMenuAboutToShow();
    on_actionEditMenuAboutToShow();
    on_actionOptionsMenuAboutToShow();
    on_actionCommandsMenuAboutToShow();
    on_actionParametersMenuAboutToShow();
    on_actionCalculateMenuAboutToShow();
    on_actionTablesMenuAboutToShow();
    on_actionQuantitativeMenuAboutToShow();
    // Comes last because the refreshes above enable items, and this has the final word over them.
    DisableUnavailableCommands();
}

void TDisplayWindow::on_actionOptionsMenuAboutToShow()
{
    // Only the front display window sets the items; a window behind that refreshes itself must not
    // overwrite their state with its own.
    if (FrontDisplayWindow() != this)
        return;
    // The base class goes first, so the rows below have the last word on the items they cover.
    TWindow::on_actionOptionsMenuAboutToShow();
    for (const auto& row : kOptions) {
        if (QAction* a = FindAction(row.action); a && (row.code == 'oera' || row.code == 'ovrl' || row.code == 'mono' ||
                                                       row.code == 'magn'))
            a->setCheckable(true);
        // Has to follow setCheckable, because the mark is set only on a checkable item. Qt flips
        // such a mark by itself on a click; the refresh after a toggle command puts it back in
        // step with the window's real state.
        SetItemFromStatus(row.action, row.code);
    }
}

void TDisplayWindow::on_actionCommandsMenuAboutToShow()
{
    if (FrontDisplayWindow() != this)
        return;
    TWindow::on_actionCommandsMenuAboutToShow();
    for (const auto& row : kCommands)
        if (row.code != 'ctf2') // the application's command decides
            SetItemFromStatus(row.action, row.code);
}

void TDisplayWindow::on_actionParametersMenuAboutToShow()
{
    if (FrontDisplayWindow() != this)
        return;
    TWindow::on_actionParametersMenuAboutToShow();
    for (const auto& row : kParameters)
        SetItemFromStatus(row.action, row.code);
}

void TDisplayWindow::on_actionCalculateMenuAboutToShow()
{
    if (FrontDisplayWindow() != this)
        return;
    TWindow::on_actionCalculateMenuAboutToShow();
    for (const auto& row : kCalculate)
        SetItemFromStatus(row.action, row.code);
    // The menu itself stays open to the user even when its items are all disabled, so the reason
    // given below can be read.
    SetMenuEnabled("menuCalculate", true);
    // The tilt series turns a boxed specimen: a disabled item says how to get one.
    if (QAction* tilt = FindAction("actionCalculate_Tomography_Series")) {
        // Reads the enabled state the loop above has just set, so it must stay after it. An empty
        // tip makes Qt fall back to the item's text.
        tilt->setToolTip(tilt->isEnabled() ? QString()
                                           : QStringLiteral("The tilt series needs a bounded specimen: "
                                                            "choose Options > Unit Cell Is Entire Specimen first"));
        // Qt menus do not show their actions' tool tips unless told to.
        if (QMenu* menu = FindMenu("menuCalculate"))
            menu->setToolTipsVisible(true);
    }
}

void TDisplayWindow::on_actionTablesMenuAboutToShow()
{
    if (FrontDisplayWindow() != this)
        return;
    TWindow::on_actionTablesMenuAboutToShow();
    for (const auto& row : kTables)
        SetItemFromStatus(row.action, row.code);
}

void TDisplayWindow::on_actionQuantitativeMenuAboutToShow()
{
    if (FrontDisplayWindow() != this)
        return;
    TWindow::on_actionQuantitativeMenuAboutToShow();
    // The commands themselves belong to the analysis layer; without it the
    // items stay off.
    // The front image window's image can become the experimental image.
    const TImageWindow* front = FrontImageWindow();
    // An image window may be missing, hold no image or hold one without pixels; in each case the
    // item is off.
    SetEnabled("actionExperimental_Image_Front_Image", front && front->Image() && front->Image()->HasPixels());
    // Comparing needs both sides: an experimental image and a simulation, which must not be in the
    // hands of the worker.
    const bool comparable = gExperimentalImage && fSimulation && !fCalculating;
    for (const char* a : {"actionCompare_Image_Simulation", "actionCompare_XW_Amplitude_Simulation",
                          "actionCompare_XW_Phase_Simulation"})
        SetEnabled(a, comparable);
    // The structure refinement needs the same: the image and a simulation at rest.
    SetEnabled("actionRefine_Structure", comparable);
    SetEnabled("actionRefine_Parameters", CanRunApplicationCommand("actionRefine_Parameters"));
    // This item sits outside the code tables but passes the same two gates: the status rule and a
    // registered opener.
    SetItemFromStatus("actionSymmetry_Transform_Calculator", 'sytc');
}

void TDisplayWindow::on_actionFileMenuAboutToShow()
{
    if (FrontDisplayWindow() != this)
        return;
    TWindow::on_actionFileMenuAboutToShow();
    const QString quoted = QStringLiteral("\"") + windowTitle() + QStringLiteral("\"");
    // The same condition as CanEditDocument, which the save commands test again when they run.
    const bool editable = fDocument && !fCalculating;
    if (fDocument) {
        SetEnabled("actionSave", editable);
        // A document never saved has no file to name, so the dots announce the dialog that
        // doCommandSave then opens through Save As. A window titled Si with a path reads Save "Si"
        // and Save "Si" As...
        SetActionText("actionSave", fDocument->path.isEmpty() ? QStringLiteral("Save...")
                                                              : QStringLiteral("Save ") + quoted);
        // Offered once the document has a path; until then Save leads to the same dialog.
        SetEnabled("actionSave_As", editable && !fDocument->path.isEmpty());
        // The caption follows fAltHeld, the flag doCommandSaveAs reads to decide on expanding to
        // P1, so the text tells what the click will do.
        SetActionText("actionSave_As", QStringLiteral("Save ") + quoted +
                                           (fAltHeld ? QStringLiteral(" As (Spacegroup P1)...") : QStringLiteral(" As...")));
    } else {
        SetActionText("actionSave", QStringLiteral("Save "));
        SetEnabled("actionSave", false);
        SetActionText("actionSave_As", QStringLiteral("Save As... "));
        SetEnabled("actionSave_As", false);
    }
    // editable is false without a document, which keeps the path test from touching a null
    // pointer.
    SetEnabled("actionSave_As_P1", editable && !fDocument->path.isEmpty());
    SetEnabled("actionSaveWindow", true);
}

void TDisplayWindow::on_actionEditMenuAboutToShow()
{
    if (FrontDisplayWindow() != this)
        return;
    TWindow::on_actionEditMenuAboutToShow();
    // Must come before the rest: CanPlaceObjectInWindow below and
    // doCommandDisplayObjectInObjectWindow later work on this remembered selection. Without a list
    // or a selection it becomes null.
    fSelectedObject = fDisplayObjects ? fDisplayObjects->FindSelected() : nullptr;
    // Zero matches none of the type codes, so no selection falls through as "not an image".
    const std::uint32_t kind = fSelectedObject ? fSelectedObject->GetType() : 0;
    SetActionText("actionObject_Info", QStringLiteral("Object Info..."));
    const bool image = kind == 'imag' || kind == 'simg';
    SetEnabled("actionObject_Info", image);
    if (image)
        SetActionText("actionObject_Info", QStringLiteral("Image Info..."));
    const bool sel = fSelectedObject != nullptr;
    SetEnabled("actionCopy", sel);
    SetEnabled("actionDuplicate", sel);
    SetEnabled("actionCut", sel);
    SetEnabled("actionDelete", sel);
    SetActionText("actionPasteInto", QStringLiteral("Paste Into Window"));
    SetEnabled("actionPasteInto", ScrapHasObjects());
    SetEnabled("actionPlace_Object_In_Window", CanPlaceObjectInWindow());
    // Annotations are made by the overlay layer; without it the items stay off.
    for (const char* a : {"actionAddRectAnnotation", "actionAddLineAnnotation", "actionAddArrowAnnotation",
                          "actionAddDoubleArrowAnnotation", "actionAddOvalAnnotation", "actionCircleAnnotation",
                          "actionAddTextAnnotation"})
        SetEnabled(a, HasAnnotationFactory());
    SetEnabled("actionRemove_Annotations", CanRemoveAnnotations());
    const int count = fDisplayObjects ? fDisplayObjects->GetCount() : 0;
    // The same rule as 'Obj+' in GetCommandStatus, but without asking whether the list holds the
    // object, since the pointer was taken from the list a moment ago. One step and all the way
    // share a condition, because both are pointless at the end of the list.
    const bool forward = count >= 2 && sel && !fDisplayObjects->IsHead(fSelectedObject);
    const bool backward = count >= 2 && sel && !fDisplayObjects->IsTail(fSelectedObject);
    SetEnabled("actionBring_To_Front", forward);
    SetEnabled("actionBring_Forward", forward);
    SetEnabled("actionSend_To_Back", backward);
    SetEnabled("actionSend_Backward", backward);
}
