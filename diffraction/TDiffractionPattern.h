#pragma once
// The diffraction pattern of a simulation: the reflections picked from the Fourier
// transform of a simulated potential or exit wave, indexed in the simulation cell and
// in the crystal, with the display and output options that go with it.
#include <QByteArray>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Matrix4.h"
#include "core/TListener.h"
#include "core/TObject.h"
#include "simulation/engine/DiffractionPatternOptions.h"

class QContextMenuEvent;
class QMouseEvent;
class QPainter;
class QWheelEvent;
class TArray;
class TImage;
class TSimulation;
struct THKLTableData;

// One reflection of the pattern.
struct TDiffractionSpot {
    bool visible = false;
    std::int32_t screenX = 0, screenY = 0;
    std::int16_t radius = 0;
    double hk[4] = {0, 0, 0, 0};    // (h, k, 0, 0) in the simulation cell
    double hkl[4] = {0, 0, 0, 0};   // indexMatrix . (h, k, 0, 0): crystal indices
    float x = 0, y = 0;             // 1/A in the pattern plane, b* up
    float re = 0, im = 0;           // the transform at (h, k)
    float value = 0;                // log intensity, or scaled amplitude
    float LengthSquared() const { return x * x + y * y; }
};

// What a pattern needs of its simulation: the reciprocal cell of the simulation cell,
// the limit, the index matrix, and the microscope values it draws.
struct TDiffractionPatternSource {
    QString title;
    float aStar = 0, bStar = 0, cosGammaStar = 0, sinGammaStar = 1;
    float specimenGMax = 0;
    TMatrix4 indexMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    float wavelength = 0.025078041f;
    float laueCircleH = 0, laueCircleK = 0;
    float apertureCenterH = 0, apertureCenterK = 0;
    float innerApertureRadius = 0, outerApertureRadius = 0;
    bool structureFactorMode = false;  // the transform is of the projected potential
    TDiffractionPatternOptions options;
};

// The values a pattern takes from a simulation: the simulation cell's reciprocal cell,
// the specimen's g-max and index matrix, the microscope's wavelength and aperture, the
// beam tilt and the simulation's options record. structureFactorMode: the transform is
// of the projected potential.
TDiffractionPatternSource PatternSourceOf(const TSimulation& simulation, bool structureFactorMode);

struct TCellGeometry;
// The values of the live control's view: the zone-axis cell, the wavelength, the limit
// and the beam tilt as (h0, k0) in units of a*, b*; reflections down to 10^-5 of a unit
// wave's intensity.
TDiffractionPatternSource LivePatternSource(const TCellGeometry& cell, float wavelength, float gLimit, double h0,
                                            double k0);

class TDiffractionPattern;
// The window layer's side of a pattern: the options dialog (true when accepted; sets
// *recompute when the threshold changed), the "Set Options..." pop-up (true when it
// was chosen) and the reflection table window.
using TPatternOptionsEditor = bool (*)(TDiffractionPattern& pattern, bool* recompute);
using TPatternContextMenuRunner = bool (*)(TDiffractionPattern& pattern, QContextMenuEvent* event);
using TPatternTableShower = void (*)(const THKLTableData& table, const QString& title);

class TDiffractionPattern : public TObject, public TListener {
public:
    static constexpr std::uint32_t kKind = 'dpat';
    static TPatternOptionsEditor sOptionsEditor;
    static TPatternContextMenuRunner sContextMenuRunner;
    static TPatternTableShower sTableShower;

    // Builds the spots of a complex transform (reciprocal-space order).
    TDiffractionPattern(const TArray& transform, const TDiffractionPatternSource& source, float displayScale);
    // The pattern of a transform of one of the simulation's results.
    TDiffractionPattern(const TArray& transform, const TSimulation& simulation, float displayScale,
                        bool structureFactorMode = false);
    TDiffractionPattern(const TDiffractionPattern& other);
    TDiffractionPattern& operator=(const TDiffractionPattern&) = delete;
    ~TDiffractionPattern() override;
    std::uint32_t GetType() override { return kKind; }
    TObject* Clone() override;
    void Zoom(float factor) override;

    bool IsDataObject() override { return true; }

