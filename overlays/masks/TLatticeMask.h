#pragma once
// Round spots at every point centre + i u + j v of a two-vector lattice; the
// handles are the tips of two vectors spanning whole numbers of steps.
#include "overlays/masks/MaskArrays.h"
#include "overlays/masks/TMask.h"

class TLatticeMask : public TMask {
public:
    // u = ((width div 2) / 4, 0), v = (0, -(height div 2) / 4), radius 5.
    explicit TLatticeMask(const TImage& image);
    TLatticeMaskParams& Params() { return fParams; }
    const TLatticeMaskParams& Params() const { return fParams; }

    std::unique_ptr<TArray> CreateMaskArray(const TImage& image) const override;
    bool HitTest(QPointF screen) override;
    void DragTo(QPointF screen, Qt::KeyboardModifiers modifiers) override;
    // A tip's multiplicity +1 (Shift: -1, never below 1).
    void AltClick(QPointF screen, bool shift) override;
    QString Description() const override;

    // Fits the base vectors to the peaks of the Fourier transform the mask
    // lies on (the image of its window, found through SetMaskImageFinder):
    // peaks are searched along the lattice in log(1 + |F|) of a Hanning-
    // masked copy, the lattice refined to them twice, and the tip vectors
    // set to the multiplicities times the refined vectors; the centre stays.
    // False when nothing changed, with a message for the user when the
    // search found no peaks (none when the image is no transform of a real
    // image, or the mask has no image).
    bool RefineLattice(QString* message = nullptr);
    void Draw(QPainter* painter) override;
    TObject* Clone() override;

private:
    TLatticeMaskParams fParams;
};
