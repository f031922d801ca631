/*
 * Ties the life of an image to its window through two pointers, one in each direction. An image is
 * deleted only while both still point at each other, so code that wants to keep one releases it or
 * gives it another window first. When a stack's image goes, its whole stack goes with it. The free
 * functions find the window through the image and accept only the kinds the caller lists.
 */
#include "app/window/TImageHolderWindow.h"
#include "app/window/WindowRegistry.h"
#include "core/Alerts.h"
#include "core/Utf8Cut.h"
#include "image/TImage.h"
#include "stack/TImageStack.h"
#include "stack/TStackImage.h"

namespace {
// The window of a stack's image owns the whole stack (that image included),
// as an image window does.
void DeleteHeldImage(TImage* image)
{
    TImageStack* stack = image->GetType() == TStackImage::kStackImageKind ? image->GetOwningStack() : nullptr;
    if (stack)
        delete stack;
    else
        delete image;
}
} // namespace

TImageHolderWindow::~TImageHolderWindow()
{
    if (TImage* image = fImage) {
        // Both sides let go before the deletion, so the image no longer refers to a window that is
        // being destroyed.
        fImage = nullptr;
        image->SetWindow(nullptr);
        DeleteHeldImage(image);
    }
}

void TImageHolderWindow::SetImage(TImage* image)
{
    // Setting the same image again leaves old null: the view is refreshed and nothing is deleted.
    TImage* old = image != fImage ? fImage : nullptr;
    fImage = image;
    if (fImage && fImage->GetWindow() != this)
        fImage->SetWindow(this);
    if (fImage && TagNumber() >= 0)
        fImage->SetWindowTagStart(TagNumber());
    // The view lets go of the old image before it is deleted.
    HeldImageChanged();
    if (old && old->GetWindow() == this) {
        old->SetWindow(nullptr);
        // Another image of the same stack: the stack stays.
        const TImageStack* stack = old->GetOwningStack();
        if (!stack || !image || image->GetOwningStack() != stack)
            DeleteHeldImage(old);
    }
}

TImage* TImageHolderWindow::ReleaseImage()
{
    TImage* image = fImage;
    fImage = nullptr;
    // The image may already belong to another window, and that link must stay.
    if (image && image->GetWindow() == this)
        image->SetWindow(nullptr);
    HeldImageChanged();
    return image;
}

void TImageHolderWindow::AssignWindowTag(int start)
{
    AssignImageWindowTag(start);
    if (fImage && TagNumber() >= 0)
        fImage->SetWindowTagStart(TagNumber());
}

void TImageHolderWindow::SetWindowTag(int number)
{
    // A negative number makes the first call answer false after it has picked a free tag, so the
    // title falls back to untitled even with an image.
    if (!SetImageWindowTagNumber(number) || !fImage) {
        SetTitle(QString::fromLatin1(ShortName()) + QStringLiteral(" : untitled"));
        return;
    }
    fImage->SetWindowTagStart(TagNumber());
    RetitleWithName(fImage->GetName());
}

void TImageHolderWindow::RetitleWithName(const QString& name, bool emptyAsUntitled)
{
    const QString text = name.isEmpty() && emptyAsUntitled ? QStringLiteral("Untitled") : CutToUtf8Bytes(name, 255);
    SetTitle(QString::fromLatin1(ShortName()) + QStringLiteral(" : ") + text);
}

TImageHolderWindow* HolderWindowOf(TImage* image, std::initializer_list<std::uint32_t> kinds)
{
    auto* window = image ? dynamic_cast<TImageHolderWindow*>(image->GetWindow()) : nullptr;
    if (!window)
        return nullptr;
    for (std::uint32_t kind : kinds)
        if (window->Kind() == kind)
            return window;
    return nullptr;
}

bool ShowInHolderWindow(TImage* image, std::initializer_list<std::uint32_t> kinds)
{
    TImageHolderWindow* w = HolderWindowOf(image, kinds);
    if (!w)
        return false;
    w->SetImage(image);
    w->show();
    w->raise();
    return true;
}

bool CloseHolderWindow(TImage* image, std::initializer_list<std::uint32_t> kinds)
{
    TImageHolderWindow* w = HolderWindowOf(image, kinds);
    if (!w)
        return false;
    // Released before closing, because the destructor would otherwise delete the image along with
    // the window.
    w->ReleaseImage();
    w->close();
    return true;
}
