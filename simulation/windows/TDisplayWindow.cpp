/*
 * Holds a simulation document and shows views of its structure, keeping the application's idea of
 * the front display window and current simulation in step. SetDocument takes the document over,
 * publishes its simulation and fills the window with either a specimen copy or the layer pictures.
 * New views enter through ShowObject, which may erase the old ones, and AddDisplayObject, which
 * selects them. The simulation belongs to the document, so the global pointer and the image
 * settings keyed by its address must be dropped before the document goes. Closing passes through
 * closeEvent and ConfirmClose.
 */
#include "simulation/windows/TDisplayWindow.h"

#include "app/floating/ToolWindow.h"
#include "app/services/AppGlobals.h"
#include "app/window/MenuBarWidth.h"
#include "app/window/WindowPlacement.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/ui/DialogRunner.h"
#include "core/ui/SaveFileDialog.h"
#include "crystal/model/TCrystal.h"
#include "image/TImage.h"
#include "simulation/dialogs/SimulatedImageSettings.h"
#include "simulation/engine/EngineWarmUp.h"
#include "simulation/engine/TSimulation.h"
#include "simulation/engine/TSimulationDocument.h"
#include "simulation/engine/TSpecimen.h"
#include "simulation/engine/layered/TLayeredSimulation.h"
#include "simulation/windows/MontageLayout.h"
#include "simulation/windows/SimulationResultOpener.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <map>

namespace TDisplayWindowGlobals {
int gDisplayWindowCount = 0;
// Not owned. BecomeFront and SetDocument set it; SetDocument and the destructor clear it when it
// points to the simulation being given up.
TSimulation* gCurrentSimulation = nullptr;
// Keyed by address, so an entry must be erased before its simulation is destroyed; otherwise a
// later simulation at the same address would inherit its settings. The static inside the function
// is built on first use, whatever the order in which source files are initialised.
std::map<const TSimulation*, std::unique_ptr<TSimulatedImageSettings>>& Settings()
{
    static std::map<const TSimulation*, std::unique_ptr<TSimulatedImageSettings>> settings;
    return settings;
}
} // namespace TDisplayWindowGlobals

using namespace TDisplayWindowGlobals;

// The cast gives null both when no window is in front and when the pointer is to another kind of
// window.
TDisplayWindow* FrontDisplayWindow() { return dynamic_cast<TDisplayWindow*>(gFrontDisplayWindow); }

TSimulation* CurrentSimulation() { return gCurrentSimulation; }
void SetCurrentSimulation(TSimulation* simulation) { gCurrentSimulation = simulation; }

TDisplayWindow* DisplayWindowOf(const TSimulation* simulation)
{
    if (!simulation)
        return nullptr;
    for (TWindow* w : gWindowList)
        if (auto* d = dynamic_cast<TDisplayWindow*>(w); d && d->Simulation() == simulation)
            return d;
    return nullptr;
}

// Creates default settings on the first request. The reference holds until ForgetImageSettings is
// called for the same simulation, so it should not be kept beyond that.
TSimulatedImageSettings& ImageSettingsOf(const TSimulation* simulation)
{
    auto& slot = Settings()[simulation];
    if (!slot)
        slot = std::make_unique<TSimulatedImageSettings>();
    return *slot;
}

void ForgetImageSettings(const TSimulation* simulation) { Settings().erase(simulation); }

bool IsAutomaticEraseOn()
{
    TDisplayWindow* w = FrontDisplayWindow();
    return w && w->AutomaticErase();
}

void SetAutomaticErase(bool on)
{
    if (TDisplayWindow* w = FrontDisplayWindow())
        w->SetAutomaticEraseFlag(on);
}

bool IsAtomOverlayOn()
{
    TDisplayWindow* w = FrontDisplayWindow();
    return w && w->AtomOverlay();
}

// Takes ownership in every case: without a front display window the object is deleted, so the
// caller must not use it afterwards.
void ShowInFrontDisplayWindow(TObject* object)
{
    if (!object)
        return;
    TDisplayWindow* w = FrontDisplayWindow();
    if (!w) {
        delete object;
        return;
    }
    w->ShowObject(object);
}

