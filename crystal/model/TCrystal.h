#pragma once
// The crystal model: a unit cell with its derived real- and reciprocal-space
// quantities, a space group of up to 200 operators (matrices and texts), the basis
// atoms, the unit-cell atoms generated from them, and the state of the drawing.
//
// Several parts of the crystal code add members here; each keeps to its own section.
#include "core/TObjectInfo.h"
#include "core/ValueTypes.h"
#include "crystal/model/GLLabel.h"
#include "crystal/model/ScatteringFactors.h"
#include "crystal/model/SymmetryOperators.h"
#include "crystal/model/TAtom.h"
#include "crystal/model/TCrystalObject.h"
#include "crystal/model/TCoordinationShape.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;
class QMouseEvent;
class QContextMenuEvent;
class QKeyEvent;
class QWheelEvent;
class QPoint;
class TPlane;
class TCoordinationShape;
class CCrystal;
class CifFile;
struct TStructureFileRecord;

// The window layer runs the crystal's context menu and opens a crystal in a
// window of its own (the window takes the crystal over).
using TCrystalContextMenuRunner = bool (*)(TCrystal* crystal, QContextMenuEvent* event);
using TCrystalObjectWindowMaker = void (*)(TCrystal* crystal);
// Edits one atom in a dialog at a screen point; true when it was accepted with a change.
using TCrystalAtomEditor = bool (*)(TAtom& atom, QWidget* parent, const QPoint& at);
// Colour dialog starting at the colour (alpha stays); true when accepted.
using TCrystalColourChooser = bool (*)(TRGBAColor& colour, QWidget* parent);
// The opacity of a surface plane in percent (0 to 100); true when accepted.
using TCrystalOpacityAsker = bool (*)(int& percent, QWidget* parent);
// Shows a line in the info line of the window the crystal belongs to; false
// when it belongs to none.
using TCrystalInfoLine = bool (*)(TCrystal* crystal, const char* text);

// Zoom of one wheel turn: 1.2 per 240 units of angle; 1 for |delta| < 6.
float WheelStepZoom(int angleDelta);

// What a crystal tells the dialogs bound to it: its unit-cell atoms (and with
// them the polyhedra, styles and types) were made anew, or the crystal is
// going away. A dialog holding pointers into either rebinds or closes.
enum class TCrystalChange { Rebuilt, Destroyed };
using TCrystalChangeListener = std::function<void(TCrystalChange)>;

// Name record of a crystal ("Crystal %s Zone = [%d,%d,%d]"); info kind 1.
class TCrystalInfo : public TObjectInfo {
public:
    explicit TCrystalInfo(const char* text);
};

class TCrystal : public TCrystalObject {
public:
    // ================= construction (constructors and copies) =================
    TCrystal();                                          // 4 A cubic P1, one Cu at the origin
    explicit TCrystal(TStructureFileRecord* record);     // takes the record's atoms over
    TCrystal(TAtom* cartesianAtoms, int count);          // takes the block over (new[])
    TCrystal(const TCrystal& source, QWidget* widget);   // P1 crystal of the source's unit cell
    TCrystal(const TCrystal& source);                    // copy
    explicit TCrystal(const CCrystal& refinementCrystal);
    TCrystal(const CifFile& cif, int blockIndex);        // with the CIF reader
    TCrystal& operator=(const TCrystal&) = delete;
    ~TCrystal() override;
    TCrystal* Clone() override;

