// Clipboard, duplicate and colour-table commands of the image window. None
// changes the pixels of the window's image.
#include "imagewindow/TImageWindow.h"

#include "app/window/Scrap.h"
#include "image/TImage.h"
#include "imagewindow/ImageCommandFrame.h"
#include "imagewindow/ImageControlTarget.h"
#include "core/ui/DialogRunner.h"
#include "imagewindow/dialogs/TCopyImageStackOptionDialog.h"
#include "stack/TImage3D.h"
#include "stack/TImageStack.h"
#include "stack/TSectionImage.h"
#include "stack/TStackImage.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <memory>

namespace {

bool IsPlainImage(TObject* o)
{
    const std::uint32_t kind = o ? o->GetType() : 0;
    return kind == TImage::kImageKind || kind == 'simg';
}

TImageStack* InMemoryStackOf(TImage* image)
{
    if (!image || image->GetType() != TStackImage::kStackImageKind)
        return nullptr;
    TImageStack* stack = image->GetOwningStack();
    return stack && !stack->IsFileBacked() ? stack : nullptr;
}

void ShowNewImage(TImage* image, const QString& name)
{
    image->SetName(name);
    image->Display();
    if (!image->GetWindow())
        delete image;
}

// The clipboard's form of a whole stack (or volume): a copy of its first
// image that owns a copy of the stack, which Paste shows as a new stack.
class TStackScrapImage : public TStackImage {
public:
    explicit TStackScrapImage(std::unique_ptr<TImageStack> stack)
        : TStackImage(stack->GetImage(0), static_cast<TImageStack*>(nullptr)), fStack(std::move(stack))
    {
        SetOwningStack(fStack.get());
    }

private:
    std::unique_ptr<TImageStack> fStack;
};

void ShowStackCopy(TImageStack* source, const QString& name)
{
    auto copy = std::make_unique<TImageStack>(source, static_cast<const QRect*>(nullptr));
    if (copy->GetCount() == 0)
        return;
    ShowCommandStack(std::move(copy), name);
}

// What Paste makes of the clipboard's first object; false for objects the
// window itself pastes as display objects.
bool PasteImageObject(TObject* object)
{
    if (IsPlainImage(object)) {
        ShowNewImage(new TImage(*static_cast<TImage*>(object)), QStringLiteral("untitled"));
        return true;
    }
    if (object && object->GetType() == TStackImage::kStackImageKind) {
        auto* image = static_cast<TImage*>(object);
        if (TImageStack* stack = image->GetOwningStack(); stack && !stack->IsFileBacked())
            ShowStackCopy(stack, QStringLiteral("untitled"));
        else
            ShowNewImage(new TImage(*image), QStringLiteral("untitled"));
        return true;
    }
    if (object && object->GetType() == 'pict') {
        if (TObject* copy = object->Clone())
            copy->DisplayInObjectWindow();
        return true;
    }
    return false;
}

struct PaletteRow {
    std::uint32_t code;
    const char* action;
    int kind;
    void (TImageWindow::*slot)();
};

const PaletteRow kPaletteRows[] = {
    {'gray', "actionGrayscale", kGrayPalette, &TImageWindow::doSetGrayScalePalette},
    {'blbd', "actionBlackbody_Pseudocolor", kBlackBodyPalette, &TImageWindow::doSetBlackBodyPalette},
    {'rnbo', "actionRainbow_Pseudocolor", kRainbowPalette, &TImageWindow::doSetRainbowPalette},
};

} // namespace

void InstallImagePaste() { SetPasteHandler(&PasteImageObject); }

namespace {
// A new colour table, then the control window shows the image again.
void ApplyPalette(TImageWindow* window, void (TImage::*set)())
{
    TImage* image = window->Image();
    if (!image)
        return;
    (image->*set)();
    FollowImageInControlWindow(image, true);
    window->update();
}
} // namespace

std::unique_ptr<TImageStack> TImageWindow::CopyOfShownStack() const
{
    const std::optional<QRect> region = CommandRegionOfImage();
    std::unique_ptr<TImageStack> whole;
    const TImageStack* source = InMemoryStackOf(fImage);
    if (!source && fImage->GetType() == TSectionImage::kSectionKind) {
        TImage3D* volume = static_cast<TSectionImage*>(fImage)->GetVolume();
        if (!volume)
            return nullptr;
        whole = std::make_unique<TImageStack>(volume);
        source = whole.get();
    }
    if (!source)
        return nullptr;
    if (!region)
        return whole ? std::move(whole) : std::make_unique<TImageStack>(source, static_cast<const QRect*>(nullptr));
    return std::make_unique<TImageStack>(source, &*region);
}

