#pragma once
// The refinement crystal: its own copies of a crystal's cell, basis and unit-cell
// atoms, drawn as a block of cells with a box, marks on every atom, and the
// pick and measuring tools of the view that shows it. Unlike TCrystal it is a
// plain object that never changes its source.
#include "core/TObject.h"
#include "core/ValueTypes.h"
#include "crystal/model/RefinementCrystalLink.h"
#include "crystal/model/TAtom.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QColor;
class QPainter;
class QWidget;
class TCommander;
class TCrystal;
class TObjectList;

// One face of the model box: centroid (fractional, before projection), four
// corners (fractional, then screen), normal in screen coordinates.
struct TCellFace {
    float centroid[3] = {0, 0, 0};
    double corners[4][3] = {};
    double normal[3] = {0, 0, 0};
};

class CCrystal : public TObject {
public:
    static constexpr int kMaxOperators = 200;

    CCrystal(QWidget* widget, const TIntRect& rect, TCrystal* crystal, TRefinementCrystalLink* refinement);
    CCrystal(TCrystal* crystal, TRefinementCrystalLink* refinement);
    ~CCrystal() override;
    CCrystal(const CCrystal&) = delete;
    CCrystal& operator=(const CCrystal&) = delete;

    // ---- model ----
    void AssignAtomTypes();
    void GenerateUnitCellAtoms();
    bool IsDuplicateAtom(const TAtom* atoms, const char* element, double x, double y, double z, double b, int n) const;
    bool CheckSiteOccupancy(int basisIndex, int n) const;
    void ComputeCartesianMatrix();
    void ComputeMetricTensor();

    // ---- view and projection ----
    void SetViewDirection(const TVector& direction);
    void CalculateViewMatrix(const TVector& direction);
    void FitToView();
    void CenterModel();
    void RotateOrientation(int axis, float angle);
    void RotateAboutVector(const FPoint3D& axis, float degrees) override;
    void RotateAboutAxis(int axis, float degrees) override;
    void RotateByMouse(int dx, int dy, bool aboutZ) override;
    void Zoom(float factor) override;
    void SetZoom(float zoom) override;
    float GetZoom() override { return GetOwnZoom(); }
    void Offset(int dx, int dy) override;
    void ResetZoomAndPan();
    void SetModelRect(const QRect& rect);
    // False (nothing changed) when the block would not fit in memory.
    bool SetNumberOfUnitCells(short na, short nb, short nc);
    void BuildModel();
    void AddDisplayAtom(double x, double y, double z, double pixelsPerAngstrom, int index, float radius);
    void UpdateProjection();
    void SortDisplayAtomsByDepth();
    // Widget position of a fractional block point.
    void ModelToScreen(const FPoint3D& fractional, double out[2]) const;
    void CartesianToScreenPoint(const TVector& v, double out[3]);
    void CartesianToScreen(TVector& v);
    void ScreenToCartesianPoint(const double in[3], double out[3]);
    void ScreenToCartesian(double v[3]);
    virtual void ComputeCellFaces();
    void SortCellFaces();
    // Turns the model's own atoms about the cell centre (x axis 0, y axis 1) as
    // a bounded specimen's cut turns them (crystal/model/BoxRotation.h): the
    // cell is taken as orthogonal, so an oblique cell's distances change.
    void RotateAtoms(float degrees, int axis);

    // ---- drawing ----
    void Draw(QPainter* painter) override;
    void DrawModel(QPainter* painter);
    void DrawAtom(QPainter* painter, const TProjectedAtom& atom);
    virtual void DrawFace(QPainter* painter, const TCellFace& face);
    virtual void DrawAxes(QPainter* painter);
    void SetRect(int left, int top, int right, int bottom) override;
    void SetRect(const QRect& rect) override;
    void SetRect(const TIntRect& rect) override;

