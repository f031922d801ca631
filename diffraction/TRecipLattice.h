#pragma once
// The reciprocal lattice of one crystal in one orientation, with every setting of
// the kinematical pattern drawn from it: SAD spots (kind 0), rings (1), kinematical
// CBED disks (2) and the CBED spot pane (3). It holds a table of all (h, k, l) of a
// box around the origin with |g| and |Vg|, the orientation that puts a zone axis
// along the beam, and the searches the drawing and the mouse use.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

#include "core/Matrix4.h"
#include "core/TListener.h"
#include "core/TObject.h"
#include "core/ValueTypes.h"
#include "diffraction/PatternLabels.h"
#include "simulation/stemcbed/BlochWaveCBED.h"

class QContextMenuEvent;
class TCrystal;
class TMicroscope;
class TRecipLattice;

// What the lattice needs of the window layer; each hook is installed at start
// by the diffraction windows (a missing one leaves its step out, headless).
struct TRecipLatticeHooks {
    // The options dialog of the pattern's kind, run modally; true when accepted.
    bool (*editOptions)(TRecipLattice* lattice) = nullptr;
    // The pattern's context menu: 0 no choice, 1 "Edit Pattern Settings",
    // 2 "Show Diffraction Object in new Window".
    int (*runContextMenu)(TRecipLattice* lattice, QContextMenuEvent* event) = nullptr;
    // Shows the lattice (taken over) in a diffraction window of its own.
    void (*showInWindow)(TRecipLattice* lattice) = nullptr;
    // The info line of the window showing the lattice.
    void (*showInfo)(TRecipLattice* lattice, const QString& text) = nullptr;
    // Progress of the structure factors: value of maximum with a progress bar
    // titled "Calculating..." (bar true), else after an info-line message;
    // value -1 ends it. The display catches up without taking user input.
    void (*tableProgress)(TRecipLattice* lattice, int value, int maximum, bool bar) = nullptr;
};
struct TCBEDParameters;

// One entry of the reflection table; the drawing marks and places it.
struct TReflection {
    std::uint8_t drawn = 0;
    std::int16_t x = 0, y = 0;     // pixels of the last drawing
    float radius = 0;              // spot or disk radius, ring radius (pixels)
    std::int16_t h = 0, k = 0, l = 0;
    float g = 0, g2 = 0;           // |g| (1/A), g^2
    float vg = 0;                  // |Vg| (volts)
    float intensity = 0;           // drawn intensity
    std::uint8_t labelDrawn = 0;
};

// One drawn Kikuchi or HOLZ line.
struct TPatternLine {
    double h = 0, k = 0, l = 0, spare = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // pixels
};

class TRecipLattice : public TObject, public TListener {
public:
    static constexpr std::uint32_t kKind = 'diff';
    // A table larger than this is refused, with its size named.
    static constexpr std::int64_t kMaxTableEntries = std::int64_t(1) << 24;

    enum PatternKind { kSAD = 0, kRing = 1, kKinematicalCBED = 2, kCBEDSpots = 3 };

    // Crystal view: the crystal stays the caller's.
    TRecipLattice(TCrystal* crystal, int kind);
    // Simulation: when owns, the lattice takes the crystal over and resets its orientation.
    TRecipLattice(TCrystal* crystal, int kind, bool owns);
    // The CBED dialog's spot pane: a copy of the crystal turned to the record's zone,
    // spanning +-gMaxDisplay across the pane, with the record's tilt and area.
    TRecipLattice(const TCrystal& crystal, const TCBEDParameters& record, const QRect& pane);
    // Deep copy with a crystal of its own.
    TRecipLattice(const TRecipLattice& source);
    TRecipLattice& operator=(const TRecipLattice&) = delete;
    ~TRecipLattice() override;
    std::uint32_t GetType() override { return kKind; }
    TObject* Clone() override;

