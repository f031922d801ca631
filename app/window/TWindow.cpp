/*
 * Gives a document window its common behaviour: a numbered tag, a list of display objects with one
 * current object, a separate area selection, and menu items found by name. Menu refreshes set a
 * base state, after which DisableUnavailableCommands switches off application items whose command
 * cannot run. A mouse press or key goes to an object first and to the current tool or the window's
 * own keys after that. The window enters the global window list on construction and leaves it on
 * destruction. The constructor does not wire the menus; that takes a separate call of
 * SetupMenuCallBacks.
 */
#include "app/window/TWindow.h"
#include "app/services/AppGlobals.h"
#include "app/services/RecentFiles.h"
#include "app/window/RecentFileActions.h"
#include "app/floating/FloatingWindows.h"
#include "app/floating/InfoWindow.h"
#include "app/floating/ToolWindow.h"
#include "app/log/LogWindow.h"
#include "app/window/ApplicationCommands.h"
#include "app/window/Scrap.h"
#include "app/window/WindowPlacement.h"
#include "app/window/WindowRegistry.h"
#include "app/window/WindowsMenus.h"
#include "core/Alerts.h"
#include "core/TDisplayObjectList.h"
#include "core/TObject.h"
#include "core/platform/DarkTheme.h"
#include "core/ui/DarkLook.h"
#include "core/ui/DialogRunner.h"
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QPainter>
#include <QPinchGesture>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QWheelEvent>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {
// These hooks are filled by the layer that knows the concrete classes. Each is tested before it is
// called, so a hook that is not installed makes its command do nothing.
TAnnotationFactory gAnnotationFactory;
TSelectionFactory gSelectionFactory;
TPolygonVertexAdder gPolygonVertexAdder;
constexpr std::uint32_t kPolygonSelectionType = 'psel';

constexpr std::uint32_t kAnnotationType = 'anot';
// The window whose menu runs the application command now running.
QPointer<TWindow> gCommandWindow;
}

TWindow* TWindow::CommandWindow() { return gCommandWindow; }

void SetAnnotationFactory(TAnnotationFactory factory) { gAnnotationFactory = std::move(factory); }
void SetSelectionFactory(TSelectionFactory factory) { gSelectionFactory = std::move(factory); }
bool HasAnnotationFactory() { return bool(gAnnotationFactory); }
bool HasSelectionFactory() { return bool(gSelectionFactory); }
void SetPolygonVertexAdder(TPolygonVertexAdder adder) { gPolygonVertexAdder = std::move(adder); }

TWindow::TWindow() : QMainWindow(nullptr), TListener(nullptr)
{
    fMenuForm.setupUi(this);
    setFocusPolicy(Qt::ClickFocus);
    // Yields "W-1", which TagNumber() reads as no tag because a minus sign is not a digit. A
    // window that never gets a tag therefore frees no number when it is destroyed.
    SetShortName("W", -1);
    const QPoint at = TakeCascadePosition();
    setGeometry(at.x(), at.y(), 750, 620);
    gWindowList.append(this);
    // An accepted close also deletes the window, so it has to live on the heap, and a pointer to
    // it must not be used after a close without checking gWindowList.
    setAttribute(Qt::WA_DeleteOnClose, true);
    // Closing the last document window does not make Qt end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    AddScriptFileActions(this);
    // paintEvent emits this signal when it meets another background than the one stored.
    connect(this, &TWindow::backgroundModeChanged, this, &TWindow::handleBackgroundChanged);
    AddWindowToWindowsMenus(this);
    ShowLineTraceToolIcon();
    setFocus();
    gFrontWindow = this;
}

// Undoes every global registration of the window: its info, its tag number, its Windows menu
// entry, the front window pointers and its place in gWindowList. A reference left behind in one of
// them would point at freed memory.
TWindow::~TWindow()
{
    ForgetInfoOfHost(this);
    delete fDisplayObjects;
    fDisplayObjects = nullptr;
    // Only cleared, never deleted here: it refers to an object of the list that has just gone. The
    // area selection is not in that list and is deleted on its own.
    fSelectedObject = nullptr;
    delete fCurrentSelection;
    fCurrentSelection = nullptr;
    const int tag = TagNumber();
    if (tag >= 0)
        MarkWindowTag(tag, false);
    if (fWindowsMenuEntry)
        RemoveWindowFromWindowsMenus(this);
    if (gFrontWindow == this)
        gFrontWindow = nullptr;
    if (gFrontDisplayWindow == this)
        gFrontDisplayWindow = nullptr;
    gWindowList.removeOne(this);
}

// Reads the number that follows the one-letter prefix of the short name: "A12" gives 12, while
// "W-1" and a bare "W" give -1.
int TWindow::TagNumber() const
{
    // Windows without a tag have an empty short name: they hold no number.
    if (fShortName[0] == '\0' || fShortName[1] < '0' || fShortName[1] > '9')
        return -1;
    return std::atoi(fShortName.data() + 1);
}

// Frees the number and cuts the name back to its prefix, "A12" to "A". TagNumber() then answers
// -1, so the destructor does not free a number that another window may have taken in the meantime.
void TWindow::ReleaseWindowTag()
{
    const int tag = TagNumber();
    if (tag >= 0)
        MarkWindowTag(tag, false);
    fShortName[1] = '\0';
}

// The prefix has to be a single character, since TagNumber() expects the digits from index 1 on. A
// name too long for the buffer is cut and still ends with a null.
void TWindow::SetShortName(const char* prefix, int number)
{
    std::snprintf(fShortName.data(), fShortName.size(), "%s%d", prefix, number);
}

// Searches the window's children, nested ones included, by object name. A name the menu form lacks
// gives null, and the setters below then do nothing, so a misspelt name goes unnoticed.
QAction* TWindow::FindAction(const char* name) const { return findChild<QAction*>(QLatin1String(name)); }
QMenu* TWindow::FindMenu(const char* name) const { return findChild<QMenu*>(QLatin1String(name)); }

void TWindow::SetEnabled(const char* action, bool enabled)
{
    if (QAction* a = FindAction(action))
        a->setEnabled(enabled);
}

void TWindow::SetMenuEnabled(const char* menu, bool enabled)
{
    if (QMenu* m = FindMenu(menu))
        m->setEnabled(enabled);
}

void TWindow::SetActionText(const char* action, const QString& text)
{
    if (QAction* a = FindAction(action))
        a->setText(text);
}

void TWindow::SetTitle(const char* title) { SetTitle(QString::fromUtf8(title ? title : "")); }

// Renames the entries in the Windows menus in the same step; setting the Qt title alone would
// leave them showing the old one. The title may still gain a number later, see changeEvent.
void TWindow::SetTitle(const QString& title)
{
    setWindowTitle(title);
    RenameWindowInWindowsMenus(this);
}

void TWindow::ShowInfoMessage(const char* text) { ShowInfoMessageText(QString::fromUtf8(text ? text : "")); }

void TWindow::ShowInfoMessageText(const QString& text)
{
    // A newline is added only when the text holds none at all: "done" gets one, "a\nb" stays as it
    // is, so text of several lines has to bring its own ending.
    AppendToLog(text.contains(QLatin1Char('\n')) ? text : text + QLatin1Char('\n'));
}

// Reaches TWindow::update(), so it also brings an inactive window to the front.
void TWindow::UpdateDisplay() { update(); }

void TWindow::showEvent(QShowEvent* event)
{
    // Placement happens once, at the first showing in normal state, so a window that is hidden and
    // shown again stays where the user put it. The flag is set before the call, which keeps a show
    // event raised during placement from starting it again.
    if (!fPlacedOnScreen && !isMaximized() && !isFullScreen()) {
        fPlacedOnScreen = true;
        PlaceWindowOnScreen(this);
    }
    QMainWindow::showEvent(event);
}
void TWindow::CloseWindow() { close(); }
// The base class agrees to every close. closeEvent asks this last, and a class that answers false
// keeps its window open.
bool TWindow::ConfirmClose() { return true; }

// A negative start takes the lowest free number and leaves the window unchanged when none is free.
// Any other start is taken as given, even if another window holds it; 500 is reported and becomes
// 499.
void TWindow::AssignWindowTag(int start)
{
    int n = start;
    if (start < 0) {
        n = LowestFreeWindowTag();
        if (n < 0)
            return;
    } else if (start >= kWindowTagCount) {
        ShowAlert("Please use a window tag in the range 0-499");
        n = kWindowTagCount - 1;
    }
    MarkWindowTag(n, true);
    SetShortName("W", n);
}

// Differs from AssignWindowTag in that a number already in use is not shared: the lowest free one
// is taken in its place. The window's own number counts as used too.
void TWindow::AssignImageWindowTag(int start)
{
    int n = start;
    if (n >= kWindowTagCount) {
        ShowAlert("Please use a window tag in the range 0-499");
        n = kWindowTagCount - 1;
    }
    if (n < 0 || IsWindowTagUsed(n))
        n = LowestFreeWindowTag();
    if (n < 0)
        return;
    // The old number is freed only once a new one is certain, so a window keeps its tag when the
    // table is full.
    const int old = TagNumber();
    if (old >= 0 && old != n)
        MarkWindowTag(old, false);
    MarkWindowTag(n, true);
    SetShortName("A", n);
}

