#pragma once
// A copy of one image of a stack that owns a copy of the whole stack: how a
// stack travels on the application clipboard and sits among a window's
// display objects, which own what they hold while a stack owns its images.
#include <memory>

#include "stack/TStackImage.h"

class TStackCopyImage : public TStackImage {
public:
    // A copy of the stack's image at index (clamped); the stack holds at least one image.
    TStackCopyImage(std::unique_ptr<TImageStack> stack, int index);
    ~TStackCopyImage() override;

    // Another copy with a stack of its own, at the same place.
    TObject* Clone() override;
    // Selection keys only: paging would show the stack's own images in the
    // window that holds this copy.
    bool KeyDown(QKeyEvent* event) override;

private:
    std::unique_ptr<TImageStack> fStack;
};