    // ================= data model =================
    TPlane* plane = nullptr;                             // owned
    double planeIndices[4] = {1, 0, 0, 0};
    bool showPlane = false;
    bool hideAtomsBelowPlane = false;
    bool hideAtomsAbovePlane = false;
    std::int16_t planeVertexCount = 0;
    float planeOffset = 0.0f;
    double planeOffsetIndices[3] = {0, 0, 0};            // plane the offset was placed for
    double planeCentre[3] = {0, 0, 0};
    float planeOpacity = 0.6f;
    TRGBAColor planeColor{0, 0, 1, 1};
    std::int32_t cellsA = 1, cellsB = 1, cellsC = 1;
    double viewDirection[4] = {0, 0, 1, 0};
    bool supercellMode = false;
    std::int32_t generatedAtomCount = 0;
    double a = 4, b = 4, c = 4;                          // Angstrom
    double alpha = 0, beta = 0, gamma = 0;               // radians
    double volume = 0;
    double cosAlpha = 0, cosBeta = 0, cosGamma = 0;
    double sinAlpha = 1, sinBeta = 1, sinGamma = 1;
    double aStar = 0, bStar = 0, cStar = 0;
    double alphaStar = 0, betaStar = 0, gammaStar = 0;
    double sinAlphaStar = 1, cosAlphaStar = 0, cosBetaStar = 0, sinBetaStar = 1, cosGammaStar = 0, sinGammaStar = 1;
    double volumeStar = 0;
    double zoneAxis[4] = {0, 0, 1, 0};
    double hexZoneAxis[4] = {0, 0, 0, 0};
    double (*cellFaces)[18] = nullptr;                   // owned, 6 faces
    bool hasPolyhedra = false;
    bool drawOrigin = false;
    bool drawZoneAxis = false;
    double sectionNormal[4] = {0, 0, 1, 0};
    TRGBAColor textColor{0, 0, 0, 1};
    std::int32_t unitCellCapacity = 0;
    std::int16_t spaceGroup = 1;
    std::uint8_t spaceGroupSetting = 0;
    bool hexagonalAxes = false;
    bool secondOrigin = false;
    bool centrosymmetric = false;
    bool structureChanged = false;
    bool modified = false;
    bool useElectronScatteringParameters = false;
    bool use5ParameterXRayFit = true;
    // Parameter records of the atom types (electron or X-ray, by the two flags above);
    // empty until LoadScatteringFactors. A copy starts without records.
    TScatteringFactorSet scatteringParameters;
    float perspective = 0.0f;
    std::int32_t measureMode = 0;
    // The reciprocal lattice drawn in lattice views 1 and 2 (owned; made by the
    // factory of crystal/model/ReciprocalLatticeFactory.h, whose maker lives above).
    TObject* reciprocalLattice = nullptr;
    std::int32_t projectedAtomCapacity = 0;
    float magnification = 0.85f;
    std::int32_t sectionCellMin[3] = {0, 0, 0};
    std::int32_t sectionCellMax[3] = {0, 0, 0};
    std::int32_t basisAtomCount = 0;
    std::int32_t unitCellAtomCount = 0;
    std::int32_t operatorCount = 1;
    char operatorTexts[kMaxSymmetryOperators][kOperatorTextSize] = {};
    double sectionOffset[3] = {0, 0, 0};  // x, y and z shifts of the cross-section box (A)
    TAtom* basisAtoms = nullptr;                         // owned (new[])
    double (*operators)[4][4] = nullptr;                 // owned, kMaxSymmetryOperators matrices
    double cartesianMatrix[4][4] = {};
    double metricTensor[4][4] = {};
    // The structure-file settings this crystal was read with, kept as its own copy so
    // that the structure-file writer never reads through a freed record.
    std::unique_ptr<TStructureFileRecord> ownRecord;

    // Ends the program after the out-of-memory alert when block is null.
    static void CheckCrystalAllocation(const TCrystal* crystal, const void* block);

    // ================= coordinate frames =================
    void Zoom(float factor) override;
    void FractionalToView(double v[4]) override;
    void ViewToFractional(double v[4]) override;
    void CartesianToScreen(double v[4]) override;
    void ScreenToCartesian(double v[4]) override;
    void FractionalToCartesian(double v[4]) override;
    void CartesianToFractional(double v[4]) override;
    void CartesianToScreenXYZ(const double in[3], double out[3]) const;
    void ScreenToCartesianXYZ(const double in[3], double out[3]) const;
    void AddProjectedAtom(double x, double y, double z, double perspectiveDistance, double scaleFactor, int index,
                          double radius);
    // Plane indices (h k l) in place to the exact plane normal [u v w], its
    // smallest non-zero component +-1 (others may be fractional).
    void ConvertHKLToUVW(double v[4]) const;
    // Plane indices (h k l) in place to the whole lattice direction nearest their
    // normal (indices up to 12): a zone a periodic cell can be built along.
    void LatticeDirectionNearHKLNormal(double v[4]) const;

    // ================= unit cell, space group, P1 and supercell =================
    void ReadSpaceGroup(int number);
    void GenerateUnitCellAtoms();
    bool CheckSiteOccupancy(int basisIndex, int madeSoFar) const;
    bool IsDuplicateAtom(const TAtom* cellAtoms, int count, const char* element, double x, double y, double z,
                         double bValue) const;
    void ConvertToP1();
    void MakeSupercell();                                // the drawn block of cells becomes the cell
    // Sets one operator (0-based) from its text; false for a text that does not parse.
    bool SetOperatorText(int index, const char* text);
    void SetIdentityOperatorOnly();
    // Reallocates the unit-cell block for basis x operators (out-of-memory stop).
    void AllocateUnitCell();
    // Numbers the basis atom types, sorts by type and rebuilds the type tables.
    void BuildAtomTypes();
    void SortBasisByAtomicNumber();
    void SortBasisByType();