// Takes the number even if another window holds it. False means that the number was negative and
// AssignWindowTag picked one, which TImageHolderWindow::SetWindowTag uses to choose the untitled
// title.
bool TWindow::SetImageWindowTagNumber(int number)
{
    if (number < 0) {
        AssignWindowTag(-1);
        return false;
    }
    if (number >= kWindowTagCount) {
        ShowAlert("Please use a window tag in the range 0-499");
        number = kWindowTagCount - 1;
    }
    // The old number is freed before the new one is marked. The other way round, asking for the
    // number the window already holds would leave it marked as free.
    if (const int old = TagNumber(); old >= 0)
        MarkWindowTag(old, false);
    MarkWindowTag(number, true);
    SetShortName("A", number);
    return true;
}

void TWindow::SetWindowTag(int number)
{
    if (number < 0) {
        AssignWindowTag(-1);
    } else {
        // Scripts pass these numbers: keep them inside the table.
        if (number >= kWindowTagCount) {
            ShowAlert("Please use a window tag in the range 0-499");
            number = kWindowTagCount - 1;
        }
        // Freed first here as well, so that setting the same number again leaves it marked as
        // used.
        const int old = TagNumber();
        if (old >= 0)
            MarkWindowTag(old, false);
        MarkWindowTag(number, true);
        SetShortName("W", number);
    }
    // Number 7 gives "W7 : untitled". The title is built after the tag is settled, as it quotes
    // the short name.
    setWindowTitle(QString::asprintf("%s : %s", fShortName.data(), "untitled"));
    RenameWindowInWindowsMenus(this);
}

QRect TWindow::GetDrawingRect() { return QRect(0, 0, width(), height()); }

void TWindow::GetDrawingSize(float* w, float* h)
{
    // The window's own rectangle, whatever a window draws in.
    if (w)
        *w = float(width());
    if (h)
        *h = float(height());
}

void TWindow::ResetView()
{
    fZoom = 1.0;
    fOriginX = fOriginY = 0.0;
    update();
}

// gFrontWindow is set directly because the window system may activate the window later or not at
// all. When activation does arrive, changeEvent sets the pointer again and refreshes the menus.
void TWindow::MakeFront()
{
    activateWindow();
    raise();
    gFrontWindow = this;
}

void TWindow::ShowAsResultWindow()
{
    show();
    MakeFront();
    // Raises the window a second time from the event loop, after the code that opened it has
    // returned and may have activated another window. The timer is bound to this window, so it
    // lapses if the window is deleted first, and a window hidden by then is not raised.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            MakeFront();
    });
}

void TWindow::bringToFront()
{
    MakeFront();
    raise();
}

// Hides QWidget::update(), which is not virtual: a call through TWindow first brings an inactive
// window to the front, while a call through a QWidget pointer only schedules the repaint. Use
// QWidget::update() where the order of windows must not change.
void TWindow::update()
{
    if (!isActiveWindow())
        MakeFront();
    QWidget::update();
}

void TWindow::exit()
{
    InvokeApplicationSlot("quitApplication");
}

void TWindow::doCommandOpenDocument() { doCommandOpenImage(); }
void TWindow::doCommandNewImage() { InvokeApplicationSlot("doCommandNewImage"); }
void TWindow::doCommandOpenImage() { InvokeApplicationSlot("doCommandOpenImage"); }
void TWindow::doCommandNewScriptFile() { InvokeApplicationSlot("doCommandNewScriptFile"); }
void TWindow::doCommandOpenScriptFile() { InvokeApplicationSlot("doCommandOpenScriptFile"); }
void TWindow::doCommandOpenLogWindow() { ShowLogWindow(); }

void TWindow::WindowActivated(QMouseEvent*) {}
void TWindow::SetupToolWindow() { ShowLineTraceToolIcon(); }

// ---- display objects

TObject* TWindow::FindDisplayObject(std::uint32_t kind)
{
    return fDisplayObjects ? fDisplayObjects->FindOfType(kind, 0) : nullptr;
}

std::vector<TObject*> TWindow::DisplayObjectsOfKind(std::uint32_t kind)
{
    std::vector<TObject*> found;
    // The null test sits in the loop condition, so a window without a list answers an empty
    // vector. The pointers still belong to the list and must not be deleted by the caller.
    for (int i = 0; fDisplayObjects && i < fDisplayObjects->GetCount(); ++i)
        if (TObject* o = fDisplayObjects->Get(i); o && o->GetType() == kind)
            found.push_back(o);
    return found;
}

void TWindow::RemoveDisplayObjectsOfKind(std::uint32_t kind)
{
    if (!fDisplayObjects)
        return;
    // Done before the removal, while the current object can still be asked for its type;
    // afterwards the pointer might lead to an object that is gone.
    if (fSelectedObject && fSelectedObject->GetType() == kind)
        fSelectedObject = nullptr;
    fDisplayObjects->RemoveOfType(kind);
}

// The list is created with the first object, so code that reads fDisplayObjects has to allow for
// null. The added object becomes the current one but is not marked as selected; a caller that
// wants that calls SetSelected itself, as AddAnnotation does.
void TWindow::AddDisplayObject(TObject* object)
{
    if (!object)
        return;
    if (!fDisplayObjects)
        fDisplayObjects = new TDisplayObjectList;
    fDisplayObjects->Add(object);
    object->SetWindow(this);
    fSelectedObject = object;
}

// The window takes the selection over and deletes the one it held. Passing the same pointer again
// is allowed and deletes nothing; null removes the selection.
void TWindow::SetCurrentSelection(TObject* selection)
{
    if (fCurrentSelection != selection)
        delete fCurrentSelection;
    fCurrentSelection = selection;
    // One made by code is drawn and hit through this window's zoom and origin, as one drawn by hand.
    if (selection && !selection->GetWindow())
        selection->SetWindow(this);
}

void TWindow::RemoveAllObjects()
{
    if (fDisplayObjects)
        fDisplayObjects->RemoveAll();
    fSelectedObject = nullptr;
}

void TWindow::DeselectAll()
{
    if (!fDisplayObjects)
        return;
    // The selected marks live in the objects and the current object in the window, so both are
    // reset together.
    fDisplayObjects->DeselectAll();
    fSelectedObject = nullptr;
    update();
}

void TWindow::DeleteSelectedObjects()
{
    if (!fDisplayObjects)
        return;
    fDisplayObjects->RemoveSelected();
    fSelectedObject = nullptr;
    update();
}

void TWindow::DrawObjects(QPainter* painter)
{
    if (!fDisplayObjects)
        return;
    // Painting starts at the tail and follows the newer links, so the head is painted last and
    // covers the others. This is why the head counts as the front in the Edit menu's rules.
    for (auto* n = fDisplayObjects->GetTailNode(); n; n = n->newer)
        if (n->object)
            n->object->Draw(painter);
}

void TWindow::doCommandSelectAll()
{
    if (!fDisplayObjects)
        return;
    // The walk runs from head to tail, so the tail's object ends up as the current one.
    for (auto* n = fDisplayObjects->GetHeadNode(); n; n = n->older) {
        n->object->SetSelected(true);
        fSelectedObject = n->object;
    }
    update();
}

bool TWindow::HasSelectedObject() const { return fDisplayObjects && fDisplayObjects->FindSelected(); }

bool TWindow::HasLattice() const
{
    // The kind code, as the lattice itself lives above this layer.
    constexpr std::uint32_t kLatticeKind = 'latt';
    return fDisplayObjects && fDisplayObjects->FindOfType(kLatticeKind, 0);
}

int TWindow::CountAnnotations() const
{
    int n = 0;
    if (fDisplayObjects)
        for (auto* node = fDisplayObjects->GetHeadNode(); node; node = node->older)
            if (node->object->GetType() == kAnnotationType)
                ++n;
    return n;
}

TObject* TWindow::FindAnnotation(int number) const
{
    // The annotation number lives in the annotation classes; they keep it in
    // the object's user data until the overlay layer provides its own accessor.
    if (fDisplayObjects)
        for (auto* node = fDisplayObjects->GetHeadNode(); node; node = node->older)
            if (node->object->GetType() == kAnnotationType
                && reinterpret_cast<std::intptr_t>(node->object->GetUserData()) == number)
                return node->object;
    return nullptr;
}

// Counts annotations from 1, starting at the head, and skips other kinds: with a lattice, an
// annotation and another annotation in the list, n = 2 answers the third object. FindAnnotation
// differs in that it looks for the stored number.
TObject* TWindow::GetNthAnnotation(int n) const
{
    if (n < 1 || !fDisplayObjects)
        return nullptr;
    int k = 0;
    for (auto* node = fDisplayObjects->GetHeadNode(); node; node = node->older)
        if (node->object->GetType() == kAnnotationType && ++k == n)
            return node->object;
    return nullptr;
}

