#pragma once
// The ring (or disc) between an inner and an outer radius about the image
// centre; as a pass mask a low- or band-pass filter of a transform.
#include "overlays/masks/MaskArrays.h"
#include "overlays/masks/TMask.h"

class TCircleMask : public TMask {
public:
    // Radii (width div 2) / 8 and (width div 2) / 4.
    explicit TCircleMask(const TImage& image);
    TCircleMaskParams& Params() { return fParams; }
    const TCircleMaskParams& Params() const { return fParams; }

    std::unique_ptr<TArray> CreateMaskArray(const TImage& image) const override;
    bool HitTest(QPointF screen) override;
    void DragTo(QPointF screen, Qt::KeyboardModifiers modifiers) override;
    QString Description() const override;
    void Draw(QPainter* painter) override;
    TObject* Clone() override;

private:
    // Building an array settles an inner radius below 3 pixels to 0, so the
    // ring shown and described is the disc the array passes.
    mutable TCircleMaskParams fParams;
};
