#pragma once
// The pattern view of the quantification window: an image view that also marks
// the spots G1..G3 on their intensity maxima, adds or excludes spots, and draws
// the reciprocal lattice and the spot markers over the pattern. The window
// holds the current tool, the peak list and the average spot shape.
#include <memory>

#include "diffraction/ui/TSpotMarks.h"
#include "imagewindow/TImageWidget.h"

class TLattice;
class TPeakAnnotationSet;
class TPeakList;
class TQuantifyDiffractionPatternWindow;

class TDiffractionImageWidget : public TImageWidget {
    Q_OBJECT
public:
    explicit TDiffractionImageWidget(QWidget* parent = nullptr);
    ~TDiffractionImageWidget() override;

    void SetWindow(TQuantifyDiffractionPatternWindow* window) { fWindow = window; }
    // A new marker set of half-size 3 for the list (none for null), repainted.
    void SetPeakList(const TPeakList* list);
    void DeletePeakMarkers();
    bool HasPeakMarkers() const { return fPeakMarkers != nullptr; }
    const TPeakAnnotationSet* PeakMarkers() const { return fPeakMarkers.get(); }
    // Removes the markers of the marks from the view and forgets the marks.
    void ClearSpotMarks();
    TSpotMarks* Marks() const { return fMarks.get(); }

    // The lattice (owned); setting one replaces and deletes the previous one.
    TLattice* Lattice() const { return fLattice.get(); }
    void SetLattice(std::unique_ptr<TLattice> lattice);

    bool showLattice = false;
    bool showPeaks = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    TPeakAnnotationSet* ShownPeakMarkers() const override { return showPeaks ? fPeakMarkers.get() : nullptr; }

private:
    void MarkSpot(int n, QPointF press);
    TQuantifyDiffractionPatternWindow* fWindow = nullptr;
    std::unique_ptr<TSpotMarks> fMarks;
    std::unique_ptr<TPeakAnnotationSet> fPeakMarkers;
    std::unique_ptr<TLattice> fLattice;
};