    // ================= bonds =================
    void ComputeBonds() override;

    // ================= structure writers =================
    void Save() override;
    void SaveToFile(const QString& path) override;
    // Writes the ".at" file (the suffix is put right in path); true only when the whole
    // file was written, which also clears `modified`. A failure alerts and changes nothing.
    bool WriteStructureFile(QString& path);
    QByteArray FormatStructureFile() const;
    virtual void SaveStructureFileAs();
    // Slices along c: the default count from the largest gap in z (1 when there is none),
    // and one ".at" file per slice named basePath + index + ".at". Stops at the first file
    // that cannot be written (alert) and returns false.
    int DefaultSliceCount() const;
    bool WriteSliceFiles(const QString& basePath, int count) const;
    // The CIF form of the crystal: name, cell, space group with its operators, and the
    // basis atoms with fractional positions, U = B / (8 pi^2) and occupancy.
    QByteArray FormatCIF() const;
    // Writes FormatCIF to path, whose final suffix becomes ".cif" (path is updated).
    // False with a message when the file is read-only or cannot be written.
    bool WriteCIF(QString& path, QString& error) const;
    bool expandedCell = false;                           // the crystal stands for its unit cell in P1

    // ================= multi-cell model and view (drawing code) =================
    virtual void BuildModel();
    void SetNumberOfUnitCells(int na, int nb, int nc);
    void CalculateViewMatrix(const double zone[4]);
    void BuildCrossSection(const double direction[4], double width, double height);
    // F: fractional -> section frame (rows x, y, zone in Cartesian); x and y receive the axes.
    void CrossSectionFrame(const double zone[4], const double hkl[4], double F[4][4], double x[4], double y[4]) const;
    // Box depth (length of the zone in A, kept in modelExtent[2]) and the cell ranges.
    void CrossSectionCellRange(const double zone[4], const double F[4][4]);

    // ================= cell geometry (geometry code) =================
    void CalculateReciprocalCell();
    // The cell lengths, angles and derived direct and reciprocal quantities.
    void CopyCellFrom(const TCrystal& source);
    // After the cell changed: derived cell, one drawn cell, the view matrix
    // and a centred projection.
    void RefreshSingleCellView();
    void CalculateCartesianMatrix();
    void CalculateMetricTensor();
    double ReciprocalVectorLength(const double hkl[3]) const;
    double DirectVectorLength(const double uvw[3]) const;

    // ================= atom types and scattering (scattering code) =================
    // Rebuilds the parameter records for the current atom types and choice flags; call it
    // whenever the types or the choice change. Types outside H..U get zero parameters.
    void LoadScatteringFactors();
    // LoadScatteringFactors, only when electron records are present (after the options change).
    void ReloadScatteringFactors();
    void DropScatteringFactors();
    bool HasScatteringFactors() const { return scatteringParameters.TypeCount() > 0; }
    // Electron scattering factor (A) of type (from 1) at g^2 (1/A^2), B in A^2: the
    // electron fit, or Mott-Bethe from the X-ray fit. 0 for a type without a record.
    double ScatteringFactor(float g2, int type, short atomicNumber, float B) const;
    // Real and imaginary structure-factor sums of (h k l) over the unit-cell atoms, or over
    // any atoms given in this cell's fractional coordinates (a slice's atoms). f is
    // computed once per run of atoms with equal type, atomic number and B.
    void StructureFactorSums(int h, int k, int l, double* re, double* im) const;
    void StructureFactorSums(const TAtom* cellAtoms, int count, int h, int k, int l, double* re,
                             double* im) const;
    // |F(hkl)| in A.
    double StructureFactorAmplitude(int h, int k, int l) const;
    // 47.874 / volume x |sum f(g^2) occupancy exp(2 pi i (hx + ky + lz))| over the
    // unit-cell atoms, f at g = |g| (1/A); the potential's amplitude in volts.
    float PotentialAmplitude(float g, const TVector& hkl) const;
    // The sums times (1 + 0.0019569341 V)/(pi volume), V in kV: out[0] real, out[1] imaginary.
    void PotentialFourierCoefficient(float kilovolts, int h, int k, int l, float out[2]) const;

    // ================= rebuild and P1 supercell (rebuild code) =================
    // --- structure rebuild ---
    void Rebuild();
    void SetSpaceGroup(short number, std::uint8_t settingChoice);
    void AdoptStructure(TCrystal& donor);               // takes the donor's basis over
    void AdoptUnitCellAsBasis(const TCrystal& source);  // P1, no rebuild
    void MakeSupercell(short na, short nb, short nc);    // na x nb x nc cells become one P1 cell

