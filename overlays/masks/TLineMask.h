#pragma once
// A family of equidistant parallel lines of a given width through and around
// the image centre.
#include "overlays/masks/MaskArrays.h"
#include "overlays/masks/TMask.h"

class TLineMask : public TMask {
public:
    // direction ((width div 2) / 2, -(height div 2) / 4), spacing (width div 2) / 5.
    explicit TLineMask(const TImage& image);
    TLineMaskParams& Params() { return fParams; }
    const TLineMaskParams& Params() const { return fParams; }
    // |offset| / multiplicity.
    double LineDistance() const;
    // Rebuilds the offset perpendicular to the direction at this distance;
    // false (nothing changed) for a distance that is not above 0.
    bool SetLineDistance(double distance);
    // The offset stays: more lattice vectors in it make the lines denser
    // (the distance becomes |offset| / multiplicity). False below 1.
    bool SetMultiplicity(int multiplicity);

    std::unique_ptr<TArray> CreateMaskArray(const TImage& image) const override;
    bool HitTest(QPointF screen) override;
    void DragTo(QPointF screen, Qt::KeyboardModifiers modifiers) override;
    void AltClick(QPointF screen, bool shift) override;
    QString Description() const override;
    void Draw(QPainter* painter) override;
    TObject* Clone() override;

private:
    void RebuildOffset(double distance);
    TLineMaskParams fParams;
};