void TWindow::MoveSelectedObjects(int dx, int dy)
{
    // The step is cut to a signed 16-bit value before it is tested: 40000 turns into -25536, and
    // 65536 turns into 0 and counts as no move.
    dx = std::int16_t(dx);
    dy = std::int16_t(dy);
    if ((dx == 0 && dy == 0) || !fDisplayObjects)
        return;
    for (auto* node = fDisplayObjects->GetHeadNode(); node; node = node->older)
        if (node->object->IsSelected())
            node->object->Offset(dx, dy);
    update();
}

void TWindow::SelectObjectsInRect(const TIntRect& rect)
{
    if (!fDisplayObjects)
        return;
    // Only the current object is reset. Objects outside the rectangle that were selected before
    // keep their mark, so this adds to a selection; call DeselectAll first for a fresh one. The
    // last match in list order becomes the current object.
    fSelectedObject = nullptr;
    for (auto* node = fDisplayObjects->GetHeadNode(); node; node = node->older)
        if (node->object->Intersects(rect)) {
            node->object->SetSelected(true);
            fSelectedObject = node->object;
        }
    update();
}

// The membership test comes first, so a pointer that is no longer in this window's list is ignored
// and never followed.
void TWindow::RemoveDisplayObject(TObject* object)
{
    if (!object || !fDisplayObjects || !fDisplayObjects->Contains(object))
        return;
    if (fSelectedObject == object)
        fSelectedObject = nullptr;
    fDisplayObjects->Remove(object);
}

void TWindow::BringSelectedObjectToFront()
{
    if (fSelectedObject && fDisplayObjects) {
        fDisplayObjects->BringToFront(fSelectedObject);
        // The arrange items depend on the object's place in the list, which has just changed.
        // Running the rules now keeps them right for a shortcut too, which works without the menu
        // opening.
        on_actionEditMenuAboutToShow();
    }
    update();
}

void TWindow::SendSelectedObjectToBack()
{
    if (fSelectedObject && fDisplayObjects) {
        fDisplayObjects->SendToBack(fSelectedObject);
        on_actionEditMenuAboutToShow();
    }
    update();
}

void TWindow::BringSelectedObjectForward()
{
    if (fSelectedObject && fDisplayObjects) {
        fDisplayObjects->BringForward(fSelectedObject);
        on_actionEditMenuAboutToShow();
    }
    update();
}

void TWindow::SendSelectedObjectBackward()
{
    if (fSelectedObject && fDisplayObjects) {
        fDisplayObjects->SendBackward(fSelectedObject);
        on_actionEditMenuAboutToShow();
    }
    update();
}

// ---- annotations

TWindow::TAnnotationBox TWindow::AnnotationBox(int width, int height)
{
    // c and d are half sizes, normally 30 and 40; when half the width or height is smaller than
    // that, 40 percent of it is used. A window of 750 by 620 gives the centre (374, 309) with 30
    // and 40, and one only 50 wide gives c = 20.
    TAnnotationBox b;
    b.cx = (width - 1) / 2;
    b.cy = (height - 1) / 2;
    b.c = width / 2 < 30 ? int(width * 0.8 * 0.5) : 30;
    b.d = height / 2 < 40 ? int(height * 0.8 * 0.5) : 40;
    return b;
}

void TWindow::AddAnnotation(std::uint32_t kind)
{
    if (!gAnnotationFactory)
        return;
    const TAnnotationBox b = AnnotationBox(width(), height());
    TIntRect g;
    // Boxes and ovals lie wide and lines stand tall. With centre (374, 309) and half sizes 30 and
    // 40, a box spans (334, 279) to (414, 339) and a line runs within (344, 269) to (404, 349). A
    // circle takes the smaller half size both ways, here 30.
    switch (kind) {
    case 'anbx':
    case 'anov': g = {b.cx - b.d, b.cy - b.c, b.cx + b.d, b.cy + b.c}; break;
    case 'anln':
    case 'arw1':
    case 'arw2': g = {b.cx - b.c, b.cy - b.d, b.cx + b.c, b.cy + b.d}; break;
    case 'ancr': {
        const int r = std::min(b.c, b.d);
        g = {b.cx - r, b.cy - r, b.cx + r, b.cy + r};
        break;
    }
    default: g = {b.cx, b.cy, b.cx, b.cy}; break; // text: anchored at the centre
    }
    // The factory may refuse a kind by answering null, and the window then stays as it was.
    TObject* object = gAnnotationFactory(kind, g);
    if (!object)
        return;
    AddDisplayObject(object);
    object->SetSelected(true);
    // The number FindAnnotation looks for is the count of all display objects, the new one
    // included: added to a window with two objects, an annotation gets 3. It has to be set after
    // AddDisplayObject, which also makes sure that the list exists.
    object->SetUserData(reinterpret_cast<void*>(std::intptr_t(fDisplayObjects->GetCount())));
    update();
}

void TWindow::AddRectAnnotation() { AddAnnotation('anbx'); }
void TWindow::AddLineAnnotation() { AddAnnotation('anln'); }
void TWindow::AddArrowAnnotation() { AddAnnotation('arw1'); }
void TWindow::AddDoubleArrowAnnotation() { AddAnnotation('arw2'); }
void TWindow::AddOvalAnnotation() { AddAnnotation('anov'); }
void TWindow::AddCircleAnnotation() { AddAnnotation('ancr'); }
void TWindow::AddTextAnnotation() { AddAnnotation('anTX'); }

void TWindow::RemoveAnnotations()
{
    if (fDisplayObjects) {
        fDisplayObjects->RemoveOfType(kAnnotationType);
        // An object of another kind that is still selected becomes the current one; without one
        // the pointer is null, so it cannot refer to a removed annotation.
        fSelectedObject = fDisplayObjects->FindSelected();
    } else {
        fSelectedObject = nullptr;
    }
    update();
}

// ---- commands

bool TWindow::handleCommand(int code)
{
    // Codes are four characters packed into an integer, so the space in 'cut ' belongs to it. True
    // means that the code was recognised, even when the command found nothing to do; false lets
    // the caller look elsewhere.
    switch (std::uint32_t(code)) {
    case 'Ob++': BringSelectedObjectToFront(); return true;
    case 'Ob--': SendSelectedObjectToBack(); return true;
    case 'Obj+': BringSelectedObjectForward(); return true;
    case 'Obj-': SendSelectedObjectBackward(); return true;
    case 'PAST': doCommandPasteInto(); return true;
    case 'SclB': AddScaleBar(); return true;
    case 'anAr': AddArrowAnnotation(); return true;
    case 'anDR': AddDoubleArrowAnnotation(); return true;
    case 'anTX': AddTextAnnotation(); return true;
    case 'anbx': AddRectAnnotation(); return true;
    case 'ancl': RemoveAnnotations(); return true;
    case 'ancr': AddCircleAnnotation(); return true;
    case 'anln': AddLineAnnotation(); return true;
    case 'anov': AddOvalAnnotation(); return true;
    case 'clea': doCommandClear(); return true;
    case 'clos': doCommandClose(); return true;
    case 'copy': doCommandCopy(); return true;
    case 'cut ': doCommandCut(); return true;
    case 'dupl': doCommandDuplicate(); return true;
    case 'past': doCommandPaste(); return true;
    case 'prnt': doCommandPrint(); return true;
    case 'redo': doCommandRedo(); return true;
    case 'sall': doCommandSelectAll(); return true;
    case 'save': doCommandSave(); return true;
    case 'svas': doCommandSaveAs(); return true;
    case 'svwn': doCommandSaveScreen(); return true;
    case 'undo': doCommandUndo(); return true;
    default: return false;
    }
}

void TWindow::CommandStatus(std::uint32_t code, bool* enabled, bool* checked, QString* text)
{
    // A code without a case below is answered as disabled, unchecked and without text. Each result
    // is optional: a null pointer is skipped.
    bool e = false;
    QString t;
    switch (code) {
    case 'LogW': case 'clos': case 'copy': case 'crds': case 'dupl': case 'edpr': case 'epar':
        e = true;
        break;
    case 'ancr': case 'anTX': case 'anbx': case 'anln': case 'anov': e = HasAnnotationFactory(); break;
    // These codes share the availability test of the menu items, so a command reached by code and
    // one reached by menu agree on whether it can run.
    case 'ctf2': e = CanRunApplicationCommand("actionDraw_2D_CTF"); break;
    case 'lsdi': e = CanRunApplicationCommand("actionLoad_Sigma_Image"); break;
    case 'lxim': e = CanRunApplicationCommand("actionLoad_Experimental_Image"); break;
    case 'nscp': e = CanRunApplicationCommand("actionNew_Script_File"); break;
    case 'oscp': e = CanRunApplicationCommand("actionOpen_Script_File"); break;
    case 'shmi': e = CanRunApplicationCommand("actionShowMicroscopes"); break;
    case 'stck': e = CanRunApplicationCommand("actionNewStack"); break;
    case 'past': e = ScrapHasObjects(); break;
    case 'sall': e = fDisplayObjects && fDisplayObjects->GetCount() > 0; break;
    case 'PAST': t = QStringLiteral("Paste Into"); break;
    default: break;
    }
    if (enabled)
        *enabled = e;
    if (checked)
        *checked = false;
    if (text)
        *text = t;
}