    // ================= view, projection and measurements (crystal view code) =================
    // Orientation: V = (M.O)^T, or O^T for a cross-section.
    float tiltX = 0.0f, tiltY = 0.0f;                   // degrees, kept in (-360, 360)
    std::vector<TGLLabel> glLabels;                     // of the last OpenGL picture
    std::int32_t crossSectionMode = 0;                  // 1 for a cross-section object
    // 1 while the orientation is the one set from the zone axis (SetZoneAxis, or a
    // reciprocal lattice snapping to a zone); a free turn clears it.
    std::int32_t zoneViewFlag = 0;
    float inverseScale = 1.0f;                          // 1 / scale
    void SetMagnification(float value);
    void SetZoneAxis(const double zone[4]);
    void ResetOrientation();
    void UpdateViewMatrixFromOrientation();
    void RotateAboutVector(const FPoint3D& direction, float angleDegrees) override;
    void RotateAboutAxis(int axis, float angleDegrees) override;
    void RotateByMouse(int dx, int dy, bool aboutZ) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    bool MouseDoubleClick(QMouseEvent* event, int tool) override;
    void ViewDirection(double out[4], bool keepRaw);
    void ReportOrientation();
    // Projection of the drawn block into the drawing rectangle.
    void UpdateScale();
    void ComputeProjectionExtent() override;
    // Lattice view 0 (real), 1 (reciprocal) or 2 (both). Views 1 and 2 make the
    // reciprocal lattice when there is none; false, the view unchanged, when no
    // maker is installed or the view is out of range.
    bool SetLatticeView(int view);
    // The reciprocal lattice, made on first use; none without a maker.
    TObject* ReciprocalLattice();
    void CenterInView() override;
    void ProjectModelAtoms();
    void BuildUnitCellOutline();
    void SetDisplayRect(const QRect& rect);
    void FitDisplayRect(const QRect& rect);
    void AttachToWindow(TObjectHost* window);
    void Offset(int dx, int dy) override;
    void OffsetBy(float dx, float dy);
    void UpdateAtomProperties(TProjectedAtom* atom) override;
    // Section plane of the drawn block. BuildSectionPlane places it through the
    // centre; a rebuild of the model keeps a placed or moved plane where it is.
    void BuildSectionPlane();
    bool SectionPlanePlaced() const;
    void RecutSectionPlane();
    void MoveSectionPlaneInward();
    void MoveSectionPlaneOutward();
    double planeVertices[12][4] = {};
    // Picking, measuring, neighbours and bond selection.
    bool PickAtom(QPoint* point, TProjectedAtom* out);
    int pickedDrawnIndex = -1;                          // drawn record of the last hit
    void ReportText(const char* text);
    void ReportDistance(QPoint* picked, bool flag) override;
    void ReportAngle(QPoint* picked, bool flag) override;
    void ComputeNeighbourDistances() override;
    void ListNeighbourDistances(int row);
    void RebuildBondList() override;
    // Largest number of drawn records BuildModel may need, -1 when out of range.
    std::int64_t DrawnRecordCapacity(std::int64_t na, std::int64_t nb, std::int64_t nc) const;
    // Replaces the drawn-atom array by capacity empty records (none for 0).
    void AllocateDrawnRecords(std::int64_t capacity);
    // Whether na x nb x nc cells can be drawn, judged before anything is allocated;
    // false with the message that says why.
    bool CanDrawUnitCells(int na, int nb, int nc, QString* message) const;

    // ================= two-dimensional painting (crystal drawing code) =================
    // Outline back faces, atoms, front faces, axis marker (drawOrigin), measurements and
    // the view-direction label (drawZoneAxis).
    void Draw(QPainter* painter) override;
    void FitToWidget() override;
    bool Contains(QPoint point) override;
    void DrawModel(QPainter* painter);
    void DrawModelAroundPlane(QPainter* painter);
    // OpenGL, in the caller's current context and matrices (crystal GL code).
    // It also collects the texts that go on top (atom labels with drawLabels,
    // the axis letters with drawOrigin, the view direction with drawZoneAxis),
    // which the view then paints with DrawGLLabels.
    void DrawGL(QWidget* view) override;
    void DrawGLLabels(QPainter* painter) const;
    const std::vector<TGLLabel>& GLLabels() const { return glLabels; }
    void DrawModelGL(QWidget* view);
    void DrawBondsGL(bool wire);
    void DrawOutlineGL();
    void DrawAxisMarkerGL();
    void DrawSectionPlaneGL();
    void ViewPosition(const TProjectedAtom& p, double out[3]);
    bool HiddenBySectionPlane(const TProjectedAtom& p) const;
    // The view-direction text shared by the flat and the OpenGL pictures.
    QString ViewLabelText(bool withKind);
    void DrawSectionPlane(QPainter* painter);
    void ProjectSectionPlane(double abc[3]) const;
    void DrawBackFaces(QPainter* painter);
    void DrawFrontFaces(QPainter* painter);
    void DrawCellFace(QPainter* painter, const double* face);
    void DrawAxisMarker(QPainter* painter);
    void DrawViewLabel(QPainter* painter);