    // ---- small setters ----
    // Keeps at most 255 characters.
    void SetTitle(const QString& text);
    // Voltage, wavelength and divergence (mrad into diskRadius) of the microscope.
    void SetMicroscope(const TMicroscope* microscope);
    // Voltage in kV and the wavelength that goes with it (the analysis coefficient of
    // ElectronWavelength.h); false (nothing changed) for a voltage that is not > 0.
    bool SetVoltage(float kilovolts);
    QPoint GetCenter() const { return center; }
    // The pattern's centre and its 8 x 8 handle; the object keeps the area it draws in.
    void SetCenter(int x, int y) override;
    void Offset(int dx, int dy) override;
    // The last info line ("Zone Axis [u,v,w]", progress, "Rad = ...").
    const QString& InfoMessage() const { return infoMessage; }
    // Theme colours for every colour the user has not set.
    void ApplyDefaultColors();

    // ---- reflection table ----
    // Index ranges for a largest |g|; false with the size named when the table would
    // hold more than kMaxTableEntries entries or an index range beyond 16 bits.
    static bool TableRanges(double aStar, double bStar, double cStar, double maxG, int* hMax, int* kMax,
                            int* lMax, QString* message);
    // Ranges, table and structure factors; false (empty table) when the table cannot be built.
    bool BuildReflectionTable(QString* message = nullptr);
    bool RebuildReflectionTable(QString* message = nullptr);
    // A new largest |g| and its table; false, with the old value and table kept, when it
    // is not > 0 or the table would not fit.
    bool SetMaxGVector(float value, QString* message);
    void ComputeStructureFactors();
    bool HasTable() const { return !reflections.empty(); }
    std::size_t TableIndex(int h, int k, int l) const;
    // The entry of (h, k, l), null outside the box.
    TReflection* FindReflection(int h, int k, int l);
    // Shortest allowed reflection of the zone [u v w] into hkl (left alone when none);
    // shortestZoneG := its |g| or 1e20.
    void FindShortestZoneReflection(const double zone[3], double hkl[3]);
    void FindShortestDrawnZoneReflection(const double zone[3], double hkl[3]);
    TReflection* FindReflectionAt(QPoint position);
    bool Contains(QPoint point) override;
    // (lambda/2) sum |F|^2/g^2 over the reflections outside the zero-order Laue zone of
    // the zone axis, F the potential's Fourier coefficient (1 + 0.0019569341 kV)/(pi V)
    // times the structure factor sum, at the lattice's voltage.
    double SumHigherOrderScattering(const double zone[3]) const;

    // ---- orientation ----
    void SetZoneAxis(const double zone[4]);
    void SetZoneAxisForPane(const double zone[4]);
    void ChooseXAxisForPane();
    void SetXAxis(const double hklt[4]);
    // orientation := orientation x elementary turn (radians) about axis 0, 1 or 2.
    void RotateOrientation(int axis, double angle);
    void RotateByMouse(int dx, int dy, bool aboutZ) override;
    void RotateByAngleAboutAxis(float angle, int axis) override;
    // Rotate-tool drag to position p (pixels); shift turns about the beam.
    void RotateByDrag(QPoint p, bool shift);
    void SnapToNearestZone();
    void GetBeamDirection(double out[4]) const;
    void GetZoneAxisIndices(double out[4]) const;
    void ComputeIntegerZoneAxis(double out[4]) const;
    // Beam tilt toward (h k l): theta = asin(|g| lambda), phi its azimuth (degrees).
    void ComputeTiltAngles(const double tilt[4], double* theta, double* phi);
    void ComputeTiltBetween(const double from[4], const double to[4], double* aboutX, double* aboutY) const;
    // (h, k, l, 1) -> pane pixels in the first two components.
    void GetScreenTransform(TMatrix4 out) const;
    // patternMatrix := viewMatrix x reciprocalMetric.
    void UpdatePatternMatrix();
    // Screen position (x right, y up, z along the beam; 1/A) of (h, k, l).
    void ReflectionToScreen(double h, double k, double l, double out[3]) const;

