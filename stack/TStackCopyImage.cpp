/*
 * Pairs one copied image with a private stack; the pointer to that stack is set after the move and
 * cleared before the stack is freed.
 */
#include "stack/TStackCopyImage.h"

#include <algorithm>

#include "stack/TImageStack.h"

namespace {
const TImage* ImageOf(TImageStack& stack, int index)
{
    return stack.GetImage(std::clamp(index, 0, std::max(0, stack.GetCount() - 1)));
}
} // namespace

// The base is initialised before fStack, so the image is copied while the parameter still holds
// the stack.
TStackCopyImage::TStackCopyImage(std::unique_ptr<TImageStack> stack, int index)
    : TStackImage(ImageOf(*stack, index), static_cast<TImageStack*>(nullptr)), fStack(std::move(stack))
{
    SetOwningStack(fStack.get());
}

TStackCopyImage::~TStackCopyImage() { SetOwningStack(nullptr); }

TObject* TStackCopyImage::Clone()
{
    auto stack = std::make_unique<TImageStack>(fStack.get(), static_cast<const QRect*>(nullptr));
    if (stack->GetCount() == 0)
        return nullptr;
    auto* copy = new TStackCopyImage(std::move(stack), fStack->GetCurrentIndex());
    copy->SetRect(GetRect());
    return copy;
}

bool TStackCopyImage::KeyDown(QKeyEvent* event) { return TImage::KeyDown(event); }
