#pragma once
// Base of every document window: the application menu bar, a place in the
// window list and the cascade, a tag name, front-window bookkeeping, display
// objects with a current selection, zoom/origin conversions and the closing
// rules. Window classes override the virtual slots.
#include "app/window/TWindowMenuForm.h"
#include "core/TListener.h"
#include "core/TObjectHost.h"
#include <QMainWindow>
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QPinchGesture;
class TDisplayObjectList;
class TObject;

class TWindow : public QMainWindow, public TListener, public TObjectHost {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'wind';

    TWindow();
    ~TWindow() override;

    std::uint32_t Kind() const { return fKind; }
    const char* ShortName() const { return fShortName.data(); }
    int TagNumber() const; // the number after the first character of the short name; -1 without one
    // Frees the window's tag number now (the window is about to go) so that a
    // window opened before this one is deleted can take it.
    void ReleaseWindowTag();
    QAction* WindowsMenuEntry() const { return fWindowsMenuEntry; }
    void SetWindowsMenuEntry(QAction* entry) { fWindowsMenuEntry = entry; }
    TWindowMenuForm& MenuForm() { return fMenuForm; }

    void SetTitle(const char* title);
    void SetTitle(const QString& title);
    void ShowInfoMessageText(const QString& text);

    // Display objects.
    TDisplayObjectList* DisplayObjects() const { return fDisplayObjects; }
    TObject* SelectedObject() const { return fSelectedObject; }
    TObject* CurrentSelection() const { return fCurrentSelection; }
    void SetCurrentSelection(TObject* selection); // takes ownership, deletes the old one
    bool HasSelectedObject() const;
    // A lattice among the display objects (kind 'latt').
    bool HasLattice() const;
    int CountAnnotations() const;
    TObject* FindAnnotation(int number) const;
    TObject* GetNthAnnotation(int n) const;
    void MoveSelectedObjects(int dx, int dy);
    void SelectObjectsInRect(const TIntRect& rect);
    // Takes the object out of the list and deletes it; the selected object is
    // cleared when it was that one. Nothing for a null or absent object.
    void RemoveDisplayObject(TObject* object) override;
    void UpdateAllMenus();
    // Whether the application command behind a menu item can run (its layer
    // is there); false for items that are not application commands.
    static bool CanRunApplicationCommand(const char* action);

    double Zoom() const { return fZoom; }
    void SetZoomValue(double zoom) { fZoom = zoom; }
    QPointF Origin() const { return QPointF(fOriginX, fOriginY); }
    void SetOrigin(double x, double y) { fOriginX = x; fOriginY = y; }

    QAction* FindAction(const char* name) const;
    QMenu* FindMenu(const char* name) const;
    QAction* RecentImageAction(int i) const { return fRecentImageActions[size_t(i)]; }
    QAction* RecentStructureAction(int i) const { return fRecentStructureActions[size_t(i)]; }

    // TObjectHost
    TObjectHost::Kind HostKind() const override { return TObjectHost::Kind::Window; }
    QWidget* HostWidget() override { return this; }
    double HostZoom() const override { return fZoom; }
    QPointF HostOrigin() const override { return QPointF(fOriginX, fOriginY); }

    // Virtual operations in the order window classes override them.
    virtual void CommandStatus(std::uint32_t code, bool* enabled, bool* checked, QString* text);
    virtual void SetupMenuCallBacks();
    virtual void WindowActivated(QMouseEvent* event);
    virtual void SetupToolWindow();
    virtual bool IsModified() const { return fModified; }
    virtual void SetModified(bool modified) { fModified = modified; }
    virtual void ShowInfoMessage(const char* text);
    virtual void UpdateDisplay();
    virtual void CloseWindow();
    virtual bool ConfirmClose();
    virtual void HandlePinchGesture(QPinchGesture* gesture);
    virtual void SetWindowTag(int number);
    virtual void AssignWindowTag(int start);
    virtual QPixmap* GrabContents() { return nullptr; }
    virtual float GetZoom() const { return float(fZoom); }
    QRect GetDrawingRect() override;
    virtual void GetDrawingSize(float* width, float* height);
    virtual void ResetView();
    virtual void DeselectAll();
    virtual void DeleteSelectedObjects();
    virtual void RemoveAllObjects();
    void AddDisplayObject(TObject* object) override;
    TObject* FindDisplayObject(std::uint32_t kind) override;
    std::vector<TObject*> DisplayObjectsOfKind(std::uint32_t kind) override;
    void RemoveDisplayObjectsOfKind(std::uint32_t kind) override;
    virtual void DrawObjects(QPainter* painter);
    virtual void AddToRecentFiles(const QString& path);
    virtual void MakeFront();
    // The window whose menu item runs the application command now running;
    // null outside such a command.
    static TWindow* CommandWindow();
    // A window a command made for its result: shown and made the front window
    // now, and again once the command has finished (its source window's
    // repaint would otherwise take the front back).
    void ShowAsResultWindow();