void TWindow::doCommandClose() { close(); }

void TWindow::doCommandPaste()
{
    // Only the object added first is offered, and it stays on the clipboard, so a paste can be
    // repeated. Without an installed handler nothing happens.
    if (TObject* object = FirstScrapObject())
        PasteScrapObject(object);
}

void TWindow::doCommandPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    auto dialog = std::make_unique<QPrintDialog>(&printer, this);
    dialog->setWindowTitle(QStringLiteral("Print Document"));
    if (RunModalDialog(dialog.get()) != QDialog::Accepted)
        return;
    QPainter painter(&printer);
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
    // The smaller ratio is used both ways, so the whole window fits without distortion: 750 by 620
    // on a page of 6000 by 9000 gives 8 and about 14.5, so 8 is taken. The lower bound of 1
    // prevents a division by zero.
    const double s = std::min(page.width() / std::max(1, width()), page.height() / std::max(1, height()));
    // Moves the origin to the middle of the page, scales, then shifts back by half the window,
    // which puts the window's centre there. The order matters, since each step works in the
    // coordinates left by the one before.
    painter.translate(paper.x() + page.width() * 0.5, paper.y() + page.height() * 0.5);
    painter.scale(s, s);
    painter.translate(-(width() / 2), -(height() / 2));
    render(&painter, QPoint(0, 0));
    painter.end();
}

// The leading colons reach the free function of the same name; without them the method would call
// itself forever. Afterwards the entries of all windows are refilled, as they share one store.
void TWindow::AddToRecentFiles(const QString& path)
{
    ::AddToRecentFiles(path);
    UpdateAllRecentImageActions();
}

// ---- menu wiring

namespace {
struct TWindowSlotRow {
    const char* action;
    void (TWindow::*slot)();
};
struct TMenuSlotRow {
    const char* menu;
    void (TWindow::*slot)();
};
// The slot is kept as text because the application class is not known here; it is looked up by
// this signature at run time. Both strings are literals, so copying a row into a connection is
// cheap and leaves nothing dangling.
struct TAppSlotRow {
    const char* action;
    const char* slot;
    bool windowRule = false; // the window's refresh decides when it applies
};

// Each refresh runs just before its menu opens. A menu name the form lacks is skipped during the
// wiring.
const TMenuSlotRow kMenuSlots[] = {
    {"menuFILE", &TWindow::on_actionFileMenuAboutToShow},
    {"menuImage_Stack", &TWindow::on_actionImageStackMenuAboutToShow},
    {"menuEdit", &TWindow::on_actionEditMenuAboutToShow},
    {"viewMenu", &TWindow::on_actionViewMenuAboutToShow},
    {"menuImage_Representation", &TWindow::on_actionDisplayTypeMenuAboutToShow},
    {"menuColor_Mode", &TWindow::on_actionColorModeMenuAboutToShow},
    {"menuReconstruction", &TWindow::on_actionReconstructionMenuAboutToShow},
    {"menuImages", &TWindow::on_actionImageMenuAboutToShow},
    {"menuOptions", &TWindow::on_actionOptionsMenuAboutToShow},
    {"menuCommands", &TWindow::on_actionCommandsMenuAboutToShow},
    {"menuParameters", &TWindow::on_actionParametersMenuAboutToShow},
    {"menuCalculate", &TWindow::on_actionCalculateMenuAboutToShow},
    {"menuTables", &TWindow::on_actionTablesMenuAboutToShow},
    {"menuQuantitative", &TWindow::on_actionQuantitativeMenuAboutToShow},
    {"menuWindows", &TWindow::on_actionWindowsMenuAboutToShow},
};

const TWindowSlotRow kWindowSlots[] = {
    {"actionClose", &TWindow::doCommandClose},
    {"actionSave", &TWindow::doCommandSave},
    {"actionSave_As", &TWindow::doCommandSaveAs},
    {"actionPrint", &TWindow::doCommandPrint},
    {"actionUndo", &TWindow::doCommandUndo},
    {"actionRedo", &TWindow::doCommandRedo},
    {"actionCut", &TWindow::doCommandCut},
    {"actionCopy", &TWindow::doCommandCopy},
    {"actionPaste", &TWindow::doCommandPaste},
    {"actionPasteInto", &TWindow::doCommandPasteInto},
    {"actionDelete", &TWindow::doCommandClear},
    {"actionDuplicate", &TWindow::doCommandDuplicate},
    {"actionSelect_All", &TWindow::doCommandSelectAll},
    // The Edit menu's rule enables the arrange items in every window that
    // shows objects, so every window carries them out.
    {"actionBring_To_Front", &TWindow::BringSelectedObjectToFront},
    {"actionBring_Forward", &TWindow::BringSelectedObjectForward},
    {"actionSend_To_Back", &TWindow::SendSelectedObjectToBack},
    {"actionSend_Backward", &TWindow::SendSelectedObjectBackward},
    {"actionScaleBar", &TWindow::AddScaleBar},
    {"actionAddRectAnnotation", &TWindow::AddRectAnnotation},
    {"actionAddLineAnnotation", &TWindow::AddLineAnnotation},
    {"actionAddArrowAnnotation", &TWindow::AddArrowAnnotation},
    {"actionAddDoubleArrowAnnotation", &TWindow::AddDoubleArrowAnnotation},
    {"actionAddOvalAnnotation", &TWindow::AddOvalAnnotation},
    {"actionCircleAnnotation", &TWindow::AddCircleAnnotation},
    {"actionAddTextAnnotation", &TWindow::AddTextAnnotation},
    {"actionRemove_Annotations", &TWindow::RemoveAnnotations},
};

// One table serves both the connections and the availability test, so an item is enabled by the
// same row that its click runs. CanRunApplicationCommand also depends on it: an action without a
// row counts as unavailable there.
const TAppSlotRow kAppSlots[] = {
    {"actionNew_Normal_Structure", "doCommandNewSimulation()"},
    {"actionNew_Layered_Structure", "doCommandNewLayeredSimulation()"},
    {"actionOpen_Structure_File", "doCommandOpenSimulation()"},
    {"actionNew_Image", "doCommandNewImage()"},
    {"actionOpen_Image", "doCommandOpenImage()"},
    {"actionNew_Script_File", "doCommandNewScriptFile()"},
    {"actionOpen_Script_File", "doCommandOpenScriptFile()"},
    {"actionNewStack", "doCommandNewImageStack()"},
    {"actionPlay_Movie", "doCommandPlayMovie()"},
    {"actionParse_HDF_File", "doCommandParseHDFFile()"},
    {"actionParse_CIF_File", "doCommandDumpCIFFile()"},
    {"actionExit", "quitApplication()"},
    {"actionShowMicroscopes", "doCommandShowMicroscopes()"},
    {"actionEdit_Scattering_Factors", "doCommandShowScatteringFactors()", true},
    {"actionDraw_2D_CTF", "doCommandDraw2DCTF()"},
    {"actionAlign_Image_Series", "doCommandAlignImageSeries()"},
    {"actionShiske_Filter_Restoration", "doShiskeFilterReconstruction()"},
    {"actionGerchberg_Saxton", "doExitWaveReconstruction()"},
    {"actionLow_Resolution_TIE_Method", "doTransportOfIntensityExitWaveReconstruction()"},
    {"actionAbout", "showAboutScreen()"},
    {"actionShow_LogWindow", "doCommandViewLogWindow()"},
    {"actionLoad_Experimental_Image", "doCommandLoadExperimentalImage()"},
    {"actionLoad_Sigma_Image", "doCommandLoadSigmaImage()"},
    {"actionCompare_2Images", "doCommandCompareTwoImages()"},
    {"actionExperimental_Image_Front_Image", "doCommandFrontImageIsExperimentalImage()", true},
    {"actionCompare_Image_Simulation", "doCommandCompareImageWithSimulation()", true},
    {"actionCompare_XW_Amplitude_Simulation", "doCommandCompareAmplitudeWithSimulation()", true},
    {"actionCompare_XW_Phase_Simulation", "doCommandComparePhaseWithSimulation()", true},
    {"actionRefine_Parameters", "doCommandRefineParameters()", true},
    {"actionRefine_Structure", "doCommandRefineStructure()", true},
    {"actionShowDefaultMicroscope", "doCommandShowDefaultMicroscope()"},
    {"actionImage_Calculator", "doCommandShowImageCalculator()"},
    {"actionFindFocusFromImageSeries", "doCommandFindFocusFromImageSeries()"},
    {"actionViewAsRaster_Image", "doCommandViewAsRasterImage()", true},
    {"actionViewAsTable", "doCommandViewAsTable()", true},
    {"actionViewAsLine_Plot", "doCommandViewAsLinePlot()", true},
    {"actionViewAsArgand_Plot", "doCommandViewAsArgandPlot()", true},
    {"actionViewAsSurfacePlot", "doCommandViewAsSurfacePlot()", true},
};
} // namespace