    // ================= events (crystal event code) =================
    static TCrystalContextMenuRunner sContextMenuRunner;
    static TCrystalObjectWindowMaker sObjectWindowMaker;
    // Listeners are told in order of addition; the id removes one (also from
    // inside its own call). A copy of the crystal starts without listeners.
    int AddChangeListener(TCrystalChangeListener listener);
    void RemoveChangeListener(int id);
    void NotifyChange(TCrystalChange change);
    bool ContextMenu(QContextMenuEvent* event) override;
    // A copy, with its view label on, in a window of its own.
    void DisplayInObjectWindow() override;
    static TCrystalAtomEditor sAtomEditor;
    static TCrystalColourChooser sColourChooser;
    static TCrystalOpacityAsker sOpacityAsker;
    static TCrystalInfoLine sInfoLine;
    // Measurement objects of this kind are surface planes (TPlane).
    static constexpr std::uint32_t kSurfacePlaneKind = 'sPln';
    bool MouseDown(QMouseEvent* event, int tool) override;
    // Colour and opacity of a surface plane, each from its dialog.
    void EditSurfacePlane(TPlane& plane);
    // The colouring tool: a surface plane at the point, else the atom there
    // and every basis atom of its type; true when either was hit.
    bool RecolourAt(QPoint at);
    // Marks and reports the atom at the point (again: unmarks it); with
    // openDialog the atom editor changes its unit-cell atom.
    void ShowAtomInfo(QPoint* point, bool openDialog) override;
    bool KeyDown(QKeyEvent* event) override;
    void MouseWheel(QWheelEvent* event) override;
    // ================= coordination polyhedra (polyhedra code) =================
    // A shape for each unit-cell atom with exactly 4 or 6 ligands, built once;
    // the drawn atoms take copies.
    void BuildCoordinationShapes();
    int CoordinationShapeCount() const;
    // One entry per kind (centre, ligand, vertex count): the styles the
    // polyhedra style list edits; ApplyPolyhedraStyles hands them to the shapes.
    std::vector<std::unique_ptr<TCoordinationShape>> polyhedraStyles;
    void ApplyPolyhedraStyles();
    // The shape of atoms of element ligand within reach (Angstrom) of unit-cell
    // atom centre, over the neighbouring cells; null unless 4 (not coplanar) or 6.
    TCoordinationShape* FindLigandShape(int centre, int ligand, double reach);

    // One line for the log about a drawn atom.
    void ReportPickedAtom(const TProjectedAtom& picked);
    // The Cartesian position (A) that line gives for block position (x, y, z):
    // from the Cartesian matrix; a specimen takes its cell vectors.
    virtual void PickedAtomCartesian(const TAtom& atom, double out[3]);

private:
    std::vector<std::pair<int, TCrystalChangeListener>> fChangeListeners;
    int fNextListenerId = 1;
    void CommonStart();
    void CommonFinish(bool anglesInDegrees, bool setTrigonometry, bool changed);
    void AllocateOperators();
    void AttachInfo();
    // The structure-file build; only a read file's own record is remembered as the last
    // structure file's microscope.
    TCrystal(TStructureFileRecord* record, bool rememberMicroscope);
};

// Out-of-memory stop shared by the crystal code; the alert names the class
// whose allocation failed.
[[noreturn]] void CrystalOutOfMemory(const char* className = "TCrystal");

struct TCellGeometry;
// The crystal's cell as the geometry kernels take it (angles in radians, matrices included).
void CrystalCellGeometry(const TCrystal& crystal, TCellGeometry& cell);
// Rows: the Cartesian edge vectors a, b, c, from the cell lengths and angles.
void CrystalLatticeRows(const TCrystal& crystal, double rows[3][3]);

// The settings (microscope block and the rest) of the structure file a crystal was built
// from last; null until the first one. The crystal writer falls back on them.
const TStructureFileRecord* StructureFileMicroscope();
void SetStructureFileMicroscope(const TStructureFileRecord* record);