    // ---- mouse, menu and editing ----
    static TRecipLatticeHooks sHooks;
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    void MouseUp(QMouseEvent* event, int tool) override;
    bool MouseDoubleClick(QMouseEvent* event, int tool) override;
    void MouseWheel(QWheelEvent* event) override;
    // Display scale and camera length times the factor, unless the camera length is locked.
    void Zoom(float factor) override;
    bool ContextMenu(QContextMenuEvent* event) override;
    // The options dialog of the kind, then a repaint whatever its answer.
    void Edit() override;
    void EditAndUpdate();
    void DisplayInObjectWindow() override;
    // Picks the reflection under the point (not the origin) and reports it.
    void ShowReflectionAt(QPoint point);
    // Two clicks measure a pair of reflections; a third starts a new pair.
    void MeasureAngleAt(QPoint point);

    // ---- drawing ----
    // Paints the SAD, ring or kinematical CBED pattern into the lattice's rectangle and
    // marks every entry drawn or not; the CBED spot pane has a drawing of its own.
    void Draw(QPainter* painter) override;
    void DrawZoneAxisText(QPainter* painter);
    // Kikuchi lines (bisectors of the reflections near the Bragg condition, clipped to
    // |p| < maxGVector) and HOLZ lines inside the central CBED disk; both fill their lists.
    void DrawKikuchiLines(QPainter* painter);
    void DrawHOLZLines(QPainter* painter);
    // ---- CBED spot pane ----
    // The zero- and first-order Laue zones' spots near the Bragg condition as grey
    // disks of cbedDiskRadius with their indices, the HOLZ lines when showHOLZLines;
    // marks the drawn entries and, unless the x-axis already points along +x, takes
    // the shortest zero-order spot lying to the right of the centre as the x-axis.
    void DrawCBEDSpotPattern(QPainter* painter, const QRect& pane);
    // HOLZ lines (outside the zero-order zone) in the central disk of the pane.
    void DrawHOLZLinesInPane(QPainter* painter);
    // SelectedBeams := the spots of the last painting inside apertureRect (grown by the
    // disk radius when grow), table order; the list does not depend on the painting.
    void CollectBeamsInRectangle(bool grow);
    // Corners of apertureRect in 1/A from the pane centre, y up: top-left, top-right,
    // bottom-left, bottom-right, each (x, y).
    void GetApertureCorners(double out[8]) const;
    // Centres rect on the spot under its centre, or halfway between the two spots
    // nearest to it ("Between [..] & [..]"); apertureRect := the result.
    void SnapApertureToSpots(QRectF& rect);
    // The spot at (x, y) becomes the x-axis; nothing when there is none.
    void SetXAxisAtPoint(int x, int y);
    // cbedDiskRadius := half the shortest drawn zero-order reflection ("Rad = %.2f");
    // kept when none is drawn.
    void SetDiskRadiusFromZone();
    // Disk radius in pane pixels.
    int PaneDiskRadius() const;
    // The beams the pane's aperture selected, handed over to the CBED calculation.
    std::vector<TCBEDBeam> SelectedBeams;

    // Label size of a display scale: 9 x scale rounded, 9 below 9 and 24 above 18.
    static int LabelSize(double scale);
    // Scale of the screen the pattern is shown on (spot sizes and labels follow it).
    double displayScale = 1.0;