void TWindow::RunApplicationItem(const char* action, const char* slot)
{
    // The previous window is remembered because commands can nest, for instance when a dialog's
    // event loop lets another item run. The command may also delete this window, so the lines
    // after the call use only the local and the global pointer. Both are QPointers and turn null
    // if their window goes.
    const QPointer<TWindow> outer = gCommandWindow;
    gCommandWindow = this;
    RunApplicationCommand(action, slot);
    gCommandWindow = outer;
}

// Puts the item right after Save As. The answer is null when there is no File menu or the item
// exists already, so a second call adds nothing.
QAction* TWindow::AddSaveWindowItem(const QString& text)
{
    QMenu* file = FindMenu("menuFILE");
    if (!file || FindAction("actionSaveWindow"))
        return nullptr;
    auto* saveWindow = new QAction(text, file);
    saveWindow->setObjectName(QStringLiteral("actionSaveWindow"));
    // insertAction appends when it is given null, which is the case when Save As is missing or is
    // the last item.
    QAction* before = nullptr;
    const QList<QAction*> items = file->actions();
    if (QAction* saveAs = FindAction("actionSave_As"); saveAs && items.indexOf(saveAs) + 1 < items.size())
        before = items[items.indexOf(saveAs) + 1];
    file->insertAction(before, saveWindow);
    connect(saveWindow, &QAction::triggered, this, &TWindow::doCommandSaveScreen);
    return saveWindow;
}

// Run this once for each window, after the menu form is set up: a second run would connect every
// item twice, so that one click runs its command twice, and would add further recent entries.
void TWindow::SetupMenuCallBacks()
{
    for (const auto& row : kMenuSlots)
        if (QMenu* m = FindMenu(row.menu)) {
            // Qt calls slots in the order of their connection, so the menu's own rule runs first
            // and the availability pass corrects its result.
            connect(m, &QMenu::aboutToShow, this, row.slot);
            connect(m, &QMenu::aboutToShow, this, &TWindow::DisableUnavailableCommands);
        }
    for (const auto& row : kWindowSlots)
        if (QAction* a = FindAction(row.action))
            connect(a, &QAction::triggered, this, row.slot);
    // Application commands go through the registry, so that a layer built
    // later plugs in by name and the refresh rules see whether it is there.
    for (const auto& row : kAppSlots)
        if (QAction* a = FindAction(row.action))
            connect(a, &QAction::triggered, this, [this, row] { RunApplicationItem(row.action, row.slot); });
    // Entries are created hidden and stay so until the update call fills them. They are connected
    // by slot name through the meta-object; without an application object or such a slot they
    // exist but do nothing when chosen.
    auto makeRecent = [this](std::array<QAction*, 8>& entries, const char* appSlot, const char* menuName) {
        for (auto& e : entries) {
            e = new QAction(this);
            e->setVisible(false);
            if (QObject* app = ApplicationObject()) {
                const QMetaObject* meta = app->metaObject();
                const int index = meta->indexOfSlot(appSlot);
                if (index >= 0)
                    connect(e, e->metaObject()->method(e->metaObject()->indexOfSignal("triggered(bool)")), app,
                            meta->method(index));
            }
        }
        if (QMenu* m = FindMenu(menuName))
            for (auto* e : entries)
                m->addAction(e);
    };
    makeRecent(fRecentImageActions, "openRecentImageFile()", "menuOpen_Recent");
    UpdateRecentImageActions(this);
    makeRecent(fRecentStructureActions, "openRecentStructureFile()", "menuOpen_RecentSimulation");
    UpdateRecentStructureActions(this);
}

// ---- refresh rules

void TWindow::UpdateAllMenus()
{
    // Runs when the window becomes active, because shortcuts work without a menu being opened. The
    // display type, colour mode and Windows menus are left out and refresh only when they open or
    // are updated separately.
    on_actionFileMenuAboutToShow();
    on_actionImageStackMenuAboutToShow();
    on_actionEditMenuAboutToShow();
    on_actionViewMenuAboutToShow();
    on_actionReconstructionMenuAboutToShow();
    on_actionImageMenuAboutToShow();
    on_actionOptionsMenuAboutToShow();
    on_actionCommandsMenuAboutToShow();
    on_actionParametersMenuAboutToShow();
    on_actionCalculateMenuAboutToShow();
    on_actionTablesMenuAboutToShow();
    on_actionQuantitativeMenuAboutToShow();
    on_actionTextMenuAboutToShow();
    // Has to come last: the rules above enable items such as actionNewStack without asking whether
    // their command can run.
    DisableUnavailableCommands();
}

namespace {
// Items whose command belongs to a layer that is not built yet and that no
// window class connects: disabled whatever a rule says.
constexpr std::array<const char*, 0> kUnbuiltItems{};

const TAppSlotRow* FindAppSlotRow(const char* action)
{
    for (const auto& row : kAppSlots)
        if (qstrcmp(row.action, action) == 0)
            return &row;
    return nullptr;
}
} // namespace

bool TWindow::CanRunApplicationCommand(const char* action)
{
    const TAppSlotRow* row = FindAppSlotRow(action);
    // An action missing from the table answers false even if a command is registered under its
    // name.
    return row && ApplicationCommandAvailable(row->action, row->slot);
}

// For a row with windowRule this pass can only switch an item off, as it reads the state the
// refresh has just left. Once off, the item comes back only through a refresh that enables it. The
// other rows are set from availability alone, whatever the refresh chose.
void TWindow::DisableUnavailableCommands()
{
    // Items without a rule of their own are enabled exactly while their
    // command can run, so a layer that plugs in later enables them.
    for (const auto& row : kAppSlots)
        if (QAction* a = FindAction(row.action))
            a->setEnabled(ApplicationCommandAvailable(row.action, row.slot) && (!row.windowRule || a->isEnabled()));
    for (const char* name : kUnbuiltItems)
        SetEnabled(name, false);
}

void TWindow::on_actionFileMenuAboutToShow()
{
    SetMenuEnabled("menuExport_Raw_Data_As", false);
    SetEnabled("actionSave", false);
    // The text is rebuilt at each refresh, so it follows the current title: a window titled "W7 :
    // untitled" offers Save "W7 : untitled"... here.
    SetActionText("actionSave", QStringLiteral("Save \"") + windowTitle() + QStringLiteral("\"..."));
    SetEnabled("actionSave_As", false);
    SetActionText("actionSave_As", QStringLiteral("Save As..."));
    for (const char* name : {"actionClose", "actionPrint", "actionNewStack", "actionNew_Script_File",
                             "actionOpen_Script_File"})
        SetEnabled(name, true);
}

void TWindow::on_actionImageStackMenuAboutToShow()
{
    // Provisional: DisableUnavailableCommands runs afterwards and has the final say on this item.
    SetEnabled("actionNewStack", true);
    for (const char* name : {"actionAlign_Stack", "actionCreate_Average_of_Stack", "actionSave_As_MRC_File",
                             "actionSave_As_Raw_Sequential_Images", "actionSave_As_Tiff_Sequential_Images",
                             "actionSave_As_QuickTime_Movie", "actionExtract_Volume_to_New_Stack"})
        SetEnabled(name, false);
}

void TWindow::on_actionEditMenuAboutToShow()
{
    // Text and state are reset together, so wording left by an earlier refresh does not outlive
    // the situation it described.
    auto reset = [this](const char* name, const char* text, bool enabled) {
        SetActionText(name, QLatin1String(text));
        SetEnabled(name, enabled);
    };
    reset("actionUndo", "Undo", false);
    reset("actionRedo", "Redo", false);
    reset("actionCut", "Cut", false);
    reset("actionCopy", "Copy", false);
    reset("actionPaste", "Paste", ScrapHasObjects());
    reset("actionPasteInto", "Paste Into", false);
    reset("actionDelete", "Delete", false);
    reset("actionDuplicate", "Duplicate", false);
    const bool hasObjects = fDisplayObjects && fDisplayObjects->GetCount() > 0;
    reset("actionSelect_All", "Select All", hasObjects);
    reset("actionObject_Info", "Object Info...", hasObjects);
    reset("actionPlace_Object_In_Window", "Show Object In Separate Window", hasObjects);
    for (const char* name : {"actionScaleBar", "actionAddRectAnnotation", "actionAddLineAnnotation",
                             "actionAddArrowAnnotation", "actionAddDoubleArrowAnnotation", "actionAddOvalAnnotation",
                             "actionCircleAnnotation", "actionAddCircleOverlay", "actionAddAnnularDetector"})
        SetEnabled(name, false);
    // hasObjects is tested first and implies that the list exists; without it the call on the list
    // could meet null.
    SetEnabled("actionRemove_Annotations", hasObjects && fDisplayObjects->HasType(kAnnotationType));
    // The current object must really be in the list before its place there is asked for.
    const bool selected = hasObjects && fSelectedObject && fDisplayObjects->Contains(fSelectedObject);
    // The head is the front and the tail the back, so an object at either end cannot move further
    // that way. A single object is both, which leaves all four items off.
    const bool forward = selected && !fDisplayObjects->IsHead(fSelectedObject);
    const bool backward = selected && !fDisplayObjects->IsTail(fSelectedObject);
    SetEnabled("actionBring_To_Front", forward);
    SetEnabled("actionBring_Forward", forward);
    SetEnabled("actionSend_To_Back", backward);
    SetEnabled("actionSend_Backward", backward);
}

