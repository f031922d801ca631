#pragma once
// One round spot at an offset from the centre and, unless one-sided, its
// centrosymmetric partner: keeps or removes one Fourier component of a real
// image together with its conjugate.
#include "overlays/masks/MaskArrays.h"
#include "overlays/masks/TMask.h"

class TSpotMask : public TMask {
public:
    explicit TSpotMask(const TImage& image); // offset (16, -16), radius 8
    TSpotMaskParams& Params() { return fParams; }
    const TSpotMaskParams& Params() const { return fParams; }

    // A one-sided mask on a transform clears the image's real-inverse flag
    // (a later inverse transform keeps the complex result).
    std::unique_ptr<TArray> CreateMaskArray(const TImage& image) const override;
    bool HitTest(QPointF screen) override;
    void DragTo(QPointF screen, Qt::KeyboardModifiers modifiers) override;
    QString Description() const override;
    void Draw(QPainter* painter) override;
    TObject* Clone() override;

private:
    TSpotMaskParams fParams;
};
