#pragma once
// Drawable base of every crystal shown in a window: view state, the drawn
// (projected) atoms, the unit-cell atoms they point back to, the atom-type
// table, the bond rules, picks and measurements, and the coordinate
// conversions between fractional, Cartesian, view, model and screen frames.
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/TListener.h"
#include "core/TObject.h"
#include "core/ValueTypes.h"

class QPainter;
class QPoint;
class QWidget;
class QFileInfo;
struct TAtom;
struct TProjectedAtom;
struct TAtomArray;
class TCrystal;
class TObjectList;
struct TStructureFileRecord;
struct TBondData;
template <class T> class TListArray;
using TBondList = TListArray<TBondData>;

// A window that works on one crystal object (bond editor, site browser,
// polyhedra styles). The crystal object owns it and cuts the link back
// before deleting it, so the window never sees a dangling crystal.
class TCrystalLinkedWindow {
public:
    virtual ~TCrystalLinkedWindow() = default;
    virtual void DetachCrystal() = 0;
    virtual QWidget* Widget() = 0;
    // The crystal's atoms were made anew: reload what was read from them.
    virtual void CrystalRebuilt() {}
    // The atoms' colours changed elsewhere: show them as they are now.
    virtual void AtomPropertiesChanged() {}
    // On screen, and where: a window made anew for a changed crystal takes the old place.
    virtual bool IsShown() { return false; }
    virtual QRect Placement() { return {}; }
    virtual void SetPlacement(const QRect&) {}
};

// The windows live in the user-interface layer; it installs these makers so
// the model can open them without depending on widgets.
using TCrystalWindowMaker = TCrystalLinkedWindow* (*)(class TCrystalObject* crystal, QWidget* parent);

class TCrystalObject : public TObject, public TListener {
public:
    TCrystalObject();
    // The copy form used by the crystal copy: view settings and the atom-type
    // table only; no atoms, picks, measurements, windows or bonds.
    TCrystalObject(const TCrystalObject& source);
    TCrystalObject& operator=(const TCrystalObject&) = delete;
    ~TCrystalObject() override;

    static constexpr std::uint32_t kKind = 'crob';

    // TObject: the own display scale, never an owner's.
    float GetZoom() override;
    // A new window becomes owner and parent; the drawing rectangle follows it.
    void SetWindow(TObjectHost* window) override;

    // ---- virtual operations, in slot order ----
    virtual void UpdateAtomProperties(TProjectedAtom* atom);
    virtual void EditBonds(QWidget* unused);
    virtual void ReportDistance(QPoint* picked, bool flag);
    virtual void ReportAngle(QPoint* picked, bool flag);
    virtual void ReservedMeasureHook();
    virtual void ShowAtomInfo(QPoint* point, bool openDialog);
    virtual void ReservedInfoHook();
    virtual void Save();
    virtual void SaveToFile(const QString& path);
    virtual FPoint3D CartesianToScreenPoint(FPoint3D p);
    virtual FPoint3D ScreenToCartesianPoint(FPoint3D p);
    virtual void CartesianToScreen(double v[4]);
    virtual void ScreenToCartesian(double v[4]);
    virtual FPoint3D FractionalToScreenPoint(FPoint3D p);
    virtual FPoint3D ScreenToFractionalPoint(FPoint3D p);
    virtual void FractionalToScreen(double v[4]);
    virtual void ScreenToFractional(double v[4]);
    virtual void FractionalToView(double v[4]);
    virtual void ViewToFractional(double v[4]);
    virtual FPoint3D FractionalToViewPoint(FPoint3D p);
    virtual FPoint3D ViewToFractionalPoint(FPoint3D p);
    virtual void FractionalToCartesian(double v[4]);
    virtual void CartesianToFractional(double v[4]);
    virtual FPoint ModelToScreenPoint(FPoint p);
    virtual FPoint3D ModelToScreen(FPoint3D p);
    virtual FPoint ScreenToModelPoint(FPoint p);
    virtual FPoint3D ScreenToModel(FPoint3D p);
    virtual void ComputeProjectionExtent();
    virtual void CenterInView();
    virtual void ExtractCrystal();
    virtual float GetMinDepth();
    virtual float GetMaxDepth();
    virtual float GetDepthExtent();
    virtual void ComputeNeighbourDistances();
    virtual void ReservedBondHook();
    virtual void ComputeBonds();
    virtual void RebuildBondList();
    // Painting (bodies belong to the atom and bond drawing).
    virtual void DrawAtoms(QPainter* painter);
    virtual void DrawAtomShaded(QPainter* painter, TProjectedAtom& atom);
    virtual void DrawDisc(QPainter* painter, int x, int y, int radius, TRGBAColor color);
    virtual void DrawAtomFlat(QPainter* painter, TProjectedAtom& atom);
    virtual void DrawBonds(QPainter* painter, short atomicNumber, int atomIndex);
    virtual void DrawCellEdges(QPainter* painter, int atomIndex);
    // Drawn atom j with its bonds and polyhedron, as the model style asks.
    void DrawOneAtom(QPainter* painter, int j, bool haveBonds);
    // Drawn atom j's bonds to the drawn atoms before it that show a partner of
    // its neighbour slots at a neighbour's distance.
    void DrawNeighbourBonds(QPainter* painter, int j);
    // Before a paint with neighbour bonds: the drawn copies of each unit-cell atom.
    void ListDrawnCopies();
    // The atom's coordination polyhedron at the drawn atom's place, when shown.
    void DrawAtomPolyhedron(QPainter* painter, TProjectedAtom& atom);