    // ---- picking and measuring ----
    bool PickAtom(QPoint* position, TProjectedAtom* out);
    TProjectedAtom* FindDisplayAtomAt(QPoint* position);
    void ShowAtomInfo(QPoint* position);
    void MeasureDistance(QPoint* position);
    void MeasureAngle(QPoint* position);
    virtual void ShowMessage(const char* text);
    void AddMeasurement(TObject* record);
    bool Contains(QPoint point) override;
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseDoubleClick(QMouseEvent* event, int tool) override;
    void MouseWheel(QWheelEvent* event) override;

    // ---- symmetry of the refinement (asymmetric unit, symmetry-element view) ----
    // Operators of space group `number` (table line, second setting when asked) carried
    // into the frame of the specimen whose cell rows are `specimen`; then the asymmetric
    // unit. False with a message; an unreadable group becomes P1 (also false).
    bool ReadSpaceGroup(short number, std::uint8_t settingChoice, const double specimen[4][4], QString* message = nullptr);
    // mSpecimenMatrix := the specimen's cell rows (upper-left 3x3), mSpecimenMatrixT := (its inverse)^T.
    void SetSpecimenMatrix(const double specimen[4][4]);
    // R' = M.R.M^-1, t' = M.t wrapped into [0, 1), M = mSpecimenMatrixT; single precision.
    void TransformOperatorToSpecimen(double op[4][4]) const;
    // A crystal's own operators (its frame) carried into the specimen frame; then the
    // asymmetric unit.
    bool SetSymmetryOperators(short count, const double operators[][4][4], const double specimen[4][4],
                              QString* message = nullptr);
    // Basis := one atom per set of symmetry-equivalent unit-cell atoms (0.01 A per axis).
    void ReduceToAsymmetricUnit();
    // On: the unit-cell atoms become the asymmetric unit and the engine gets a copy of
    // it ("Symmops.debug" with the Alt key held); off: the source's whole cell again.
    bool SwitchSymmetryView(bool on, QString* message = nullptr);
    // The drawing follows the refined atoms of the source (and of the engine's basis).
    void RefreshFromRefinement();
    // "Symmops.debug" in folder (the user's data folder when empty): basis atoms, then
    // operators. False when it cannot be written. Not the current folder: a program
    // started from the desktop runs in the home or root folder or its own install
    // folder, which may be read-only; the data folder is writable and always the same.
    bool WriteSymmetryDebugFile(const QString& folder = QString(), QString* written = nullptr) const;

    // ---- marks, groups and tags of the atoms to refine ----
    void SelectAtomAt(QPoint* position);
    void SelectAtomsInRect(const TIntRect& rect);
    void GroupAtomsInRect(const TIntRect& rect);
    void SelectAtomsByTag(int tag);
    void GroupAtomsByTag(int tag);
    void ExcludeAtomAt(QPoint* position);
    void DeselectAllAtoms();
    // Marks -> groups (automatic groups from 100 for atoms selected alone, with their close
    // neighbours when the engine asks; then the user groups). False when there are more
    // than 99 user groups.
    bool BuildAtomGroups(TRefinementList& list);
    // Groups -> marks (numbers from 1; a group of one atom gets 0).
    void ApplyAtomGroups(const TRefinementList& list);
    bool HasTag(int tag);
    bool FindSmallestTag();
    void SetActiveElements();
    // Sets state and group on unit-cell atom k and on every drawn atom showing it.
    void MarkAtom(int k, int state, int group);
    // Marks (1, group) the atoms of active elements behind the drawn atoms pick accepts;
    // true when one was marked (the model then counts as changed).
    bool MarkActiveDrawnAtoms(const std::function<bool(const TProjectedAtom&)>& pick, int group);