    // ---- drawing and the mouse ----
    void Draw(QPainter* painter) override;
    void DrawSpots(QPainter* painter);
    void DrawGaussianSpots(QPainter* painter);
    // The live control's reduced view: spots within gLimit filling rect, the Laue circle.
    void PaintInRect(QPainter* painter, const QRect& rect, float gLimit);
    // Pixels per 1/A of the display: the limit circle is 300 pixels at 520 mm. 0 when
    // the limit or the camera length is not positive (nothing is then drawn).
    float ScreenScale() const;
    // Pattern-plane position (1/A) of a vector in units of the simulation cell's a*, b*.
    void PlanePosition(float h, float k, float* x, float* y) const;
    TDiffractionSpot* FindSpotAt(QPoint point);
    bool IsOnCenterHandle(QPoint point);
    void Offset(int dx, int dy) override;
    bool Contains(QPoint point) override;
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseDoubleClick(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    void MouseUp(QMouseEvent* event, int tool) override;
    bool ContextMenu(QContextMenuEvent* event) override;
    void MouseWheel(QWheelEvent* event) override;
    void Edit() override { EditOptions(); }
    // The options dialog, then the image or table it asked for. False when the dialog
    // was cancelled, an image was made or the table shown.
    bool EditOptions();
    // After an accepted options edit: recompute, then the one-shot image or table.
    // True when neither was made.
    bool ApplyEditedOptions(bool recompute);
    // The reflection table of the spots within the display limit, titled by mode.
    void ShowHKLTable();
    QString HKLTableTitle() const;
    // The labels of a spot: its indices (crystal H K L rounded, or cell h k) and its
    // spacing d = 1/|g| or |g| (0.00 for the (000) spot).
    QString IndexLabel(const TDiffractionSpot& spot) const;
    QString SpacingLabel(const TDiffractionSpot& spot) const;
    // The line the log gets for a picked spot (|F|^2 normalised by N^2 like the spots).
    QString SpotReport(const TDiffractionSpot& spot) const;

    // Gives the pattern a copy of the current simulation once; later calls keep that
    // copy. False when it has none and none is current.
    bool EnsureSimulation(const TSimulation* current);
    const TSimulation* OwnSimulation() const { return ownSimulation.get(); }

    void ComputeReflections();
    void SortSpotsByLength();
    // The display limit: maxG when limited, else the specimen's.
    float GLimit() const;

    // ---- outputs ----
    // Image of the pattern with a Gaussian peak per spot, N x N with N = size (0 keeps
    // imageSize, any other size is stored). With a direction (crystal indices), that
    // reflection points along +x. Null when the image cannot be made.
    std::unique_ptr<TImage> CreatePatternImage(int size, const double* direction);
    // Pixels per 1/A of the pattern image: the display limit at 37.5 % of the width.
    float PatternImageScale() const;
    // Tab-separated reflections: header, then h k l (rounded crystal indices), the
    // intensity (or the amplitude) and the phase in units of pi. False with a message
    // when the file cannot be written; an existing file then stays as it was.
    bool ExportReflections(const QString& path, bool amplitudeMode, QString* message) const;
    QByteArray ExportText(bool amplitudeMode) const;

    const std::vector<TDiffractionSpot>& Spots() const { return spots; }
    int SpotCount() const { return int(spots.size()); }
    const TArray& Transform() const { return *transform; }

    QString title;
    float aStar = 0, bStar = 0, cosGammaStar = 0, sinGammaStar = 1;
    float specimenGMax = 0;
    float wavelength = 0;
    float laueCircleH = 0, laueCircleK = 0;
    float apertureCenterH = 0, apertureCenterK = 0;
    float innerApertureRadius = 0, outerApertureRadius = 0;
    float shortestG = 0;
    bool draggingCenter = false;
    QRect centerHandle;
    bool sizeOnFirstDraw = true;
    bool structureFactorMode = false;
    TMatrix4 indexMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    std::int32_t halfWidth = 0, halfHeight = 0, width = 0, height = 0;
    std::int32_t centerX = 0, centerY = 0;
    TDiffractionPatternOptions options;
    TDiffractionSpot* selectedSpot = nullptr;

private:
    void PaintSpots(QPainter* painter, bool gaussian);
    std::unique_ptr<TArray> transform;
    std::unique_ptr<TSimulation> ownSimulation;
    // Grows as reflections are found, instead of one record per pixel up front.
    std::vector<TDiffractionSpot> spots;
};