    // ---- further operations ----
    void SetName(const QString& text);
    void SetFilePath(const QString& path);
    void ShowSiteBrowser();
    // After the cell was replaced: an open site browser is closed and, when it was
    // visible, opened anew on the new sites at the same place.
    void ReopenSiteBrowser();
    void ShowPolyhedraStyleWindow();
    FPoint FractionalToWidgetPoint(const double f[3]) const;

    // Measurement list (newest at the head of the list).
    void AddMeasurement(TObject* measurement);
    void RemoveSelectedMeasurements();
    // Empties the list and returns drawn atoms in display states 1..lastState
    // to 0 (the view menu's Remove Annotations leaves state 2 alone).
    void ClearMeasurements(int lastState = 2);
    void DrawMeasurements(QPainter* painter);
    void DrawMeasurementsGL(QWidget* view);
    int MeasurementCount() const;
    TObject* FindMeasurement(std::uint32_t kind) const; // newest of that kind
    // Offers a context-menu request to the selected measurements, oldest
    // first; true when one of them took it.
    bool OfferContextMenuToSelectedMeasurements(QContextMenuEvent* event);

    // Drawn atoms: depth order and pixel radii.
    void SortByDepth();
    void UpdateAtomPixelRadii();

    // Replace the owned arrays (the arrays must come from new[]).
    void ReplaceUnitCellAtoms(TAtom* array, int count);
    void ReplaceProjectedAtoms(TProjectedAtom* array, int count);

    static TCrystalWindowMaker sBondsWindowMaker;
    static TCrystalWindowMaker sSiteBrowserMaker;
    static TCrystalWindowMaker sPolyhedraStyleWindowMaker;
    // Told after the user changed the radius or colour of atoms of this
    // crystal (the site browser); the simulation windows pass the change on
    // to the document shown in the front display window.
    using TAtomPropertiesEdited = void (*)(TCrystalObject& crystal, const TAtom* atoms, int count);
    static TAtomPropertiesEdited sAtomPropertiesEdited;

    // ---- data (shared by every crystal class; public on purpose) ----
    TCrystalLinkedWindow* bondsWindow = nullptr;     // owned
    bool showPolyhedra = false;
    double screenCentre[2] = {0.0, 0.0};
    TAtom* atoms = nullptr;                          // unit-cell atoms, owned (new[])
    int atomCount = 0;
    double rotationCentre[3] = {0.0, 0.0, 0.0};
    double dragVector[3] = {0.0, 0.0, 0.0};
    TStructureFileRecord* structureRecord = nullptr; // not owned
    TObjectList* measurements = nullptr;             // owned, made on first use
    TCrystalLinkedWindow* siteBrowser = nullptr;     // owned
    TCrystalLinkedWindow* polyhedraStyleWindow = nullptr; // owned
    QWidget* viewWidget = nullptr;                   // released by the crystal classes
    int modelStyle = 0;        // 0 ball and stick, 1 wireframe, 2 space filling
    int displayMode = 0;       // 0 real lattice, 1 reciprocal lattice, 2 both
    short drawingWidth = 0;
    short drawingHeight = 0;
    float viewOffsetX = 0.0f;  // pan offset added by dragging
    float viewOffsetY = 0.0f;
    float viewOffsetZ = 0.0f;
    float scale = 1.0f;        // pixels per Ångström
    double screenOffset[4] = {0.0, 0.0, 0.0, 0.0};
    int distancePicks = 0;
    int anglePicks = 0;
    double lastPicks[4] = {0.0, 0.0, 0.0, 0.0};
    bool shadedAtoms = true;
    bool showBonds = false;
    // Bonds to the partners in the unit-cell atoms' neighbour slots (when the
    // bond list is not drawn).
    bool showNeighbourBonds = false;
    std::vector<std::int32_t> firstDrawnCopy, nextDrawnCopy;  // by ListDrawnCopies, ascending
    bool drawUnitCellOutline = false;
    bool drawLabels = false;
    bool neighbourDistancesComputed = false;
    bool isSpecimen = false;
    TAtomArray* elementAtoms = nullptr;              // one atom per element; freed by the crystal classes
    std::int32_t atomTypeCount = 0;   // (element, B) pairs: any number, never capped
    short* atomTypeNumbers = nullptr;                // owned (new[])
    char (*atomTypeSymbols)[8] = nullptr;            // owned (new[])
    char name[256] = {};
    QFileInfo* fileInfo = nullptr;                   // owned
    bool fileFlag = false;
    QString filePath;
    bool bondsComputed = false;
    float atomRadiusFactor = 0.5f;
    TBondList* bonds = nullptr;                      // owned
    QRect drawingRect;
    float shortestDistance = 0.0f;
    std::unique_ptr<TProjectedAtom> firstPick;
    std::unique_ptr<TProjectedAtom> secondPick;
    std::unique_ptr<TProjectedAtom> thirdPick;
    TProjectedAtom* highlightedAtom = nullptr;       // points into projectedAtoms
    float directionVector[3] = {1.0f, 1.0f, 3.0f};
    float modelExtent[3] = {0.0f, 0.0f, 0.0f};       // width, height, depth of the drawn block (Å)
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    int projectedAtomCount = 0;
    TProjectedAtom* projectedAtoms = nullptr;        // owned (new[]), in drawing order
    double viewMatrix[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double orientation[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

protected:
    // Cuts the window's link back, deletes it and clears the pointer.
    void ReleaseWindow(TCrystalLinkedWindow*& window);

private:
    void ShowLinkedWindow(TCrystalLinkedWindow*& window, TCrystalWindowMaker maker);
};