    // ---- fields ----
    TProjectedAtom mFirstPick, mSecondPick, mThirdPick;
    float mPixelsPerAngstrom = 1.0f;
    double mScreenOrigin[4] = {0, 0, 0, 0};
    TRefinementCrystalLink* mStructureRefinement = nullptr;
    QWidget* mWidget = nullptr;
    // The widget's commander, set with the widget: its listeners hear the reports.
    TCommander* mCommander = nullptr;
    std::uint8_t mDrawFaces = 1;
    std::uint8_t mDrawAxes = 1;
    std::uint8_t mShadedAtoms = 1;
    int mNumberOfAtoms = 0;
    double mCell[6] = {0, 0, 0, 0, 0, 0};
    TVector mViewDirection{0, 0, 1, 0};
    std::uint8_t mSecondSettingFlag = 0;
    std::uint8_t mSettingChoice = 0;
    std::uint8_t mSymmetryView = 0;
    int mAtomCapacity = 0;
    std::uint8_t mMarksChanged = 0;
    std::unique_ptr<TObjectList> mMeasurements; // the records go with the model
    TCrystal* mCrystal = nullptr;
    std::int16_t mCellsA = 1, mCellsB = 1, mCellsC = 1;
    float mPanX = 0.0f, mPanY = 0.0f;
    int mNextGroup = 1;
    int mSmallestTag = 0;
    int mNumberOfDisplayAtoms = 0;
    int mDistanceStep = 0, mAngleStep = 0;
    float mAtomRadiusFactor = 0.5f;
    TCellFace mFaces[6];
    float mAngstromPerPixel = 1.0f;
    TIntRect mModelRect;
    std::int16_t mModelWidth = 0, mModelHeight = 0;
    int mNumberOfBasisAtoms = 0;
    int mNumberOfCellAtoms = 0;
    int mNumberOfOperators = 1;
    TAtom* mUnitCellAtoms = nullptr;
    TAtom* mBasisAtoms = nullptr;
    double (*mOperators)[4][4] = nullptr;
    TProjectedAtom* mDisplayAtoms = nullptr;
    int mDisplayCapacity = 0;
    double mViewMatrix[4][4] = {};
    double mOrientation[4][4] = {};
    double mCartesianMatrix[4][4] = {};
    double mMetricTensor[4][4] = {};
    double mSpecimenMatrix[4][4] = {};
    double mSpecimenMatrixT[4][4] = {};

protected:
    // The drawn block's lower and upper corners (fractional); the bounds crystal
    // draws its own box instead of the block.
    virtual void BoxCorners(double lower[3], double upper[3]) const;
    // Rebuilds the region and rectangle from the projected base of the first cell.
    void UpdateRegion(bool setRect);
    // The four edges of a face in cyan on a dark background, else black, with the pen's width.
    void DrawFaceEdges(QPainter* painter, const TCellFace& face) const;
    // Thick lines from the origin to the ends, letters A, B, C at the label points
    // over a shadow one pixel right and down (fractional block points).
    void DrawAxisMarker(QPainter* painter, const FPoint3D& origin, const FPoint3D ends[3], const FPoint3D labels[3],
                        const QColor& line, const QColor& shadow) const;
    // Solves A·x = b (Cramer's rule).
    static void Solve3(const double A[3][3], const double b[3], double x[3]);

private:
    void Construct(TCrystal* crystal);
    // Room for needed unit-cell atoms (the old ones dropped when it grows); false when
    // it cannot be had.
    bool GrowUnitCellAtoms(long long needed);
    // True when an operator maps the independent atom onto the atom's site (0.01 A per axis).
    bool IsSymmetryImage(const TAtom& independent, const TAtom& atom) const;
    // Marks (state, group, refinement flags) of the view being left, carried onto the
    // view being entered: an atom and its symmetry copies share them.
    void CarryMarksAcrossSymmetryView(bool on, const std::vector<TAtom>& leaving);
    // V := (M·O)^T, keeping column 3.
    void ApplyOrientation();
    void ProjectDisplayAtom(TProjectedAtom& p, double pixelsPerAngstrom) const;
    void ShowFirstAtom(const TProjectedAtom& atom);
};