void TImageWindow::doCommandCopy()
{
    if (!fImage || !fImage->HasPixels())
        return;
    // Of a stack in memory or a volume the user may copy all images.
    bool wholeStack = false;
    if (!HasSelectedObject() && (InMemoryStackOf(fImage) || fImage->GetType() == TSectionImage::kSectionKind)) {
        TCopyImageStackOptionDialog dialog(this);
        if (RunModalDialog(&dialog) != QDialog::Accepted)
            return;
        wholeStack = dialog.CopyWholeStack();
    }
    TObject* copy = nullptr;
    if (wholeStack) {
        std::unique_ptr<TImageStack> stack = CopyOfShownStack();
        if (!stack || stack->GetCount() == 0)
            return;
        copy = new TStackScrapImage(std::move(stack));
    } else if (fImage->GetType() == TStackImage::kStackImageKind) {
        // The displayed image alone, as a plain image.
        auto* plain = new TImage(*fImage);
        plain->SetType(TImage::kImageKind);
        copy = plain;
    } else {
        copy = fImage->Clone();
    }
    if (!copy)
        return;
    ClearScrap();
    PutOnScrap(copy);
    if (const QImage* picture = fImage->GetDisplayPicture(); picture && QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setImage(*picture);
    SetEnabled("actionPaste", true);
    SetEnabled("actionPasteInto", true);
    update();
}

void TImageWindow::doCommandPasteInto()
{
    TObject* first = FirstScrapObject();
    if (!IsPlainImage(first) || !fImage)
        return;
    auto* copy = new TImage(*static_cast<TImage*>(first));
    copy->SetSurveyMode(kEntireImage);
    AddDisplayObject(copy);
    copy->SetSelected(true);
    update();
}

bool TImageWindow::CanDuplicate() const
{
    // Volumes are duplicated by their own window, not through a section.
    return fImage && fImage->HasPixels() && fImage->GetType() != TSectionImage::kSectionKind;
}

void TImageWindow::doCommandDuplicate()
{
    if (!CanDuplicate())
        return;
    if (TImageStack* stack = InMemoryStackOf(fImage)) {
        ShowStackCopy(stack, QStringLiteral("untitled"));
        return;
    }
    ShowNewImage(new TImage(*fImage), fImage->GetName());
}

void TImageWindow::doSetGrayScalePalette() { if (CanSetPalette()) ApplyPalette(this, &TImage::SetGrayScalePalette); }
void TImageWindow::doSetBlackBodyPalette() { if (CanSetPalette()) ApplyPalette(this, &TImage::SetBlackBodyPalette); }
void TImageWindow::doSetRainbowPalette() { if (CanSetPalette()) ApplyPalette(this, &TImage::SetRainbowPalette); }
void TImageWindow::doResetIndexedPalette() { ApplyPalette(this, &TImage::ResetIndexedPalette); }

void TImageWindow::ConnectClipboardCommands()
{
    for (const PaletteRow& r : kPaletteRows)
        if (QAction* a = FindAction(r.action))
            connect(a, &QAction::triggered, this, r.slot);
}

bool TImageWindow::ClipboardCommandStatus(std::uint32_t code, bool* enabled, bool* checked)
{
    for (const PaletteRow& r : kPaletteRows)
        if (r.code == code) {
            const bool e = CanSetPalette();
            if (enabled)
                *enabled = e;
            if (checked)
                *checked = e && fImage->GetPaletteKind() == r.kind;
            return true;
        }
    return false;
}

bool TImageWindow::RunClipboardCommand(int code)
{
    for (const PaletteRow& r : kPaletteRows)
        if (r.code == std::uint32_t(code)) {
            (this->*(r.slot))();
            return true;
        }
    return false;
}

void TImageWindow::RefreshClipboardMenuItems()
{
    const bool image = fImage && fImage->HasPixels();
    SetEnabled("actionCopy", image);
    SetEnabled("actionDuplicate", CanDuplicate());
    SetEnabled("actionPasteInto", image && IsPlainImage(FirstScrapObject()));
}

void TImageWindow::on_actionColorModeMenuAboutToShow()
{
    const bool image = CanSetPalette();
    for (const PaletteRow& r : kPaletteRows)
        if (QAction* a = FindAction(r.action)) {
            a->setCheckable(true); // the current colour mode is shown checked
            a->setEnabled(image);
            a->setChecked(image && fImage->GetPaletteKind() == r.kind);
        }
}