    // Base window commands by four-character code; true when taken.
    virtual bool handleCommand(int code);

    // Geometry of the annotation commands (exposed for tests).
    struct TAnnotationBox {
        int cx, cy, c, d;
    };
    static TAnnotationBox AnnotationBox(int width, int height);

public slots:
    virtual void handleBackgroundChanged(int mode);
    void update(); // activates the window first when it is not active
    virtual void doCommandSelectAll();
    virtual void doCommandClose();
    virtual void doCommandClear() {}
    virtual void doCommandCut() {}
    virtual void doCommandPaste();
    virtual void doCommandPasteInto() {}
    virtual void doCommandPrintSetup() {}
    virtual void doCommandPrint();
    virtual void doCommandCopy() {}
    virtual void doCommandSave() {}
    virtual void doCommandSaveAs() {}
    virtual void doCommandUndo() {}
    virtual void doCommandRedo() {}
    virtual void doCommandDuplicate() {}
    virtual void doCommandSaveScreen() {}
    // Runs after every refresh: items whose layer is missing stay disabled.
    void DisableUnavailableCommands();
    virtual void on_actionFileMenuAboutToShow();
    virtual void on_actionEditMenuAboutToShow();
    virtual void on_actionViewMenuAboutToShow();
    virtual void on_actionImageMenuAboutToShow();
    virtual void on_actionReconstructionMenuAboutToShow();
    virtual void on_actionWindowsMenuAboutToShow();
    virtual void on_actionWindowColorMenuAboutToShow() {}
    virtual void on_actionDisplayTypeMenuAboutToShow() {}
    virtual void on_actionColorModeMenuAboutToShow() {}
    virtual void on_actionImageStackMenuAboutToShow();
    virtual void on_actionOptionsMenuAboutToShow();
    virtual void on_actionCommandsMenuAboutToShow();
    virtual void on_actionParametersMenuAboutToShow();
    virtual void on_actionCalculateMenuAboutToShow();
    virtual void on_actionTablesMenuAboutToShow();
    virtual void on_actionQuantitativeMenuAboutToShow();
    virtual void on_actionProcessMenuAboutToShow();
    virtual void on_actionTextMenuAboutToShow() {}
    virtual void on_actionDisplayStyleMenuAboutToShow() {}
    virtual void on_actionImageDisplayTypeMenuAboutToShow() {}
    virtual void doCommandNewDocument() {}
    virtual void doCommandRevertToSaved() {}
    virtual void AddScaleBar() {}
    virtual void AddRectAnnotation();
    virtual void AddLineAnnotation();
    virtual void AddArrowAnnotation();
    virtual void AddDoubleArrowAnnotation();
    virtual void AddOvalAnnotation();
    virtual void AddCircleAnnotation();
    virtual void AddTextAnnotation();
    virtual void RemoveAnnotations();