    // ---- data model ----
    TReflection* selectedReflection = nullptr;
    bool drawWhiteOnBlack = false;
    double selectedHOLZLine[4] = {0, 0, 0, 0};
    double selectedKikuchiLine[4] = {0, 0, 0, 0};
    double lastDragVector[4] = {0, 0, 0, 0};
    double currentDragVector[4] = {0, 0, 0, 0};
    QPoint lastMousePosition;
    QPoint pressPosition;
    QString patternTitle;
    TCrystal* crystal = nullptr;
    std::vector<TReflection> reflections;
    TReflection measureFirst, measureSecond;
    QRect centerHandle;
    std::int32_t patternKind = kSAD;
    double xaxisH = 0, xaxisK = 0, xaxisL = 0, xaxisSpare = 0;
    double zoneU = 0, zoneV = 0, zoneW = 1, zoneSpare = 0;
    double tiltDirectionH = 0, tiltDirectionK = 0, tiltDirectionL = 0, tiltDirectionSpare = 0;
    double rotationX = 0, rotationY = 0;
    double rotationTheta = 0, rotationPhi = 0;
    float maxGVector = 2.0f;
    float shortestZoneG = 1e20f;
    float minStructureFactor = 0.01f;
    float maxStructureFactor = -1.0f;
    // Kinematical CBED: SumHigherOrderScattering of the zone when the
    // simulation's command made the pattern (0 otherwise).
    double higherOrderScattering = 0.0;
    float diskRadius = 0.3f;
    std::int16_t hMax = 0, kMax = 0, lMax = 0;
    bool draggingCenter = false;
    TRGBAColor spotColor{0, 0, 0, 1}, lineColor{0, 0, 0, 1}, cbedLineColor{0, 0, 0, 1}, textColor{0, 0, 0, 1},
        windowColor{0, 0, 0, 1};
    bool spotColorSet = false, lineColorSet = false, cbedLineColorSet = false, textColorSet = false,
         windowColorSet = false;
    bool measureFirstSet = false, measureSecondSet = false;
    bool drawPartialRings = false;
    bool indexDiffractionSpots = false;
    bool showSpotValues = false;
    bool includeStructureFactors = false;
    bool showDSpacings = false;
    bool dspacingReciprocaUnits = false;
    bool isRingPattern = false;
    bool showHOLZLines = false;
    bool drawKikuchiLines = false;
    bool includeHOLZLines = false;
    bool indexKikuchiLines = false;
    bool indexHOLZLines = false;
    bool grayScale = false;
    bool drawArcs = true;
    bool drawCenterSpot = true;
    bool drawRightSideCircles = true;
    bool needsRedraw = true;
    bool showZoneAxisText = false;
    bool lockCameraLength = false;
    bool lockDiskRadius = false;
    TMatrix4 patternMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    TMatrix4 viewMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    TMatrix4 orientation = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    TMatrix4 reciprocalMetric = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float aStar = 0, bStar = 0, cStar = 0;
    float cameraLength = 150;
    float wavelength = 0.025078041f;
    float voltage = 200;
    float maxExcitationError = 0.025f;
    float reciprocalPerPixel = 0;
    float cbedDiskRadius = 0.1f;
    QRectF apertureRect;
    QRectF paneRect;
    QPoint center{-1, -1};
    QList<TPatternLine> holzLines;
    QList<TPatternLine> kikuchiLines;
    // The index and value labels of the last drawing (no two boxes overlap).
    std::vector<TPlacedLabel> placedLabels;
    bool ownsCrystal = false;
    bool useStoredOrientation = false;

private:
    void CommonStart(TCrystal* crystal, int kind, bool viewDefaults);
    void UpdateReciprocalCell();
    // viewMatrix := transpose of (crystal Cartesian matrix x orientation).
    void RebuildViewMatrix();
    // orientation into the crystal, so that its views follow.
    void CopyOrientationToCrystal();
    // The crystal's own orientation back into the lattice.
    void TakeCrystalOrientation();
    void RotateToZone(const double zone[4]);
    void ReportZoneAxis(const double zone[4]);
    // Turns the crystal about a screen axis by degrees (nothing for 0).
    void TurnCrystal(int axis, double degrees);
    void DrawSADPattern(QPainter* painter, double background, bool dark);
    void DrawRingPattern(QPainter* painter, double background, bool dark);
    void DrawCBEDPattern(QPainter* painter, double background, bool dark);
    QString ValueLabel(const TReflection& r) const;
    // Labels of one drawing, placed after its spots and lines.
    TPatternLabels fLabels;
    // Sets the info line and passes it to the window showing the lattice.
    void ShowInfo(const QString& text);
    // Repaints the window showing the lattice, when there is one.
    void Repaint();
    // In-plane beam tilt (1/A) and the beam's component along the axis for HOLZ lines.
    void HOLZBeamFrame(double* tx, double* ty, double* kz) const;
    QString SpacingLabel(const TReflection& r) const;
    QString infoMessage;
};