void TWindow::on_actionViewMenuAboutToShow()
{
    for (const char* m : {"menuImage_Representation", "menuColor_Mode", "menuComplex_Display_Mode"})
        SetMenuEnabled(m, false);
    for (const char* a : {"actionCreateTable", "actionCreateLine_Plot", "actionCreateArgand_Plot",
                          "actionCreateSurfacePlot"})
        SetEnabled(a, false);
}

void TWindow::on_actionReconstructionMenuAboutToShow()
{
    for (const char* a : {"actionAberration_Correction", "actionAnalyze_Aberrations", "actionMax_Entropy_Deconvolution",
                          "actionAnalyze_Wave_Propagation_at_Peaks", "actionBack_Propagation_Tomography",
                          "actionReconstruct_Potential_From_Exit_Wave", "actionWPO_MEM_Deconvolution"})
        SetEnabled(a, false);
}

namespace {
// Shared by the Image and Process refreshes, so that both switch off the same items. A name added
// to either list affects both menus.
const char* const kProcessingSubmenus[] = {"menuFourier_Filters", "menuSpatial_Filters", "menuTransform",
                                           "menuStatistics", "menuExtract_From_Complex",
                                           "menuCorrelation_Convolution", "menuAzimuthal_Average",
                                           "menuPeak_Lattice_Analysis"};
const char* const kProcessingDisabled[] = {
    "actionFFT", "actionLinked_Fourier_Transform", "actionHanning_Masked_FFT", "actionSoft_Circular_Masked_FFT",
    "actionIFFT", "actionPower_Spectrum", "actionEdit_Masks", "actionApply_Masks", "actionCalibrate",
    "actionCross_Correlation", "actionPhase_Correlation", "actionConvolute", "actionDeconvolute",
    "actionAlign_Two_Images", "actionImageInfo"};
}

void TWindow::on_actionImageMenuAboutToShow()
{
    // The View submenus are the View refresh's: it runs before this one on
    // activation, and a window that offers them would find them off.
    SetMenuEnabled("menuExport_Raw_Data_As", false);
    for (const char* m : kProcessingSubmenus)
        SetMenuEnabled(m, false);
    SetMenuEnabled("menuImage_Stack", true);
    for (const char* a : kProcessingDisabled)
        SetEnabled(a, false);
    for (const char* a : {"actionTemplate_Matching", "actionAverage_Extract_Motif", "actionChange_Image_Origin",
                          "actionEdit_Lattice", "actionFit_Lattice", "actionGeometric_Phase_Analysis",
                          "actionDiffraction_Pattern_Quantification", "actionCrystallographic_Image_Processing",
                          "actionFindFocusFromImage"})
        SetEnabled(a, false);
}

void TWindow::on_actionProcessMenuAboutToShow()
{
    SetMenuEnabled("menuExport_Raw_Data_As", false);
    for (const char* m : kProcessingSubmenus)
        SetMenuEnabled(m, false);
    for (const char* a : kProcessingDisabled)
        SetEnabled(a, false);
    SetEnabled("actionChange_Image_Origin", false);
    SetEnabled("actionAlign_Image_Series", true);
}

void TWindow::on_actionOptionsMenuAboutToShow()
{
    SetEnabled("actionShowMicroscopes", true);
    // This row has a windowRule, so it must be enabled here; DisableUnavailableCommands would
    // otherwise keep it off even when its command can run.
    SetEnabled("actionEdit_Scattering_Factors", true);
    for (const char* a : {"actionLive_Microscope_Control", "actionAutomatic_Erase", "actionAtom_Overlay",
                          "actionMontage", "actionMagnification", "actionSlice_Method", "actionScattering_Factors",
                          "actionConvertToMonoclinic", "actionUnitcell_Is_Entire_Specimen",
                          "actionModify_Specimen_Bounds", "actionIntensity_Scaling", "actionCTF_Scaling",
                          "actionDiffraction_Patterns"})
        SetEnabled(a, false);
}

void TWindow::on_actionCommandsMenuAboutToShow()
{
    SetEnabled("actionDraw_2D_CTF", true);
    for (const char* a : {"actionErase_Display", "actionDraw_Atomic_Model", "actionDraw_CTF",
                          "actionDraw_Pendellossung_Plots", "actionDefine_Phasegratings", "actionStack_Phasegratings",
                          "actionSlice_Unit_Cell", "actionExport_CIF_File"})
        SetEnabled(a, false);
}

void TWindow::on_actionParametersMenuAboutToShow()
{
    for (const char* a : {"actionShow_Main_Parameters", "actionEditCrystalStructure", "actionEditSpecimen",
                          "actionEditMicroscope", "actionShow_Atom_Basis", "actionShow_Symmetry_Operators",
                          "actionShow_Atom_Coordinates"})
        SetEnabled(a, false);
}

void TWindow::on_actionCalculateMenuAboutToShow()
{
    // Takes whatever the menu holds instead of a list of names, so an item added to it later
    // starts out disabled as well. A window that can calculate has to enable its items after this
    // has run.
    if (QMenu* m = FindMenu("menuCalculate"))
        for (QAction* a : m->actions())
            if (!a->isSeparator())
                a->setEnabled(false);
}

void TWindow::on_actionTablesMenuAboutToShow()
{
    // Only the Tables menu's own items: the Parameters refresh decides the
    // symmetry and coordinate lists.
    for (const char* a : {"actionReciprocal_Space_Info", "actionSpacing_Angle_Calculator",
                          "actionAngles_Between_Reflections", "actionSearch_For_angle"})
        SetEnabled(a, false);
}

void TWindow::on_actionQuantitativeMenuAboutToShow()
{
    for (const char* a : {"actionLoad_Experimental_Image", "actionLoad_Sigma_Image", "actionCompare_2Images"})
        SetEnabled(a, true);
    // Those with a windowRule in the table stay off after this until a window's own refresh
    // enables them.
    for (const char* a : {"actionExperimental_Image_Front_Image", "actionCompare_Image_Simulation",
                          "actionCompare_XW_Amplitude_Simulation", "actionCompare_XW_Phase_Simulation",
                          "actionRefine_Structure", "actionSymmetry_Transform_Calculator"})
        SetEnabled(a, false);
    // Simulation windows turn it on by the refinement layer's rule.
    SetEnabled("actionRefine_Parameters", false);
}

void TWindow::on_actionWindowsMenuAboutToShow()
{
    if (!fWindowsMenuEntry)
        return;
    QMenu* m = FindMenu("menuWindows");
    if (!m)
        return;
    const QList<QAction*> items = m->actions();
    // The first three items are left untouched; only those from index 3 on are treated as window
    // entries.
    if (items.size() <= 3)
        return;
    // Every entry is set, not just the matching one, so the mark moves away from the window that
    // had it. Entries are matched by object name.
    for (int i = 3; i < items.size(); ++i)
        items[i]->setChecked(items[i]->objectName() == fWindowsMenuEntry->objectName());
}

// ---- events

bool TWindow::event(QEvent* e)
{
    // QWidget has no handler of its own for gestures, so they are picked out here. Returning true
    // ends the handling of a pinch; gestures of another type go on to the base class.
    if (e->type() == QEvent::Gesture) {
        auto* g = static_cast<QGestureEvent*>(e);
        if (auto* pinch = static_cast<QPinchGesture*>(g->gesture(Qt::PinchGesture))) {
            HandlePinchGesture(pinch);
            return true;
        }
    }
    return QMainWindow::event(e);
}

void TWindow::HandlePinchGesture(QPinchGesture* gesture)
{
    // The factor is the change since the gesture's previous event, so multiplying accumulates it:
    // two steps of 1.1 make 1.21. Gesture events that bring no scale change leave the zoom alone.
    if ((gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) && gesture->scaleFactor() != 1.0)
        fZoom *= gesture->scaleFactor();
    update();
}