void PropagateAtomProperties(const TAtom* atoms, int count)
{
    TDisplayWindow* w = FrontDisplayWindow();
    TSimulationDocument* document = w ? w->Document() : nullptr;
    if (!document || !atoms || count <= 0)
        return;
    // The first atom of each atomic number speaks for its type.
    std::map<int, const TAtom*> types;
    // emplace leaves an existing key alone. For atomic numbers 8, 8, 14 the map holds the first
    // and third atoms, and the second is ignored.
    for (int i = 0; i < count; ++i)
        types.emplace(atoms[i].atomicNumber, &atoms[i]);
    auto copyTo = [&types](TAtom* target, int n) {
        // Atoms whose type is not in the map keep their look. The pointer comparison skips copying
        // an atom onto itself when the caller passed the document's own array.
        for (int i = 0; target && i < n; ++i)
            if (auto it = types.find(target[i].atomicNumber); it != types.end() && it->second != &target[i]) {
                target[i].radius = it->second->radius;
                target[i].color = it->second->color;
            }
    };
    if (TCrystal* crystal = document->Crystal())
        copyTo(crystal->basisAtoms, crystal->basisAtomCount);
    if (TSpecimen* specimen = document->Specimen())
        copyTo(specimen->atoms, specimen->atomCount);
    w->QWidget::update();
}

void TDisplayWindow::ShowObject(TObject* object)
{
    if (!object)
        return;
    // Erasing has to come before the object is added, or it would be removed with the old ones.
    if (fAutomaticErase)
        EraseAll();
    const std::uint32_t kind = object->GetType();
    // Structures are turned with the mouse, so they bring up the rotate tool and are fitted to the
    // drawing area; other objects bring up the line trace tool.
    if (kind == 'crys' || kind == 'spec' || kind == 'xsec') {
        ShowRotateToolIcon();
        if (auto* crystal = dynamic_cast<TCrystal*>(object))
            crystal->SetDisplayRect(GetDrawingRect());
    } else {
        ShowLineTraceToolIcon();
    }
    AddDisplayObject(object);
    QWidget::update();
}

// ---- construction

int TDisplayWindow::DisplayWindowCount() { return gDisplayWindowCount; }

QPoint TDisplayWindow::PlacementFor(int n)
{
    // Beside the whole palette column, not only the tool palette; the
    // window framework keeps the result on the screen.
    const int right = FloatingPalettesRight();
    // With the palettes ending at 200 and a left frame margin of 8, the base is 216, and the third
    // window (n = 2) opens at 276, 230. A negative right edge selects the fixed start of 174.
    const int left = right >= 0 ? right + 8 + FrameMarginsOf(nullptr).left() : 174;
    return QPoint(left + 30 * n, 170 + 30 * n);
}

TDisplayWindow::TDisplayWindow()
{
    SetKind(kKind);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    // The count is raised only at the end of the constructor, so the first window gets n = 0 and
    // no offset.
    const QPoint at = PlacementFor(gDisplayWindowCount);
    setGeometry(at.x(), at.y(), 900, 700);
    SetupMenuCallBacks();
    // An empty document window is small; its menus must not hide behind the overflow arrow.
    KeepMenuTitlesInView(*this);
    SetTitle(QStringLiteral("Display Window"));
    show();
    MakeFront();
    raise();
    setMouseTracking(true);
    gFrontDisplayWindow = this;
    ++gDisplayWindowCount;
}

// The order matters: the worker ends first because it uses the simulation, then the displayed
// objects go, then the global pointer and settings, and the document that owns the simulation
// last.
TDisplayWindow::~TDisplayWindow()
{
    if (fWorker.joinable()) {
        // A calculation still running holds the simulation: let it end first.
        fStop.store(true);
        fWorker.join();
    }
    // The objects shown may point into the document (specimen copies do not,
    // but result images name its files): drop them before the document.
    RemoveAllObjects();
    if (fSimulation) {
        // Another window's simulation may be the current one by now, and that one must stay.
        if (gCurrentSimulation == fSimulation)
            gCurrentSimulation = nullptr;
        ForgetImageSettings(fSimulation);
    }
    fDocument.reset();
    --gDisplayWindowCount;
    if (gFrontDisplayWindow == this)
        gFrontDisplayWindow = nullptr;
}

