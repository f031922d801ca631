#pragma once
// The document window of a simulation ('dspl'): one per TSimulationDocument,
// which it owns. It shows the specimen's cell and every result a calculation
// produces as display objects. One display window is the front display
// window: results and crystal views go there, whichever window asked.
// The window draws its objects itself: there is no separate display widget
// inside it, so each command such a widget would repeat (atoms, basis atoms,
// symmetry operators, tables, slice method, live microscope) has one opener
// here, with the window as its parent and in its title.
//
// Files: TDisplayWindow.cpp (construction, binding, activation, closing),
// TDisplayWindowMenus.cpp (menu wiring, command status, refreshes),
// TDisplayWindowCommands.cpp (the four-character commands and slots),
// TDisplayWindowCalculation.cpp (calculations off the interface thread),
// TDisplayWindowResults.cpp (showing the results after a calculation),
// TDisplayWindowClipboard.cpp (copy, cut, paste, save screen),
// TDisplayWindowMouse.cpp (picking, moving and turning the shown objects;
// selections and lines; double-click, wheel, pinch, context menu and the
// pixel read-out).
// Interface thread only, except the worker of a running calculation, which
// touches only the simulation, the atomics and the run's notes below.
#include "app/window/TWindow.h"
#include "core/TCommander.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class TCrystalObject;
class TSimulation;
class TSimulationDocument;
struct TAtom;
struct TSimulatedImageSettings;

// Its commander part: a listener registered for a code takes that code over
// (the window then leaves it alone).
class TDisplayWindow : public TWindow, public TCommander {
    Q_OBJECT
public:
    static constexpr std::uint32_t kKind = 'dspl';

    // Builds, places and shows an empty window; it becomes the front display window.
    TDisplayWindow();
    ~TDisplayWindow() override;

    // Binds the document (ownership passes to the window) and shows its cell;
    // null only clears the binding.
    void SetDocument(std::unique_ptr<TSimulationDocument> document);
    TSimulationDocument* Document() const { return fDocument.get(); }
    TSimulation* Simulation() const { return fSimulation; }

    bool AutomaticErase() const { return fAutomaticErase; }
    void SetAutomaticEraseFlag(bool on) { fAutomaticErase = on; }
    bool AtomOverlay() const { return fAtomOverlay; }
    TObject* CurrentObject() const { return fCurrentObject; }
    bool IsCalculating() const { return fCalculating; }
    // The part of the window that shows objects (below the menu bar).
    QRect ClientRect() const;
    // Whether the document may be changed now (bound and not calculating).
    bool CanEditDocument() const;
    // Place Object in Separate Window: an image or a crystal, specimen,
    // cross-section or diffraction-pattern view is selected.
    bool CanPlaceObjectInWindow() const;
    // Remove Annotations: annotations are shown, or the crystal view it
    // considers (the only object, else the selected one) holds measurements.
    bool CanRemoveAnnotations() const;
    // Writes the document to path and binds what the file then holds; false with a message.
    bool SaveDocumentAs(const QString& path, bool expandToP1, QString& error);

    // Results of the window's simulation, read from its result files.
    void ShowPotentials();
    void ShowExitWaves();
    void ShowImages();
    void ShowImagePlaneWaves();
    // A new copy of the document's specimen seen along [001] ("Specimen UVW =
    // [0,0,1]") in this window; nothing without a document.
    void ShowSpecimenCell();
    // Places the object here (ownership passes): the window is emptied first
    // when automatic erase is on; crystal views take the window's rectangle.
    void ShowObject(TObject* object);
    // Empties the window (the 'eras' command).
    void EraseAll();

    // TListener: the window's enable rules, keyed by command code.
    bool GetCommandStatus(TCommandCode code, bool* enabled, bool* checked) override;
    // A line trace drawn on a shown image repaints the window when its markers move ('cMrk').
    bool HandleMessage(TMessage* message) override;

    // TWindow
    void SetupMenuCallBacks() override;
    void UpdateDisplay() override;
    bool ConfirmClose() override;
    void DeselectAll() override;
    void DeleteSelectedObjects() override;
    void RemoveAllObjects() override;
    void AddDisplayObject(TObject* object) override;
    void RemoveDisplayObject(TObject* object) override;
    bool handleCommand(int code) override;
    // A pinch zooms the selected objects.
    void HandlePinchGesture(QPinchGesture* gesture) override;

