#pragma once
// A two-dimensional lattice laid over an image (or, one-dimensional, over a
// line plot): origin and vectors u, v, drawn as two families of lattice
// lines with the vectors as arrows. The drawn vectors spanU, spanV may cover
// several lattice spacings (numLatticeVectorsU, V) so that one long arrow
// defines a short vector: u = spanU / numLatticeVectorsU when the count is at
// least 1, else spanU. Coordinates are the owner's object coordinates (image
// pixels; data units along x in a graph window).
//
// Drag modes: 0 none, 1 move the origin, 10 the tip of V, 11 the tip of U.
#include <cstdint>

#include <QPoint>
#include <QString>

#include "core/TCommander.h"
#include "core/TObject.h"
#include "core/ValueTypes.h"

class TImage;
class TPeakArray;

class TLattice : public TObject, public TCommander {
public:
    static constexpr std::uint32_t kLatticeKind = 'latt';

    // A lattice started by a click in an image (never null): origin at the
    // point, each vector an eighth of the way to the far edge. Shown in a
    // plot (its window, or the given drawing area when that is a plot widget)
    // it is a row of lines at the clicked data x, in the plot's axis units.
    TLattice(QPoint point, TImage* image, TObjectHost* area = nullptr);
    TLattice(FPoint origin, FPoint u, FPoint v);
    TLattice(const TLattice& other);
    TLattice();
    TLattice& operator=(const TLattice&) = delete;
    ~TLattice() override;

    // u and v from the spans and counts.
    void DeriveVectors();
    // |i u + j v| x scale.
    double VectorLength(int i, int j) const;
    // True when one count is 0 (only one vector repeats).
    bool IsOneDimensional() const { return numLatticeVectorsU == 0 || numLatticeVectorsV == 0; }
    // u and v span a plane: neither is zero, they are not parallel.
    bool HasIndependentVectors() const;
    // The angle between u and v in degrees (0 ... 180); exactly 90 when they
    // are perpendicular or one is zero.
    double GetGamma() const;
    bool InGraphWindow() const;
    // The plot the lattice is shown in (a plot window or plot widget), or null.
    TObjectHost* PlotHost() const;

    // Lattice fits (peaks/LatticeFitting.h): u and v with the origin fixed,
    // and origin, u, v with the peaks weighted by their values. RMS residual.
    float RefineToPeaks(const TPeakArray* peaks, float tolerance, QString* error = nullptr);
    float FitToWeightedPeaks(const TPeakArray* peaks, float tolerance, QString* error = nullptr);

    // The lattice lines over image (nothing for null); not vectors or handles.
    void DrawOverImage(QPainter* painter, TImage* image);
    void DrawVectors(QPainter* painter);
    void DrawHandles(QPainter* painter);
    // Alt-click on a tip: Shift decreases, else increases the count.
    void StepVectorCounts(QPoint objectPoint, bool decrease);
    // The edit dialog through the display hooks; true when accepted.
    bool RunEditDialog();
    // The description of the lattice (256 bytes at most), e.g.
    // "Lattice: \nU=30.0Px V=0.0Px".
    void GetDescription(char* text) override;

    void Draw(QPainter* painter) override;
    void Offset(int dx, int dy) override;
    bool Contains(QPoint point) override;
    bool MouseDown(QMouseEvent* event, int tool) override;
    bool MouseDoubleClick(QMouseEvent* event, int tool) override;
    bool MouseMove(QMouseEvent* event, int tool) override;
    bool ContextMenu(QContextMenuEvent* event) override;
    bool HitTestHandle(QPoint* point) override;
    bool IsDataObject() override { return true; }
    // The edit dialog, then the description in the information window (a
    // double-click and the edit commands all come here).
    void Edit() override;
    TObject* Clone() override;

    FPoint origin;
    FPoint u;
    FPoint v;
    FPoint handleOrigin;
    TImage* ownerImage = nullptr;
    std::int16_t numLatticeVectorsU = 1;
    std::int16_t numLatticeVectorsV = 1;
    TVector spanU;
    TVector spanV;
    std::int32_t calibrationUnit = 0;
    double scale = 1.0;
};