void TDisplayWindow::SetDocument(std::unique_ptr<TSimulationDocument> document)
{
    // The old simulation is taken out of the globals while its pointer is still valid; the
    // assignment below destroys the old document together with it. A null document leaves the
    // window empty.
    if (fSimulation) {
        if (gCurrentSimulation == fSimulation)
            gCurrentSimulation = nullptr;
        ForgetImageSettings(fSimulation);
    }
    fDocument = std::move(document);
    fSimulation = nullptr;
    if (!fDocument)
        return;
    fSimulation = fDocument->Simulation();
    gCurrentSimulation = fSimulation;
    // A specimen saved with neither a name nor a file asks where.
    if (fSimulation)
        fSimulation->mRunControl.askStructureFileName = [](const QString& proposed, QString& path) {
            return AskSaveStructureFileName("Save structure file as:", proposed.toLocal8Bit().constData(), &path) &&
                   !path.isEmpty();
        };
    // Plans and worker threads for the document's size, made while the user looks at it.
    if (fSimulation)
        WarmUpSimulationEngine(fSimulation->mSamplingWidth, fSimulation->mSamplingHeight, fSimulation->mSlicesPerCell);
    BecomeFront();
    if (fDocument->layered) {
        ShowLayerPotentials();
    } else {
        if (TCrystal* crystal = fDocument->Crystal())
            crystal->AttachToWindow(this);
        if (TSpecimen* specimen = fDocument->Specimen())
            specimen->AttachToWindow(this);
        ShowSpecimenCopy("Specimen Unit Cell [0,0,1]");
    }
    // An unsaved document (a refined structure) goes by its title.
    const QString base = QFileInfo(fDocument->path.isEmpty() ? fDocument->title : fDocument->path).completeBaseName();
    // completeBaseName drops only the last suffix: "Si.110.sim" gives "Simulation: Si.110".
    SetTitle((fDocument->layered ? QStringLiteral("Layered Simulation: ") : QStringLiteral("Simulation: ")) + base);
    RefreshAllMenus();
    QWidget::update();
}

void TDisplayWindow::ShowSpecimenCell() { ShowSpecimenCopy("Specimen UVW = [0,0,1]"); }

// Shows a copy, so turning or scaling the view leaves the document's specimen as it is. Without a
// document or specimen nothing changes, and the views already shown stay.
void TDisplayWindow::ShowSpecimenCopy(const char* name)
{
    if (!fDocument || !fDocument->Specimen())
        return;
    auto* copy = new TSpecimen(*fDocument->Specimen());
    copy->SetMagnification(0.7f);
    const double zone[4] = {0, 0, 1, 0};
    copy->SetZoneAxis(zone);
    copy->SetInfo(copy->CreateInfo(name));
    // Into this window, which holds the document, also when another display
    // window is in front (a script moving the atoms of a window behind).
    ShowObject(copy);
}

// Reads each layer's name as a file path and lays the pictures out in rows. A missing or
// unreadable file is skipped without taking up a place, so the others still appear.
void TDisplayWindow::ShowLayerPotentials()
{
    auto* layered = dynamic_cast<TLayeredSimulation*>(fSimulation);
    RemoveAllObjects();
    QWidget::update();
    if (!layered)
        return;
    constexpr int kGap = 8;
    int x = kGap, y = kGap;
    for (const TLayer& layer : layered->Layers().layers) {
        const QString path = QString::fromLatin1(layer.name);
        if (!QFileInfo::exists(path)) {
            ShowAlert(QString::asprintf("The file '%s' does not exist", path.toLocal8Bit().constData()));
            continue;
        }
        QString error;
        std::unique_ptr<TImage> image = OpenResultFileAsImage(path, error);
        if (!image) {
            if (!error.isEmpty())
                ShowAlert(error);
            continue; // otherwise not a picture: passed over without a word
        }
        const QString name = QFileInfo(path).fileName();
        image->SetName(name);
        image->CreateInfo(name.toLocal8Bit().constData());
        const QSize size = LayerPotentialSize(image->GetRect().width(), image->GetRect().height());
        // The window takes the image over from here on; the plain pointer is kept only to place it
        // after it was added.
        TImage* shown = image.release();
        AddDisplayObject(shown);
        shown->SetRect(QRect(x, y, size.width(), size.height()));
        AppendToLog(name + QStringLiteral("\n"));
        x += size.width() + kGap;
        // Starts a new row when another picture of this width would not fit. In a window 900 wide,
        // pictures of 200 by 200 stand at x = 8, 216, 424 and 632; the next x, 840, would end at
        // 1040, so the fifth goes to x = 8, y = 216.
        if (x + size.width() > width()) {
            x = kGap;
            y += size.height() + kGap;
        }
    }
    QWidget::update();
}

// A window without a simulation becomes the front one but leaves the current simulation unchanged.
void TDisplayWindow::BecomeFront()
{
    gFrontDisplayWindow = this;
    gFrontWindow = this;
    if (fSimulation)
        gCurrentSimulation = fSimulation;
}

QRect TDisplayWindow::ClientRect() const
{
    // A visible menu bar 25 high in a window 700 high leaves a rectangle from y = 25 with height
    // 675. The height is kept at 1 or more even when the menu bar fills the window.
    const int top = menuBar() && menuBar()->isVisible() ? menuBar()->height() : 0;
    return QRect(0, top, width(), std::max(1, height() - top));
}