    void bringToFront();
    void exit();
    void clickedEvent(int value) { emit clicked(value); }
    void doCommandOpenDocument();
    void doCommandNewImage();
    void doCommandOpenImage();
    void doCommandNewScriptFile();
    void doCommandOpenScriptFile();
    void doCommandOpenLogWindow();
    void doCommandPageSetup() {}
    void BringSelectedObjectToFront();
    void SendSelectedObjectToBack();
    void BringSelectedObjectForward();
    void SendSelectedObjectBackward();

signals:
    void clicked(int value);
    void backgroundModeChanged(int mode);

protected:
    // Runs the application command of a menu item (its registered command,
    // else the application's slot) with this window as the command window.
    void RunApplicationItem(const char* action, const char* slot);
    // The user drew, moved, reshaped or removed the current selection.
    virtual void UserChangedSelection() {}
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent*) override {}
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    // The first show puts the window on the screen beside the palettes.
    void showEvent(QShowEvent* event) override;

    void SetKind(std::uint32_t kind) { fKind = kind; }
    // The Shift, Alt and Control flags from an event's modifiers.
    void SetModifierFlags(Qt::KeyboardModifiers mods)
    {
        fShiftHeld = mods & Qt::ShiftModifier;
        fAltHeld = mods & Qt::AltModifier;
        fControlHeld = mods & Qt::ControlModifier;
    }
    void SetShortName(const char* prefix, int number);
    // The "A" tags that windows showing images share: the given number when it
    // is free, else the lowest free one; the old tag is released.
    void AssignImageWindowTag(int start);
    // Their script-set tag: n < 0 takes a free number (the old one stays
    // marked); n >= 0 (at most 499) replaces the current number whoever else
    // holds it. False when no number was given.
    bool SetImageWindowTagNumber(int number);
    // A window's own File item "actionSaveWindow" after Save As, running its
    // doCommandSaveScreen; made once, null without a File menu.
    QAction* AddSaveWindowItem(const QString& text);
    void SetEnabled(const char* action, bool enabled);
    void SetMenuEnabled(const char* menu, bool enabled);
    void SetActionText(const char* action, const QString& text);
    void AddAnnotation(std::uint32_t kind);
    // A press at pos with the rectangle, oval (2, 11) or polygon (4) tool:
    // everything is deselected; a press inside the current selection keeps it
    // for dragging, an unfinished polygon takes a corner, else a new
    // selection starts at pos.
    void PressWithSelectionTool(int tool, QPoint pos);

    std::uint32_t fKind = kKind;
    bool fModified = false;
    bool fMaximised = false;
    bool fFullScreen = false;
    // The geometry before the window was first maximised.
    QRect fSavedNormalGeometry;
    double fZoom = 1.0;
    double fOriginX = 0.0;
    double fOriginY = 0.0;
    bool fButtonDown = false;
    bool fDoubleClicked = false;
    QPoint fPressPoint, fLastPoint, fCurrentPoint;
    bool fShiftHeld = false, fAltHeld = false, fControlHeld = false;
    int fBackgroundMode = 0;
    TObject* fSelectedObject = nullptr;
    TDisplayObjectList* fDisplayObjects = nullptr;
    TObject* fCurrentSelection = nullptr;
    std::array<QAction*, 8> fRecentImageActions{};
    std::array<QAction*, 8> fRecentStructureActions{};
    QAction* fWindowsMenuEntry = nullptr;
    int fSecondaryNumber = -1;
    std::array<char, 16> fShortName{};
    TWindowMenuForm fMenuForm;
    bool fAltCloneDone = false;
    bool fPlacedOnScreen = false;
};

// A guard asked before a window closes: true puts the close off (a running
// script still uses the window; the guard closes it after the run).
using TWindowCloseGuard = std::function<bool(TWindow* window)>;
void SetWindowCloseGuard(TWindowCloseGuard guard);
bool IsWindowClosePutOff(TWindow* window); // asks the guard (false without one)

// Closes every window of the kind except keep, each without a save prompt.
void CloseOtherWindowsOfKind(TWindow* keep, std::uint32_t kind);

// Script helpers for window geometry.
QPoint GetWindowTopLeft(QWidget* window);
void SetWindowTopLeft(QWidget* window, const QPoint& at);

// Seams for the overlay layer: annotations and selection shapes are made by
// the subsystem that defines them. Without a factory the commands do nothing.
using TAnnotationFactory = std::function<TObject*(std::uint32_t kind, const TIntRect& geometry)>;
void SetAnnotationFactory(TAnnotationFactory factory);
// tool 2 rectangle, 11 oval, 4 polygon; the object is the new current selection.
using TSelectionFactory = std::function<TObject*(int tool, QPoint at, TWindow* window)>;
void SetSelectionFactory(TSelectionFactory factory);
bool HasAnnotationFactory();
bool HasSelectionFactory(); // the tool palette offers the selection tools only with one
// Adds a corner (window point) to an unfinished polygon selection; true when
// the corner finishes the polygon.
using TPolygonVertexAdder = std::function<bool(TObject* polygon, QPoint at)>;
void SetPolygonVertexAdder(TPolygonVertexAdder adder);