namespace {

// Scripts find windows by title and the Windows menu lists them by it: a
// title another document window already shows gets " (2)", " (3)", ...
bool gRetitlingWindow = false;

// Each title change gets the next number: of two windows showing one title,
// the one titled later gives way.
qint64 gTitleChanges = 0;
const char* const kTitleStamp = "titleStamp";

QString UniqueWindowTitle(const TWindow* window, const QString& title)
{
    // A title counts as taken only if a window with a lower stamp shows it. With "Plot" on windows
    // stamped 4 and 7, the first finds nobody before it and keeps the title, and the second
    // becomes "Plot (2)". A window without a stamp reads as 0 and so comes before all stamped
    // ones.
    const qint64 mine = window->property(kTitleStamp).toLongLong();
    auto taken = [window, mine](const QString& t) {
        for (const TWindow* other : gWindowList)
            if (other != window && other->windowTitle() == t && other->property(kTitleStamp).toLongLong() < mine)
                return true;
        return false;
    };
    if (title.isEmpty() || !taken(title))
        return title;
    // Ends because the window list is finite. A third window titled "Plot" finds both "Plot" and
    // "Plot (2)" taken and gets "Plot (3)".
    for (int n = 2;; ++n) {
        const QString numbered = title + QStringLiteral(" (%1)").arg(n);
        if (!taken(numbered))
            return numbered;
    }
}

} // namespace

void TWindow::changeEvent(QEvent* e)
{
    // Checked once the code that titles the window is done (it may build a
    // title in steps, "Untitled Script" then "Untitled Script 1").
    if (e->type() == QEvent::WindowTitleChange && !gRetitlingWindow) {
        // Only a title set from outside gets a new stamp. The numbering below is excluded by the
        // flag, so a renumbered window keeps its place in the order.
        setProperty(kTitleStamp, ++gTitleChanges);
        // The check waits for the event loop and reads the title afresh, so several changes in a
        // row are judged by the last one. Binding the timer to the window drops it when the window
        // is deleted first.
        QTimer::singleShot(0, this, [this] {
            const QString unique = UniqueWindowTitle(this, windowTitle());
            if (unique == windowTitle())
                return;
            // setWindowTitle sends its change event straight back into this method. The flag lets
            // that event pass without a new stamp or another timer, which would otherwise follow
            // each renumbering.
            gRetitlingWindow = true;
            setWindowTitle(unique);
            gRetitlingWindow = false;
            RenameWindowInWindowsMenus(this);
        });
    }
    // The same event arrives when a window loses activation; the second test keeps only the gain.
    // The menus are refreshed here so that shortcuts are right before any menu has opened.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        gFrontWindow = this;
        SetupToolWindow();
        UpdateAllMenus();
        UpdateWindowsMenus(this);
        UpdateToolCursors();
    } else if (e->type() == QEvent::WindowStateChange) {
        const auto old = static_cast<QWindowStateChangeEvent*>(e)->oldState();
        const auto now = windowState();
        // Coming back from a minimised state changes neither the flags nor the picture's origin.
        if (!(old & Qt::WindowMinimized)) {
            if (old == Qt::WindowNoState && (now & Qt::WindowMaximized)) {
                // A rectangle that is already valid is not overwritten, so the first one saved is
                // kept.
                if (!fSavedNormalGeometry.isValid())
                    fSavedNormalGeometry = geometry();
                fMaximised = true;
            } else if ((old & Qt::WindowMaximized) && now == Qt::WindowNoState) {
                // Back from maximised: the picture is fitted anew, from the corner.
                fMaximised = false;
                fOriginX = fOriginY = 0.0;
            } else if (old == Qt::WindowNoState && (now & Qt::WindowFullScreen)) {
                HideFloatingWindows();
                fFullScreen = true;
            } else if ((old & Qt::WindowFullScreen) && now == Qt::WindowNoState) {
                fMaximised = fFullScreen = false;
                fOriginX = fOriginY = 0.0;
                ShowFloatingWindows();
            }
        }
    }
    QMainWindow::changeEvent(e);
}

namespace {
TWindowCloseGuard gWindowCloseGuard;
}

void SetWindowCloseGuard(TWindowCloseGuard guard) { gWindowCloseGuard = std::move(guard); }
// Without a guard no close is put off.
bool IsWindowClosePutOff(TWindow* window) { return gWindowCloseGuard && gWindowCloseGuard(window); }

void TWindow::closeEvent(QCloseEvent* e)
{
    // The order decides: the guard can stop any close, even a forced one. Alt then closes without
    // asking, Shift also takes along the other windows of the same kind, and only a plain close
    // reaches ConfirmClose.
    if (IsWindowClosePutOff(this)) {
        e->ignore();
        return;
    }
    if (IsAltKeyDown()) {
        e->accept();
        return;
    }
    if (fShiftHeld) {
        CloseOtherWindowsOfKind(this, fKind);
        e->accept();
        return;
    }
    if (ConfirmClose())
        e->accept();
    else
        e->ignore();
}

// The modified mark is cleared first, so a ConfirmClose that goes by it does not ask. Pass the
// window to spare as keep; null closes every window of the kind.
void CloseOtherWindowsOfKind(TWindow* keep, std::uint32_t kind)
{
    // Closing one window can remove it and others from gWindowList. The loop therefore walks a
    // copy and looks each pointer up in the live list before following it.
    const QList<TWindow*> snapshot = gWindowList;
    for (TWindow* w : snapshot)
        if (w != keep && gWindowList.contains(w) && w->Kind() == kind) {
            w->SetModified(false);
            w->close();
        }
}