// ---- display objects

void TDisplayWindow::AddDisplayObject(TObject* object)
{
    if (!object)
        return;
    // The others are deselected first, so the new object ends up as the selected one.
    DeselectAll();
    TWindow::AddDisplayObject(object);
    object->SetParentWidget(this);
    object->SetSelected(true);
    fSelectedObject = object;
    QWidget::update();
}

void TDisplayWindow::DeselectAll()
{
    TWindow::DeselectAll();
    fCurrentObject = nullptr;
}

void TDisplayWindow::DeleteSelectedObjects()
{
    TWindow::DeleteSelectedObjects();
    fCurrentObject = nullptr;
}

void TDisplayWindow::RemoveDisplayObject(TObject* object)
{
    // Cleared before the base class removes the object, so that the pointer cannot outlive it.
    if (object && object == fCurrentObject)
        fCurrentObject = nullptr;
    TWindow::RemoveDisplayObject(object);
}

void TDisplayWindow::RemoveAllObjects()
{
    TWindow::RemoveAllObjects();
    // Both pointers referred to objects just removed and must not be followed again.
    fCurrentObject = nullptr;
    fSelectedObject = nullptr;
}

void TDisplayWindow::EraseAll()
{
    RemoveAllObjects();
    QWidget::update();
}

void TDisplayWindow::UpdateDisplay()
{
    // The menus are updated with this window standing as the front one; the real front window is
    // put back afterwards, so a window behind can refresh without coming forward.
    TWindow* previous = gFrontWindow;
    gFrontWindow = this;
    UpdateAllMenus();
    gFrontWindow = previous;
    QWidget::update();
}

// ---- activation and closing

void TDisplayWindow::changeEvent(QEvent* e)
{
    TWindow::changeEvent(e);
    // The event arrives on losing activation as well as on gaining it; isActiveWindow lets only
    // the gain through.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        const std::uint32_t kind = fSelectedObject ? fSelectedObject->GetType() : 0;
        if (!fSelectedObject || kind == 'crys' || kind == 'spec')
            ShowRotateToolIcon();
        else
            ShowLineTraceToolIcon();
        // Must come before the menu refresh, so that the menus are built for this window and its
        // simulation.
        BecomeFront();
        if (fDocument)
            RefreshAllMenus();
    }
}

// True means the window may close: nothing was modified, the save succeeded or the changes were
// discarded. Cancel or a failed save keeps it open.
bool TDisplayWindow::ConfirmClose()
{
    // Modifier keys never drop unsaved changes: a modified document is always asked about.
    if (!fDocument || !fDocument->modified)
        return true;
    // The structure goes by its crystal's name; a layered document (no crystal)
    // or a nameless crystal by its file.
    const TCrystal* crystal = fDocument->Crystal();
    QString name = crystal ? QString::fromLatin1(crystal->name).trimmed() : QString();
    if (name.isEmpty())
        name = QFileInfo(fDocument->path).completeBaseName();
    QMessageBox box(QMessageBox::Warning, QString(),
                    QStringLiteral("The Structure '") + name +
                        QStringLiteral("'\nhas been modified.\nDo you want to save your changes?"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setIconPixmap(QPixmap(QStringLiteral(":/Images/Quorel48.png")));
    const int answer = RunModalDialog(&box);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Save) {
        QString error;
        if (!fDocument->Save(error)) {
            ShowAlert(error);
            return false; // the changes are still only here: keep the window
        }
        return true;
    }
    // Discarding clears the flag, so another close attempt does not ask about the same changes
    // again.
    fDocument->modified = false;
    return true;
}

void TDisplayWindow::closeEvent(QCloseEvent* e)
{
    // Tested before the Shift handling, so a calculation running here also keeps the other windows
    // from being closed by this request.
    if (fCalculating) {
        ShowAlert("A calculation is running in this window: stop it before closing the window.");
        e->ignore();
        return;
    }
    // Shift closes the other display windows too, each asked about its own changes.
    if (fShiftHeld) {
        // Closing windows can change gWindowList, so the loop walks a copy. contains is tested
        // before w->Kind(), since a window in the copy may already be gone.
        const QList<TWindow*> snapshot = gWindowList;
        for (TWindow* w : snapshot)
            if (w != this && gWindowList.contains(w) && w->Kind() == kKind)
                w->close();
    }
    // This window asks last. Cancelling here keeps it open but does not bring back those already
    // closed through Shift.
    if (ConfirmClose())
        e->accept();
    else
        e->ignore();
}
