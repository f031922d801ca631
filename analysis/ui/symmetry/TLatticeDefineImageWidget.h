#pragma once
// The power-spectrum view on which a user defines a reciprocal lattice: the
// tools G1 and G2 (1, 2) mark two diffraction spots on their maxima, RO (3)
// draws the radius within which lattice peaks count; tool 0 leaves presses to
// the image view (or to a subclass). It draws the spectrum, the marks and
// other display objects, the lattice and its found peaks, and can show the
// spectrum out to a reciprocal range in 1/Å.
//
// The window that embeds it is its host: it holds the current tool and its
// buttons, and hears when spots or the radius were placed. The view owns the
// marks' record, the lattice and the found-peak markers.
// TCrispImageWidget and TPhaseAlignImageWidget are its two forms.
#include <memory>

#include <QColor>

#include "diffraction/ui/TSpotMarks.h"
#include "imagewindow/TImageWidget.h"

class TLattice;
class TPeakAnnotationSet;
class TPeakList;

class TLatticeDefineHost {
public:
    virtual ~TLatticeDefineHost() = default;
    virtual int LatticeTool() const = 0;
    // The tool the view moves to after a mark (the host checks its button).
    virtual void SetLatticeTool(int tool) = 0;
    // A spot or the radius was placed (the host enables its Reset).
    virtual void MarkPlaced() = 0;
    // Both spots are marked.
    virtual void SpotPairCompleted() = 0;
    // The radius circle was placed at this radius (pixels).
    virtual void RadiusPlaced(float radius) = 0;
    // The marks were forgotten (resetLatticeDefine).
    virtual void MarksForgotten() = 0;
};

class TLatticeDefineImageWidget : public TImageWidget {
    Q_OBJECT
public:
    explicit TLatticeDefineImageWidget(QWidget* parent = nullptr);
    ~TLatticeDefineImageWidget() override;

    void SetHost(TLatticeDefineHost* host) { fHost = host; }
    TLatticeDefineHost* Host() const { return fHost; }
    TLatticeDefineRecord* Record() const { return fRecord.get(); }
    // The lattice (owned); a new one replaces and deletes the previous one and
    // is attached to the view (not listed among its display objects).
    TLattice* Lattice() const { return fLattice.get(); }
    void SetLattice(std::unique_ptr<TLattice> lattice);
    // Markers of half-size 3 for the peaks (none for null), repainted.
    void SetPeaks(const TPeakList* peaks);
    bool HasPeakMarkers() const { return fPeakMarkers != nullptr; }
    const TPeakAnnotationSet* PeakMarkers() const { return fPeakMarkers.get(); }
    // 1/Å from the centre to the half width of the fitted area; -1 keeps the
    // image view's own fit.
    void SetDisplayRange(double range);
    double DisplayRange() const { return fDisplayRange; }

    bool showLattice = false;
    bool showPeaks = true;

    // Removes the spot markers and the radius circle and frees the record,
    // leaving the host's tool and buttons alone.
    void ForgetMarks();

public slots:
    // ForgetMarks, then the host leaves its tool and disables Reset; the
    // palette returns to the pointer. The lattice stays.
    void resetLatticeDefine();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    TPeakAnnotationSet* ShownPeakMarkers() const override { return showPeaks ? fPeakMarkers.get() : nullptr; }
    void resizeEvent(QResizeEvent* event) override;
    // Subclasses draw more over the spectrum (clipped to it).
    virtual void PaintOver(QPainter&) {}
    // Subclasses forget what they show of an analysis when the marks are reset.
    virtual void MarksReset() {}
    // Marks spot 1 or 2 at a press; the view's repaint is the caller's.
    void MarkSpot(int n, QPointF press);
    void PlaceRadius(QPointF press);
    void ApplyDisplayRange();
    // The found centre goes to the log for the spot of G1 only, unless set
    // (the Fourier analysis view logs both).
    bool logEverySpotCentre = false;
    // The colour of the 2-pixel frame round the view, drawn over everything;
    // invalid keeps the image view's own frame.
    QColor frameColour;

private:
    // The record at the first press of a tool, cleared to its start state.
    void StartRecord();

    TLatticeDefineHost* fHost = nullptr;
    std::unique_ptr<TLatticeDefineRecord> fRecord;
    std::unique_ptr<TLattice> fLattice;
    std::unique_ptr<TPeakAnnotationSet> fPeakMarkers;
    double fDisplayRange = -1.0;
};

// The crystallographic image processing view: shown out to its display range.
class TCrispImageWidget : public TLatticeDefineImageWidget {
    Q_OBJECT
public:
    explicit TCrispImageWidget(QWidget* parent = nullptr) : TLatticeDefineImageWidget(parent) {}
};

// The phase-alignment view: the image view's own fit, with the peaks found at
// the lattice points shown on request.
class TPhaseAlignImageWidget : public TLatticeDefineImageWidget {
    Q_OBJECT
public:
    explicit TPhaseAlignImageWidget(QWidget* parent = nullptr) : TLatticeDefineImageWidget(parent) {}

public slots:
    // Only while the view holds found-peak markers.
    void setShowPeaks(bool on);
};
