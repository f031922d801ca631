/*
 * Declares a mask described by two vectors from the image centre, which HitTest and DragTo edit
 * and CreateMaskArray turns into weights.
 */
#pragma once
// The wedge between two vectors from the centre with its point reflection.
#include "overlays/masks/MaskArrays.h"
#include "overlays/masks/TMask.h"

class TWedgeMask : public TMask {
public:
    explicit TWedgeMask(const TImage& image);
    TWedgeMaskParams& Params() { return fParams; }
    const TWedgeMaskParams& Params() const { return fParams; }

    std::unique_ptr<TArray> CreateMaskArray(const TImage& image) const override;
    bool HitTest(QPointF screen) override;
    void DragTo(QPointF screen, Qt::KeyboardModifiers modifiers) override;
    QString Description() const override;
    void Draw(QPainter* painter) override;
    TObject* Clone() override;

private:
    // Both vectors are offsets from the centre in image pixels, not positions.
    TWedgeMaskParams fParams;
};