// Records Alt and Shift from the objects it is installed on, so the flags also follow keys that go
// to a child with the focus. The event is only observed: the base class decides whether it is
// passed on.
bool TWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        const bool down = e->type() == QEvent::KeyPress;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Alt) {
            SetAltKeyDown(down);
            fAltHeld = down;
        } else if (key == Qt::Key_Shift) {
            SetShiftKeyDown(down);
            fShiftHeld = down;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void TWindow::mousePressEvent(QMouseEvent* e)
{
    // Called before the front window changes, so an override of WindowActivated can still see
    // which window was in front.
    if (gFrontWindow != this) {
        WindowActivated(e);
        UpdateToolCursors();
    }
    const QPoint pos = e->position().toPoint();
    if (pos.x() < 0 || pos.x() > width() || pos.y() < 0 || pos.y() > height())
        return;
    fPressPoint = fLastPoint = fCurrentPoint = pos;
    if (e->button() != Qt::LeftButton)
        return;
    fButtonDown = true;
    // Each press allows one new copy in an Alt-drag; mouseMoveEvent sets the flag once it has
    // tried.
    fAltCloneDone = false;
    const int tool = GetCurrentTool();
    // An object under the mouse gets the press before the tool does. If its MouseDown answers
    // false, the press goes on to the tool as if nothing had been hit.
    if (fDisplayObjects)
        if (TObject* hit = fDisplayObjects->FindAtPoint(pos); hit && hit->MouseDown(e, tool)) {
            update();
            return;
        }
    const auto mods = e->modifiers();
    switch (tool) {
    case 0:
        if (!fCurrentSelection)
            return;
        if (fCurrentSelection->IsSelected() && !fCurrentSelection->Contains(pos))
            fCurrentSelection->SetSelected(false);
        else if (!fCurrentSelection->IsSelected() && fCurrentSelection->Contains(pos)) {
            // HitTestHandle takes the point by address, so it gets a copy and the press position
            // stays intact. A press on a handle does not mark the selection as selected here.
            QPoint p = pos;
            if (!fCurrentSelection->HitTestHandle(&p))
                fCurrentSelection->SetSelected(true);
        }
        break;
    case 1: {
        // Alt undoes what the same click does without it: 1.0 becomes 1.1 and returns to 1.0, or
        // with Shift becomes 2.0 and returns to 1.0.
        const bool alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier;
        if (alt && shift)
            fZoom *= 0.5;
        else if (alt)
            fZoom /= 1.1;
        else if (shift)
            fZoom *= 2.0;
        else
            fZoom *= 1.1;
        break;
    }
    case 2:
    case 4:
    case 11: PressWithSelectionTool(tool, pos); break;
    default:
        return;
    }
    update();
}

void TWindow::PressWithSelectionTool(int tool, QPoint pos)
{
    // Also clears the current object, so the drag and the arrow keys that follow act on the area
    // selection and not on an object selected earlier.
    DeselectAll();
    // True only when a selection exists, which lets the next test use the pointer without checking
    // it again.
    const bool polygon = fCurrentSelection && fCurrentSelection->GetType() == kPolygonSelectionType;
    if (tool == 4 && polygon && !fCurrentSelection->IsCompleted()) {
        // Each press adds a corner until one closes the polygon.
        if (gPolygonVertexAdder && gPolygonVertexAdder(fCurrentSelection, pos))
            SetCurrentTool(0);
        return;
    }
    // A press inside the current selection keeps it: a drag moves it. A
    // polygon is kept only for the polygon tool.
    if (fCurrentSelection && (tool != 4 || polygon) && fCurrentSelection->Contains(pos))
        return;
    // Without a factory the selection held so far stays.
    if (!gSelectionFactory)
        return;
    // Replaces and deletes the previous selection, also when the factory answers null; the window
    // then has none.
    SetCurrentSelection(gSelectionFactory(tool, pos, this));
    if (tool == 4 && fCurrentSelection)
        fCurrentSelection->SetSelected(true);
}

void TWindow::mouseMoveEvent(QMouseEvent* e)
{
    QMainWindow::mouseMoveEvent(e);
    SetModifierFlags(e->modifiers());
    fCurrentPoint = e->position().toPoint();
    // The step since the last move, not since the press, because Offset adds to the position an
    // object already has.
    const int dx = fCurrentPoint.x() - fLastPoint.x(), dy = fCurrentPoint.y() - fLastPoint.y();
    const int tool = GetCurrentTool();
    switch (tool) {
    case 0:
        // Objects follow the mouse only while the button is held, and an
        // Alt-drag leaves one copy behind, not one per move.
        if (fSelectedObject && fButtonDown && fDisplayObjects) {
            // AddDisplayObject makes the copy the current object, so the copy follows the mouse
            // and the original stays where it was, deselected. If Clone answers null the original
            // itself is dragged, and the flag stops further attempts until the next press.
            if (fAltHeld && !fAltCloneDone) {
                if (TObject* copy = fSelectedObject->Clone()) {
                    fSelectedObject->SetSelected(false);
                    copy->SetSelected(true);
                    AddDisplayObject(copy);
                }
                fAltCloneDone = true;
            }
            // A single selected object handles the mouse itself and can react in its own way;
            // several are shifted together by the same step, which keeps their distances.
            if (fDisplayObjects->CountSelected() == 1)
                fSelectedObject->MouseMove(e, tool);
            else
                for (auto* n = fDisplayObjects->GetHeadNode(); n; n = n->older)
                    if (n->object->IsSelected())
                        n->object->Offset(dx, dy);
            update();
        } else if (!fSelectedObject && fCurrentSelection && fCurrentSelection->IsSelected() && fButtonDown) {
            // Reached only without a current object, so a drag never moves an object and the area
            // selection together.
            fCurrentSelection->MouseMove(e, tool);
            update();
        }
        break;
    case 1:
        if (fDisplayObjects)
            if (TObject* t = fDisplayObjects->FindOfType('tsel', 0)) {
                t->MouseMove(e, tool);
                update();
            }
        break;
    case 2:
    case 11:
        if (fCurrentSelection) {
            fCurrentSelection->MouseMove(e, tool);
            update();
        }
        break;
    case 4:
        // Corners are added by presses alone; a move just repaints the polygon while it is
        // unfinished.
        if (fCurrentSelection && !fCurrentSelection->IsCompleted())
            update();
        break;
    default: break;
    }
    // Set last and for every tool, so the next step is measured from here even if the tool changes
    // in between.
    fLastPoint = fCurrentPoint;
}

// Qt sends this event in place of the second press, and the base class, which would treat it as a
// press, is not called. With tool 1 the first click therefore zooms and the second click resets
// the view.
void TWindow::mouseDoubleClickEvent(QMouseEvent* e)
{
    fDoubleClicked = true;
    const int tool = GetCurrentTool();
    if (tool == 1) {
        ResetView();
    } else if (tool == 4 && fCurrentSelection && !fCurrentSelection->IsCompleted()) {
        // The selection sees the double click while it is still open; only then is it marked as
        // completed, and tool 0 takes over so that the next press does not start another polygon.
        fCurrentSelection->MouseDoubleClick(e, tool);
        fCurrentSelection->SetCompleted(true);
        update();
        SetCurrentTool(0);
    }
}

void TWindow::mouseReleaseEvent(QMouseEvent*)
{
    fButtonDown = false;
    fDoubleClicked = false;
}

void TWindow::wheelEvent(QWheelEvent* e)
{
    QMainWindow::wheelEvent(e);
    // An ordinary wheel notch reports 120, which gives 1.2 to the power 0.5, about 1.095; two
    // notches give 1.2, and turning back gives the inverse.
    const double f = std::pow(1.2, double(e->angleDelta().y()) / 240.0);
    // Changes of less than one percent, an angle of about 13 or less, are left to the parent and
    // do not add up. The base class ignores wheel events, so the accept below is needed for those
    // used here.
    if (std::fabs(1.0 - f) < 0.01) {
        e->ignore();
        return;
    }
    fZoom *= f;
    e->accept();
    update();
}

void TWindow::keyPressEvent(QKeyEvent* e)
{
    SetModifierFlags(e->modifiers());
    // The current object sees the key first, so one that takes text can use letters and Backspace
    // that would otherwise act on the window.
    if (fSelectedObject && fSelectedObject->KeyDown(e)) {
        update();
        return;
    }
    const bool anySelected = HasSelectedObject();
    // Selected objects take precedence over the area selection. Only a move of the area selection
    // is announced through UserChangedSelection, since results may depend on the area it covers.
    auto moveBy = [&](int dx, int dy) {
        if (anySelected)
            MoveSelectedObjects(dx, dy);
        else if (fCurrentSelection && fCurrentSelection->IsSelected()) {
            fCurrentSelection->Offset(dx, dy);
            update();
            UserChangedSelection();
        }
    };
    switch (e->key()) {
    case Qt::Key_W:
        if (fControlHeld) {
            if (fShiftHeld) {
                // A copy is walked for the same reason as in CloseOtherWindowsOfKind. This window
                // is closed last, after the loop has finished with its members.
                const QList<TWindow*> snapshot = gWindowList;
                for (TWindow* w : snapshot)
                    if (w != this && gWindowList.contains(w) && w->Kind() == fKind)
                        w->close();
            }
            close();
            return;
        }
        break;
    case Qt::Key_X:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // Objects go first: the area selection is deleted only when no object is selected, so it
        // takes a second press to remove both.
        if (anySelected) {
            DeleteSelectedObjects();
            fSelectedObject = nullptr;
            update();
        } else if (fCurrentSelection && fCurrentSelection->IsSelected()) {
            SetCurrentSelection(nullptr);
            update();
            UserChangedSelection();
        }
        return;
    case Qt::Key_Z:
        if (fControlHeld && fDisplayObjects && fDisplayObjects->GetCount() > 0) {
            // The object at the head is about to be removed, so a current object pointer to it is
            // cleared while the comparison is still possible.
            if (fDisplayObjects->GetHead() == fSelectedObject)
                fSelectedObject = nullptr;
            fDisplayObjects->RemoveAt(0);
            update();
            return;
        }
        break;
    case Qt::Key_Left: moveBy(-1, 0); return;
    case Qt::Key_Right: moveBy(1, 0); return;
    case Qt::Key_Up: moveBy(0, -1); return;
    case Qt::Key_Down: moveBy(0, 1); return;
    // The held flags outlast this event: closeEvent, the Alt-drag and the W and Z keys read them,
    // and keyReleaseEvent clears them.
    case Qt::Key_Shift: fShiftHeld = true; return;
    case Qt::Key_Control: fControlHeld = true; return;
    case Qt::Key_Alt: fAltHeld = true; return;
    default: break;
    }
    QMainWindow::keyPressEvent(e);
}

void TWindow::keyReleaseEvent(QKeyEvent* e)
{
    SetModifierFlags(e->modifiers());
    if (e->key() == Qt::Key_Shift)
        fShiftHeld = false;
    else if (e->key() == Qt::Key_Control)
        fControlHeld = false;
    else if (e->key() == Qt::Key_Alt)
        fAltHeld = false;
    QMainWindow::keyReleaseEvent(e);
}

void TWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A red share below one half counts as a dark background. The stored mode is updated by the
    // handler of the signal, so the signal comes once for each change and not with every repaint.
    const int dark = painter.background().color().redF() < 0.5 ? 1 : 0;
    if (dark != fBackgroundMode)
        emit backgroundModeChanged(dark);
    DrawObjects(&painter);
    // Drawn after the objects, so the area selection stays visible above them.
    if (fCurrentSelection)
        fCurrentSelection->Draw(&painter);
}

void TWindow::handleBackgroundChanged(int mode)
{
    // A window that paints on another background than before follows it:
    // light drops the dark look's style sheet, dark brings the look back
    // when the user's choice or the desktop asks for it.
    if (mode == fBackgroundMode)
        return;
    // Stored before the style changes, so a repaint caused by the new style already compares
    // against the new mode and does not emit the signal again.
    fBackgroundMode = mode;
    if (mode == 0)
        ClearDarkStyle();
    else if (IsDarkThemeSupported() && IsSystemDarkThemeOn())
        ApplyDarkPalette();
}

// geometry() leaves out the window frame, so this is the corner of the content and not of the
// title bar. A null window answers (0, 0), which a caller cannot tell from a real position.
QPoint GetWindowTopLeft(QWidget* window) { return window ? window->geometry().topLeft() : QPoint(); }

void SetWindowTopLeft(QWidget* window, const QPoint& at)
{
    if (!window)
        return;
    QRect g = window->geometry();
    g.setLeft(at.x());
    g.setTop(at.y());
    window->setGeometry(g);
}