    // The window-frame position of the n-th display window (n from 0).
    static QPoint PlacementFor(int count);
    static int DisplayWindowCount();

public slots:
    void doCommandSave() override;
    void doCommandSaveAs() override;
    void doCommandSaveAsP1();
    void doCommandCut() override;
    void doCommandCopy() override;
    void doCommandPaste() override;
    void doCommandPasteInto() override;
    void doCommandClear() override;
    void doCommandDuplicate() override;
    void doCommandSaveScreen() override;
    void RemoveAnnotations() override;
    void on_actionFileMenuAboutToShow() override;
    void on_actionEditMenuAboutToShow() override;
    void on_actionOptionsMenuAboutToShow() override;
    void on_actionCommandsMenuAboutToShow() override;
    void on_actionParametersMenuAboutToShow() override;
    void on_actionCalculateMenuAboutToShow() override;
    void on_actionTablesMenuAboutToShow() override;
    void on_actionQuantitativeMenuAboutToShow() override;
    void on_actionTextMenuAboutToShow() override {}
    void displayImageModulus();
    void displayImagePhase();
    void displayImageModulusSquare();
    void displayImageRealPart();
    void displayImageImaginaryPart();
    void doCommandEditSelectedObject();
    void doCommandDisplayObjectInObjectWindow();
    void doCommandToggleAutomaticErase();
    void doCommandToggleOverlayAtoms();
    void doCommandSetMontage();
    void doCommandSetMagnification();
    void doCommandEditDiffractionPatternSettings();
    void doCommandSetSliceMethod();
    void doCommandSetAsMonoLayer();
    void doCommandModifySpecimenBounds();
    void doCommandErase();
    void doCommandShowCTF();
    void doCommandSliceUnitCell();
    void doCommandExportCIF();
    void doCommandDrawAtomicModel();
    void doCommandConvertToMonoclinic();
    void doCommandShowParameters();
    void doCommandEditSpecimenParameters();
    void doCommandEditCrystalStructure();
    void doCommandEditMicroscopeParameters();
    void doCommandXrayOrElectronScatteringParameters();
    void doCommandShowAtoms();
    void doCommandShowReciprocalSpaceTable();
    void doCommandPlaneCalculator();
    void doCommandSearchForAngle();
    void doCommandShowAngleTable();
    void doCommandShowBasisAtoms();
    void doCommandShowSymmetryOperators();
    // The crystal symmetry transform window for the document's crystal.
    void doCommandTransformSymmops();
    void doCommandEditScatteringFactors();
    void doCommandDrawPendellossungPlots();
    void doCommandFullCalculation();
    void doCommandCalculatePotential();
    // Projected potentials after the magnetic vector potential is shown.
    void doCommandCalculateMagneticPotential();
    void doCommandCalculateWavefunction();
    void doCommandCalculateImage();
    void doCommandCalculateImagePlaneWaves();
    // Asks a running calculation to stop (the progress dialog's Stop).
    void StopCalculation();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Control+X with objects selected cuts them (to the clipboard); other keys are the framework's.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The specimen copy of ShowSpecimenCell under the given name.
    void ShowSpecimenCopy(const char* name);
    // The hover read-out: the pixel of the current image under the point.
    void ShowPixelUnder(QPoint point);
    // The release of a rectangle or oval: every object the region meets is
    // selected and the region goes; an empty one just goes.
    void SelectObjectsInSelection();
    // The wheel and a pinch with nothing selected act on a lone object: it becomes current and selected.
    void TakeLoneObject();
    // The release of the line trace on the current image: the trace is
    // finished, the image stays selected and the window follows the trace's markers.
    void FinishImageTrace(QMouseEvent* event);
    void BecomeFront();
    void RefreshAllMenus();
    void SetItemFromStatus(const char* action, std::uint32_t code);
    // One of 'calc', 'clpp', 'clxw', 'clim', 'ipwf' on a worker thread.
    void StartCalculation(std::uint32_t code);
    // The magnetic vector potential of the specimen, shown before its potentials.
    void RunMagneticStep();
    void CalculationFinished();
    void ShowResultsOf(std::uint32_t code);
    void ShowImageSeries(int kind);
    void ShowSingleResult(int kind);
    // Results first .. first + count - 1 as one volume shown by its section
    // image, sized to the target height and centred on `centre`; false after
    // the alert when a result cannot be read.
    bool ShowResultStack(int kind, int first, int count, int target, QPoint centre, const QString& log);
    // The layer potentials of a layered document, tiled from the top left.
    void ShowLayerPotentials();
    void RunDocumentEdit(std::uint32_t code);
    void ReplaceDocument(std::unique_ptr<TSimulationDocument> document);
    void SetComplexMode(int mode);
    // Empties the clipboard, puts every selected object on it and exports it.
    void CopySelectedToScrap();
    // The crystal, specimen or cross-section view whose measurements Remove
    // Annotations clears: the only object, else the selected one; null otherwise.
    TCrystalObject* MeasuredView() const;
    // Adds a copy of every clipboard object (lattices, peak lists and masks
    // aside), all selected; moveAll moves whole images by (20, 20) too.
    void AddScrapObjects(bool moveAll);

    std::unique_ptr<TSimulationDocument> fDocument;
    TSimulation* fSimulation = nullptr;
    TObject* fCurrentObject = nullptr;
    bool fAtomOverlay = false;
    bool fAutomaticErase = true;

    // A running calculation.
    bool fCalculating = false;
    std::atomic<bool> fStop{false};
    std::atomic<std::uint32_t> fResultsToShow{0};
    std::uint32_t fRunningCode = 0;
    QString fCalculationError;
    bool fCalculationOk = true;
    // Notes of the run that do not end it (a beam-amplitude file that cannot
    // be written): made on the worker, shown when the run is over.
    std::mutex fNotesLock;
    QStringList fRunNotes;
    std::thread fWorker;
};

// The front display window, or null.
TDisplayWindow* FrontDisplayWindow();
// Places the object in the front display window (ownership passes); without
// one the object is deleted.
void ShowInFrontDisplayWindow(TObject* object);
bool IsAutomaticEraseOn();
void SetAutomaticErase(bool on);
bool IsAtomOverlayOn();
// Radius and colour of each atom type among `atoms` (the first atom of each
// atomic number) go to the basis atoms of the front display window's crystal
// and the atoms of its specimen.
void PropagateAtomProperties(const TAtom* atoms, int count);

// The simulation last made current by a display window or a calculation.
TSimulation* CurrentSimulation();
void SetCurrentSimulation(TSimulation* simulation);
// The display window that holds the simulation's document, or null.
TDisplayWindow* DisplayWindowOf(const TSimulation* simulation);
// The display settings (montage, fixed size) of a simulation; made on first use
// and dropped with the simulation's window.
TSimulatedImageSettings& ImageSettingsOf(const TSimulation* simulation);
void ForgetImageSettings(const TSimulation* simulation);
